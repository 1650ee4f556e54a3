#!/usr/bin/env bash
# A manual page carries its source's date, never the build's: two renders
# with one SOURCE_DATE_EPOCH are the same bytes and carry that date; without
# it the last commit's date when the tree is a checkout of its own, else the
# changelog's; a SOURCE_DATE_EPOCH that is no number stops the render with
# one line.
#
#   page_date_test.sh RENDER_SCRIPT SCDOC GZIP PAGE_SOURCE WORK_DIR
set -euo pipefail
render_script=$1 scdoc=$2 gzip=$3 page_source=$4 work=$5
fail=0
problem() { echo "FAIL: $*"; fail=1; }

rm -rf "$work" && mkdir -p "$work"
# WORK_DIR lies in the build tree, inside this project's checkout: a tree
# there is no checkout of its own.
changelog_tree() {
    mkdir -p "$1/packaging"
    printf 'quellan (1.0.0) unstable; urgency=medium\n\n  * An entry.\n\n -- A Maintainer <a@example.invalid>  %s\n' \
        "$2" >"$1/packaging/changelog"
}
changelog_tree "$work/plain" "Thu, 06 May 2010 12:00:00 +0000"
changelog_tree "$work/checkout" "Thu, 06 May 2010 12:00:00 +0000"
(
    cd "$work/checkout"
    git init -q .
    git add packaging/changelog
    GIT_COMMITTER_DATE="2001-02-03T04:05:06Z" GIT_AUTHOR_DATE="2001-02-03T04:05:06Z" \
        git -c user.name=Test -c user.email=test@example.invalid commit -q -m "An entry"
)

# render OUT TREE [SOURCE_DATE_EPOCH]: without the third word, none is set.
render() {
    mkdir -p "$work/$1"
    local epoch=(-u SOURCE_DATE_EPOCH)
    [ $# -lt 3 ] || epoch=("SOURCE_DATE_EPOCH=$3")
    env "${epoch[@]}" cmake -DSCDOC="$scdoc" -DGZIP="$gzip" -DPAGE="$work/$1/page.5" -DSOURCES="$page_source" \
        -DTOP="$2" -P "$render_script"
}
date_of() { sed -n 's/^\.TH "[^"]*" "[^"]*" "\([^"]*\)".*/\1/p' "$work/$1/page.5"; }

# Far from today, so that a render that took the build's date is told apart.
render first "$work/plain" 1700000000
render second "$work/plain" 1700000000
for file in page.5 page.5.gz; do
    cmp -s "$work/first/$file" "$work/second/$file" || problem "two renders with one SOURCE_DATE_EPOCH differ in $file"
done
[ "$(date_of first)" = 2023-11-14 ] || problem "SOURCE_DATE_EPOCH=1700000000: the page's date is '$(date_of first)'"

while IFS='|' read -r name tree expected; do
    render "$name" "$work/$tree"
    [ "$(date_of "$name")" = "$expected" ] || problem "$name: expected the date $expected, found '$(date_of "$name")'"
done <<'CASES'
last-commit|checkout|2001-02-03
changelog|plain|2010-05-06
CASES

if errors=$(render bad "$work/plain" 17e8 2>&1); then
    problem "SOURCE_DATE_EPOCH=17e8 rendered a page"
elif ! grep -q 'SOURCE_DATE_EPOCH: expected whole seconds since 1970, found "17e8"' <<<"$errors"; then
    problem "SOURCE_DATE_EPOCH=17e8: $errors"
fi
exit $fail
