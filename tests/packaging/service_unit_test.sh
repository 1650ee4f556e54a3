#!/usr/bin/env bash
# The packaged unit passes systemd-analyze verify without a word, and its
# hardening keeps the offline exposure score at or below 2.0. Exits 77
# (skipped) where systemd-analyze is not installed.
#
#   service_unit_test.sh OUT
set -euo pipefail
root=$1/root
if ! command -v systemd-analyze >/dev/null; then
    echo "skipped: no systemd-analyze on this machine"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# verify wants the program and the manual pages where the unit names them:
# point it at the unpacked ones, changing nothing else in the unit.
sed 's|^ExecStart=/usr/bin/|ExecStart='"$root"'/usr/bin/|' \
    "$root/usr/lib/systemd/system/quellan.service" >"$work/quellan.service"
grep -q "^ExecStart=$root/usr/bin/wgserver serve /etc/quellan/board.toml --data /var/lib/quellan\$" \
    "$work/quellan.service" || { echo "FAIL: unexpected ExecStart"; grep ExecStart "$work/quellan.service"; exit 1; }

said=$(MANPATH=$root/usr/share/man systemd-analyze verify "$work/quellan.service" 2>&1) ||
    { echo "FAIL: systemd-analyze verify: $said"; exit 1; }
[ -z "$said" ] || { echo "FAIL: systemd-analyze verify said: $said"; exit 1; }

systemd-analyze security --offline=yes --threshold=20 "$work/quellan.service" ||
    { echo "FAIL: exposure above 2.0"; exit 1; }

# The socket unit holds the board file's two shipped [[listen]] addresses.
sock=$root/usr/lib/systemd/system/quellan.socket
cp "$sock" "$work/quellan.socket"
said=$(cd "$work" && MANPATH=$root/usr/share/man systemd-analyze verify "$work/quellan.socket" 2>&1) ||
    { echo "FAIL: systemd-analyze verify of the socket: $said"; exit 1; }
[ -z "$said" ] || { echo "FAIL: systemd-analyze verify of the socket said: $said"; exit 1; }
listens=$(sed -n 's/^ListenStream=//p' "$sock")
board=$(sed -n 's/^address = "\(.*\)"$/\1/p' "$root/etc/quellan/board.toml")
[ "$listens" = "$board" ] ||
    { echo "FAIL: the socket listens on $listens, the board on $board"; exit 1; }
