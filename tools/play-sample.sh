#!/usr/bin/env bash
# Builds the program and plays the bundled sample (samples/sample.mp4 with its styled
# script samples/sample.ass; samples/sample.srt is the same dialogue as SubRip).
# Installs what is missing.
#   With a display (DISPLAY set): the program's window appears there, started in
#   samples/ so that its file dialogs open on the sample files.
#   Without one: in a virtual display, a small driver presses «Открыть», answers both
#   dialogs with the sample files, lets the clip play for about five seconds, writes a
#   screenshot of the window and prints its path.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
tools/setup-debian.sh

build=build/mingw
targets=(Subplayer)
[ -n "${DISPLAY:-}" ] || targets+=(play_sample)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The build's output is shown only when it fails.
if ! { cmake --preset mingw && cmake --build --preset mingw --target "${targets[@]}" -j "$(nproc)"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  exit 1
fi
tools/wine-prefix.sh "$build" >/dev/null

if [ -n "${DISPLAY:-}" ]; then
  cd samples
  exec "$root/tools/wine-run" "$root/$build/app/Subplayer.exe"
fi

screenshot="$root/$build/screenshot.png"
rm -f "$screenshot"
# Wine's notices about the absent sound sequencer and volume labels are noise here.
tools/wine-run "$build/tests/e2e/play_sample/play_sample.exe" "$screenshot" \
  2> >(grep -v -e 'Read access denied for device' -e '^ALSA lib' -e '^X connection to' >&2) | tr -d '\r'
[ -s "$screenshot" ]
