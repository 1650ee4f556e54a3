#!/usr/bin/env bash
# Each manual page renders with man -l without a warning, and wgserver(1)
# keeps up with the program: every command that `wgserver --help` lists,
# and every subcommand below it, has its section, and every option that
# its --help shows is in that section.
#
#   man_pages_test.sh MAN_DIR WGSERVER
set -euo pipefail
man_dir=$1 wgserver=$2
fail=0
problem() { echo "FAIL: $*"; fail=1; }

# Wide and plain ASCII, so that no option is broken over a line or hyphenated.
render() { MANWIDTH=1000 man -E ascii --warnings -l "$1"; }

for page in wgserver.1 quellans.5; do
    if ! warnings=$(render "$man_dir/$page" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
        problem "man -l $page: ${warnings:-failed}"
    fi
    render "$man_dir/$page.gz" 2>/dev/null | grep -q '^NAME$' || problem "$page.gz renders no NAME section"
done

page=$(render "$man_dir/wgserver.1" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION COMMANDS FILES 'EXIT STATUS' EXAMPLES 'SEE ALSO'; do
    grep -qx "$section" <<<"$page" || problem "wgserver.1 has no $section section"
done

subcommands() { "$@" --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 } on && NF { print $1 }'; }
options() { "$@" --help | grep -o -- '--[a-z][a-z-]*' | grep -vx -- '--help' || true; }

# The text of a command's section: from its heading to the next heading.
section_of() {
    awk -v name="$1" '$0 == "   " name { on = 1; next } /^   [a-z]/ || /^[A-Z]/ { on = 0 } on' <<<"$page"
}

commands=$(subcommands "$wgserver")
[ -n "$commands" ] || problem "wgserver --help lists no commands"
for command in $commands; do
    text=$(section_of "$command")
    [ -n "$text" ] || { problem "wgserver.1 has no section for the command $command"; continue; }
    for words in "$command" $(subcommands "$wgserver" "$command" | sed "s/^/$command:/"); do
        words=${words/:/ }
        read -ra argv <<<"$words"
        grep -qF "wgserver $words" <<<"$text" || problem "wgserver.1, section $command: no synopsis of wgserver $words"
        for option in $(options "$wgserver" "${argv[@]}"); do
            grep -qF -- "$option" <<<"$text" || problem "wgserver.1, section $command: no $option (wgserver $words)"
        done
    done
done
exit $fail
