#!/usr/bin/env bash
# The virtual display starts whatever the timing of Xvfb's report of its
# number. Xvfb writes the digits and the newline of -displayfd in separate
# writes, with any delay between them on a busy machine; a stand-in for Xvfb
# starts the real one and hands its number on with such delays, and
# virtual_session.sh must then take the whole number (and the server must
# answer under it), or, when the line is never finished, no number at all.
#
#   display_number_test.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
real_xvfb=$(command -v Xvfb) || { echo "display_number_test: Xvfb is not installed" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-displaynumber.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"

# The stand-in: the real server reports to a file of its own, and its number
# is passed on to the -displayfd descriptor as $KESTRIN_FAKE_XVFB says:
#   split        the digits, then the newline 80 ms later
#   bytewise     every byte of the line on its own, 80 ms apart
#   unfinished   the digits, then the server ends without the newline
cat >"$tmp/bin/Xvfb" <<'EOF'
#!/usr/bin/env bash
args=() fd=""
while [ $# -gt 0 ]; do
    if [ "$1" = -displayfd ]; then fd=$2; shift 2; else args+=("$1"); shift; fi
done
own=$(mktemp)
"$KESTRIN_REAL_XVFB" -displayfd 4 "${args[@]}" 4>"$own" &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid; rm -f "$own"; exit 0' TERM INT
until IFS= read -r number <"$own"; do
    kill -0 $pid 2>/dev/null || exit 1
    sleep 0.02
done
case $KESTRIN_FAKE_XVFB in
    split)
        printf '%s' "$number" >&"$fd"; sleep 0.08; printf '\n' >&"$fd" ;;
    bytewise)
        for ((i = 0; i < ${#number}; ++i)); do printf '%s' "${number:i:1}" >&"$fd"; sleep 0.08; done
        printf '\n' >&"$fd" ;;
    unfinished)
        printf '%s' "$number" >&"$fd"; sleep 0.3
        kill $pid; wait $pid; rm -f "$own"; exit 1 ;;
esac
wait $pid
EOF
chmod +x "$tmp/bin/Xvfb"
export KESTRIN_REAL_XVFB=$real_xvfb
export PATH="$tmp/bin:$PATH"

status=0

# A session on the stand-in in mode $1 that runs $2 once its display has
# started; what it says goes to $tmp/$1.log.
session_on() {
    KESTRIN_FAKE_XVFB=$1 bash -c '. "$1/virtual_session.sh"
                                  session_begin displaynumber
                                  session_start_display 320x240x24
                                  '"$2" _ "$here" >"$tmp/$1.log" 2>&1
}

fail() {
    echo "FAIL $1" >&2
    cat "$tmp/$2.log" >&2
    status=1
}

# The display starts, and answers under the number it was given.
for mode in split bytewise; do
    if session_on $mode 'xprop -root >/dev/null'; then
        echo "ok   $mode: $(grep -o 'display :[0-9]*' "$tmp/$mode.log")"
    else
        fail "$mode: the display did not start" $mode
    fi
done

# A line that is never finished names no display: the session says so at
# once, when the server ends, rather than use the digits it saw.
if session_on unfinished true || ! grep -q 'Xvfb did not start' "$tmp/unfinished.log"; then
    fail "unfinished: no \"Xvfb did not start\" for a number whose line never ended" unfinished
else
    echo "ok   unfinished: \"Xvfb did not start\""
fi

exit $status
