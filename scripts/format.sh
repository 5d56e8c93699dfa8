#!/usr/bin/env bash
# Formats the C++ sources with the project's clang-format, the version the
# whole tree is laid out with: Debian bookworm's clang-format 14. Another
# major version lays out differently (a newer one would change dozens of
# files), so this refuses to run with one.
#   bash scripts/format.sh          format every tracked .cpp and .h in place
#   bash scripts/format.sh --check  change nothing; list what is not formatted, exit 1 if any
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
wanted=14
tool=
for candidate in clang-format-$wanted clang-format; do
    if command -v "$candidate" >/dev/null 2>&1 &&
        "$candidate" --version | grep -qE "version $wanted\."; then
        tool=$candidate
        break
    fi
done
if [ -z "$tool" ]; then
    echo "format.sh: clang-format $wanted is not installed (Debian: apt-get install clang-format-$wanted)" >&2
    exit 77
fi
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! "$tool" --dry-run --Werror "$f" >/dev/null 2>&1; then
            echo "not formatted: $f"
            bad=1
        fi
    done
    exit $bad
fi
"$tool" -i "${files[@]}"
