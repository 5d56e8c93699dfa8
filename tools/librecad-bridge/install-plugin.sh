#!/usr/bin/env bash
# Installs LETRAVO's bridge into LibreCAD 2.2.0 for the user who runs it:
# LibreCAD loads the plugins of ~/.librecad/plugins first, without root.
# Start (or restart) LibreCAD afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
plugin="$top/build/librecad-bridge/libletravo_bridge.so"
if [ ! -f "$plugin" ]; then
    echo "install-plugin.sh: $plugin is not built; run scripts/build.sh with librecad and qtbase5-dev installed" >&2
    exit 1
fi
mkdir -p "$HOME/.librecad/plugins"
# Any file in that folder that is not a plugin stops LibreCAD's start, so
# only the plugin goes there.
cp "$plugin" "$HOME/.librecad/plugins/"
echo "Installed $HOME/.librecad/plugins/libletravo_bridge.so; start LibreCAD."
