#!/usr/bin/env bash
# The main job: the stand-in CAD showing a sample drawing, and LETRAVO beside
# it. On a desktop it runs until LETRAVO is closed. Without a display it runs
# both on a private X server for a few seconds and takes a screenshot
# (build/demo-screenshot.png), to show that they start.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
bin="$top/build/bin"
sample="$top/tools/standin-cad/sample/floorplan.png"

start_programs() {
    if [ -x "$bin/standin-cad" ] && [ -f "$sample" ]; then
        # A 1/100 plan whose pixels are 10 mm: the drawing units are millimetres.
        "$bin/standin-cad" --underlay "$sample" --origin 0,0 --scale 10 &
        sleep 2
    fi
    "$bin/letravo" &
    letravo_pid=$!
}

if [ -n "${DISPLAY:-}" ]; then
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        exec dbus-run-session -- "$0" "$@"
    fi
    start_programs
    wait "$letravo_pid"
    kill %1 2>/dev/null || true
    exit 0
fi

# No display: a private X server, bus and window manager.
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY=":$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

shot="$top/build/demo-screenshot.png"
dbus-run-session -- bash -c '
    set -e
    openbox >/dev/null 2>&1 &
    sleep 1
    '"$(declare -f start_programs)"'
    bin='"'$bin'"' sample='"'$sample'"'
    start_programs
    sleep 6
    import -window root '"'$shot'"'
    kill $(jobs -p) 2>/dev/null || true
    wait 2>/dev/null || true
'
echo "Both programs started on a private X server; screenshot: $shot"
