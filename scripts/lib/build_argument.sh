# Sourced by a script called as `scripts/NAME.sh BUILD_DIR`: checks its one
# argument, then sets build (that finished build, as an absolute path), root
# (the source tree) and wgserver (the program built there).
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: scripts/$(basename "$0") BUILD_DIR (a finished build)" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
wgserver=$build/host/wgserver/wgserver
