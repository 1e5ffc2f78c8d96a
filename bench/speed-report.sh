#!/usr/bin/env bash
# speed-report.sh: times the whole analysis of generated pieces with two
# builds of analysis-report, a reference (the build before a change) and a
# new one, and checks that the new one reports exactly what the reference
# reported.
#
#   speed-report.sh REFERENCE_REPORT NEW_REPORT [PIECE ...]
#
# A PIECE is MINUTES[:RATE[:CHANNELS]] (default rate 44100, channels 2);
# without pieces: 5, 60 and 120 minutes of stereo 44.1 kHz. Pieces are made
# with make-test-piece (next to NEW_REPORT) in $SPEED_DIR (default
# /tmp/speed-report) and kept there for the next run.
#
# Each piece is analysed $SPEED_RUNS times (default 3) by each build, pinned
# to one core ($SPEED_CORE, default 0) under /usr/bin/time. Reported per
# build, as medians: CPU seconds of the process (user + sys), peak resident
# memory, and the stages from the report: reading and pre-analysis ("blocks")
# and the post-analysis, elapsed, and for builds that report it the analysis
# thread's CPU. The CPU per minute of audio shows whether the cost stays
# linear in the length.
#
# The identity check compares the whole report less "timings" and
# "peakMemoryBytes", byte for byte. The reference's output is saved in
# $SPEED_DIR the first time and reused afterwards, so the reference build
# need not be kept; SPEED_REFERENCE_RUNS=0 then skips timing it.
#
# Exit status: 0 when every piece's report is identical, 1 when one differs,
# 2 for a wrong command line or a missing tool.

set -euo pipefail

if [[ $# -lt 2 ]]; then
    sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
reference=$1
candidate=$2
shift 2
pieces=("$@")
[[ ${#pieces[@]} -gt 0 ]] || pieces=(5 60 120)

dir=${SPEED_DIR:-/tmp/speed-report}
runs=${SPEED_RUNS:-3}
referenceRuns=${SPEED_REFERENCE_RUNS:-$runs}
core=${SPEED_CORE:-0}
maker=$(dirname "$candidate")/make-test-piece

for tool in jq taskset /usr/bin/time "$maker" "$candidate"; do
    if ! command -v "$tool" > /dev/null; then
        echo "speed-report: $tool is missing" >&2
        exit 2
    fi
done
mkdir -p "$dir"

# The report less what changes from run to run.
strip() { jq -S 'del(.timings, .peakMemoryBytes, .file)' "$1"; }

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs BINARY on FILE once, its report to OUT; appends to OUT.values one
# line: cpu peakMB blocks post blocksCpu postCpu ("-" where not reported).
run_once() {
    local binary=$1 file=$2 out=$3 user sys kb
    /usr/bin/time -f '%U %S %M' -o "$out.time" taskset -c "$core" "$binary" "$file" > "$out"
    read -r user sys kb < "$out.time"
    printf '%s %s %s\n' "$(awk -v u="$user" -v s="$sys" -v k="$kb" 'BEGIN { print u + s, k / 1024 }')" \
        "$(jq -r '[.timings.blocks, .timings.postAnalysis] | map(tostring) | join(" ")' "$out")" \
        "$(jq -r '[.timings.blocksCpu // "-", .timings.postAnalysisCpu // "-"] | map(tostring) | join(" ")' "$out")" \
        >> "$out.values"
}

# The medians of the columns of OUT.values, "-" for a column without numbers.
medians() {
    local column
    for column in 1 2 3 4 5 6; do
        awk -v c="$column" '$c != "-" { print $c }' "$1.values" | median
    done | tr '\n' ' '
}

status=0
printf '%-22s %-9s %8s %8s %8s %8s %9s %8s %10s %s\n' piece build cpu_s peak_MB blocks_s post_s blocksCpu postCpu cpu_s/min identical
for piece in "${pieces[@]}"; do
    IFS=: read -r minutes rate channels <<< "$piece"
    rate=${rate:-44100}
    channels=${channels:-2}
    name="piece-${minutes}m-${rate}-${channels}ch"
    wav="$dir/$name.wav"
    [[ -s $wav ]] || "$maker" "$wav" "$minutes" "$rate" "$channels" > /dev/null

    saved="$dir/$name.reference.json"
    if [[ ! -s $saved ]]; then
        taskset -c "$core" "$reference" "$wav" > "$dir/$name.reference.full.json"
        strip "$dir/$name.reference.full.json" > "$saved"
    fi

    same=yes
    refOut="$dir/$name.ref.out"
    newOut="$dir/$name.new.out"
    rm -f "$refOut.values" "$newOut.values"
    # Interleaved, so that a change of the machine's load falls on both.
    for ((i = 0; i < runs || i < referenceRuns; ++i)); do
        [[ $i -lt $referenceRuns ]] && run_once "$reference" "$wav" "$refOut"
        [[ $i -lt $runs ]] && run_once "$candidate" "$wav" "$newOut"
    done
    if ! cmp -s "$saved" <(strip "$newOut"); then
        same=NO
        status=1
    fi
    for build in reference new; do
        [[ $build == reference && $referenceRuns -eq 0 ]] && continue
        out=$([[ $build == reference ]] && echo "$refOut" || echo "$newOut")
        read -r cpu mem blocks post blocksCpu postCpu <<< "$(medians "$out")"
        perMinute=$(awk -v c="$cpu" -v m="$minutes" 'BEGIN { print c / m }')
        printf '%-22s %-9s %8.3f %8.1f %8.3f %8.3f %9s %8s %10.4f %s\n' "$name" "$build" "$cpu" "$mem" "$blocks" \
            "$post" "$blocksCpu" "$postCpu" "$perMinute" "$([[ $build == new ]] && echo "$same" || true)"
    done
done
exit $status
