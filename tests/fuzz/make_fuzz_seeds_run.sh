#!/usr/bin/env bash
# The seed writer's outcome is its exit status: 0 only when every seed file
# was written whole, otherwise a line on stderr naming the file and a
# non-zero status, whatever the reason the write failed.
#   make_fuzz_seeds_run.sh <make_fuzz_seeds>
set -uo pipefail

program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-seeds.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

fail() {
    echo "FAIL $*" >&2
    status=1
}

# Runs the writer on the folder $1.
run() {
    "$program" "$1" >"$work/out" 2>"$work/err"
}

# A folder with both subfolders: six seeds written, none empty.
mkdir -p "$work/good/beat_restore" "$work/good/bar_block"
if ! run "$work/good"; then
    fail "a folder with both subfolders: exit status $?"; cat "$work/err" >&2
elif [ "$(find "$work/good" -type f -size +0 | wc -l)" -ne 6 ]; then
    fail "a folder with both subfolders: not six seeds written"
else
    echo "ok   a folder with both subfolders: six seeds written"
fi

# Folders the seeds cannot be written to: each must fail, naming the file.
mkdir -p "$work/bare" "$work/full/beat_restore" "$work/full/bar_block"
ln -s /dev/full "$work/full/beat_restore/seed-windowed-120"
for case in "bare:a folder without its two subfolders" "missing:a folder that does not exist" \
            "full:a seed file on a full device"; do
    dir="$work/${case%%:*}"
    what=${case#*:}
    run "$dir"
    rc=$?
    if [ $rc -eq 0 ]; then
        fail "$what: exit status 0"
    elif ! grep -q "^make_fuzz_seeds: cannot write $dir/" "$work/err"; then
        fail "$what: no line naming the file that could not be written"; cat "$work/err" >&2
    else
        echo "ok   $what: exit status $rc, \"$(head -n 1 "$work/err")\""
    fi
done

exit $status
