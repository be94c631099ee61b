#!/usr/bin/env bash
# Drives the real simulator on the X display that xvfb-run provides, as a user would: answers the
# "Select Com Port" dialog with 0 and 0, waits until the window reports that it saved its
# picture (QOR_GRAB_FILE, set by the caller), then closes the window with the keyboard.
# Usage: simulator_e2e.sh <QORSimulator> <folder for logs> <folder to start it in>
set -euo pipefail
app=$1
logs=$2
cd "$3"

coproc SIM { exec "$app" 2>"$logs/stderr.log"; }
sim_pid=$SIM_PID
exec {sim_out}<&"${SIM[0]}"

dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select Com Port$' | head -n 1)
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a type 0
xdotool key Tab ctrl+a type 0
xdotool key Return

saved=no
while IFS= read -r -t 30 line <&"$sim_out"; do
  echo "$line" >>"$logs/stdout.log"
  case "$line" in *"window picture saved"*) saved=yes; break ;; esac
done
[ "$saved" = yes ] || { echo "the window saved no picture" >&2; kill "$sim_pid"; exit 1; }

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^QORSimulator$' | head -n 1)
xdotool windowfocus --sync "$window"
xdotool key ctrl+q
wait "$sim_pid"
