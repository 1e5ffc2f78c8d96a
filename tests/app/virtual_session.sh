# Sourced by the test scripts that need a virtual display or an audio device:
# starts a private Xvfb and a private JACK server (dummy backend), each under a
# name that no other run uses, and stops them again.
#
#   . virtual_session.sh
#   session_begin                 # a work folder $work; stops everything at exit
#   session_start_display WxHxD   # exports DISPLAY
#   session_start_jack            # exports JACK_DEFAULT_SERVER
#
# The servers are started so that they also end when this script is killed
# outright (a timeout of the test runner), where the exit trap cannot run.

xvfb_pid=""
jack_pid=""
app_pid=""

session_fail() {
    echo "${session_name:-session}: $*" >&2
    exit 1
}

# Stops one process: SIGTERM, up to $2 seconds' grace, then SIGKILL.
stop() {
    local pid=$1 grace=$2
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq $((grace * 10))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
}

# Runs a program in the background (call it with &) so that it ends, by
# SIGTERM and so gracefully, when the script that started it dies; $! is then
# the program's own process id.
tied_to_script() {
    if command -v setpriv >/dev/null; then
        exec setpriv --pdeathsig TERM "$@"
    fi
    exec "$@"
}

# The program before the server it plays through (a server killed by force
# leaves its entry in JACK's small registry of servers), the display last.
session_cleanup() {
    if [ "${session_failed:-0}" != 0 ] && [ -s "$work/jackd.log" ]; then
        echo "${session_name:-session}: the JACK server's last lines:" >&2
        tail -n 20 "$work/jackd.log" >&2
    fi
    stop "$app_pid" 3
    stop "$jack_pid" 10
    stop "$xvfb_pid" 3
    rm -rf "$work"
}

session_begin() {
    session_name=$1
    work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-$session_name.XXXXXX")
    trap session_cleanup EXIT
    trap 'exit 130' INT TERM
}

# The display: Xvfb picks a free number itself and writes it once it accepts
# connections, so parallel runs never race for a number. It writes the
# digits and the newline in separate writes, with any delay between them on
# a busy machine: into a file, which keeps what has been written, the line is
# read from the start each time and taken only once its newline is there.
session_start_display() {
    local screen=$1 display="" scale=${KESTRIN_TIMEOUT_SCALE:-1}
    command -v Xvfb >/dev/null || session_fail "Xvfb is not installed (cmake/install-deps.sh installs it)"
    : >"$work/display"
    # -r: no key repeats. A loaded machine can hold a synthetic key down
    # past the repeat delay, and a repeated Return or space would reach
    # whatever window comes next (the analysis window's Cancel, Play/Stop).
    tied_to_script Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -r \
        3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    # Under a loaded machine Xvfb needs several seconds (its keymap is
    # compiled at start): a minute, times the scale of the run's limits,
    # before giving up.
    for _ in $(seq $((600 * scale))); do
        IFS= read -r display <"$work/display" && break
        display=""
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    [[ $display =~ ^[0-9]+$ ]] || { cat "$work/xvfb.log" >&2; session_fail "Xvfb did not start"; }
    export DISPLAY=":$display"
    session_intern_window_manager_atoms
    echo "$session_name: display $DISPLAY"
}

# A bare server has none of the window manager's atoms. JUCE looks them up
# without creating them: it then sets and reads properties of atom 0 (one
# "X returned BadAtom" line each) and advertises no WM_DELETE_WINDOW, so its
# windows ignore close requests. They are created here, as a window manager
# would, before any program starts (-noreset: the server keeps them).
session_intern_window_manager_atoms() {
    local atom
    command -v xprop >/dev/null || session_fail "xprop is not installed (cmake/install-deps.sh installs it)"
    for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE \
                _NET_WM_WINDOW_TYPE _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
        # An atom-typed property interns the atom it holds.
        xprop -root -f _KESTRIN_ATOM 32a -set _KESTRIN_ATOM "$atom" \
            || session_fail "cannot create the atom $atom on $DISPLAY"
    done
    xprop -root -remove _KESTRIN_ATOM
}

# The audio device: a private JACK server with the dummy backend, which calls
# back in real time without a sound card. Its name holds the display and this
# script's process id, so a server left running by an earlier, killed run can
# never be mistaken for this one.
session_start_jack() {
    command -v jackd >/dev/null || session_fail "jackd is not installed (cmake/install-deps.sh installs it)"
    command -v jack_wait >/dev/null || session_fail "jack_wait is not installed (cmake/install-deps.sh installs it)"
    export JACK_DEFAULT_SERVER="kestrin-${DISPLAY#:}-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    tied_to_script jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 44100 -p 512 >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    jack_wait -s "$JACK_DEFAULT_SERVER" -w -t $((60 * ${KESTRIN_TIMEOUT_SCALE:-1})) >/dev/null 2>&1 \
        || { cat "$work/jackd.log" >&2; session_fail "jackd did not start"; }
    echo "$session_name: JACK server $JACK_DEFAULT_SERVER"
}
