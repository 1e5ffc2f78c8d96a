#!/usr/bin/env bash
# Runs one command on a private virtual display (see virtual_session.sh).
#
#   with_display.sh COMMAND [ARGUMENT...]
set -uo pipefail
. "$(dirname "$0")/virtual_session.sh"

session_begin display
session_start_display 1280x1024x24
"$@" </dev/null
