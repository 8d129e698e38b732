#!/usr/bin/env bash
# Runs a dedicated server headless: installs what is missing, builds the game
# into build/ and hosts a multiplayer mission from there with no window, no
# sound and no player of its own.
#
#   scripts/server.sh [--mission FILE[,FILE...]] [--type TDM] [--players N]
#                     [--kills N] [--port N] [--robots N] [--log NAME]
#                     [--replay 0|1|2] [--games N] [kvq switches...]
#
# Defaults: mp_tdm.bms, team deathmatch, 9 players, a score limit of 10, port
# 17479, robots in 8 of the slots, the log "build/kvqserver.log" (NAME is a
# file name in build/, the game's data folder, where the game writes). The log
# gets a line for every game, robot, death and kill and the final scores; the
# same lines go to standard output. After a game the server starts the next
# by itself: the same mission again (--replay 1, the default for one
# mission) or the next of the list (--replay 2, the default for several);
# --replay 0 or --games N (0: no limit) end the server after that game or
# the N-th. Ctrl-C stops the server. KVQ_SERVER_NO_BUILD skips the build;
# KVQ_SERVER_DIR names another folder to run in, one that holds the game's
# program and data as build/ does (the log then goes there).
set -euo pipefail
cd "$(dirname "$0")/.."
mission=mp_tdm.bms type=TDM players=9 kills=10 port=17479 robots=8 log=kvqserver.log replay= games=0
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --mission) mission="$2"; shift 2 ;;
        --type) type="$2"; shift 2 ;;
        --players) players="$2"; shift 2 ;;
        --kills) kills="$2"; shift 2 ;;
        --port) port="$2"; shift 2 ;;
        --robots) robots="$2"; shift 2 ;;
        --log) log="$2"; shift 2 ;;
        --replay) replay="$2"; shift 2 ;;
        --games) games="$2"; shift 2 ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        *) args+=("$1"); shift ;;
    esac
done
if [ -z "${KVQ_SERVER_NO_BUILD:-}" ]; then
    source cmake/install-deps.sh
    kvq_install_deps
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKVQ_TESTS=OFF -DKVQ_BENCH=OFF
    cmake --build build
fi
cd "${KVQ_SERVER_DIR:-build}"
case "$log" in */*) echo "--log takes a file name in build/: $log" >&2; exit 2 ;; esac
where="$PWD/$log"
echo "Dedicated server: $mission ($type) on UDP port $port with $robots robots; log: $where"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy KVQ_DSOUND=none
export KVQ_HOST="$mission" KVQ_GAMETYPE="$type" KVQ_MAXPLAYERS="$players" KVQ_MAXKILLS="$kills"
export KVQ_PORT="$port" KVQ_ROBOTS="$robots" KVQ_SERVER_LOG="$log" KVQ_GAMES="$games"
if [ -n "$replay" ]; then export KVQ_REPLAY="$replay"; else unset KVQ_REPLAY; fi
exec ./kvq /w ${args[@]+"${args[@]}"}
