# Sourced by the scripts in scripts/ that drive the game under a virtual
# display. kvq_start_xvfb WORK [NUMBER] starts Xvfb at 1024 x 768 (on display
# NUMBER, or a free one it picks), sets xvfb_pid and DISPLAY and says so; it
# calls the caller's fail() when the server does not come up within a minute
# and its say() once it does. KVQ_XVFB_ARGS adds options of the server's own
# (words split at blanks).
kvq_start_xvfb() {
    local work=$1 number=${2:-} display=""
    if [ -n "$number" ]; then
        echo "$number" >"$work/display"
        Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp +extension GLX ${KVQ_XVFB_ARGS:-} >"$work/xvfb.log" 2>&1 &
        sleep 1
    else
        # The server writes its display number into the file once it takes
        # connections.
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp +extension GLX ${KVQ_XVFB_ARGS:-} 3>"$work/display" \
            >"$work/xvfb.log" 2>&1 &
    fi
    xvfb_pid=$!
    for _ in $(seq 600); do
        display=$(head -n 1 "$work/display" 2>/dev/null || true)
        [ -n "$display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
        sleep 0.1
    done
    [ -n "$display" ] || fail "Xvfb gave no display number within a minute"
    export DISPLAY=:$display
    unset WAYLAND_DISPLAY SDL_VIDEODRIVER
    say "Xvfb on $DISPLAY"
}
