#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user would, starts the
# installed letravo from a folder elsewhere, and uninstalls it again:
#   - the program folder is the installed one (the settings file the program
#     writes at its end appears there, and nowhere else);
#   - the desktop entry passes desktop-file-validate;
#   - the uninstall leaves no file under the prefix.
#   test_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
runner=
trap '[ -n "$runner" ] && kill "$runner" 2>/dev/null; rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "test_install: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
folder="$prefix/lib/letravo"
for f in letravo letravo-ocr standin-cad letravo-ocr-rec.onnx jpn.traineddata \
    onnxruntime/libonnxruntime.so.1 onnxruntime/letravo-ocr-rec.onnx; do
    [ -f "$folder/$f" ] || fail "$folder/$f was not installed"
done
[ "$(readlink -f "$prefix/bin/letravo")" = "$(readlink -f "$folder/letravo")" ] ||
    fail "bin/letravo does not start the installed program"
[ -x "$prefix/bin/standin-cad" ] || fail "bin/standin-cad is missing"
[ -f "$prefix/share/icons/hicolor/scalable/apps/letravo.svg" ] || fail "the icon is missing"
desktop-file-validate "$prefix/share/applications/letravo.desktop" ||
    fail "the desktop entry does not validate"

# Started by its command from another folder, offscreen, then ended as a
# logout ends it (SIGTERM): it writes its settings into its program folder.
mkdir "$work/elsewhere"
(cd "$work/elsewhere" && QT_QPA_PLATFORM=offscreen dbus-run-session -- \
    "$prefix/bin/letravo" >"$work/letravo.log" 2>&1) &
runner=$!
for _ in $(seq 100); do
    pid=$(pgrep -f -n "^$prefix/bin/letravo\$" || true)
    [ -n "$pid" ] && [ -f "$folder/letravo.lock" ] && break
    sleep 0.1
done
[ -n "${pid:-}" ] || { cat "$work/letravo.log" >&2; fail "the installed letravo did not start"; }
sleep 0.5
kill -TERM "$pid"
wait "$runner" || { cat "$work/letravo.log" >&2; fail "letravo did not end normally"; }
runner=
[ -f "$folder/letravo.ini" ] || fail "no letravo.ini in the program folder $folder"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "letravo wrote into the folder it was started from"

bash "$source_dir/scripts/uninstall.sh" "$prefix" >/dev/null
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || fail "the uninstall left: $left"
echo "test_install: installed, started from elsewhere, validated and removed"
