#!/usr/bin/env bash
# The typical evening: runs examples/evening.scn on the built host and
# module in a fresh data directory, prints what happened under a few
# headings, then shows every file the module left there.
#
#   scripts/demo.sh BUILD_DIR      (make demo: scripts/demo.sh build/release)
set -euo pipefail
. "$(dirname "$0")/lib/build_argument.sh"
scenario=$root/examples/evening.scn
data=$build/demo-data

rm -rf "$data"
mkdir -p "$data"

heading() {
    printf '\n== %s ==\n\n' "$1"
}

heading "The evening (examples/evening.scn)"
# the scenario's opening comment tells the story
sed -n '/^#/!q; s/^# \{0,1\}//p' "$scenario"

heading "What the host saw: date, time, event, line, user, text [message and its arguments]"
# Headings go in where the story moves on; the events themselves are
# printed as wgserver wrote them.
"$wgserver" run "$scenario" --data "$data" --modules "$build/modules" | awk '
    function say(text) { printf "\n  -- %s\n", text }
    $3 == "load"                      { print; say("Callers log on through the early evening"); next }
    $3 == "output" && /\[35 / && !warned { warned = 1; say("A poll finds seven of the eight guarded lines busy: the pending victim is warned") }
    $3 == "output" && /\[36 / && !bumped { bumped = 1; say("One warning period later: the bump, then message 39 to each watcher") }
    /delayed Log-on/ && !refused      { refused = 1; say("Ten minutes later he calls back on a guarded line: refused") }
    $3 == "logon" && refused && !back { back = 1; say("His delay is over: he gets in, and his record is deleted") }
    $3 == "logoff" && back && !home   { home = 1; say("The evening winds down") }
    $3 == "daily"                     { say("Midnight: the daily call appends the activity report") }
    { print }
'

heading "The event log, quellans.log"
cat "$data/quellans.log"

heading "The activity report, quellans.rpt"
cat "$data/quellans.rpt"

heading "The audit trail, audit.log"
cat "$data/audit.log"

heading "The bumped-user file: wgserver dat quellans.dat"
listing=$("$wgserver" dat "$data/quellans.dat")
if [ -n "$listing" ]; then
    printf '%s\n' "$listing"
else
    echo "(no records: a bumped caller's record is deleted when he next gets in)"
fi

printf '\nEverything is in %s.\n' "$data"
