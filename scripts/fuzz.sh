#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/README.md) with clang in build-fuzz and
# runs each for a while on a fresh corpus made from the checked-in seeds, so
# the targets cannot rot. A crash, a sanitizer report or a timeout fails the
# run; the input that found it is left in build-fuzz/findings.
#
#   scripts/fuzz.sh [SECONDS]     (default 60 per target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
jobs=$(( $(nproc) < 2 ? $(nproc) : 2 ))

for tool in clang clang++; do
    command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (scripts/packages.txt lists clang and libclang-rt-14-dev)"; exit 1; }
done
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DRANKORA_FUZZ=ON -DBUILD_TESTING=OFF \
    -DRANKORA_BUILD_GUI=OFF -DRANKORA_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
targets=(fuzz_workbook fuzz_parts fuzz_delimited fuzz_writer)
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$corpus"/{workbook,parts,delimited,writer} "$build/findings"
cp "$root"/tests/link/files/fixtures/*.xlsx "$root"/tests/link/files/fixtures/*.ods "$corpus/workbook/"
cp "$root"/fuzz/seeds/parts/* "$root"/fuzz/regressions/* "$corpus/parts/"
cp "$root"/fuzz/seeds/delimited/* "$corpus/delimited/"

status=0
run() {
    local target=$1 dir=$2 maxlen=$3
    echo "fuzz: $target for $seconds s"
    # Each run stays within 2 GB of memory and its corpus within the temp dir.
    if ! nice "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$maxlen" -timeout=30 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$target-" \
            "$corpus/$dir" > "$build/findings/$target.log" 2>&1; then
        echo "fuzz: $target FOUND A FAULT; see $build/findings/$target.log"
        tail -40 "$build/findings/$target.log"
        status=1
    else
        grep -E "^stat::number_of_executed_units" "$build/findings/$target.log" || true
    fi
}
run fuzz_workbook workbook 65536
run fuzz_parts parts 16384
run fuzz_delimited delimited 4096
run fuzz_writer writer 2048
exit $status
