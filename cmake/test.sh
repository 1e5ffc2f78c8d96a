#!/usr/bin/env bash
# Installs what is needed, builds everything and passes every test:
#   1. the full build in build/;
#   2. everything again (JUCE included, the benchmarks left out) under
#      AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, and its
#      tests: the analysis libraries, the framework, the application and its
#      end-to-end run, and the replay of every fuzz target's stored inputs;
#   3. the full build's tests;
#   4. the tests that cross threads, the end-to-end run among them, under
#      ThreadSanitizer (cmake/tsan.sh).
# Every sanitizer stops at its first report.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Parallel build and test jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

bash "$root/cmake/install-deps.sh" test

# Tests and benchmarks on by name: build/ may keep cmake/run.sh's choice to
# leave them out.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRIN_TESTS=ON -DKESTRIN_BENCHMARKS=ON
cmake --build "$root/build" -j "$jobs"

cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
    -DKESTRIN_WITH_JUCE=ON -DKESTRIN_SANITIZE=ON -DKESTRIN_TESTS=ON -DKESTRIN_BENCHMARKS=OFF
cmake --build "$root/build-asan" -j "$jobs"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build"
(
    export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
    export LSAN_OPTIONS="suppressions=$root/cmake/sanitizers/lsan.supp print_suppressions=0"
    export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1"
    cd "$root/build-asan" && ctest --output-on-failure -j "$jobs" --timeout 900
)
echo "== full build"
(cd "$root/build" && ctest --output-on-failure -j "$jobs" --timeout 900)

bash "$root/cmake/tsan.sh"
