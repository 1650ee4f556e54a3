#!/usr/bin/env bash
# QUELLANS.DLL must define exactly one dynamic symbol: its start-up routine.
# Every defined symbol counts, data as well as code: anything the host could
# bind to besides _INIT__QUELLANS is a leak.
set -euo pipefail
dll="$1"
listing=$(nm -D --defined-only "$dll")
symbols=$(awk 'NF >= 3 { print $3 }' <<<"$listing")
if [ "$symbols" != "_INIT__QUELLANS" ]; then
    echo "$dll defines these dynamic symbols, not only _INIT__QUELLANS:" >&2
    echo "$symbols" >&2
    exit 1
fi
