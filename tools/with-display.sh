#!/usr/bin/env bash
# Runs a command with an X display: the current one if DISPLAY is set, otherwise a
# virtual one (Xvfb on a free display number), stopped again when the command ends.
set -uo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

# Xvfb picks a free display number itself and writes it to the pipe, so runs
# started side by side never share (and kill) one display.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 10 n <"$fifo"
rm -f "$fifo"
if [ -z "${n:-}" ]; then
  echo "with-display: Xvfb did not start" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$n"
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
