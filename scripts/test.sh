#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/ and runs every test through CTest.
# Both trees build the game's floors as shared libraries: each of the several
# hundred test and fuzz programs then links only its own objects. Both build
# with clang (the packages install it), which compiles the test files in about
# half of gcc's time, and with line tables only for debugging information:
# that is all a sanitizer's report needs for its files and lines.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
source cmake/install-deps.sh
kvq_install_deps
jobs=$(nproc)
compiler=()
command -v clang++ >/dev/null 2>&1 && compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
lines=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)
# The benchmarks are not tests: bench/run-all.sh builds them for Release.
cmake -S . -B build-test -G Ninja "${compiler[@]}" "${lines[@]}" -DCMAKE_BUILD_TYPE=Debug -DKVQ_SANITIZE=ON \
    -DKVQ_WERROR=ON -DKVQ_BENCH=OFF -DKVQ_SHARED_MODULES=ON
cmake --build build-test -j "$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# The leak check leaves out the blocks of thread-local storage that libraries
# opened at run time hold (Mesa's, for the OpenGL programs): clang 14's
# runtime guesses where such a block lies from the bytes before it, and now
# and again it guesses a range that is not mapped and its exit-time tracer
# crashes (signal 11, after every test passed). Without those blocks, memory
# that only they point to would show as a leak: the option can add a report
# but never hide one.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
set +e
# Half again as many tests as cores: the network games with robots run on the
# real clock and mostly wait, so with one test a core some cores sit idle.
ctest --test-dir build-test --output-on-failure -j "$((jobs * 3 / 2))" 2>&1 | tee build-test/ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
set -e
summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' build-test/ctest.log | tail -n 1)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
# CTest counts a skipped program among its passes ("100% tests passed"); the
# programs end with 77 when a test of theirs skipped (tests/CMakeLists.txt),
# and those are counted apart here. A test that did not run has checked
# nothing, so a skip fails the run as a failure would.
skips=$(sed -n '/^The following tests did not run:/,/^$/p' build-test/ctest.log | grep -E '\(Skipped\)$' || true)
skipped=0
[ -z "$skips" ] || skipped=$(wc -l <<<"$skips")
[ "$skipped" -eq 0 ] || status=1
passed=$(( ${total:-0} - ${failed:-0} - skipped ))
[ -n "$summary" ] || status=1

# Fuzz smoke: with clang present, each libFuzzer target runs a few seconds.
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja "${lines[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DKVQ_FUZZ=ON -DKVQ_SANITIZE=ON -DKVQ_TESTS=OFF -DKVQ_BENCH=OFF -DKVQ_SHARED_MODULES=ON >/dev/null
    cmake --build build-fuzz -j "$jobs" --target kvq_fuzz_targets
    # The targets run side by side, one a core, each for its own 5 seconds.
    # libFuzzer stops once the whole seconds since its start exceed
    # -max_total_time, so 4 gives 5 seconds (5 gave 6). The seed is fixed so
    # that a run's inputs follow from the tree, not from luck: longer searches
    # with fresh seeds are run by hand, and what they find joins the corpus.
    results=$(mktemp -d)
    smoke() {
        local f=$1 name work scratch corpus
        name=$(basename "$f")
        corpus=fuzz/corpus/$name
        work=$(mktemp -d)
        # Targets that start the game's heaps leave their logs in the current
        # folder: run each in a scratch folder of its own.
        scratch=$(mktemp -d)
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        if (cd "$scratch" && "$top/$f" -seed=1 -max_total_time=4 -timeout=10 -rss_limit_mb=2048 "$work") >"$work.log" 2>&1; then
            echo "fuzz smoke: $name" >"$results/$name.ok"
        else
            { tail -n 40 "$work.log"; echo "fuzz smoke: $name FAILED"; } >"$results/$name.failed"
        fi
        rm -rf "$work" "$work.log" "$scratch"
    }
    running=0
    for f in build-fuzz/fuzz/*_fuzz; do
        if [ "$running" -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
        smoke "$f" &
        running=$((running + 1))
    done
    wait
    for f in build-fuzz/fuzz/*_fuzz; do
        name=$(basename "$f")
        if [ -e "$results/$name.ok" ]; then
            cat "$results/$name.ok"
            passed=$((passed + 1))
        else
            cat "$results/$name.failed" 2>/dev/null || echo "fuzz smoke: $name gave no result"
            failed=$((failed + 1))
            status=1
        fi
    done
    rm -rf "$results"
fi
echo "$summary"
if [ "$skipped" -gt 0 ]; then
    echo "skipped, not passed:"
    sed -E 's/^[[:space:]]*[0-9]+ - /    /' <<<"$skips"
fi
echo "tests: $passed passed, ${failed:-0} failed, $skipped skipped"
exit $status
