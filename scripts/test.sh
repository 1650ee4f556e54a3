#!/usr/bin/env bash
# `make test`: the sanitizer build and every test under CTest, the two
# optimised builds, and five seconds of each fuzz target. A build's output
# goes to its log and is shown only when it fails; the tests' and the fuzz
# targets' lines are shown as they come. It ends with one line per stage
# and the total time, also when a stage fails.
#
# Usage: scripts/test.sh   Environment: JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
began=$SECONDS
summary=()

seconds_since() { echo "$((SECONDS - $1)) s"; }

finish() {   # STATUS
    echo
    echo "make test:"
    printf '%s\n' "${summary[@]}"
    local total=$((SECONDS - began))
    echo "total: $((total / 60)) m $((total % 60)) s"
    exit "$1"
}

mkdir -p build
log=build/test-build.log
at=$SECONDS
echo "Building the sanitizer build in build/test (its log: $log) ..."
if ! { cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DQUELLAN_SANITIZE=ON -DQUELLAN_WERROR=ON \
           -DCMAKE_INSTALL_PREFIX=/usr && cmake --build build/test -j "$jobs"; } >"$log" 2>&1; then
    cat "$log"
    summary+=("sanitizer build: FAILED after $(seconds_since "$at") (log: $log)")
    finish 1
fi
summary+=("sanitizer build: built in $(seconds_since "$at")")

at=$SECONDS
ctest_log=build/test-ctest.log
status=0
ctest --test-dir build/test --output-on-failure -j "$jobs" 2>&1 | tee "$ctest_log" || status=$?
result=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$ctest_log" | tail -n 1)
if [ -n "$result" ]; then
    read -r failed total <<<"$result"
    summary+=("tests: $((total - failed)) passed, $failed failed")
    summary+=("tests took $(seconds_since "$at") (log: $ctest_log)")
else
    summary+=("tests: FAILED to run (status $status; log: $ctest_log)")
fi
[ "$status" -eq 0 ] || finish 1

at=$SECONDS
if ! JOBS=$jobs ./scripts/build-types.sh g++:Release clang++:RelWithDebInfo; then
    summary+=("optimised builds: FAILED after $(seconds_since "$at")")
    finish 1
fi
summary+=("optimised builds: Release with g++ and RelWithDebInfo with clang++ built in $(seconds_since "$at")")

# What only an optimised build can judge (the host's memory, which the
# sanitizers' allocator keeps on purpose): the tests labelled so.
at=$SECONDS
optimised_log=build/test-optimised.log
if ! ctest --test-dir build/types/g++-Release -L optimised --output-on-failure >"$optimised_log" 2>&1; then
    cat "$optimised_log"
    summary+=("optimised-build tests: FAILED (log: $optimised_log)")
    finish 1
fi
summary+=("optimised-build tests: passed in $(seconds_since "$at")")

at=$SECONDS
fuzz_log=build/test-fuzz.log
status=0
FUZZ_SECONDS=5 ./scripts/fuzz.sh 2>&1 | tee "$fuzz_log" || status=$?
rates=$(sed -n 's/^fuzz \([a-z_]*\): .*(\([0-9]*\) runs per second), no crash$/\1 \2/p' "$fuzz_log" | paste -sd, - | sed 's/,/, /g')
if [ "$status" -eq 0 ]; then
    summary+=("fuzz: no crash in 5 s of each target, runs per second: ${rates:-none}")
else
    summary+=("fuzz: FAILED (log: $fuzz_log); no crash in: ${rates:-none}")
    finish 1
fi
finish 0
