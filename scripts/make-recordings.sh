#!/bin/sh
# Makes the input recordings the replay tests play (data/recordings/*.txt):
# the replay test's autopilot plays each campaign mission with "/r", the game
# writes its recording, and rcftool keeps it as text, which the build turns
# back into the same recording.
#
#   scripts/make-recordings.sh [BUILD_DIR] [NAME...]
#
# BUILD_DIR defaults to build-dev; NAMEs (c1m1_win, ...) limit the run to
# those recordings. Only needed when a mission or the game's rules change so
# much that a recording no longer reaches its end.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-dev}
[ $# -gt 0 ] && shift
case $build in /*) ;; *) build=$root/$build ;; esac
cmake --build "$build" --target game_replayrun_test kvq_data rcftool >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rundir=$build/testrun/game_replayrun_test
mkdir -p "$rundir"
(cd "$rundir" && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KVQ_TEST=1 \
    KVQ_MAKE_RECORDINGS=$work KVQ_MAKE_ONLY="$*" \
    "$build/tests/game_replayrun_test" --gtest_also_run_disabled_tests --gtest_filter=ReplayRun.DISABLED_MakeRecordings)
for rec in "$work"/*.rcf; do
    [ -e "$rec" ] || continue
    name=$(basename "$rec" .rcf)
    text=$root/data/recordings/$name.txt
    {
        echo "; $name: made by scripts/make-recordings.sh; \"rcftool build\" turns it back"
        echo "; into the recording \"rcftool info\" printed it from."
        "$build/tools/rcftool" info "$rec"
    } >"$text.tmp"
    mv "$text.tmp" "$text"
    echo "wrote $text"
done
