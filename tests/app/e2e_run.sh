#!/usr/bin/env bash
# The application end to end, on a virtual display and JACK's dummy audio
# backend, both started here and always stopped again:
#   1. the scripted harness (kestrin_e2e) loads, analyses, plays, jumps, cues
#      and stops, and saves a screenshot of its window;
#   2. the same harness closes the window, once idle and once while an
#      analysis runs, which must end the program cleanly each time;
#   3. the real program starts and shows its window; with xdotool installed it
#      is driven through the display (Load, the dialog, the analysis window,
#      the title, the space bar; then Load again, the dialog's listing of
#      names that are not UTF-8 and one of them chosen and opened),
#      screenshot from the display, and closed the way a window manager
#      closes a window, with one request that arrives while the server is
#      busy, which must end it cleanly.
#
#   e2e_run.sh <kestrin_e2e> <Kestrin> <artefact folder> <kestrin_close_request>
#
# Every step waits for what it needs to see, up to a generous limit, rather
# than for a fixed time. KESTRIN_TIMEOUT_SCALE (default 1) multiplies every
# limit, for the sanitizer builds, whose programs run several times slower.
set -uo pipefail
scale=${KESTRIN_TIMEOUT_SCALE:-1}

harness=$1
program=$2
out=$3
close_request=$4
mkdir -p "$out"
. "$(dirname "$0")/virtual_session.sh"

session_begin e2e
session_start_display 1920x1080x24
session_start_jack

# A throw-away home, so that nothing of the user's is read or written.
export HOME="$work/home"
mkdir -p "$HOME"

status=0

echo "== scripted run"
timeout -k 5 $((120 * scale)) "$harness" "$work/files" </dev/null
rc=$?
[ $rc -eq 0 ] || { echo "e2e: scripted run failed ($rc)" >&2; status=1; }
[ -f "$work/files/kestrin-e2e.png" ] && cp "$work/files/kestrin-e2e.png" "$out/"

echo "== close"
timeout -k 5 $((20 * scale)) "$harness" "$work/files" close </dev/null
rc=$?
[ $rc -eq 0 ] || { echo "e2e: closing the window did not end the program cleanly ($rc)" >&2; status=1; }

echo "== close during an analysis"
timeout -k 5 $((40 * scale)) "$harness" "$work/files" close-during-analysis </dev/null
rc=$?
[ $rc -eq 0 ] || { echo "e2e: closing during an analysis did not end cleanly ($rc)" >&2; status=1; }

# Polls a command for up to $1 seconds.
wait_for() {
    local seconds=$(($1 * scale))
    shift
    for _ in $(seq $((seconds * 10))); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

visible_window() {
    xdotool search --onlyvisible --name "$1"
}

# Whether the pixel at ($2, $3) of window $1 is drawn white.
white_at() {
    import -display "$DISPLAY" -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- | grep -q '#FFFFFF'
}

# The program's window, into $win. Asked again while it is not there: xdotool
# gives up on a window that goes away while it looks, and the program
# replaces its first window when it takes the native title bar.
find_program_window() {
    win=$(xdotool search --onlyvisible --name '^quentor 1\.0$' 2>/dev/null | head -1)
    [ -n "$win" ]
}

# Clicks Load, at its place in the window's final size, until its dialog
# shows (a click that lands while the dialog is up goes nowhere: it is
# modal), then waits until the dialog's file-name box, just above its
# buttons, is drawn: a slow program maps the dialog long before it draws it,
# and drops what it is sent in between. Leaves the dialog's id in $dialog
# and its geometry in WIDTH and HEIGHT; $1 ends the failure's message.
open_load_dialog() {
    dialog=""
    for _ in 1 2 3; do
        eval "$(xdotool getwindowgeometry --shell "$win")"
        xdotool mousemove --window "$win" 70 $((HEIGHT - 33)) click 1
        if wait_for 10 visible_window '^Please select an audio file\.\.\.$'; then
            dialog=$(visible_window '^Please select an audio file\.\.\.$' | head -1)
            break
        fi
    done
    [ -n "$dialog" ] || { echo "e2e: Load opened no dialog${1:-}" >&2; return 1; }

    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    if command -v import >/dev/null; then
        wait_for 30 white_at "$dialog" $((WIDTH / 2)) $((HEIGHT - 62)) \
            || { echo "e2e: the dialog's file-name box was not drawn" >&2; return 1; }
    fi
}

# The real program driven through the display as a user would: Load, the
# file typed into the program's own dialog (it starts in the home folder),
# the analysis window coming and going, the title naming the file, and the
# space bar. A click on Load that a slow program has not answered is given
# again; each wait is bounded. Leaves the window's id in $win.
drive_program() {
    local dialog="" WINDOW X Y WIDTH HEIGHT SCREEN
    wait_for 30 find_program_window || { echo "e2e: no window titled \"quentor 1.0\"" >&2; return 1; }
    echo "ok   window \"quentor 1.0\""

    [ -f "$work/files/e2e.wav" ] || { echo "e2e: the scripted run left no file to load" >&2; return 1; }
    cp "$work/files/e2e.wav" "$HOME/x.wav"
    names_not_utf8

    open_load_dialog || return 1
    echo "ok   Load opens \"Please select an audio file...\""

    # Into the dialog's file-name box. Typed once: keys typed again would
    # reach the analysis window that follows (Return is its Cancel).
    xdotool windowfocus --sync "$dialog"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 62)) click 1
    xdotool type --delay 10 x.wav
    xdotool key Return
    wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Please select an audio file\.\.\.\$'" \
        || { echo "e2e: the dialog did not take the file name" >&2; return 1; }

    # Shown for at least one tick of its 100 ms timer; on a fast machine it
    # may still come and go between two looks.
    if wait_for 10 visible_window '^Analyzing file\.\.\.$'; then
        echo "ok   \"Analyzing file...\" appears"
    elif [ "$(xdotool getwindowname "$win")" = "quentor 1.0 - x.wav" ]; then
        echo "ok   the analysis ended before its window was seen"
    else
        echo "e2e: no \"Analyzing file...\" window" >&2
        return 1
    fi
    wait_for 60 bash -c "! xdotool search --onlyvisible --name '^Analyzing file\.\.\.\$'" \
        || { echo "e2e: \"Analyzing file...\" did not go" >&2; return 1; }
    echo "ok   \"Analyzing file...\" goes"
    wait_for 10 bash -c "[ \"\$(xdotool getwindowname $win)\" = 'quentor 1.0 - x.wav' ]" \
        || { echo "e2e: title \"$(xdotool getwindowname "$win")\" after the load" >&2; return 1; }
    echo "ok   title \"quentor 1.0 - x.wav\""

    # No window manager: focus the window directly, then play.
    xdotool windowfocus --sync "$win"
    xdotool key space
}

# Names that are not UTF-8, as old archives and memory cards hold them, in
# the home folder that the dialog lists first: a 4-byte lead before a space
# (0xf0, eth in Latin-1), Latin-1's e acute, a lone continuation byte, a
# Latin-1 name of 70 bytes, and a folder and a file whose Latin-1 names end
# in e acute; and in the folder latin1, the one audio file there, a long
# Latin-1 name beside other such names that are not audio.
latin1_name=$'\xe9t\xe9 \xf0 a summer song by the river, at the end of the long day.wav'
latin1_title='quentor 1.0 - \xe9t\xe9 \xf0 a summer song by the river, at the end of the long day.wav'
names_not_utf8() {
    local name
    for name in $'\xf0 a song.wav' $'caf\xe9.wav' $'x\x80y.wav' \
                $'\xe0 la claire fontaine, m\x27en allant promener, j\x27ai trouv\xe9 l\x27eau.wav'; do
        cp "$work/files/e2e.wav" "$HOME/$name"
    done
    # Names that end in a lone lead byte: a folder and a file that is not audio.
    mkdir -p "$HOME/"$'Caf\xe9'
    : >"$HOME/"$'r\xe9sum\xe9'
    mkdir -p "$HOME/latin1"
    cp "$work/files/e2e.wav" "$HOME/latin1/$latin1_name"
    for name in $'\xf0 notes.txt' $'x\x80y.txt' $'\xc0\x80 overlong' $'na\xefve\xf0'; do
        : >"$HOME/latin1/$name"
    done
}

# Load again: the dialog lists the home folder with the names above (a
# screenshot shows them), goes into latin1 when its name is typed, and the
# one audio file there is chosen from the list with a double click. The
# title then names it by its bytes' escapes.
load_name_not_utf8() {
    local dialog="" WINDOW X Y WIDTH HEIGHT SCREEN
    open_load_dialog " the second time" || return 1

    if command -v import >/dev/null; then
        # The listing runs on its own thread: a moment to finish and be drawn.
        sleep $((1 * scale))
        import -display "$DISPLAY" -window "$dialog" "$out/kestrin-dialog-names.png" \
            && echo "ok   screenshot $out/kestrin-dialog-names.png"
    fi
    kill -0 "$app_pid" 2>/dev/null || { echo "e2e: the program ended while its dialog listed the home folder" >&2; return 1; }
    echo "ok   the dialog lists a folder that holds names that are not UTF-8"

    xdotool windowfocus --sync "$dialog"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 62)) click 1
    xdotool key ctrl+a
    xdotool type --delay 10 latin1
    xdotool key Return
    # The list's rows are 22 pixels high from 76 pixels down, each with a
    # grey file icon at its left. latin1's listing has one row: the second
    # row's icon goes, the first row's stays.
    if command -v import >/dev/null; then
        wait_for 30 bash -c "$(declare -f white_at); ! white_at $dialog 26 87 && white_at $dialog 26 109" \
            || { echo "e2e: the dialog did not list latin1 alone" >&2; return 1; }
    fi
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) 87 click --repeat 2 --delay 100 1
    wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Please select an audio file\.\.\.\$'" \
        || { echo "e2e: the dialog did not hand back the file chosen in latin1" >&2; return 1; }

    wait_for 60 bash -c "! xdotool search --onlyvisible --name '^Analyzing file\.\.\.\$'" \
        || { echo "e2e: \"Analyzing file...\" did not go" >&2; return 1; }
    if ! wait_for 20 bash -c '[ "$(xdotool getwindowname '"$win"')" = "$0" ]' "$latin1_title"; then
        echo "e2e: title \"$(xdotool getwindowname "$win")\" after loading a Latin-1 name" >&2
        return 1
    fi
    echo "ok   a long Latin-1 name chosen in the dialog opens, titled \"$latin1_title\""

    # Playing again, as drive_program leaves it.
    xdotool windowfocus --sync "$win"
    xdotool key space
}

program_ended() {
    ! kill -0 "$app_pid" 2>/dev/null
}

# Closes the program's window as a window manager does, once, and waits for
# the program to end by itself, with status 0 (a sanitizer report would make
# it non-zero). The server is held busy for 300 ms around the request, so
# that it reaches the program while one of the program's own round trips
# waits for an answer: read off the socket into Xlib's queue, it must be
# acted on all the same, without any further input.
close_program() {
    "$close_request" "$win" 300 || return 1
    if ! wait_for 30 program_ended; then
        cat "$work/program.log" >&2
        echo "e2e: the program did not end after its window was asked to close" >&2
        # Where each of its threads stands, to tell a lost request from a hang.
        command -v gdb >/dev/null && timeout 60 gdb -p "$app_pid" -batch -ex "thread apply all bt 12" 2>&1 \
            | grep -E '^(Thread|#)' >&2
        return 1
    fi
    wait "$app_pid"
    local rc=$?
    app_pid=""
    [ $rc -eq 0 ] || { cat "$work/program.log" >&2; echo "e2e: the program ended with status $rc after the close request" >&2; return 1; }
    echo "ok   the program ends cleanly when its window is asked to close"
}

echo "== the program itself"
win=""
"$program" </dev/null >"$work/program.log" 2>&1 &
app_pid=$!
if command -v xdotool >/dev/null; then
    if drive_program; then
        load_name_not_utf8 || status=1
    else
        status=1
    fi
else
    echo "skip the program is not driven through its window (xdotool is not installed)"
    sleep 3
fi
if kill -0 "$app_pid" 2>/dev/null; then
    echo "ok   the program is running"
    if command -v import >/dev/null; then
        import -display "$DISPLAY" -window root "$out/kestrin-program.png" && echo "ok   screenshot $out/kestrin-program.png"
    fi
    if [ -n "$win" ]; then
        # Stopped again first: idle, the program only polls the pointer,
        # and no redraw of the playhead brings news from the server.
        xdotool key space
        close_program || status=1
    fi
else
    cat "$work/program.log" >&2
    echo "e2e: the program ended by itself" >&2
    status=1
fi

session_failed=$status
exit $status
