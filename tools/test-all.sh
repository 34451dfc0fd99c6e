#!/usr/bin/env bash
# Checks the formatting, builds everything and runs every test: the portable core
# natively, the Windows program and its tests under Wine in a virtual display.
# Installs what is missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
tools/setup-debian.sh

jobs=$(nproc)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Every C++ source as the repository's .clang-format has it; a difference fails the
# run at the end, after the tests.
format_status=0
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- '*.cpp' '*.h'
else
  find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run --Werror || format_status=$?
[ "$format_status" -eq 0 ] || echo "clang-format: the sources above are not formatted" >&2

cmake --preset native -DSUBPLAYER_WERROR=ON >/dev/null
cmake --build --preset native -j "$jobs"
native_status=0
ctest --preset native -j "$jobs" 2>&1 | tee "$logs/native.log" || native_status=$?

cmake --preset mingw -DSUBPLAYER_WERROR=ON >/dev/null
cmake --build --preset mingw -j "$jobs"
windows_status=0
tools/with-display.sh tools/wine-tests.sh -j "$jobs" 2>&1 | tee "$logs/windows.log" || windows_status=$?

# One closing line over both runs.
count() {
  local n
  n=$(sed -nE "s/.*tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\\$1/p" "$2" | tail -n1)
  echo "${n:-0}"
}
failed=$(( $(count 1 "$logs/native.log") + $(count 1 "$logs/windows.log") ))
total=$(( $(count 2 "$logs/native.log") + $(count 2 "$logs/windows.log") ))
echo
echo "$((total - failed)) passed, $failed failed"
[ "$format_status" -eq 0 ] || echo "and the formatting differs (clang-format --dry-run --Werror)"
[ "$format_status" -eq 0 ] && [ "$native_status" -eq 0 ] && [ "$windows_status" -eq 0 ] && [ "$failed" -eq 0 ] && [ "$total" -gt 0 ]
