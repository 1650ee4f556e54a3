#!/usr/bin/env bash
# Makes this build's Debian package with cpack and unpacks it with dpkg-deb,
# as the package tests expect it: OUT/quellan.deb and OUT/root.
#
#   make_package.sh CPACK BUILD_DIR OUT
set -euo pipefail
cpack=$1 build=$2 out=$3

rm -rf "$out"
mkdir -p "$out"
if ! (cd "$build" && "$cpack" -G DEB -B "$out/cpack") >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    exit 1
fi
debs=("$out"/cpack/quellan_*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one quellan_*.deb, found: ${debs[*]}"; exit 1; }
mv "${debs[0]}" "$out/quellan.deb"
rm -rf "$out/cpack"
dpkg-deb -x "$out/quellan.deb" "$out/root"
