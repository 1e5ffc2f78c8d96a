#!/usr/bin/env bash
# juce-text-differential.sh: runs every framework function that the string
# patch changes, or that goes through one it changes, on random valid UTF-8,
# with JUCE as Debian ships it and with the patched modules the program
# uses, and names every result that differs.
#
#   bench/juce-text-differential.sh [BUILD_DIR] [SEED] [COUNT]
#
# BUILD_DIR (default build/) holds bench/juce_text_differential (built
# against the patched modules) and bench/juce_text_differential_debian (the
# same source built against Debian's unpatched juce_core). SEED (default: a
# new one, printed first) makes the cases; COUNT cases (default 200000), each
# a random text and a second one made from it (equal, equal but for case, a
# part of it, changed, longer, or unrelated), each run through every
# function (bench/juce_text_differential.cpp lists them). Both builds run at
# once, each on its own core.
#
# It prints the seed, the number of cases and of cases whose results differ,
# then per function that differs the number of cases and the first case, and
# the texts and differing results of up to $DIFF_EXAMPLES (default 8) cases,
# the first of each function. A single case is shown in full with
#   BUILD_DIR/bench/juce_text_differential[_debian] SEED COUNT CASE
#
# Exit status: 0 when every result is the same, 1 when some differ or a
# build stopped early, 2 for a wrong command line or a missing build.

set -euo pipefail

if [[ $# -gt 3 || ${1:-} == -* ]]; then
    sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
build=${1:-build}
seed=${2:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
count=${3:-200000}
examples=${DIFF_EXAMPLES:-8}
patched=$build/bench/juce_text_differential
debian=$build/bench/juce_text_differential_debian

for tool in paste awk diff "$patched" "$debian"; do
    if ! command -v "$tool" > /dev/null; then
        echo "juce-text-differential: $tool is missing (build the targets juce_text_differential and juce_text_differential_debian)" >&2
        exit 2
    fi
done

echo "seed $seed, $count cases (again: $0 $build $seed $count)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The two listings line by line, Debian's first; per function, the cases
# whose short hash differs.
paste -d '\n' <("$debian" "$seed" "$count") <("$patched" "$seed" "$count") \
    | awk -v expected="$count" -v examples="$examples" -v list="$work/cases" '
        NR % 2 == 1 { d = $0; next }
        NR == 2 {
            if (d != $0) { print "the two builds list other functions"; failed = 1; exit }
            split(d, names, "\t")
            next
        }
        {
            ++cases
            if (d == $0) next
            ++differing
            n = split(d, x, " ")
            split($0, y, " ")
            if (x[1] != y[1] || n < 3) { print "a build stopped early, at case " (cases - 1); failed = 1; exit }
            named = 0
            for (k = 3; k <= n; ++k) {
                if (x[k] == y[k]) continue
                named = 1
                if (!(k in count)) { first[k] = x[1]; order[++kinds] = k; if (shown < examples && !(x[1] in listed)) { listed[x[1]] = 1; ++shown; print x[1] > list } }
                ++count[k]
            }
            if (!named) { ++hashOnly; if (shown < examples && !(x[1] in listed)) { listed[x[1]] = 1; ++shown; print x[1] > list } }
        }
        END {
            if (failed) exit 1
            if (cases != expected) { print "a build stopped early: " cases " of " expected " cases listed"; exit 1 }
            printf "%d cases, %d with a result that differs\n", cases, differing
            for (i = 1; i <= kinds; ++i)
                printf "  %8d cases  %s (first: case %s)\n", count[order[i]], names[order[i]], first[order[i]]
            if (hashOnly) printf "  %8d cases  with no function named (their short hashes agree)\n", hashOnly
            exit (differing > 0 ? 1 : 0)
        }' && status=0 || status=$?

if [[ -s $work/cases ]]; then
    while read -r n; do
        echo
        "$debian" "$seed" "$count" "$n" | sed -n '1,3p'
        diff --unchanged-line-format= --old-line-format='  Debian:  %L' --new-line-format='  patched: %L' \
            <("$debian" "$seed" "$count" "$n") <("$patched" "$seed" "$count" "$n") || true
    done < "$work/cases"
fi
exit $status
