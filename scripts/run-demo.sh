#!/usr/bin/env bash
# The main job: the stand-in CAD showing the sample drawing, and LETRAVO
# beside it.
#
# On a desktop ($DISPLAY set) both start for the user to cut and insert; the
# script ends when LETRAVO is closed.
#
# Without a display the whole job runs on a private X server, bus and window
# manager, driven as a user drives it (the end-to-end test
# tst_wholejob_e2e in its demo mode): a cut of the sample plan read by
# letravo-ocr, Enter through the rows, a correction typed in the edit box,
# coordinates and angles rounded, the rows sorted, "TEXT 挿入", the three
# erased-text images; then, in build/demo/review/, a row corrected to one
# of its other readings, inserted (the word list learns it), the insertion
# taken back and a second cut that reads the row as corrected. It prints
# what it does and sees, keeps every file in build/demo/ and saves
# screenshots there; it exits non-zero, saying which
# step failed, when one does.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"

# Only what the demo runs: the three programs (letravo-ocr brings its
# models), and without a display the end-to-end test that drives them. The
# compiler's output goes to a log; the terminal shows how far the build is.
targets=(letravo letravo-ocr standin-cad)
[ -n "${DISPLAY:-}" ] || targets+=(tst_wholejob_e2e)
mkdir -p "$top/build"
build_log="$top/build/build.log"
: >"$build_log"
echo "Building ${targets[*]}; the compiler's output goes to $build_log."
show_progress() {
    local line
    while IFS= read -r line; do
        printf '%s\n' "$line" >>"$build_log"
        if [ -t 1 ] && [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
            printf '\r  built %3s%%' "${BASH_REMATCH[1]}"
        fi
    done
    if [ -t 1 ]; then printf '\n'; fi
}
if ! "$top/scripts/build.sh" "${targets[@]}" 2>&1 | show_progress; then
    echo "run-demo.sh: the build failed; its last lines (all of them in $build_log):" >&2
    tail -n 30 "$build_log" >&2
    exit 1
fi
bin="$top/build/bin"
sample="$top/tools/standin-cad/sample/floorplan.png"

if [ -n "${DISPLAY:-}" ]; then
    if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
        exec dbus-run-session -- "$0" "$@"
    fi
    # Side by side: the CAD's window on the left, LETRAVO (596 x 460 and its
    # frame) in the strip to its right, so that LETRAVO, which stays on top,
    # covers none of the drawing. Both take Qt's -geometry for their first
    # window; LETRAVO keeps where the user then moves it, as always.
    read -r screen_w screen_h < <(xwininfo -root | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2} END {print w, h}')
    form_w=620
    cad_w=$((screen_w - form_w - 10))
    cad_h=$((screen_h - 80))
    if [ "$cad_w" -lt 400 ]; then
        cad_w=$((screen_w / 2))
    fi
    saved="$top/build/demo-drawing.dxf"
    echo "Starting standin-cad with the sample plan (1/100, millimetres); its drawing is"
    echo "saved to $saved when the demo ends."
    "$bin/standin-cad" -geometry "${cad_w}x${cad_h}+0+0" --underlay "$sample" --origin 0,0 \
        --scale 10 --save "$saved" &
    cad_pid=$!
    # SIGTERM ends the stand-in normally: it writes --save first.
    trap 'kill $cad_pid 2>/dev/null && wait $cad_pid 2>/dev/null || true' EXIT
    # LETRAVO connects to the CAD through its bus name: wait for it.
    if ! gdbus wait --session --timeout 30 org.letravo.StandinCad; then
        echo "run-demo.sh: standin-cad did not come up on the session bus" >&2
        exit 1
    fi
    echo "Starting LETRAVO beside it; close LETRAVO to end the demo."
    "$bin/letravo" -geometry "+$((cad_w + 10))+0"
    kill "$cad_pid" 2>/dev/null && wait "$cad_pid" 2>/dev/null || true
    trap - EXIT
    echo "The CAD's drawing, with what was inserted: $saved"
    exit 0
fi

demo="$top/build/demo"
log="$top/build/demo.log"
echo "No display: the whole job on a private X server, driven as a user would."
echo "Files and screenshots go to $demo; the X server's and bus's messages to $log."
status=0
LETRAVO_DEMO_FOLDER="$demo" "$top/tests/e2e/run-e2e.sh" --wm --screen 1600x1200x24 -- \
    "$top/build/tests/tst_wholejob_e2e" -silent 2>"$log" |
    grep -v -E '^(Testing |Totals: |SpiRegistry daemon)' || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-demo.sh: the demo failed (see the FAIL line above and $log)" >&2
    exit 1
fi
echo "Done: temp.dxf, letravo.tsv and the images are in $demo/program, the CAD's drawing in $demo/drawing.dxf."
