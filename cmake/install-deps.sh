#!/usr/bin/env bash
# Installs, from Debian 12's packages, what one of the project's commands needs:
#
#   bash cmake/install-deps.sh run    what configuring, building and starting
#                                     the program need (cmake/run.sh)
#   bash cmake/install-deps.sh test   that and what the tests, the benchmarks
#                                     and fuzzing need (cmake/test.sh,
#                                     cmake/tsan.sh, cmake/fuzz.sh)
#
# Installs only what is missing: safe to run again, and in either order, so a
# machine that ran `run` and then `test` has everything.
set -euo pipefail

# The compiler, CMake, pkg-config (JUCE's CMake files find ALSA and FreeType
# through it), patch (for cmake/juce-string-bytes.patch), JUCE, and the
# headers that JUCE's modules include: X11 and the extensions its windows
# use, FreeType, ALSA, JACK's client library (the program starts without a
# JACK server, and plays through ALSA then), zlib, libpng, libjpeg.
run_packages=(
    build-essential cmake pkg-config patch
    juce-modules-source
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libxrender-dev
    libfreetype-dev
    libasound2-dev libjack-jackd2-dev
    zlib1g-dev libpng-dev libjpeg-dev
)
# GoogleTest; Google Benchmark and FFTW (the FFT benchmark's reference) for
# bench/; nlohmann-json for the analysis report and the tests; the virtual
# display, the X tools and ImageMagick that the window tests and the
# end-to-end run drive; the JACK server they play into; clang and its
# sanitizer runtimes for cmake/fuzz.sh; ccache, which the three build folders
# of cmake/test.sh and every fresh clone share; jq, with which the benchmark
# scripts in bench/ read Google Benchmark's JSON.
test_packages=(
    libgtest-dev libgmock-dev
    libbenchmark-dev libfftw3-dev nlohmann-json3-dev
    xvfb xauth xdotool x11-utils imagemagick
    jackd2
    clang libclang-rt-14-dev
    ccache jq
)

case "${1:-}" in
    run) packages=("${run_packages[@]}") ;;
    test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
    *)
        echo "usage: bash cmake/install-deps.sh run|test" >&2
        exit 2
        ;;
esac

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
