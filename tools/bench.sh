#!/usr/bin/env bash
# Builds and runs the benchmarks of one part (or all):
#   tools/bench.sh [startup|frames|subtitles|subtitle_filter|playback|all] [ARGS...]
# Windows parts run under Wine in the mingw build tree, the portable core natively.
# Every benchmark measures its baseline in the same run and prints the ratio.
# SUBPLAYER_MINGW_BUILD and SUBPLAYER_NATIVE_BUILD choose other build trees.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
part=${1:-all}
shift || true

windows_parts=(startup subtitle_filter playback)
native_parts=(frames subtitles render)
case "$part" in
  all) parts=("${windows_parts[@]}" "${native_parts[@]}") ;;
  *) parts=("$part") ;;
esac

is_windows() { [[ " ${windows_parts[*]} " == *" $1 "* ]]; }

for p in "${parts[@]}"; do
  if is_windows "$p"; then
    build=${SUBPLAYER_MINGW_BUILD:-build/mingw}; preset=mingw
  else
    build=${SUBPLAYER_NATIVE_BUILD:-build/native}; preset=native
  fi
  [ -f "$build/CMakeCache.txt" ] || cmake --preset "$preset" -B "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
  dir="$build/bench/$p"
  [ -d "$dir" ] || { echo "bench.sh: no benchmarks for $p" >&2; continue; }
  while IFS= read -r program; do
    echo "== $p: $(basename "$program")"
    if is_windows "$p"; then
      tools/wine-run "$program" "$@"
    else
      "$program" "$@"
    fi
  done < <(find "$dir" -maxdepth 1 -type f \( -name '*_bench' -o -name '*_bench.exe' \) | sort)
done
