#!/usr/bin/env bash
# lintian finds no error in the package; its warnings are printed.
#
#   lintian_test.sh OUT
set -euo pipefail
lintian --fail-on error --info "$1/quellan.deb"
