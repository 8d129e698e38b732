#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-test/ and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/install-deps.sh
kvq_install_deps
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKVQ_SANITIZE=ON -DKVQ_WERROR=ON
cmake --build build-test -j "$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build-test --output-on-failure -j "$jobs" || status=$?

# Fuzz smoke: with clang present, each libFuzzer target runs a few seconds.
if command -v clang++ >/dev/null 2>&1 && ls fuzz/*_fuzz.cpp >/dev/null 2>&1; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DKVQ_FUZZ=ON -DKVQ_SANITIZE=ON -DKVQ_TESTS=OFF -DKVQ_BENCH=OFF >/dev/null
    cmake --build build-fuzz -j "$jobs"
    for f in build-fuzz/fuzz/*_fuzz; do
        name=$(basename "$f")
        corpus=fuzz/corpus/$name
        work=$(mktemp -d)
        [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
        echo "fuzz smoke: $name"
        if ! "$f" -max_total_time=5 -timeout=10 -rss_limit_mb=2048 "$work" >"$work.log" 2>&1; then
            tail -n 40 "$work.log"
            echo "fuzz smoke: $name FAILED"
            status=1
        fi
        rm -rf "$work" "$work.log"
    done
fi
exit $status
