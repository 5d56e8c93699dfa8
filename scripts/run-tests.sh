#!/usr/bin/env bash
# The test command: installs what is missing, builds, runs every test; then
# the unit and widget tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (LETRAVO_SKIP_SANITIZERS=1 skips
# that pass). Builds and tests run as many jobs as the machine has cores
# (LETRAVO_JOBS sets another count).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${LETRAVO_JOBS:-$(nproc)}
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
ctest --test-dir "$top/build" --output-on-failure -j"$jobs" "$@"

[ "${LETRAVO_SKIP_SANITIZERS:-0}" = 1 ] && exit 0
echo "Unit and widget tests with AddressSanitizer and UndefinedBehaviorSanitizer:"
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLETRAVO_SANITIZE=ON -DLETRAVO_OCR_TOOL=OFF
cmake --build "$top/build-asan" -j"$jobs"
# Qt and the font libraries keep caches to the end of the process on
# purpose; leaks are not what this pass looks for.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$top/build-asan" -LE e2e --output-on-failure -j"$jobs"
