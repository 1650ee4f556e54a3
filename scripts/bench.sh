#!/usr/bin/env bash
# Builds the benchmarks in release mode in their own build directory and
# prints their one table. The quellans.dat files of 10^3 to 10^6 records are
# built on the first run and kept in BUILD_DIR/bench-cache for the next.
#
#   scripts/bench.sh [BUILD_DIR] [benchmark flags...]   (make bench: build/bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
jobs=${JOBS:-$(nproc)}

# The build speaks only when it fails: the table is the output.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLAN_TESTS=OFF -DQUELLAN_BENCH=ON >/dev/null
log=$build/bench-build.log
if ! cmake --build "$build" -j "$jobs" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi
exec "$build/bench/quellan_bench" "$@"
