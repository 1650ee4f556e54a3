#!/usr/bin/env bash
# QUELLANS.DLL must define exactly one dynamic function: its start-up routine.
set -euo pipefail
dll="$1"
functions=$(nm -D --defined-only "$dll" | awk '$2 ~ /^[TtWwi]$/ { print $3 }')
if [ "$functions" != "_INIT__QUELLANS" ]; then
    echo "$dll defines these dynamic functions, not only _INIT__QUELLANS:" >&2
    echo "$functions" >&2
    exit 1
fi
