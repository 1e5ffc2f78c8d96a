#!/usr/bin/env bash
# Installs what is needed, builds everything and passes every test:
# the full build first, then the analysis libraries again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/cmake/install-deps.sh"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"

cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DKESTRIN_WITH_JUCE=OFF -DKESTRIN_SANITIZE=ON -DKESTRIN_BENCHMARKS=OFF
cmake --build "$root/build-asan" -j "$jobs"

echo "== sanitizer build of the analysis libraries"
(cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900)
echo "== full build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 900)
