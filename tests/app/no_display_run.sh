#!/usr/bin/env bash
# The program started without a usable display: one clear line on stderr and
# a non-zero exit, within a few seconds, both with DISPLAY unset and with a
# DISPLAY that names no server.
#   no_display_run.sh <Kestrin>
set -uo pipefail

program=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-nodisplay.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0

# Runs the program with the given environment changes; $1 names the case.
try() {
    local what=$1
    shift
    env "$@" HOME="$work" timeout -k 2 10 "$program" </dev/null >"$work/out" 2>"$work/err"
    local rc=$?
    if [ $rc -eq 0 ] || [ $rc -ge 124 ]; then
        echo "FAIL $what: exit status $rc (0 or a time-out)" >&2
        cat "$work/err" >&2
        status=1
    elif ! grep -q "^Kestrin needs a graphical display: $expected" "$work/err"; then
        echo "FAIL $what: no line saying that a graphical display is needed" >&2
        cat "$work/err" >&2
        status=1
    else
        echo "ok   $what: exit status $rc, \"$(grep '^Kestrin needs' "$work/err")\""
    fi
}

expected="DISPLAY is not set"
try "DISPLAY unset" -u DISPLAY
expected="cannot open display :999"
try "DISPLAY=:999" DISPLAY=:999

exit $status
