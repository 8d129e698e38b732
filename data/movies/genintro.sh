#!/usr/bin/env bash
# The intro movie "kvlroi.BIK": six seconds at 640 x 480 of three flights
# through our own missions, drawn frame by frame by the game itself
# (kvqshot: the game's own start-up and renderer, headless on the OpenGL
# device, with --clean: no HUD and no weapon in hand) — over the palms, the
# crane and the warehouse of Scenery Drill, across the lake to the patrol
# boat and the convoy's road, and down onto the range's start with its house
# and jeep — with a rising tone, encoded by the ffmpeg command line as VP8
# and Vorbis in a Matroska file (the name is the one the front end asks
# for; our movie decoder reads the file by its contents), fading in from
# black and out to it. The movie is kept beside this script;
# data/CMakeLists.txt copies it into the game's folder.
#
#     data/movies/genintro.sh BUILD_DIR     # a build with kvqshot and kvq_data built
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: genintro.sh BUILD_DIR}" && pwd)
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
per=24   # frames a flight: two seconds at 12 a second
# mission, then the flight's start and end: x y z yaw pitch (world units,
# degrees), eased in between.
flights=(
    "iascenery.bms -34 -6 60 8 -9  2 0 51 -4 4"
    "iaconvoy.bms 20 10 38 -40 -10  50 -13 28.5 -55 -6"
    "c1m1.bms 30 20 70 -135 -28  17 -5 53.5 -160 -10"
)
cd "$frames"
n=0
jobs=()
for flight in "${flights[@]}"; do
    read -r mission x0 y0 z0 yaw0 pitch0 x1 y1 z1 yaw1 pitch1 <<<"$flight"
    for ((i = 0; i < per; i++)); do
        read -r x y z yaw pitch < <(awk -v i="$i" -v n="$per" -v a="$x0 $y0 $z0 $yaw0 $pitch0" \
            -v b="$x1 $y1 $z1 $yaw1 $pitch1" 'BEGIN {
            split(a, p); split(b, q); t = i / (n - 1); t = t * t * (3 - 2 * t);
            printf "%.2f %.2f %.2f %.2f %.2f\n", p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t,
                p[3] + (q[3] - p[3]) * t, p[4] + (q[4] - p[4]) * t, p[5] + (q[5] - p[5]) * t }')
        jobs+=("$mission $x $y $z $yaw $pitch $(printf 'f%03d.png' "$n")")
        n=$((n + 1))
    done
done
# Three frames of each shot at a time: every one is a game of its own.
printf '%s\n' "${jobs[@]}" | xargs -P 3 -L 1 sh -c \
    "\"$build/tools/kvqshot\" \"\$0\" \"\$1\" \"\$2\" \"\$3\" \"\$4\" \"\$5\" \"\$6\" --size 640x480 --frames 3 --clean --data \"$build\" >/dev/null"
seconds=$((n / 12))
ffmpeg -v error -y -framerate 12 -i f%03d.png \
    -f lavfi -i "aevalsrc=0.25*sin(2*PI*(180+40*t)*t)*min(1\,t)*min(1\,$seconds-t):s=22050:d=$seconds" \
    -vf "fade=in:0:6,fade=out:$((n - 6)):6" -pix_fmt yuv420p -c:v libvpx -b:v 1500k -g 12 \
    -c:a libvorbis -q:a 0 -shortest -map_metadata -1 -fflags +bitexact -f matroska "$here/kvlroi.BIK"
ls -l "$here/kvlroi.BIK"
