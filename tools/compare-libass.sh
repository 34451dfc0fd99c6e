#!/usr/bin/env bash
# Compares the program's subtitle renderer with libass, case by case (one per
# ASS tag and style field): both draw each case over the same plain background
# with the fonts of Debian's fonts-wine, libass through Debian's ffmpeg and the
# program through subrender under Wine; the ink's place, size, angle, colour and
# motion must agree. Prints one row per case and how many agree.
#   tools/compare-libass.sh [--only TEXT] [--work DIR] [--verbose]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
tools/setup-debian.sh

build=${SUBPLAYER_MINGW_BUILD:-build/mingw}
[ -f "$build/CMakeCache.txt" ] || cmake --preset mingw -B "$build" >/dev/null
cmake --build "$build" --target subrender -j 8 >/dev/null
export WINEPREFIX
WINEPREFIX=$(tools/wine-prefix.sh "$build")
export HOME="$root/$build/wine/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fonts=/usr/share/wine/fonts   # the fonts-wine files the prefix has too
exec tools/with-display.sh bash -c '
  /usr/lib/wine/wineserver -p   # one warm wineserver for every case
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
  python3 tools/libass-compare/compare.py --subrender "/usr/lib/wine/wine64 '"$root/$build"'/subrender/subrender.exe" \
    --fonts '"$fonts"' "$@"; status=$?
  /usr/lib/wine/wineserver -k
  exit $status' compare "$@"
