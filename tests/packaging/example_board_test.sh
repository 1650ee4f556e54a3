#!/usr/bin/env bash
# The packaged example board runs as the unit runs it (wgserver serve BOARD
# --data DIR) on the unpacked wgserver with no --modules: it loads the
# module, listens for each of its groups, serves the status page it
# offers commented out, and goes down on SIGTERM with status 0. Its ports
# become 0, so that it never takes one a parallel run or the machine uses.
#
#   example_board_test.sh OUT
set -euo pipefail
root=$1/root
work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill -KILL "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

board=$root/etc/quellan/board.toml
sed -E -e 's/^#(\[http\])$/\1/' -e 's/^#(address = )/\1/' -e 's/^(address = "[^"]*):[0-9]+"/\1:0"/' \
    "$board" >"$work/board.toml"
groups=$(grep -c '^\[\[listen\]\]' "$board")
[ "$(grep -c '^address = "127.0.0.1:0"$' "$work/board.toml")" -eq $((groups + 1)) ] ||
    { echo "FAIL: expected every group of the example board and its page on loopback"; cat "$work/board.toml"; exit 1; }

"$root/usr/bin/wgserver" serve "$work/board.toml" --data "$work/data" >"$work/out.txt" 2>"$work/err.txt" &
server=$!

listening() { [ "$(grep -c ' listen ' "$work/out.txt")" -eq "$groups" ]; }
for _ in $(seq 100); do
    listening && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
listening || { echo "FAIL: not listening on its $groups groups"; cat "$work/out.txt" "$work/err.txt"; exit 1; }
grep -q ' load .*QUELLANS: ' "$work/out.txt" || { echo "FAIL: no module loaded"; cat "$work/out.txt"; exit 1; }
grep -q ' http  *127\.0\.0\.1:[1-9]' "$work/out.txt" || { echo "FAIL: no status page"; cat "$work/out.txt" "$work/err.txt"; exit 1; }

kill -TERM "$server"
for _ in $(seq 100); do
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
status=0
wait "$server" || status=$?
server=
[ "$status" -eq 0 ] || { echo "FAIL: exit status $status after SIGTERM"; cat "$work/err.txt"; exit 1; }
grep -q ' shutdown' "$work/out.txt" || { echo "FAIL: no shutdown event"; cat "$work/out.txt"; exit 1; }
