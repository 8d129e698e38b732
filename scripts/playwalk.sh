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
# The walk plays a first start: a fresh pilot and no settings (KVQ_HOME in a
# temporary folder, so the player's own "kvq.cfg" and pilots are not touched),
# so the video test's boxes come first and are answered with Return as a
# player takes their suggestion; the screen mode the test chose is read off
# the game's window and every point below is scaled to it. The walk is silent
# (KVQ_DSOUND=none unless set).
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

# ---- a first start: no settings, a fresh pilot -------------------------------------
export KVQ_HOME=$work/home
mkdir -p "$KVQ_HOME"
export KVQ_DSOUND=${KVQ_DSOUND:-none}

# ---- the game ---------------------------------------------------------------------
errlog=$root/build/_errlog.txt
ghwlog=$root/build/ghw.txt
rm -f "$errlog" "$ghwlog"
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
# The video test's boxes are windows of their own named "Video Test" (the
# last one "Video Test Complete"), without a class (xdotool's search does not
# find them; xwininfo does).
box=""
find_box() {
    box=$(xwininfo -root -tree 2>/dev/null | awk '/"Video Test( Complete)?": /{print $1; exit}')
    [ -n "$box" ]
}
wait_for "${KVQ_WALK_WAIT:-3600}" find_window || fail "no game window"
say "window $window after $(($(date +%s) - started)) s"
# The first start's video test: each box is answered with Return (its
# suggestion taken) while one is there; a press goes only to a box, so none
# reaches the menus.
boxes=0
answer_boxes() {
    if find_box && timeout 10 xdotool windowfocus --sync "$box" key Return 2>/dev/null; then
        boxes=$((boxes + 1))
        sleep 2
    fi
    return 0
}
# Without a window manager the game places its window itself, partly off the
# screen; at the top left the screen and the window share their coordinates.
# The game centres it once its display is set up, so it is put back there
# until it stays.
# The window's size (the mode the video test chose) is read with its place.
win_w=1024 win_h=768
at_top_left() {
    local x y
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    x=$X y=$Y
    win_w=$WIDTH win_h=$HEIGHT
    [ "$x" -eq 0 ] && [ "$y" -eq 0 ] && return 0
    xdotool windowmove "$window" 0 0
    return 1
}
# A region WxH+X+Y given on a 1024 x 768 picture, on the window's (at least a
# pixel each way: a crop of height 0 would take the whole height).
region() {
    local w=$(($1 * win_w / 1024)) h=$(($2 * win_h / 768))
    echo "$((w > 0 ? w : 1))x$((h > 0 ? h : 1))+$(($3 * win_w / 1024))+$(($4 * win_h / 768))"
}

# The screen as a picture: the game's window at the top left.
shot() { import -window root -crop "${win_w}x${win_h}+0+0" +repage "$1" 2>/dev/null; }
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
    dark) fx='r+g+b<0.6' ;;
    esac
    convert "$1" -crop "$3" +repage -sample "${4:-100}%" -fx "($fx) ? 1 : 0" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# Menu points (800 x 600, from data/kvqmenus.mnu) on the window.
# The game reads its input once a frame: a press and its release, and a key's
# down and up, are held apart so that no frame sees both at once.
click_menu() { # menu x, menu y
    local x=$(($1 * win_w / 800)) y=$(($2 * win_h / 600))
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

# "Startup" is up once the video test is over, the menus' background mission
# has started (its line in the device's log) and the Single Player plate is
# drawn (it is not black).
startup_drawn() {
    answer_boxes
    ! find_box && grep -q 'Mission:"menubg.bms"' "$ghwlog" 2>/dev/null && at_top_left && shot "$work/last.png" \
        && [ "$(count "$work/last.png" plate "$(region 200 30 92 264)")" -gt $((4000 * win_w * win_h / 786432)) ]
}
wait_for 300 startup_drawn || fail "the Startup screen did not come up"
say "Startup after $(($(date +%s) - started)) s and $boxes presses on the video test's boxes, in a window of $win_w x $win_h"

# Single Player (MAIN_BUTTONS at 40,200; the plate is 220 x 36).
# The Single Player screen is up once its title plate (dark round its
# letters, where Startup shows the sky) is drawn; a click the menus did not take yet is repeated.
single_player_up() {
    local all=$((160 * win_w / 1024 * (24 * win_h / 768)))
    shot "$work/last.png" && [ "$(count "$work/last.png" dark "$(region 160 24 420 56)")" -gt $((all * 2 / 5)) ]
}
clicked_through() { # menu x, menu y, what must follow
    local x=$1 y=$2
    shift 2
    click_menu "$x" "$y"
    wait_for 10 "$@"
}
wait_for 60 clicked_through 150 218 single_player_up || fail "the Single Player screen did not come up"
# The first campaign row (wSP_Lists; the row at 30,114 is 300 x 22): its
# briefing shows.
click_menu 180 125
sleep 1
shot "$work/last.png"
# Start (wSP_Bottom; the plate at 570,510). The mission's start names it in
# the device's log (the menus' background mission, already running, is
# another).
mission_started() { grep -q 'Mission:"c1m1.bms"' "$ghwlog" 2>/dev/null; }
wait_for 60 clicked_through 680 528 mission_started || fail "the mission did not start (no line for c1m1.bms in $ghwlog)"
say "mission started after $(($(date +%s) - started)) s"
# Sky over three quarters of the top sixth left of the mini map, grass over
# half the lower half (both sampled every fourth pixel each way), and the
# health bar along its row.
in_mission() {
    shot "$work/last.png" || return 1
    local sky grass hud skyall grassall hudall
    sky=$(count "$work/last.png" sky "$(region 872 128 0 0)" 25)
    grass=$(count "$work/last.png" grass "$(region 1024 384 0 384)" 25)
    hud=$(count "$work/last.png" hud "$(region 201 1 24 731)")
    skyall=$((872 * win_w / 1024 * 128 * win_h / 768 / 16))
    grassall=$((win_w * 384 * win_h / 768 / 16))
    hudall=$((201 * win_w / 1024))
    say "the screen: $sky of $skyall sky, $grass of $grassall grass (sampled), $hud of $hudall health bar"
    [ "$sky" -ge $((skyall * 3 / 4)) ] && [ "$grass" -ge $((grassall / 2)) ] && [ "$hud" -ge $((hudall * 3 / 4)) ]
}
wait_for 180 in_mission || fail "the mission's picture shows no sky, grass and HUD"
cp "$work/last.png" "$out"
say "mission 1 on the screen after $(($(date +%s) - started)) s: $out"

# Leaving: Escape opens the quit prompt, Y leaves the mission; back on the
# menus Escape goes back to "Startup" and Escape there leaves the program.
xdotool mousemove --window "$window" 512 384
key Escape
key y
in_menus() { shot "$work/last.png" && [ "$(count "$work/last.png" hud "$(region 201 1 24 731)")" -lt 10 ]; }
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
