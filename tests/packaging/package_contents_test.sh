#!/usr/bin/env bash
# The package's control fields and where every file goes.
#
#   package_contents_test.sh OUT VERSION LIBDIR
set -euo pipefail
out=$1 version=$2 libdir=$3
deb=$out/quellan.deb root=$out/root
fail=0
problem() { echo "FAIL: $*"; fail=1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quellan ] || problem "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || problem "Version: expected $version, found $(field Version)"
# dependencies found by dpkg-shlibdeps, from the libraries the binaries need
for lib in libc6 libstdc++6 libsqlite3-0 libsystemd0; do
    field Depends | grep -q "\b$lib\b" || problem "Depends has no $lib: $(field Depends)"
done
[ "$(field Description | wc -l)" -gt 3 ] || problem "Description has no long text"
[ "$(dpkg-deb -I "$deb" conffiles)" = "$(printf '/etc/quellan/board.toml\n/etc/logrotate.d/quellan')" ] ||
    problem "conffiles: $(dpkg-deb -I "$deb" conffiles)"

modules=usr/$libdir/quellan/modules
while read -r path mode; do
    [ -f "$root/$path" ] || { problem "missing /$path"; continue; }
    found=$(stat -c %a "$root/$path")
    [ "$found" = "$mode" ] || problem "/$path: mode $found, expected $mode"
done <<TABLE
usr/bin/wgserver                              755
usr/$libdir/quellan/libwgserver.so            644
$modules/QUELLANS.DLL                         644
$modules/quellans.mcv                         644
$modules/QUELLANS.MDF                         644
usr/share/man/man1/wgserver.1.gz              644
usr/share/man/man5/quellans.5.gz              644
usr/share/doc/quellan/copyright               644
usr/share/doc/quellan/changelog.gz            644
usr/share/doc/quellan/sysop.md                644
usr/share/doc/quellan/wgserver.md             644
usr/share/doc/quellan/simulate-page.png       644
usr/share/doc/quellan/report-page.png         644
usr/share/doc/quellan/fit-page.png            644
usr/share/doc/quellan/examples/evening.scn    644
usr/lib/systemd/system/quellan.service        644
usr/lib/systemd/system/quellan.socket         644
usr/lib/sysusers.d/quellan.conf               644
etc/quellan/board.toml                        644
etc/logrotate.d/quellan                       644
TABLE

# Every link between the installed guides, and to their pictures, resolves
# there: the guides lie beside the README, not in a docs/ folder.
docs=$root/usr/share/doc/quellan
for guide in "$docs"/*.md; do
    for target in $(grep -o '](\([^)#:]*\)[)#]' "$guide" | sed -E 's/^\]\(//; s/[)#]$//'); do
        [ -e "$docs/$target" ] || problem "$(basename "$guide") links to $target, not in /usr/share/doc/quellan"
    done
done

# The shipped option file is the module's own, byte for byte.
cmp -s "$root/$modules/quellans.mcv" "$(dirname "$0")/../../module/config/quellans.mcv" ||
    problem "/$modules/quellans.mcv differs from module/config/quellans.mcv"
exit $fail
