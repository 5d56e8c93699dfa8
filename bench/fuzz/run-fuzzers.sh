#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz in build-fuzz (clang, its own
# build folder) and runs each for a bounded time, niced.
#
#   bench/fuzz/run-fuzzers.sh [SECONDS_PER_TARGET] [TARGET...]
#
# SECONDS_PER_TARGET defaults to 180; the targets default to all of them.
# LETRAVO_FUZZ_JOBS (default 1) says how many run at once. Each target keeps
# its corpus in build-fuzz/fuzz-corpus/<target> from run to run and starts
# from it and from the seed inputs of tests/fuzz/seeds/<target>; a broken
# property or a sanitizer report leaves the input in
# build-fuzz/fuzz-artifacts/<target>/ and the report in
# build-fuzz/fuzz-logs/<target>.log. Exits with 1 when any target found one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build-fuzz
seconds=${1:-180}
[[ $# -gt 0 ]] && shift
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
    targets=(fuzz_resultline fuzz_textlines fuzz_inifile fuzz_numbertext fuzz_codepage)
fi
jobs=${LETRAVO_FUZZ_JOBS:-1}

CC=clang CXX=clang++ nice cmake -S "$root" -B "$build" -DLETRAVO_FUZZ=ON \
    -DLETRAVO_OCR_TOOL=OFF >/dev/null
nice cmake --build "$build" --target "${targets[@]}" -j2

mkdir -p "$build/fuzz-logs"
run_one() {
    local target=$1
    local corpus=$build/fuzz-corpus/$target artifacts=$build/fuzz-artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    # The program reads numbers in the locale's format; the targets' checks
    # read them in the same one.
    LC_ALL=C.UTF-8 nice -n 15 "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$root/tests/fuzz/seeds/$target" >"$build/fuzz-logs/$target.log" 2>&1
}

declare -A status
running=0
for target in "${targets[@]}"; do
    if ((running >= jobs)); then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$target" &
    status[$target]=$!
    running=$((running + 1))
done

found=0
for target in "${targets[@]}"; do
    result=clean
    if ! wait "${status[$target]}"; then
        result="FOUND (see build-fuzz/fuzz-logs/$target.log)"
        found=1
    fi
    log=$build/fuzz-logs/$target.log
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    files=$(find "$build/fuzz-corpus/$target" -type f | wc -l)
    bytes=$(du -sb "$build/fuzz-corpus/$target" | cut -f1)
    printf '%-16s %s runs, corpus %s inputs (%s bytes): %s\n' "$target" "${runs:-?}" "$files" \
        "$bytes" "$result"
done
exit "$found"
