#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/cmake/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j "$jobs"

if [ -x "$root/build/app/Kestrin" ]; then
    exec "$root/build/app/Kestrin"
fi
# Until the application exists, the benchmarks are what there is to run.
for b in "$root"/build/bench/bench_*; do
    [ -x "$b" ] && "$b"
done
