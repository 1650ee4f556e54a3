#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each for a set
# time (FUZZ_SECONDS, default 60), starting from its seed corpus in
# fuzz/corpus/<target>. Inputs the fuzzer finds go to the build folder, not
# into the repository. A crash or sanitizer report fails the run and is
# shown with the input that caused it; add that input to the seed corpus
# once it is fixed, so the corpus replay in `make test` keeps it fixed.
#
# Usage: scripts/fuzz.sh [TARGET...]   (default: every target)
# Environment: FUZZ_SECONDS, FUZZ_BUILD (default build/fuzz), JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=$(realpath -m "${FUZZ_BUILD:-build/fuzz}")   # absolute: a target may change folder
jobs=${JOBS:-$(nproc)}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(option_file message_render scenario scenario_run keyed_file dat_listing)
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link" -DQUELLAN_SANITIZE=ON -DQUELLAN_TESTS=OFF \
    -DQUELLAN_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >/dev/null

# The targets' scratch files, on tmpfs where there is one; removed however
# a target ends (libFuzzer leaves without running exit handlers).
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/quellan-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QUELLAN_FUZZ_SCRATCH="$scratch"

# The option-file target keeps one board for many runs, so every run ends
# with more memory held than it began with; libFuzzer would take that for a
# leak to hunt at every run. Leaks are still looked for when the run ends.
declare -A target_flags=([option_file]="-detect_leaks=0")

failed=()
for t in "${targets[@]}"; do
    work="$build/work/$t" crashes="$build/crashes/$t"
    mkdir -p "$work" "$crashes"
    log="$build/$t.log"
    status=0
    # The seed corpus is read but never written: new inputs go to $work.
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 ${target_flags[$t]:-} \
        -artifact_prefix="$crashes/" "$work" "$PWD/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    if [ "$status" -eq 0 ]; then
        echo "fuzz $t: ${runs:-?} runs in ${seconds} s (${rate:-?} runs per second), no crash"
        continue
    fi
    failed+=("$t")
    echo "fuzz $t: FAILED after ${runs:-?} runs (status $status); log: $log"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz: |.*runtime error)' "$log" | head -n 5 || true
    for input in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log"); do
        echo "  input: $input"
        od -A d -c "$input" | head -n 8 | sed 's/^/    /'
    done
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: crashes in ${failed[*]}" >&2
    exit 1
fi
