#!/usr/bin/env bash
# A player's walk into the first campaign mission, with real X input:
# scripts/play.sh (which installs what is missing and builds) runs the game on
# an X server of this script's own (Xvfb, 1024 x 768), xdotool clicks Single
# Player, the first campaign row ("Range Day") and Start, and once the mission
# runs ImageMagick's import takes the screen. The picture must show the sky
# and the grass (and the HUD's green health bar); it is saved to OUT. The game
# is then left as a player leaves it: Escape and Y end the mission, Escape
# twice more goes back to "Startup" and leaves the program.
#
# Usage: scripts/playwalk.sh [OUT.png]     (default: build/playwalk/c1m1.png)
# The walk plays with a fresh pilot and settings of its own (KVQ_HOME in a
# temporary folder), so the player's own "kvq.cfg" and pilots are not touched,
# and silent (KVQ_DSOUND=none unless set).
# KVQ_WALK_WAIT (seconds, default 3600) bounds the wait for the build and the
# game's window; every later wait is a minute at most and ends as soon as
# what it waits for happens.
set -euo pipefail
out=${1:-}
case $out in "" | /*) ;; *) out=$PWD/$out ;; esac
cd "$(dirname "$0")/.."
root=$PWD
out=${out:-$root/build/playwalk/c1m1.png}
mkdir -p "$(dirname "$out")"

source cmake/install-deps.sh
source cmake/xvfb.sh
kvq_install_deps

work=$(mktemp -d)
xvfb_pid=""
game_pid=""
finish() {
    local rc=$?
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        kill "$game_pid" 2>/dev/null || true
        wait "$game_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
    exit $rc
}
trap finish EXIT

say() { echo "playwalk: $*"; }
# A failed walk keeps the last picture of the screen beside OUT.
fail() {
    echo "playwalk: $*" >&2
    [ -f "$work/game.log" ] && tail -n 20 "$work/game.log" >&2
    if [ -f "$work/last.png" ]; then
        cp "$work/last.png" "${out%.png}.failed.png"
        echo "playwalk: the last screen is ${out%.png}.failed.png" >&2
    fi
    exit 1
}

# ---- the X server ---------------------------------------------------------------
kvq_start_xvfb "$work"

# ---- settings: 1024 x 768 in a window, a fresh pilot -------------------------------
export KVQ_HOME=$work/home
mkdir -p "$KVQ_HOME"
cat >"$KVQ_HOME/kvq.cfg" <<'EOF'
// DISPLAY
windowed         = 1
hw3d_res1024x768 = 1
game_res         = 6
version          = 8
EOF
export KVQ_DSOUND=${KVQ_DSOUND:-none}

# ---- the game ---------------------------------------------------------------------
errlog=$root/build/_errlog.txt
rm -f "$errlog"
started=$(date +%s)
scripts/play.sh /w /l >"$work/game.log" 2>&1 &
game_pid=$!

# play.sh installs and builds first: the window comes once the game runs.
wait_for() { # seconds, then a command; true once the command succeeds
    local limit=$1 t0
    shift
    t0=$(date +%s)
    while ! "$@"; do
        kill -0 "$game_pid" 2>/dev/null || fail "the game ended early"
        [ $(($(date +%s) - t0)) -lt "$limit" ] || return 1
        sleep 0.5
    done
}
window=""
find_window() {
    window=$(xdotool search --onlyvisible --name '^Korax Corps' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ]
}
wait_for "${KVQ_WALK_WAIT:-3600}" find_window || fail "no game window"
say "window $window after $(($(date +%s) - started)) s"
# Without a window manager the game places its window itself, partly off the
# screen; at the top left the screen and the window share their coordinates.
# The game centres it once its display is set up, so it is put back there
# until it stays.
at_top_left() {
    local x y
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^[XY]=')"
    x=$X y=$Y
    [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && return 0
    xdotool windowmove "$window" 0 0
    return 1
}

# The screen as a picture.
shot() { import -window root "$1" 2>/dev/null; }
# Pixels of a picture's region WxH+X+Y by kind: sky (blue over red and
# green), grass (green well over red and blue; not the HUD's pure green), the
# HUD's pure green and lit menu plates. A large region is sampled every
# fourth pixel each way (-fx runs per pixel and is slow).
count() { # file, kind, region, [sample percent]
    local fx
    case $2 in
    sky) fx='b*255>=120 && b*255>r*255+12 && b>=g' ;;
    grass) fx='r*255>30 && b*255>30 && g*255>r*255+25 && g*255>b*255+25' ;;
    hud) fx='g*255>=240 && r*255<=16 && b*255<=16' ;;
    plate) fx='r+g+b>0.3' ;;
    esac
    convert "$1" -crop "$3" +repage -sample "${4:-100}%" -fx "($fx) ? 1 : 0" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# Menu points (800 x 600, from data/kvqmenus.mnu) on the 1024 x 768 window.
# The game reads its input once a frame: a press and its release, and a key's
# down and up, are held apart so that no frame sees both at once.
click_menu() { # menu x, menu y
    local x=$(($1 * 1024 / 800)) y=$(($2 * 768 / 600))
    xdotool mousemove --window "$window" "$x" "$y"
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.5
}
key() {
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
    sleep 0.5
}

# "Startup" is up once the Single Player plate is drawn (it is not black).
startup_drawn() {
    at_top_left && shot "$work/last.png" && [ "$(count "$work/last.png" plate 200x30+92+264)" -gt 4000 ]
}
wait_for 120 startup_drawn || fail "the Startup screen did not come up"
say "Startup after $(($(date +%s) - started)) s"

# Single Player (MAIN_BUTTONS at 40,200; the plate is 220 x 36).
click_menu 150 218
sleep 1
# The first campaign row (wSP_Lists; the row at 30,114 is 300 x 22): its
# briefing shows.
click_menu 180 125
sleep 1
shot "$work/last.png"
# Start (wSP_Bottom; the plate at 570,510).
click_menu 680 528

# The mission: its start writes the weapon table's line into the error log,
# then the first frames come.
mission_started() { grep -q "Weapon Table CRC" "$errlog" 2>/dev/null; }
wait_for 120 mission_started || fail "the mission did not start (no \"Weapon Table CRC\" line in $errlog)"
say "mission started after $(($(date +%s) - started)) s"
# Sky over three quarters of the top sixth left of the mini map, grass over
# half the lower half, and the health bar along its row.
in_mission() {
    shot "$work/last.png" || return 1
    local sky grass hud
    sky=$(count "$work/last.png" sky 872x128+0+0 25)
    grass=$(count "$work/last.png" grass 1024x384+0+384 25)
    hud=$(count "$work/last.png" hud 201x1+24+731)
    say "the screen: $sky of 6976 sky, $grass of 24576 grass (sampled), $hud of 201 health bar"
    [ "$sky" -ge 5232 ] && [ "$grass" -ge 12288 ] && [ "$hud" -ge 150 ]
}
wait_for 60 in_mission || fail "the mission's picture shows no sky, grass and HUD"
cp "$work/last.png" "$out"
say "mission 1 on the screen after $(($(date +%s) - started)) s: $out"

# Leaving: Escape opens the quit prompt, Y leaves the mission; back on the
# menus Escape goes back to "Startup" and Escape there leaves the program.
xdotool mousemove --window "$window" 512 384
key Escape
key y
in_menus() { shot "$work/last.png" && [ "$(count "$work/last.png" hud 201x1+24+731)" -lt 10 ]; }
wait_for 60 in_menus || fail "the mission was not left"
sleep 1
key Escape
sleep 1
key Escape
for _ in $(seq 120); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$game_pid" 2>/dev/null; then fail "the game did not leave within a minute"; fi
rc=0
wait "$game_pid" || rc=$?
game_pid=""
[ "$rc" -eq 0 ] || fail "the game ended with status $rc"
say "the game ended cleanly after $(($(date +%s) - started)) s"
