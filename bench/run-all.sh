#!/bin/bash
# Every performance item's ratio in one run: builds the Release tree once into
# build-rel (benchmarks on, tests off) and runs each item's benchmark or
# timing script, then prints one line per item: its ratio against its own
# baseline, the median over the repetitions and their range, and the target.
#
#   bench/run-all.sh [REPS]      (REPS: repetitions of each benchmark, default 5)
#
# Environment: JOBS (build jobs, default 2), BUILD (build folder, default build-rel).
# Headless: offscreen video, dummy audio. Each benchmark's own output goes to
# $BUILD/bench-logs/.
set -u
cd "$(dirname "$0")/.."
reps=${1:-5}
build=${BUILD:-build-rel}
jobs=${JOBS:-2}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KVQ_DSOUND=none

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVQ_TESTS=OFF -DKVQ_BENCH=ON >/dev/null \
    && cmake --build "$build" -j"$jobs" >"$build/run-all-build.log" 2>&1 \
    || { echo "run-all: the Release build failed (see $build/run-all-build.log)" >&2; exit 1; }
logs=$build/bench-logs
mkdir -p "$logs"
lines=()

# One counter of one benchmark over REPS repetitions: "median (min-max)".
counter() { # program filter counter
    local prog=$1 filter=$2 name=$3 out=$logs/$1.$3.json
    if ! "$build/bench/$prog" --benchmark_filter="$filter" --benchmark_repetitions="$reps" \
        --benchmark_out="$out" --benchmark_out_format=json >"$logs/$prog.$name.txt" 2>&1; then
        echo "failed (see $logs/$prog.$name.txt)"
        return
    fi
    summary "$out" "$name"
}

# Another counter of the runs counter() made: "median (min-max)".
summary() { # json counter
    [ -f "$1" ] || { echo "no result"; return; }
    python3 - "$1" "$2" <<'PY'
import json, sys
runs = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("run_type") == "iteration" and sys.argv[2] in b and not b.get("error_occurred")]
v = sorted(b[sys.argv[2]] for b in runs)
if not v:
    print("no result")
else:
    n = len(v)
    med = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    print("%.3gx (%.3g-%.3g, %d runs)" % (med, v[0], v[-1], n))
PY
}

item() { # number, text
    lines+=("item $1: $2")
    echo "item $1: $2"
}

item 1 "menu frame at rest / floor present: $(counter present_bench 'BM_MenuFrameOverFloor' menu_over_floor) target < 2"
item 1 "menu frame drawn every time / floor present: $(summary "$logs/present_bench.menu_over_floor.json" drawn_menu_over_floor)"
startup=$("$build/bench/startup" --runs "$((reps < 5 ? 5 : reps))" 2>"$logs/startup.err")
echo "$startup" >"$logs/startup.txt"
item 2 "$(echo "$startup" | grep 'main loop / floor' || echo 'startup: failed') target < 1.3"
item 2 "$(echo "$startup" | grep 'first present / floor' || echo 'startup: failed') target < 1.5"
item 3 "world tick 25% -> 100% fill: $(counter worldtick_bench 'BM_WorldTickGrowth' growth) target < 5"
item 4 "3DI model / read(): $(counter model3di_bench 'BM_ReadModelVsRead' model_over_read) target < 3"
item 4 "TGA decode / memcpy: $(counter image_bench 'BM_DecodeTga32VsCopy' tga_over_copy) target < 5"
item 6 "any-case lookup / exact open: $(counter files_bench 'BM_MixedCaseVsExactOpen' lookup_over_open) target < 1.5"
item 7 "scrambled pack / xor loop (400 MB): $(counter pffload_bench 'BM_ScrambledPackVsXorLoop/400' pack_over_loop) target < 2"
item 8 "the test suite: not a benchmark; time scripts/test.sh from a fresh clone (target < 10 min)"
frame=$(bash bench/frame_share.sh "$build" 200 2>"$logs/frame_share.err")
echo "$frame" >"$logs/frame_share.txt"
item 9 "$(echo "$frame" | grep '^frame share' || echo 'frame share: failed') "
item 78 "world tick, 32 AI vehicles and 256 people / 16 ms update: $(counter ai_bench 'BM_AiVehiclesInWorldTick' tick_share) target < 0.05"
item 78 "the vehicles' part of it / 16 ms update: $(summary "$logs/ai_bench.tick_share.json" vehicles_share)"

# mixer, files, models
item 81.8 "mixer, 24 voices / multiply-add loop: $(counter mixer_bench 'BM_MixerVsLoop' mixer_over_loop) target < 1.5"
item 81.9 "first any-case lookup / exact open: $(counter files_bench 'BM_FirstLookupVsExactOpen' first_lookup_over_open) target < 1.5"
item 81.9 "any-case lookup asked again / exact open: $(counter files_bench 'BM_MixedCaseVsExactOpen' lookup_over_open) target < 1.5"
item 81.10 "starter's small 3DI model / read(): $(counter model3di_bench 'BM_StarterModelVsRead' starter_model_over_read) target < 2"
# network
# Figures with a unit: the median and range that counter() gives, unit named.
unit() { # unit, counter's text
    echo "${2/x (/ $1 (}"
}
item 81.1 "client of a 16-player game (15 robots), lanmode 4, IP+UDP counted, client_kbit_s: $(unit kbit/s "$(counter netgame_bench 'BM_ClientKbit/4/' client_kbit_s)") target <= 24"
item 81.1 "the same, lanmode 2 (slower link), client_kbit_s: $(unit kbit/s "$(counter netgame_bench 'BM_ClientKbit/2/' client_kbit_s)")"
item 81.1 "the same, lanmode 1 (slowest link), client_kbit_s: $(unit kbit/s "$(counter netgame_bench 'BM_ClientKbit/1/' client_kbit_s)")"
item 81.2 "dedicated server, 50 robots, no display, server_share: $(unit "of a core" "$(counter netgame_bench 'BM_DedicatedShare' server_share)") target < 0.25"
item 81.3 "host loop / poll floor, host_over_poll: $(counter hostwait_bench 'BM_HostWait' host_over_poll) target < 1.2"
item 81.3 "host loop passes per 16 ms update, host_passes_per_update: $(unit per-update "$(summary "$logs/hostwait_bench.host_over_poll.json" host_passes_per_update)") target 1"
item 81.4 "message layer / minimal packer, layer_over_minimal: $(counter mp_bench 'BM_MessageLayer' layer_over_minimal) target < 2"

# frames
item 81.5 "empty frame / clear-and-swap floor: $(counter present_bench 'BM_EmptyFrameOverFloor' empty_over_floor) target < 2"
item 81.5 "empty frame, ramp at the identity / clear-and-swap floor: $(summary "$logs/present_bench.empty_over_floor.json" identity_empty_over_floor)"
item 81.6 "drawn menu frame / its replay: $(counter present_bench 'BM_MenuFrameOverReplay' menu_over_replay) target < 1.5"
for mission in c1m1 ialake ianight; do
    "$build/bench/frame_replay" --mission "$mission.bms" --blocks "$reps" >"$logs/frame_replay.$mission.txt" 2>&1
    ratio=$(sed -n 's/^frame over replay \([0-9]\)/\1/p' "$logs/frame_replay.$mission.txt")
    item 81.7 "$mission frame / its replay (wall; by cpu $(sed -n 's/^frame over replay (cpu) //p' \
        "$logs/frame_replay.$mission.txt")): ${ratio:-failed} target < 1.3"
    share=$(bash bench/frame_share.sh "$build" 200 "$mission.bms" 2>"$logs/frame_share.$mission.err")
    echo "$share" >"$logs/frame_share.$mission.txt"
    item 81.7 "$mission $(echo "$share" | grep '^frame share' || echo 'frame share: failed')"
done

echo
echo "summary:"
printf '%s\n' "${lines[@]}"
