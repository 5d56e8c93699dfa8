#!/usr/bin/env bash
# Configures and builds into build/ (the program folder is build/bin), with
# as many compiler jobs as the machine has cores; LETRAVO_JOBS sets another
# count. Targets named as arguments are built alone (default: everything).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${LETRAVO_JOBS:-$(nproc)}
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -gt 0 ]; then
    cmake --build "$top/build" -j"$jobs" --target "$@"
else
    cmake --build "$top/build" -j"$jobs"
fi
