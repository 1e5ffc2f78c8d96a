#!/usr/bin/env bash
# Fuzzes the program's untrusted inputs with libFuzzer. Builds every fuzz
# target with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz/, then runs each one for SECONDS (default 60) from its stored
# inputs in tests/fuzz/corpus/<name>/. New interesting inputs collect in
# build-fuzz/corpus/<name>/; an input that fails is written to
# build-fuzz/findings/ (copy it into tests/fuzz/corpus/<name>/ once mended,
# so that CI replays it for ever).
#
#   bash cmake/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
# Parallel build jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else every core.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

bash "$root/cmake/install-deps.sh" test

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for dir in "$root"/tests/fuzz/corpus/*/; do
        names+=("$(basename "$dir")")
    done
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
    -DKESTRIN_FUZZ=ON -DKESTRIN_SANITIZE=ON -DKESTRIN_TESTS=ON -DKESTRIN_BENCHMARKS=OFF
targets=()
for name in "${names[@]}"; do
    targets+=(--target "${name}_fuzzer")
done
cmake --build "$root/build-fuzz" -j "$jobs" "${targets[@]}"

mkdir -p "$root/build-fuzz/findings"
status=0
for name in "${names[@]}"; do
    fuzzer=$(find "$root/build-fuzz" -type f -name "${name}_fuzzer" -perm -u+x | head -n 1)
    mkdir -p "$root/build-fuzz/corpus/$name"
    echo "== $name for ${seconds} s"
    "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=4096 -timeout=30 \
        -artifact_prefix="$root/build-fuzz/findings/$name-" \
        "$root/build-fuzz/corpus/$name" "$root/tests/fuzz/corpus/$name" || status=1
done
exit $status
