#!/usr/bin/env bash
# Installs every system and npm dependency of the project on Debian 12.
# Idempotent: packages already present are skipped, apt-get update runs at most once.
set -euo pipefail

cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config git
    clang clang-format libclang-rt-14-dev
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxrender-dev
    libcurl4-openssl-dev libgtk-3-dev libwebkit2gtk-4.1-dev
    libboost-dev libgtest-dev libgmock-dev libbenchmark-dev libsamplerate0-dev
    xvfb xauth x11-utils xdotool imagemagick
    at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
    sordi lv2-dev liblilv-dev lilv-utils patch man-db
    librsvg2-bin desktop-file-utils lintian dpkg-dev file
    chromium fonts-dseg fonts-dejavu-core
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "install-deps: all Debian packages present"
fi

# Node.js comes from Debian when the machine has none of its own (an existing
# Node.js with its bundled npm is kept: Debian's npm package conflicts with it).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends nodejs npm
fi

# Node tools for the page tests, pinned by package-lock.json.
if [ -f package-lock.json ]; then
    if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
        npm ci --no-audit --no-fund
    fi
fi
