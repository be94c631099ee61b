#!/usr/bin/env bash
# Drives the real simulator on the X display that xvfb-run provides, as a user would: answers the
# "Select Com Port" dialog with 0 and 0, waits until the window reports that it saved its
# picture (QOR_GRAB_FILE, set by the caller), or could not, then ends it as asked: "close" closes the window
# with the keyboard, "sigterm" sends the simulator SIGTERM, "display" ends the X server under it
# (its pid is in the display's lock file); "dialog-sigterm" sends SIGTERM to the dialog instead of
# answering it, and "none" only waits for the simulator to end by itself (a start it refuses).
# "frozen-sigterm" and "frozen-dialog-sigterm" stop the X server (SIGSTOP) before the SIGTERM, once
# the window has told of its picture or at the dialog: the server runs on once the simulator has
# ended. "slow-poweroff-sigterm" makes the window thread's close of the database image (in its
# power-off) take 5 s, as a slow disk or a slow save would (strace attached to that thread alone),
# then sends SIGTERM: the display answers throughout.
# With "no-stdout" the simulator is started without its standard output (">&-"), with
# "no-stdout-stderr" without its standard output and error (">&- 2>&-"), with "held-stdout"
# with its standard output a FIFO that is full and whose reader (this script) reads nothing: the
# picture is then waited for by its file, and what the simulator's standard descriptors are then is
# written to <logs>/std-fds ("1 /dev/null"). Writes the simulator's exit status to <logs>/status (xvfb-run's own
# status is 1 once its X server has gone) and exits with it; a simulator that has not ended 30 s
# after it was ended is killed (status 137).
# Usage: simulator_e2e.sh <QORSimulator> <folder for logs> <folder to start it in>
#        [close|sigterm|frozen-sigterm|slow-poweroff-sigterm|display|dialog-sigterm|frozen-dialog-sigterm|none]
#        [no-stdout|no-stdout-stderr|held-stdout]
set -euo pipefail
app=$1
logs=$2
cd "$3"
ending=${4:-close}
output=${5:-}

# LeakSanitizer cannot run in a process another traces: a sanitized build's leak check is left out
# where strace slows the power-off (the other sanitizers stay on).
if [ "$ending" = slow-poweroff-sigterm ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

# The simulator's end closes the pipe of the coprocess: without its standard output it holds the
# pipe as descriptor 3, which it never writes.
if [ "$output" = no-stdout ]; then
  coproc SIM { exec "$app" 3>&1 >&- 2>"$logs/stderr.log"; }
elif [ "$output" = no-stdout-stderr ]; then
  coproc SIM { exec "$app" 3>&1 >&- 2>&-; }
elif [ "$output" = held-stdout ]; then
  mkfifo "$logs/stdout.fifo"
  exec {held}<>"$logs/stdout.fifo"
  # 16 pages: all a FIFO holds.
  dd if=/dev/zero of="$logs/stdout.fifo" bs=4096 count=16 status=none
  coproc SIM { exec "$app" 3>&1 >"$logs/stdout.fifo" 2>"$logs/stderr.log"; }
else
  coproc SIM { exec "$app" 2>"$logs/stderr.log"; }
fi
sim_pid=$SIM_PID
exec {sim_out}<&"${SIM[0]}"

# Records what it still says until it ends, then its status.
finish() {
  local rc=0 line
  while :; do
    IFS= read -r -t 30 line <&"$sim_out" || { rc=$?; break; }
    echo "$line" >>"$logs/stdout.log"
  done
  # 1: the pipe's end (the simulator's); above 128: the time-out.
  if [ "$rc" -gt 128 ]; then
    echo "the simulator did not end" >&2
    kill -KILL "$sim_pid"
  fi
  local status=0
  wait "$sim_pid" || status=$?
  [ -n "$stopped_server" ] && kill -CONT "$stopped_server"
  echo "$status" >"$logs/status"
  exit "$status"
}

# The X server's pid, from the display's lock file.
server_pid() {
  local display=${DISPLAY#:} pid
  read -r pid <"/tmp/.X${display%%.*}-lock"
  echo "$pid"
}
stopped_server=
# Stops the X server, so that it answers nothing until finish lets it run on.
stop_server() {
  stopped_server=$(server_pid)
  kill -STOP "$stopped_server"
}

[ "$ending" = none ] && finish

dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^Select Com Port$' | head -n 1)
if [ "$ending" = dialog-sigterm ] || [ "$ending" = frozen-dialog-sigterm ]; then
  [ "$ending" = frozen-dialog-sigterm ] && stop_server
  kill -TERM "$sim_pid"
  finish
fi
xdotool windowfocus --sync "$dialog"
xdotool key ctrl+a type 0
xdotool key Tab ctrl+a type 0
xdotool key Return

told=no
if [ -n "$output" ]; then
  # Nothing to read: the picture's file, replaced whole once saved, tells.
  for _ in $(seq 300); do
    if [ -e "$QOR_GRAB_FILE" ]; then told=yes; break; fi
    read -r -t 0.1 <&"$sim_out" || true
  done
else
  while IFS= read -r -t 30 line <&"$sim_out"; do
    echo "$line" >>"$logs/stdout.log"
    case "$line" in *"window picture saved"* | *"window picture could not be saved"*) told=yes; break ;; esac
  done
fi
[ "$told" = yes ] || { echo "the window told nothing of its picture" >&2; kill "$sim_pid"; exit 1; }
# What its standard descriptors are once its window shows.
if [ -n "$output" ]; then
  for fd in 0 1 2; do echo "$fd $(readlink "/proc/$sim_pid/fd/$fd")"; done >"$logs/std-fds"
fi

case "$ending" in
  close)
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^QORSimulator$' | head -n 1)
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
    ;;
  sigterm)
    kill -TERM "$sim_pid"
    ;;
  frozen-sigterm)
    stop_server
    kill -TERM "$sim_pid"
    ;;
  slow-poweroff-sigterm)
    # The database image the unit mapped, whose descriptor the power-off closes.
    image=$(readlink -f "$(ls -d "$(dirname "$app")"/../sim/Database/*.bi* | head -n 1)")
    strace -qq -o /dev/null -p "$sim_pid" -P "$image" -e trace=close -e inject=close:delay_enter=5000000 &
    # Attached once the window thread names its tracer.
    tracer=0
    for _ in $(seq 300); do
      tracer=$(awk '/^TracerPid:/ { print $2 }' "/proc/$sim_pid/status")
      [ "$tracer" != 0 ] && break
      sleep 0.1
    done
    # A machine that lets no process trace another (ptrace_scope): the case cannot be made here.
    [ "$tracer" != 0 ] || { echo "strace did not attach" >"$logs/untraceable"; kill -KILL "$sim_pid"; exit 1; }
    kill -TERM "$sim_pid"
    ;;
  display)
    kill -TERM "$(server_pid)"
    ;;
esac
finish
