#!/usr/bin/env bash
# Installs, from Debian 12's packages, everything that building, testing and
# running the program need. Safe to run again.
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache git patch
    libgtest-dev libgmock-dev libbenchmark-dev
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev
    libfreetype-dev libfontconfig-dev
    libasound2-dev libjack-jackd2-dev jackd2
    zlib1g-dev libpng-dev libjpeg-dev
    libfftw3-dev nlohmann-json3-dev
    xvfb xauth xdotool x11-utils imagemagick
    clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks whether to enable real-time priority; the answer does not matter here.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
