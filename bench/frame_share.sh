#!/bin/bash
# A mission's frame (the first of the starter campaign unless MISSION names
# another mission file) at 1024 x 768 on Mesa's software
# renderer (headless, offscreen): the frame time, and our own code's share of
# the processor's samples during the timed frames.
#
#   bench/frame_share.sh [BUILD_DIR] [FRAMES] [MISSION]
#
# BUILD_DIR is a Release build (default build-rel). The share comes from
# `perf record` (samples in the frame_share program, which holds all of the
# game's code, over all samples of every thread: Mesa, llvmpipe's threads,
# the C library, the kernel). Where perf cannot record, the same frames on
# the recording device (no OpenGL) stand for our code's cost instead.
# The last line is the item's ratio: "frame share: ...".
set -u
build=${1:-build-rel}
frames=${2:-200}
mission=${3:-c1m1.bms}
prog=$build/bench/frame_share
if [ ! -x "$prog" ]; then
    echo "frame_share.sh: no $prog (build the Release tree first)" >&2
    exit 2
fi
tmp=$(mktemp -d /tmp/kvqframe.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KVQ_DSOUND=none

# Frame times without a profiler attached.
if ! "$prog" --mission "$mission" --frames "$frames" >"$tmp/gl.txt" 2>"$tmp/gl.err"; then
    cat "$tmp/gl.err" >&2
    echo "frame_share.sh: the OpenGL run failed" >&2
    exit 1
fi
cat "$tmp/gl.txt"
wall=$(awk '/^frame wall/ {print $4}' "$tmp/gl.txt")
wallrange=$(awk '/^frame wall/ {print $7 "-" $9}' "$tmp/gl.txt")
cpu=$(awk '/^frame cpu/ {print $4}' "$tmp/gl.txt")

share=""
if command -v perf >/dev/null 2>&1 && mkfifo "$tmp/ctl" "$tmp/ack"; then
    KVQ_PERF_CTL=$tmp/ctl KVQ_PERF_ACK=$tmp/ack perf record -q -e cpu-clock -F 2000 -D -1 \
        --control "fifo:$tmp/ctl,$tmp/ack" -o "$tmp/perf.data" -- "$prog" --mission "$mission" --frames "$frames" \
        >"$tmp/perf.txt" 2>"$tmp/perf.err"
    if [ -s "$tmp/perf.data" ]; then
        perf report -i "$tmp/perf.data" --no-children --sort dso --stdio 2>/dev/null >"$tmp/dso.txt"
        echo "samples by object during the timed frames:"
        grep '%' "$tmp/dso.txt" | head -12
        share=$(awk '$1 ~ /%$/ && $2 == "frame_share" {sub("%", "", $1); print $1}' "$tmp/dso.txt")
        [ -n "$share" ] || share=0
    fi
fi
if [ -n "$share" ]; then
    printf 'frame share: ours %.1f%% of CPU samples (target < 10%%); frame %s ms wall (%s), %s ms cpu\n' \
        "$share" "$wall" "$wallrange" "$cpu"
else
    "$prog" --mission "$mission" --frames "$frames" --record >"$tmp/rec.txt" 2>"$tmp/rec.err" || { cat "$tmp/rec.err" >&2; exit 1; }
    cat "$tmp/rec.txt"
    rec=$(awk '/^frame cpu/ {print $4}' "$tmp/rec.txt")
    awk -v r="$rec" -v c="$cpu" -v w="$wall" -v wr="$wallrange" 'BEGIN {
        printf "frame share: ours %.1f%% (recording-device cpu %.3f ms / OpenGL cpu %.3f ms; no perf; target < 10%%); frame %s ms wall (%s)\n",
            100 * r / c, r, c, w, wr }'
fi
