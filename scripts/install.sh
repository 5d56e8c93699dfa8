#!/usr/bin/env bash
# Builds LETRAVO's three programs and their models and installs them for one
# user: the program folder is PREFIX/lib/letravo (writable by the user, as
# LETRAVO writes its files there), `letravo` and `standin-cad` go to
# PREFIX/bin, the desktop entry and icon to PREFIX/share.
#   bash scripts/install.sh [PREFIX]      (default: ~/.local)
# scripts/uninstall.sh removes it again.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$HOME/.local}
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target letravo standin-cad letravo-ocr
cmake --install "$top/build" --prefix "$prefix"
echo "LETRAVO is installed in $prefix/lib/letravo; start it with $prefix/bin/letravo"
case ":$PATH:" in
*":$prefix/bin:"*) ;;
*) echo "($prefix/bin is not on your PATH: add it, or start it by its full path)" ;;
esac
echo "To remove it: bash scripts/uninstall.sh $prefix"
