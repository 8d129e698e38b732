#!/usr/bin/env bash
# A long run of the menus under the sanitizers, as a new player reaches them
# after a refused mission: the game starts with a fresh pilot (and the
# settings a first start writes) and
# KVQ_MISSION naming a campaign mission that pilot has not opened
# ("c1m2.bms", played back from a recording), so the mission is refused as
# locked and the game stays at the menus. xdotool then walks every
# front-end screen again and again under a virtual display (Xvfb, 1024 x
# 768): Single Player (a campaign row, the load-out, Load Game), Multiplayer
# (the agreement, the search, the host screen), Pilots, Options (Controls,
# Audio, Flight, Video), Credits and Update, each left with Escape. Each
# time "Startup" is back its background mission must be drawn behind it
# (ground and sky right of the buttons, not black).
#
# The run fails when the game ends before the time is up, when a sanitizer
# reports anything (the whole log is kept), when Startup is drawn without
# its background, or when the game does not leave cleanly at the end.
#
# Usage: scripts/menusoak.sh [MINUTES] [BUILD_DIR]
#   MINUTES    how long the menus are walked (default 30)
#   BUILD_DIR  the tree holding kvq and its data (default build-test, the
#              sanitizer build scripts/test.sh makes)
# KVQ_SOAK_LOG names the file the game's output is copied to (default
# BUILD_DIR/menusoak.log).
set -euo pipefail
minutes=${1:-30}
cd "$(dirname "$0")/.."
source cmake/xvfb.sh
root=$PWD
build=${2:-build-test}
case $build in /*) ;; *) build=$root/$build ;; esac
[ -x "$build/kvq" ] || {
    echo "menusoak: no game at $build/kvq (build the kvq and kvq_data targets first)" >&2
    exit 2
}
keep_log=${KVQ_SOAK_LOG:-$build/menusoak.log}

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
    [ -f "$work/game.log" ] && cp "$work/game.log" "$keep_log"
    rm -rf "$work"
    exit $rc
}
trap finish EXIT

say() { echo "menusoak: $*"; }
fail() {
    echo "menusoak: $*" >&2
    # A game that ended by itself: its status tells a crash (134: an abort,
    # as glibc's heap checks end it) from a quit (0).
    if [ -n "$game_pid" ] && ! kill -0 "$game_pid" 2>/dev/null; then
        local status=0
        wait "$game_pid" || status=$?
        game_pid=""
        echo "menusoak: the game's exit status was $status" >&2
    fi
    [ -f "$work/game.log" ] && tail -n 40 "$work/game.log" >&2
    [ -f "$work/last.png" ] && cp "$work/last.png" "${keep_log%.log}.failed.png"
    # A game still there that no longer answers: where each thread stands,
    # and whether it still draws (a second picture ten seconds on).
    if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
        if command -v gdb >/dev/null; then
            gdb -batch -p "$game_pid" -ex "thread apply all bt 12" >"${keep_log%.log}.threads.txt" 2>&1 || true
        fi
        sleep 10
        import -window root "${keep_log%.log}.later.png" 2>/dev/null || true
    fi
    exit 1
}

# ---- the X server ---------------------------------------------------------------
# KVQ_SOAK_DISPLAY picks the display number; otherwise the server takes a free one.
# Without key repeat (-r): a key held half a second that a loaded machine
# lets go late would otherwise repeat, and a repeated Escape walks back past
# Startup, which leaves the program.
KVQ_XVFB_ARGS=-r kvq_start_xvfb "$work" "${KVQ_SOAK_DISPLAY:-}"

# ---- a fresh pilot with the settings a first start's video test writes here ----
# (1024 x 768, 4x antialiasing, high details). The game runs in a folder of
# its own that links the build's data, with "_VIDTEST.TXT" there: the test's
# boxes would otherwise ask first (the tree's own folder is left as it is).
export KVQ_HOME=$work/home
mkdir -p "$KVQ_HOME" "$work/run"
for f in "$build"/*; do
    ln -s "$f" "$work/run/"
done
# The logs the game writes stay in the run's folder.
rm -f "$work/run/"_*.txt "$work/run/ghw.txt" "$work/run/"SYSDUMP* "$work/run/"menusoak*
: >"$work/run/_VIDTEST.TXT"
cat >"$KVQ_HOME/kvq.cfg" <<'CFG'
// DISPLAY
windowed         = 1
hw3d_deviceno    = 0
hw3d_res640x480  = 1
hw3d_res800x600  = 1
hw3d_res1024x768 = 1
hw3d_res1280x1024 = 1
game_res         = 6
version          = 8
bit_depth        = 3
terrain_detail   = 2
object_detail    = 2
texture_res      = 0
water_quality    = 3
shadow_quality   = 3
particle_density = 2
antialias_mode   = 4
CFG
# Sound on (the mixer runs on the timer thread), into SDL's dummy output.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# The X client libraries' D-Bus connection (SDL's, under X) keeps a buffer to
# the end: not ours.
printf 'leak:libdbus-1.so\n' >"$work/lsan.supp"
export LSAN_OPTIONS=suppressions=$work/lsan.supp
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# ---- the game: the locked mission, refused ------------------------------------------
started=$(date +%s)
(cd "$work/run" && exec env KVQ_MISSION=c1m2.bms ./kvq /w /l /p recordings/c1m2_lost.rcf) >"$work/game.log" 2>&1 &
game_pid=$!

alive() { kill -0 "$game_pid" 2>/dev/null; }
wait_for() { # seconds, then a command; true once the command succeeds
    local limit=$1 t0
    shift
    t0=$(date +%s)
    while ! "$@"; do
        alive || fail "the game ended early"
        [ $(($(date +%s) - t0)) -lt "$limit" ] || return 1
        sleep 0.5
    done
}
window=""
find_window() {
    window=$(xdotool search --onlyvisible --name '^Korax Corps' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ]
}
wait_for 300 find_window || fail "no game window"
say "window after $(($(date +%s) - started)) s"
# The game may make its window again (a display mode set): it is looked up
# each time. Without a window manager it places the window itself; at the top
# left the screen and the window share their coordinates.
at_top_left() {
    find_window || return 1
    local geometry
    geometry=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | grep -E '^[XY]=') || return 1
    eval "$geometry"
    [ "$X" -eq 0 ] && [ "$Y" -eq 0 ] && return 0
    xdotool windowmove "$window" 0 0 2>/dev/null || true
    return 1
}
shot() { import -window root "$work/last.png" 2>/dev/null; }
# Pixels of the region WxH+X+Y that are not near black; a second argument
# samples every 4th pixel each way (for large regions: -fx is slow).
lit() {
    count '(r+g+b>0.12)' "$@"
}
# Pixels of the region that have the olive of the menu plates (whatever
# the background behind them).
plate() {
    count '(r*255>=60 && r*255<=130 && g*255>=75 && g*255<=135 && b*255>=45 && b*255<=95 && g>r && r>b)' "$@"
}
count() { # fx test, region, [sample percent]
    convert "$work/last.png" -crop "$2" +repage -sample "${3:-100}%" -fx "$1 ? 1 : 0" \
        -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
# Menu points (800 x 600) on the 1024 x 768 window; a press and its release,
# and a key's down and up, are held apart so that no frame sees both.
click() {
    find_window || true
    xdotool mousemove --window "$window" $(($1 * 1024 / 800)) $(($2 * 768 / 600)) 2>/dev/null || true
    sleep 0.3
    xdotool mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep "${3:-1}"
}
# Held half a second: a sanitized game on a busy machine takes that long
# for a frame at times, and a key down and up within one frame is not seen.
key() {
    xdotool keydown "$1"
    sleep 0.5
    xdotool keyup "$1"
    sleep "${2:-1}"
}

# The dark olive of the title plate's top band.
title() {
    count '(r*255>=20 && r*255<=85 && g*255>=28 && g*255<=95 && b*255>=12 && b*255<=65 && g>r && r>b)' "$@"
}
# Startup's buttons (the Single Player plate under the title plate; other
# screens have plates there too, not the title), or the refusal's notice
# over them (its OK plate): the notice hides the buttons.
buttons_drawn() {
    at_top_left && shot && [ "$(plate 200x30+92+264)" -gt 3000 ] && [ "$(title 500x6+262+136)" -gt 2000 ]
}
notice_drawn() { at_top_left && shot && [ "$(plate 200x30+412+433)" -gt 3000 ]; }
menus_drawn() { buttons_drawn || notice_drawn; }
wait_for 300 menus_drawn || fail "the menus did not come up"
say "menus after $(($(date +%s) - started)) s"
# The refusal's notice: Return takes it down. A press the menus did not take
# (on a loaded machine the notice can be drawn a while before the menus read
# their keys) is repeated while the notice stays.
take_notice_down() {
    notice_drawn || return 0
    key Return 3
    ! notice_drawn
}
# Startup can show its buttons before the refusal comes (the menus are drawn
# before their background mission loads): the notice is waited for first.
if wait_for 60 notice_drawn; then
    wait_for 60 take_notice_down || fail "the refusal's notice stays after Return"
    say "the refusal's notice taken down"
else
    say "no refusal's notice within a minute"
fi
wait_for 60 buttons_drawn || fail "Startup's buttons are not drawn"
grep -q 'is locked for this pilot' "$work/run/_errlog.txt" 2>/dev/null \
    || say "(the error log does not name the refusal; the mission may have been open)"

# The background mission right of the buttons and below the title, where the
# helicopter does not reach: drawn, it is not black.
background_drawn() { shot && [ "$(lit 200x300+420+430 25)" -gt 1500 ]; }
check_background() {
    wait_for 60 background_drawn || fail "Startup is drawn without its background mission ($1)"
}
check_background "after the refused mission"

# A main button's screen (menu point of the button): Startup's buttons go.
# Escape on Startup would leave the program: every Escape below is pressed
# only while Startup's buttons are not drawn, and a screen that does not come
# ends the run.
open_screen() {
    for _ in 1 2 3; do
        click "$1" "$2" 2
        # A busy machine draws the new screen late: a second click before it
        # comes would land on the new screen (a pilot's name field, say).
        for _ in 1 2 3 4 5 6; do
            buttons_drawn || return 0
            sleep 1
        done
    done
    fail "the button at $1,$2 did not open its screen"
}
# Startup's buttons within the given seconds (a busy machine draws a screen
# late, and a screen's change takes some frames).
startup_within() {
    wait_for "$1" buttons_drawn
}
# One screen back (unless Startup is up already). Escape on Startup leaves
# the program: it is pressed only once Startup has stayed away 3 s.
back() {
    startup_within 3 || key Escape 2
}
# The Back plate at the bottom middle, where most screens have it (Startup
# has nothing there), and Escape every third try, once Startup has stayed
# away 5 s; tried for up to a minute and a half.
back_to_startup() {
    local i=0 t0
    t0=$(date +%s)
    while [ $(($(date +%s) - t0)) -lt 90 ]; do
        alive || fail "the game ended while going back to Startup"
        buttons_drawn && return 0
        i=$((i + 1))
        if [ $((i % 3)) -eq 0 ]; then
            startup_within 5 && return 0
            key Escape 3
        else
            click 400 560 3
        fi
    done
    startup_within 5 && return 0
    fail "neither Escape nor Back brought Startup back within a minute and a half"
}

walk() {
    # Single Player: a campaign row, the load-out and back, Load Game and back.
    open_screen 150 218
    click 180 125
    click 460 474 2
    back
    click 680 474 2
    back
    back_to_startup
    # Multiplayer: the agreement (accepted the first time), the local
    # network's buttons, the search, the host screen.
    open_screen 150 264
    click 270 558 2
    click 150 118 2
    click 150 168 2
    click 150 408 2
    back_to_startup
    # Pilots.
    open_screen 150 310
    back_to_startup
    # Options and its four screens.
    open_screen 150 356
    for y in 218 264 310 356; do
        click 400 $y 2
        back
    done
    back_to_startup
    # Credits, scrolling for a while.
    open_screen 150 402
    sleep 4
    back_to_startup
    # Update: a notice that no updater is there.
    open_screen 150 448
    key Return 2
    back_to_startup
}

deadline=$((started + minutes * 60))
rounds=0
while [ "$(date +%s)" -lt "$deadline" ]; do
    wait_for 60 buttons_drawn || fail "Startup's buttons are not drawn before round $((rounds + 1))"
    walk
    rounds=$((rounds + 1))
    alive || fail "the game ended during round $rounds"
    check_background "after round $rounds"
    grep -qE 'AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error:' "$work/game.log" && fail "a sanitizer report in round $rounds"
    say "round $rounds done after $(($(date +%s) - started)) s"
done

# Leaving: Escape on Startup leaves the program.
wait_for 60 buttons_drawn || fail "Startup's buttons are not drawn at the end"
key Escape 1
for _ in $(seq 120); do
    alive || break
    sleep 0.5
done
alive && fail "the game did not leave within a minute"
rc=0
wait "$game_pid" || rc=$?
game_pid=""
grep -qE 'AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error:' "$work/game.log" && fail "a sanitizer report at the end"
[ "$rc" -eq 0 ] || fail "the game ended with status $rc"
say "clean: $rounds rounds of every screen in $(($(date +%s) - started)) s"
