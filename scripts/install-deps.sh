#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
set -euo pipefail

PACKAGES="cmake g++ make python3 libgtest-dev googletest g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 wine64 libstb-dev pngcheck xvfb xdotool imagemagick x11-apps x11-utils lua5.4 valgrind sqlite3 sox socat qpdf poppler-utils openssl curl mosquitto mosquitto-clients"
# The fuzz tree: clang and its sanitizer and libFuzzer runtimes.
PACKAGES+=" clang libclang-rt-dev"

ROOT=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

missing=()
for pkg in $PACKAGES; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "installed" ]]; then
        missing+=("$pkg")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
# env carries the setting through sudo, which drops the environment.
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
