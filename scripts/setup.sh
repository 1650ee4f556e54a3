#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when something is missing.
# Safe to run again; a non-root user who already has every package needs no sudo.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    libsqlite3-dev libtomlplusplus-dev libfmt-dev libcli11-dev nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-dev sqlite3 binutils
    libasio-dev libtelnet-dev libsystemd-dev libsodium-dev libmicrohttpd-dev libcpp-httplib-dev libssh-dev openssh-client
    libjs-chart.js chromium inetutils-telnet python3-pexpect python3-websocket python3-asyncssh
    scdoc lintian man-db git logrotate systemd
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "setup: missing packages (${missing[*]}) and no root or sudo to install them" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
