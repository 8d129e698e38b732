#!/usr/bin/env bash
# Installs what is missing, builds the game into build/ and runs it from there.
# Arguments are passed to the game (for example: scripts/play.sh /w).
set -euo pipefail
cd "$(dirname "$0")/.."
source cmake/install-deps.sh
kvq_install_deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVQ_TESTS=OFF -DKVQ_BENCH=OFF
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "No display found: running with SDL_VIDEODRIVER=offscreen (nothing is shown; message boxes go to stderr)."
    export SDL_VIDEODRIVER=offscreen
fi
cd build
exec ./kvq "$@"
