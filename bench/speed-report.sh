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

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs BINARY on FILE RUNS times; prints the medians: cpu peakMB blocks post blocksCpu postCpu.
measure() {
    local binary=$1 file=$2 count=$3 out=$4 i
    local cpu=() mem=() blocks=() post=() blocksCpu=() postCpu=()
    for ((i = 0; i < count; ++i)); do
        /usr/bin/time -f '%U %S %M' -o "$out.time" taskset -c "$core" "$binary" "$file" > "$out"
        read -r user sys kb < "$out.time"
        cpu+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')")
        mem+=("$(awk -v k="$kb" 'BEGIN { print k / 1024 }')")
        blocks+=("$(jq '.timings.blocks' "$out")")
        post+=("$(jq '.timings.postAnalysis' "$out")")
        blocksCpu+=("$(jq '.timings.blocksCpu // "-"' "$out")")
        postCpu+=("$(jq '.timings.postAnalysisCpu // "-"' "$out")")
    done
    printf '%s %s %s %s %s %s\n' \
        "$(printf '%s\n' "${cpu[@]}" | median)" "$(printf '%s\n' "${mem[@]}" | median)" \
        "$(printf '%s\n' "${blocks[@]}" | median)" "$(printf '%s\n' "${post[@]}" | median)" \
        "$(printf '%s\n' "${blocksCpu[@]}" | grep -v '^"-"$' | median)" \
        "$(printf '%s\n' "${postCpu[@]}" | grep -v '^"-"$' | median)"
}

status=0
printf '%-16s %-9s %8s %8s %8s %8s %9s %8s %10s %s\n' piece build cpu_s peak_MB blocks_s post_s blocksCpu postCpu cpu_s/min identical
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
    if [[ $referenceRuns -gt 0 ]]; then
        read -r cpu mem blocks post blocksCpu postCpu < <(measure "$reference" "$wav" "$referenceRuns" "$dir/$name.ref.out")
        perMinute=$(awk -v c="$cpu" -v m="$minutes" 'BEGIN { print c / m }')
        printf '%-16s %-9s %8.3f %8.1f %8.3f %8.3f %9s %8s %10.4f\n' "$name" reference "$cpu" "$mem" "$blocks" "$post" \
            "$blocksCpu" "$postCpu" "$perMinute"
    fi
    read -r cpu mem blocks post blocksCpu postCpu < <(measure "$candidate" "$wav" "$runs" "$dir/$name.new.out")
    if ! cmp -s "$saved" <(strip "$dir/$name.new.out"); then
        same=NO
        status=1
    fi
    perMinute=$(awk -v c="$cpu" -v m="$minutes" 'BEGIN { print c / m }')
    printf '%-16s %-9s %8.3f %8.1f %8.3f %8.3f %9s %8s %10.4f %s\n' "$name" new "$cpu" "$mem" "$blocks" "$post" \
        "$blocksCpu" "$postCpu" "$perMinute" "$same"
done
exit $status
