#!/usr/bin/env bash
# ThreadSanitizer run of the tests whose code crosses threads: the framework's
# parameter queues and their stress tests, the file source swapped under a
# playing thread, the analysis bridge and task (also with the progress
# window), the jump source against the audio thread, and the application end
# to end. Builds JUCE, the framework and the application with -fsanitize=thread
# in build-tsan/ and stops at the first report (halt_on_error=1).
#
#   bash cmake/tsan.sh [--without-end-to-end]
#
# CI (cmake/test.sh) runs it whole, the end-to-end run included;
# --without-end-to-end leaves that run out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Parallel build and test jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

bash "$root/cmake/install-deps.sh" test

cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
    -DKESTRIN_TSAN=ON -DKESTRIN_TESTS=ON -DKESTRIN_BENCHMARKS=OFF
cmake --build "$root/build-tsan" -j "$jobs" --target controllable_tests app_tests kestrin_e2e kestrin_close_request kestrin_xdnd_drop Kestrin

suites="LockFreeParameterFifo|ParameterTypeQueue|ParameterTypes|TypesRunning|FileSourceThreads"
suites="$suites|AnalysisBridge|AnalysisTaskTest|JumpSourceTest|JumpSeamTest|ScopedAllocationCountTest"
tests="^(($suites)\\.|app_window_tests\$|app_end_to_end\$)"
if [ "${1:-}" = "--without-end-to-end" ]; then
    tests="^(($suites)\\.|app_window_tests\$)"
fi
# history_size=7: each thread's last 4M memory accesses stay restorable
# (128K by default), so that a report still shows the earlier access's stack
# when the later one comes long after it on a loaded machine.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=7 suppressions=$root/cmake/sanitizers/tsan.supp"

echo "== ThreadSanitizer build of the tests that cross threads"
cd "$root/build-tsan"
ctest --output-on-failure -j "$jobs" --timeout 900 -R "$tests"
