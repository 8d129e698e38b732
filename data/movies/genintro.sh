#!/usr/bin/env bash
# The intro movie "kvlroi.BIK": a three-second flight over the starter
# mission's range, drawn frame by frame by the game itself (kvqshot: the
# game's own start-up and renderer, headless on the OpenGL device), with a
# rising tone, encoded by the ffmpeg command line as VP8 and Vorbis in a
# Matroska file (the name is the one the front end asks for; our movie
# decoder reads the file by its contents). The movie is kept beside this
# script; data/CMakeLists.txt copies it into the game's folder.
#
#     data/movies/genintro.sh BUILD_DIR     # a build with kvqshot and kvq_data built
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: genintro.sh BUILD_DIR}" && pwd)
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
count=36
cd "$frames"
for ((i = 0; i < count; i++)); do
    # From above the start westward of the range walls, sinking and turning
    # towards them.
    read -r x y z yaw pitch < <(awk -v i="$i" -v n="$count" 'BEGIN {
        t = i / (n - 1);
        printf "%.2f %.2f %.2f %.2f %.2f\n", -70 + 80 * t, -20 - 25 * t, 95 - 30 * t, -40 + 40 * t, -25 + 15 * t }')
    "$build/tools/kvqshot" starter.bms "$x" "$y" "$z" "$yaw" "$pitch" "$(printf 'f%03d.png' "$i")" \
        --size 512x384 --data "$build" >/dev/null
done
ffmpeg -v error -y -framerate 12 -i f%03d.png \
    -f lavfi -i "aevalsrc=0.25*sin(2*PI*(220+60*t)*t):s=22050:d=3" \
    -vf scale=320:240 -pix_fmt yuv420p -c:v libvpx -b:v 250k -g 12 -c:a libvorbis -q:a 0 -shortest \
    -map_metadata -1 -fflags +bitexact -f matroska "$here/kvlroi.BIK"
ls -l "$here/kvlroi.BIK"
