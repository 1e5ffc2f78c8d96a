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
#      names that are not UTF-8 and one of them chosen and opened; Load once
#      more, into a folder whose name is not UTF-8 and a file in it opened;
#      such a file dragged onto the window and dropped),
#      then the JACK server is stopped by its process id while the file
#      plays, and the window must offer nothing to play within a second;
#      screenshot from the display, and closed the way a window manager
#      closes a window, with one request that arrives while the server is
#      busy, which must end it cleanly;
#   4. on a JACK server started afresh, the scripted harness plays a file
#      and stops that server by its process id, checks what the window
#      then offers and closes it, which must end it cleanly.
#
#   e2e_run.sh <kestrin_e2e> <Kestrin> <artefact folder> <kestrin_close_request> <kestrin_xdnd_drop>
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
xdnd_drop=$5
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
    if command -v import >/dev/null; then
        wait_for 30 controls_drawn start || { echo "e2e: the window's buttons were not drawn" >&2; return 1; }
    fi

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

# The dialog's list, as drawn: rows 22 pixels high from 76 pixels down, each
# with a grey icon at its left. Waits until the list holds $1 rows (row
# $1's icon drawn, the next row's not), for as long as the name box's text
# $2 needs to be listed; true at once where import is not installed.
row_centre() {
    echo $((65 + 22 * $1))
}
wait_for_rows() {
    command -v import >/dev/null || return 0
    wait_for 30 bash -c "$(declare -f white_at); ! white_at $dialog 26 $(row_centre "$1") && white_at $dialog 26 $(row_centre $(($1 + 1)))" \
        || { echo "e2e: the dialog did not list $2 in $1 row(s)" >&2; return 1; }
}

# Types $1 into the dialog's file-name box and gives Return: a folder's name
# goes into the folder.
type_into_dialog() {
    xdotool windowfocus --sync "$dialog"
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) $((HEIGHT - 62)) click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$1"
    xdotool key Return
}

# Double-clicks row $1 of the dialog's list.
double_click_row() {
    xdotool mousemove --window "$dialog" $((WIDTH / 2)) "$(row_centre "$1")" click --repeat 2 --delay 100 1
}

# Once a file has been handed to the program ($2 says how): the analysis
# window goes and the title becomes $1. Then playing again, as
# drive_program leaves it.
opens_titled() {
    wait_for 60 bash -c "! xdotool search --onlyvisible --name '^Analyzing file\.\.\.\$'" \
        || { echo "e2e: \"Analyzing file...\" did not go" >&2; return 1; }
    if ! wait_for 20 bash -c '[ "$(xdotool getwindowname '"$win"')" = "$0" ]' "$1"; then
        echo "e2e: title \"$(xdotool getwindowname "$win")\" after $2" >&2
        return 1
    fi
    echo "ok   $2 opens, titled \"$1\""

    xdotool windowfocus --sync "$win"
    xdotool key space
}

# Double-clicks row $1 of the dialog's list, a file, which the dialog hands
# back ($3 says which) and the program opens, titled $2.
choose_row() {
    double_click_row "$1"
    wait_for 30 bash -c "! xdotool search --onlyvisible --name '^Please select an audio file\.\.\.\$'" \
        || { echo "e2e: the dialog did not hand back $3" >&2; return 1; }
    opens_titled "$2" "$3"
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

    type_into_dialog latin1
    wait_for_rows 1 latin1 || return 1
    choose_row 1 "$latin1_title" "a long Latin-1 name chosen in the dialog"
}

# Load once more: a folder whose Latin-1 name holds a macron (0xaf, which a
# lax decoder reads as '/') is entered with a double click on its row in
# the folder card (typed, as latin1 is), and of the three audio files there,
# whose names hold a registered sign, a macron, a degree sign and a no-break
# space, the second row's is chosen and opened. A screenshot shows the
# folder's listing.
folder_title='quentor 1.0 - b\xae\xaf.wav'
load_folder_not_utf8() {
    local dialog="" WINDOW X Y WIDTH HEIGHT SCREEN name
    local folder="$HOME/card/"$'v1.\xafx'
    mkdir -p "$folder"
    for name in $'45\xb0\xa0rpm.wav' $'b\xae\xaf.wav' $'Vol.\xaf1.wav'; do
        cp "$work/files/e2e.wav" "$folder/$name"
    done
    open_load_dialog " the third time" || return 1

    type_into_dialog card
    wait_for_rows 1 card || return 1
    double_click_row 1
    wait_for_rows 3 'the folder v1.\xafx' || return 1
    if command -v import >/dev/null; then
        import -display "$DISPLAY" -window "$dialog" "$out/kestrin-dialog-folder.png" \
            && echo "ok   screenshot $out/kestrin-dialog-folder.png"
    fi
    echo "ok   the dialog enters a folder whose name is not UTF-8"

    choose_row 2 "$folder_title" "a Latin-1 name chosen in a Latin-1 folder"
}

# A file whose Latin-1 name holds a macron, in the folder above, dragged
# onto the window and dropped as a file manager does: the window looks at
# the name while the file is still over it, then opens it.
drop_name_not_utf8() {
    "$xdnd_drop" "$win" "$HOME/card/"$'v1.\xafx/Vol.\xaf1.wav' $((10000 * scale)) || return 1
    opens_titled 'quentor 1.0 - Vol.\xaf1.wav' "a Latin-1 name dropped on the window"
}

# Play, Jump and the cue arrows, and the notice line above the view, as the
# window draws them now, into $work/$1-buttons.png and $work/$1-notice.png.
capture_controls() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$win")"
    import -display "$DISPLAY" -window "$win" -crop "311x26+140+$((HEIGHT - 45))" +repage "$work/$1-buttons.png" \
        && import -display "$DISPLAY" -window "$win" -crop "440x12+78+56" +repage "$work/$1-notice.png"
}

# The controls captured as $1 are drawn: more than a blank window's colours.
controls_drawn() {
    capture_controls "$1" && [ "$(identify -format %k "$work/$1-buttons.png")" -gt 2 ]
}

# How many pixels of the captures $1 and $2 of $3 differ by more than the
# anti-aliasing of a partial repaint.
pixels_apart() {
    compare -metric AE -fuzz 5% "$work/$1-$3.png" "$work/$2-$3.png" null: 2>&1 | cut -d' ' -f1
}

# The JACK server stopped by its process id while the program plays: within
# a second Play reads Play and is disabled, Jump and the cues are disabled
# (drawn exactly as at the start, before any file was loaded), and the
# notice no longer reads as it did then; the title still names the file,
# and the space bar starts nothing. Where import is not installed, only the
# title and the program's survival are checked.
stop_server_under_program() {
    local title ms
    title=$(xdotool getwindowname "$win")
    kill -TERM "$jack_pid"
    local stopped_at=$(($(date +%s%N) / 1000000))
    echo "ok   the JACK server is sent SIGTERM by its process id while the program plays"

    if command -v import >/dev/null; then
        local limit=$((1000 * scale)) seen=""
        while :; do
            ms=$(($(date +%s%N) / 1000000 - stopped_at))
            if capture_controls lost && [ "$(pixels_apart start lost buttons)" = 0 ]; then
                seen=$ms
                break
            fi
            [ "$ms" -le "$limit" ] || break
            sleep 0.05
        done
        [ -n "$seen" ] || { echo "e2e: ${limit} ms after the server was stopped, Play, Jump and the cues are not drawn as with nothing to play" >&2; return 1; }
        echo "ok   within $seen ms Play reads Play and is disabled, and Jump and the cues are disabled"
        [ "$(pixels_apart start lost notice)" -gt 50 ] \
            || { echo "e2e: the notice reads as it did with a device" >&2; return 1; }
        echo "ok   the notice has changed"
        import -display "$DISPLAY" -window root "$out/kestrin-device-lost.png" \
            && echo "ok   screenshot $out/kestrin-device-lost.png"
    fi

    [ "$(xdotool getwindowname "$win")" = "$title" ] \
        || { echo "e2e: the title reads \"$(xdotool getwindowname "$win")\" once the server has gone" >&2; return 1; }
    echo "ok   the title still reads \"$title\""

    xdotool windowfocus --sync "$win"
    xdotool key space
    sleep "$scale"
    kill -0 "$app_pid" 2>/dev/null || { echo "e2e: the program ended after the space bar" >&2; return 1; }
    if command -v import >/dev/null; then
        capture_controls space && [ "$(pixels_apart start space buttons)" = 0 ] \
            || { echo "e2e: the space bar changed Play, Jump or the cues with no device" >&2; return 1; }
    fi
    echo "ok   the space bar starts nothing"
    wait "$jack_pid" 2>/dev/null
    jack_pid=""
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
        { load_name_not_utf8 && load_folder_not_utf8 && drop_name_not_utf8 && stop_server_under_program; } \
            || status=1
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

echo "== the JACK server stopped under the scripted harness"
# Afresh: the one above has been stopped, unless the program was not driven.
stop "$jack_pid" 10
session_start_jack
timeout -k 5 $((60 * scale)) "$harness" "$work/files" device-lost "$jack_pid" </dev/null
rc=$?
[ $rc -eq 0 ] || { echo "e2e: the harness without its JACK server failed ($rc)" >&2; status=1; }

session_failed=$status
exit $status
