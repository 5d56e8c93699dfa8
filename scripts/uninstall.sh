#!/usr/bin/env bash
# Removes what scripts/install.sh (or `cmake --install build`) put there: the
# files CMake listed in build/install_manifest.txt, then the files LETRAVO
# itself wrote into its program folder (its settings, the last cut's images
# and results, temp.dxf), then the folders left empty.
#   bash scripts/uninstall.sh [PREFIX]    (default: ~/.local)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}
manifest="$top/build/install_manifest.txt"
if [ ! -f "$manifest" ]; then
    echo "uninstall: $manifest is missing; install first (it lists what to remove)" >&2
    exit 1
fi
folder="$prefix/lib/letravo"
while IFS= read -r file || [ -n "$file" ]; do
    # Only what the install put under this prefix.
    case "$file" in "$prefix"/*) rm -f -- "$file" ;; esac
done <"$manifest"
if [ -d "$folder" ]; then
    (cd "$folder" && rm -f -- letravo.ini letravo.tsv letravo.lock source.png result.txt \
        result.conf resultLN.png resultBK.png resultWH.png temp.dxf ./*.before-cut)
fi
# Every folder the install used, deepest first, if nothing else is in it
# now; the prefix itself and what others keep there stay.
while IFS= read -r file || [ -n "$file" ]; do
    case "$file" in "$prefix"/*) ;; *) continue ;; esac
    dir=$(dirname -- "$file")
    while [ "$dir" != "$prefix" ] && [ -d "$dir" ]; do
        rmdir --ignore-fail-on-non-empty -- "$dir"
        dir=$(dirname -- "$dir")
    done
done <"$manifest"
echo "LETRAVO is removed from $prefix"
