#!/usr/bin/env bash
# The example live board: makes its two accounts (if missing) with fresh
# passwords, prints them, then serves examples/live/board.toml on
# 127.0.0.1 until Ctrl-C, with its status page. Each run has a data folder
# of its own, as the board's fixed clock starts at the same time each run:
# the accounts and the SSH host keys are kept in live-accounts and copied in.
#
#   scripts/live.sh BUILD_DIR      (make live: scripts/live.sh build/release)
set -euo pipefail
. "$(dirname "$0")/lib/build_argument.sh"
kept=$build/live-accounts
board=$root/examples/live/board.toml
mkdir -p "$build/live-data"
data=$(mktemp -d "$build/live-data/$(date -u +%Y%m%d-%H%M%S)-XXXX")

account() {   # UID KEYS: a fresh password each run, printed
    local uid=$1 keys=$2 password
    "$wgserver" account show "$uid" --data "$kept" >/dev/null 2>&1 ||
        "$wgserver" account add "$uid" --keys "$keys" --data "$kept"
    password=$(head -c 9 /dev/urandom | base64 | tr -d '/+=')
    printf '%s\n' "$password" | "$wgserver" account password "$uid" --data "$kept"
    printf '  %-6s password %-14s keys %s\n' "$uid" "$password" "$keys"
}

echo "The example board's accounts (new passwords each time):"
account SYSOP EXEMPT,WATCHER
account DEMO DEMO
cp -p "$kept/board-accounts.sqlite" "$data"/
for key in "$kept"/ssh_host_*; do
    if [ -e "$key" ]; then cp -p "$key" "$data"/; fi
done
port=$(sed -n 's/^address = "127.0.0.1:\([0-9]*\)".*/\1/p' "$board" | head -1)
ssh_port=$(sed -n 's/^address = "127.0.0.1:\([0-9]*\)".*/\1/p' "$board" | sed -n 2p)
page=$(sed -n '/^\[http\]/,/^\[/ s/^address = "\([^"]*\)".*/\1/p' "$board" | head -1)
banner() {
    cat <<TEXT

Call it from another terminal:   telnet 127.0.0.1 $port
or over SSH:                     ssh -p $ssh_port DEMO@127.0.0.1
Log on as DEMO: within a few seconds you hear the bell, are warned, then
bumped; call back and you are refused until your delay is over. Log on as
SYSOP first in a third terminal to see the watcher's notice.

Watch every line on the status page:   http://$page/

The SSH line's host keys, made at the board's first start, for the
fingerprint your SSH client shows at the first call:
TEXT
    "$wgserver" ssh-fingerprint --data "$data" | sed 's/^/  /'
    # Made at the first run's start: the same keys for every later run.
    for key in "$data"/ssh_host_*; do
        if [ -e "$key" ] && [ ! -e "$kept/${key##*/}" ]; then cp -p "$key" "$kept"/; fi
    done
    printf '\nThe transcript follows; Ctrl-C stops the board. Data: %s\n' "$data"
}

# The banner once the board listens, so that a board that cannot start says
# why with nothing after it. Ctrl-C is for the board; this reader ends with
# its transcript.
"$wgserver" serve "$board" --data "$data" --modules "$build/modules" | {
    trap '' INT
    listening= held=()
    while IFS= read -r line; do
        if [ "$listening" ]; then
            printf '%s\n' "$line"
            continue
        fi
        held+=("$line")
        if [[ $line == *"  listen "* ]]; then
            listening=1
            banner
            printf '%s\n' "${held[@]}"
        fi
    done
}
