#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs each for SECONDS, all at
# once, starting from the seed corpus under fuzz/corpus/<target> (with the
# dictionary fuzz/<target>.dict when there is one, and the reproducers of past
# findings in fuzz/regressions/<target>). Prints the
# executions and findings per target; exits non-zero when any target found
# something. Reproducers land in <build>/findings/<target>/.
#
#   tools/fuzz.sh SECONDS [TARGET...]      (targets: ssa srt vtt microdvd loader evaluator render)
#   FUZZ_BUILD_DIR=build/other tools/fuzz.sh 60
set -uo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift
build=${FUZZ_BUILD_DIR:-build/fuzz}

cmake --preset fuzz -B "$build" >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 2; }
rm -f "$build.configure.log"
cmake --build "$build" -j8 >"$build/build.log" 2>&1 || { tail -50 "$build/build.log"; exit 2; }

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for exe in "$build"/fuzz/*_fuzzer; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" _fuzzer)")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets built" >&2
  exit 2
fi

pids=()
for t in "${targets[@]}"; do
  exe="$build/fuzz/${t}_fuzzer"
  [ -x "$exe" ] || { echo "no such target: $t" >&2; exit 2; }
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  rm -rf "$findings"
  mkdir -p "$work" "$findings"
  [ -d "fuzz/corpus/$t" ] && cp -n fuzz/corpus/"$t"/* "$work"/ 2>/dev/null
  extra=()
  [ -f "fuzz/$t.dict" ] && extra+=(-dict="fuzz/$t.dict")
  # Past findings are read first, so one that is not fixed shows up at once.
  [ -d "fuzz/regressions/$t" ] && extra+=("fuzz/regressions/$t")
  "$exe" "$work" "${extra[@]}" -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/" >"$build/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$' | tail -1)
  found=$(find "$build/findings/$t" -type f | wc -l)
  printf '%-10s executions %-12s findings %s (exit %s)\n' "$t" "${runs:-?}" "$found" "$rc"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    grep -m1 -E 'ERROR|SUMMARY|fuzz check failed|runtime error' "$build/$t.log" | sed 's/^/    /'
    find "$build/findings/$t" -type f | sed 's/^/    reproducer: /'
  fi
done
exit $status
