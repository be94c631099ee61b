#!/usr/bin/env bash
# Drives the real simulator on the X display that xvfb-run provides, as a user would: answers the
# "Select Com Port" dialog with 0 and 0, waits until the window reports that it saved its
# picture (QOR_GRAB_FILE, set by the caller), or could not, then ends it as asked: "close" closes the window
# with the keyboard, "sigterm" sends the simulator SIGTERM, "display" ends the X server under it
# (its pid is in the display's lock file). Writes the simulator's exit status to <logs>/status
# (xvfb-run's own status is 1 once its X server has gone) and exits with it.
# Usage: simulator_e2e.sh <QORSimulator> <folder for logs> <folder to start it in> [close|sigterm|display]
set -euo pipefail
app=$1
logs=$2
cd "$3"
ending=${4:-close}

coproc SIM { exec "$app" 2>"$logs/stderr.log"; }
sim_pid=$SIM_PID
exec {sim_out}<&"${SIM[0]}"

dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select Com Port$' | head -n 1)
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a type 0
xdotool key Tab ctrl+a type 0
xdotool key Return

told=no
while IFS= read -r -t 30 line <&"$sim_out"; do
  echo "$line" >>"$logs/stdout.log"
  case "$line" in *"window picture saved"* | *"window picture could not be saved"*) told=yes; break ;; esac
done
[ "$told" = yes ] || { echo "the window told nothing of its picture" >&2; kill "$sim_pid"; exit 1; }

case "$ending" in
  close)
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^QORSimulator$' | head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
    ;;
  sigterm)
    kill -TERM "$sim_pid"
    ;;
  display)
    display=${DISPLAY#:}
    read -r server_pid <"/tmp/.X${display%%.*}-lock"
    kill -TERM "$server_pid"
    ;;
esac
status=0
wait "$sim_pid" || status=$?
echo "$status" >"$logs/status"
exit "$status"
