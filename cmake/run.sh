#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it.
#
# Before the first run, know that:
#   - the install step (cmake/install-deps.sh run, through sudo unless you
#     are root) installs what building and starting the program need and is
#     missing: on a minimal Debian 12, 406 packages, 289 MB to download and
#     1.13 GB on disk (cmake/test.sh adds 65 more for the tests);
#   - the first build takes several minutes (about 10 on two cores), and
#     build/ grows to about 0.4 GB; later runs rebuild only what changed;
#   - the program opens a window, so it needs a desktop session (an X display).
# Afterwards build/app/Kestrin starts the program again without this script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Parallel build jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

bash "$root/cmake/install-deps.sh" run
# Configured without the tests and the benchmarks, whose packages
# cmake/install-deps.sh test installs; cmake/test.sh turns them on again.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKESTRIN_TESTS=OFF -DKESTRIN_BENCHMARKS=OFF
# Only the program and what it links.
cmake --build "$root/build" -j "$jobs" --target Kestrin

echo "Starting $root/build/app/Kestrin (to start it again later: $root/build/app/Kestrin)"
exec "$root/build/app/Kestrin"
