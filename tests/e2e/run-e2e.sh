#!/usr/bin/env bash
# Runs a command on a private X server and a private D-Bus session bus, for
# end-to-end tests: nothing of the user's desktop is seen or touched.
#
#   run-e2e.sh [--wm] [--screen WxHxDEPTH] [--] COMMAND [ARGS...]
#
#   --wm       start openbox as window manager (minimise, maximise, focus)
#   --screen   the X server's screen, 1280x1024x24 by default
#
# COMMAND gets DISPLAY, XAUTHORITY and DBUS_SESSION_BUS_ADDRESS of its own;
# the script ends with COMMAND's exit status and stops what it started.
set -euo pipefail

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0"; }

wm=0
screen=1280x1024x24
while [ $# -gt 0 ]; do
    case "$1" in
        --wm) wm=1; shift ;;
        --screen) screen=${2:?--screen needs WxHxDEPTH}; shift 2 ;;
        -h|--help) usage; exit 0 ;;
        --) shift; break ;;
        -*) echo "run-e2e.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "run-e2e.sh: no command to run" >&2
    usage >&2
    exit 2
fi
for tool in Xvfb dbus-run-session xprop; do
    command -v "$tool" >/dev/null || { echo "run-e2e.sh: $tool is not installed" >&2; exit 2; }
done
if [ "$wm" = 1 ] && ! command -v openbox >/dev/null; then
    echo "run-e2e.sh: openbox is not installed" >&2
    exit 2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/letravo-e2e.XXXXXX")
xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Programs that want a runtime folder get a private one.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One cookie for any display number (family "wild", no number): the server
# takes the display it finds free, and only holders of the cookie get in.
export XAUTHORITY="$work/Xauthority"
{
    printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
    head -c 16 /dev/urandom
} >"$XAUTHORITY"

# A display number of its own, drawn at random from 100-899: with many tests
# at once, the lowest free number (Xvfb's -displayfd) is often one that a
# server that is ending has just freed, and that server may still unlink the
# socket the new one made for it, which then cannot be reached. A number
# already taken, or a server that does not answer, is replaced by another.
start_xvfb() {
    display=$((100 + RANDOM % 800))
    Xvfb ":$display" -screen 0 "$screen" -nolisten tcp -auth "$XAUTHORITY" \
        >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        DISPLAY=":$display" xprop -root >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}
# openbox, when asked for, on the display; false when it does not come up.
start_wm() {
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
stop_servers() {
    [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; }
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
    wm_pid=""
    xvfb_pid=""
}
# A display (and its window manager) that fails to come up, or is lost
# between the server's start and openbox's (seen with many tests at once),
# is replaced by a new one on another number.
started=0
for _ in $(seq 10); do
    if start_xvfb; then
        export DISPLAY=":$display"
        if [ "$wm" = 0 ] || start_wm; then
            started=1
            break
        fi
    fi
    echo "run-e2e.sh: display :$display did not come up whole; trying another" >&2
    stop_servers
done
if [ "$started" = 0 ]; then
    echo "run-e2e.sh: the X server or openbox did not start:" >&2
    cat "$work/xvfb.log" >&2
    [ "$wm" = 1 ] && cat "$work/openbox.log" >&2
    exit 2
fi

status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
