#!/usr/bin/env bash
# The unpacked package's wgserver, with no --modules, runs the example
# evening it ships exactly as the build tree's wgserver runs the source's:
# the same transcript and the same files left in the data directory.
#
#   installed_evening_test.sh OUT BUILT_WGSERVER SOURCE_EXAMPLES
set -euo pipefail
out=$1 built=$2 examples=$3
root=$out/root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/usr/bin/wgserver" run "$root/usr/share/doc/quellan/examples/evening.scn" \
    --data "$work/installed" >"$work/installed.txt"
"$built" run "$examples/evening.scn" --data "$work/built" >"$work/built.txt"

[ -s "$work/built.txt" ] || { echo "FAIL: the build tree's run printed nothing"; exit 1; }
grep -q ' load .*QUELLANS' "$work/installed.txt" || { echo "FAIL: the installed run loaded no module"; exit 1; }
fail=0
for file in installed.txt installed/quellans.log installed/quellans.rpt installed/audit.log; do
    if ! diff -u "$work/${file/installed/built}" "$work/$file"; then
        echo "FAIL: $file differs from the build tree's"
        fail=1
    fi
done
exit $fail
