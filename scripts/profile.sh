#!/usr/bin/env bash
# Profiles one simulator run and prints how its CPU time divides between the
# module's own routines (with the host services they call) and everything
# else: the host's log-on sequence, timers and events, and the simulator.
#
#   scripts/profile.sh [BUILD_DIR] [simulate arguments...]   (make profile: build/profile)
# Default run: examples/models/evening-64.toml for 60 days.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/profile}
shift || true
jobs=${JOBS:-$(nproc)}
if [ $# -eq 0 ]; then
    set -- "$root/examples/models/evening-64.toml" --days 60
fi

if ! command -v perf >/dev/null 2>&1 || ! perf version >/dev/null 2>&1; then
    echo "profile: needs perf (Debian's linux-perf package: apt-get install linux-perf)" >&2
    exit 1
fi

# Optimised as a release build, with the symbols perf names routines by.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELLAN_TESTS=OFF >/dev/null
log=$build/profile-build.log
if ! cmake --build "$build" -j "$jobs" --target wgserver_cli QUELLANS >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
# DWARF unwinding: the system's SQLite and C library keep no frame pointers,
# and a sample whose stack is cut short would lose the module frame above it.
# A run takes about half a second: at 10,000 samples a second one share moves
# by a point from run to run, at 2,000 by four or more.
if ! perf record --quiet --call-graph dwarf,16384 -F 9999 -o "$data/perf.data" \
        "$build/host/wgserver/wgserver" simulate "$@" >/dev/null 2>"$data/perf.err"; then
    cat "$data/perf.err" >&2
    echo "profile: perf could not record the run (is perf_event_paranoid above 1 for this user?)" >&2
    exit 1
fi
perf script -i "$data/perf.data" --no-inline -F ip,sym,dso 2>/dev/null |
    python3 "$root/scripts/lib/profile_table.py" "QUELLANS.DLL"
