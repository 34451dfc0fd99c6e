#!/usr/bin/env bash
# Runs a command with an X display: the current one if DISPLAY is set, otherwise a
# virtual one (Xvfb on a free display number), stopped again when the command ends.
set -uo pipefail
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi

for n in $(seq 90 190); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -ac >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$n" ] && break
  sleep 0.05
done
export DISPLAY=":$n"
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
exit $status
