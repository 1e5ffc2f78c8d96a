#!/usr/bin/env bash
# juce-text-speed.sh: the framework's text comparisons, sorts and a file
# dialog's listing of a large folder, timed with JUCE as Debian ships it and
# with the patched modules the program uses, side by side in one run.
#
#   bench/juce-text-speed.sh [BUILD_DIR] [FILTER]
#
# BUILD_DIR (default build/) holds bench/juce_text_speed (built against the
# patched modules) and bench/juce_text_speed_debian (the same source built
# against Debian's unpatched juce_core). FILTER is a regular expression over
# the benchmarks' names (default: all). Each benchmark runs $SPEED_ROUNDS
# times (default 5) in each build, the two builds taking turns, every run
# pinned to one core ($SPEED_CORE, default 0) and running for at least
# $SPEED_MIN_TIME seconds (default 0.1). The table gives, per benchmark, the
# CPU time of one operation (one comparison of a pair of names, one name's
# length, one whole sort of 2,000 names, one listing of the folder) in each
# build, the least of its rounds (the figure that other work on the machine
# disturbs least; SPEED_STATISTIC=median for the median), and their ratio,
# patched over Debian.
#
# Exit status: 0 when every benchmark ran, 2 for a wrong command line or a
# missing tool or build.

set -euo pipefail

if [[ $# -gt 2 || ${1:-} == -* ]]; then
    sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=${1:-build}
filter=${2:-.}
rounds=${SPEED_ROUNDS:-5}
core=${SPEED_CORE:-0}
minTime=${SPEED_MIN_TIME:-0.1}
patched=$build/bench/juce_text_speed
debian=$build/bench/juce_text_speed_debian

for tool in jq taskset awk "$patched" "$debian"; do
    if ! command -v "$tool" > /dev/null; then
        echo "juce-text-speed: $tool is missing (build the targets juce_text_speed and juce_text_speed_debian)" >&2
        exit 2
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t names < <("$patched" --benchmark_list_tests=true --benchmark_filter="$filter")
if [[ ${#names[@]} -eq 0 ]]; then
    echo "juce-text-speed: no benchmark matches '$filter'" >&2
    exit 2
fi

# One run of one benchmark: its CPU time per operation in nanoseconds.
run() {
    local binary=$1 name=$2
    local exact
    exact=$(printf '%s' "$name" | sed 's/[][(){}.*+?^$|\\]/\\&/g')
    taskset -c "$core" "$binary" --benchmark_filter="^${exact}\$" --benchmark_min_time="$minTime" \
        --benchmark_format=json 2> /dev/null \
        | jq -r '.benchmarks[0] | (.cpu_time * ({"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[.time_unit]) / .items)'
}

statistic=${SPEED_STATISTIC:-least}
summary() {
    sort -g | awk -v statistic="$statistic" '{ v[NR] = $1 }
        END { print statistic == "median" ? ((NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : v[1] }'
}

echo "JUCE text speed: $rounds rounds per benchmark, each build in turn, on core $core; the $statistic CPU time of each"
printf '%-42s %14s %14s %8s\n' "benchmark (time of one operation)" "Debian" "patched" "ratio"
for name in "${names[@]}"; do
    : > "$work/debian"
    : > "$work/patched"
    for ((round = 0; round < rounds; ++round)); do
        if ((round % 2 == 0)); then
            run "$debian" "$name" >> "$work/debian"
            run "$patched" "$name" >> "$work/patched"
        else
            run "$patched" "$name" >> "$work/patched"
            run "$debian" "$name" >> "$work/debian"
        fi
    done
    d=$(summary < "$work/debian")
    p=$(summary < "$work/patched")
    awk -v name="$name" -v d="$d" -v p="$p" 'function show(ns) {
            if (ns >= 1e8) return sprintf("%.3f s", ns / 1e9)
            if (ns >= 1e5) return sprintf("%.1f us", ns / 1e3)
            return sprintf("%.1f ns", ns)
        }
        BEGIN { printf "%-42s %14s %14s %8.2f\n", name, show(d), show(p), p / d }'
done
