#!/usr/bin/env bash
# Builds the benchmarks in release mode in their own build directory and
# prints their one table. The keyed files of 10^5 and 10^6 records are
# built on the first run and kept in BUILD_DIR/bench-cache for the next.
#
#   scripts/bench.sh [BUILD_DIR] [benchmark flags...]   (make bench: build/bench)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/bench}
shift || true
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUELLAN_TESTS=OFF -DQUELLAN_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"
exec "$build/bench/quellan_bench" "$@"
