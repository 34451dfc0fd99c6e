#!/usr/bin/env bash
# Runs the Windows tests of build/mingw under Wine in one wineserver session of the
# build tree's prefix; the arguments go to ctest:
#   tools/with-display.sh tools/wine-tests.sh -j 8 [-R REGEX ...]
# tools/test-all.sh runs it so. A run is repeated only where Wine, not a test, is at
# fault, and then it says so (below).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# Wine's own errors stay on: in a failing test's output they say what Wine saw (a
# wait on the loader lock that timed out, and by whom it was held). With them on, the
# silent ends below were not seen in about 12,000 starts, against 4 in 11,300 with
# every channel off.
export WINEPREFIX HOME="$PWD/build/mingw/wine/home" WINEDEBUG=-all,err+all
export WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(tools/wine-prefix.sh build/mingw)
results=build/mingw/Testing/Temporary

# One ctest run in a session of its own; sets `status`, and `crashed` to the server's
# exit status when the wineserver ended before the run did.
session() {
  crashed=
  # One warm wineserver for the whole run, kept in the foreground so that its end is
  # seen.
  /usr/lib/wine/wineserver -f -p &
  local server=$!
  # The first program of a wineserver session starts the Wine services, which keep
  # its standard output open: start them here, so that no test output pipe stays open.
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
  ctest --preset mingw --timeout 180 "$@"
  status=$?
  local alive=yes
  kill -0 "$server" 2>/dev/null || alive=
  /usr/lib/wine/wineserver -k
  wait "$server"
  local ended=$?
  [ -n "$alive" ] || crashed=$ended
}

# The failed tests that ran under a second and printed nothing of their own: nothing
# at all, or only Wine's error lines ("err:channel:function ...") from starting the
# process, such as "failed to map the shared user data", seen once in a full run.
silent_failures() {
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3 }
       /^Output:$/ { getline; text = 0; reading = 1; next }
       reading && /^<end of output>$/ { reading = 0; next }
       reading && NF && !/^err:/ { text = 1 }
       /^Test time = / { seconds = $4 }
       /^Test Failed\.$/ && !text && seconds < 1 { print name }' "$results/LastTest.log"
}

session "$@"
# Wine 8's wineserver has crashed here under heavy load (it says "wineserver crashed"
# on its way out). Every test process connected to it then ends at once with status
# 0, which ctest counts as passed, and the server and services the next test starts
# keep that test's output open until its timeout: nothing such a run says holds, so
# the whole run is made once more.
if [ -n "$crashed" ]; then
  echo "wine-tests: the wineserver ended during the run (status $crashed); the run says nothing, running it once more" >&2
  session "$@"
  [ -z "$crashed" ] || { echo "wine-tests: the wineserver ended again (status $crashed)" >&2; exit 1; }
fi
# About one test process in three thousand ends here within a tenth of a second with
# status 1 and prints nothing, in whichever test (seen with WINEDEBUG=-all, when Wine
# says nothing at all); its cause is not found yet. Now and then Wine fails to set up
# a process's address space and says so in an err: line. Only such a failure runs once
# more, and it is named: a test that printed anything of its own, took longer or
# timed out fails the run.
if [ "$status" -ne 0 ] && [ -s "$results/LastTestsFailed.log" ]; then
  silent=$(silent_failures)
  if [ -n "$silent" ] &&
    [ "$(printf '%s\n' "$silent" | wc -l)" -eq "$(wc -l <"$results/LastTestsFailed.log")" ]; then
    echo "wine-tests: ended at once with nothing of its own printed, running once more:" >&2
    printf '  %s\n' $silent >&2
    total=$(grep -c '^[0-9]*/[0-9]* Testing: ' "$results/LastTest.log")
    session --rerun-failed
    [ -z "$crashed" ] || { echo "wine-tests: the wineserver ended during the rerun (status $crashed)" >&2; exit 1; }
    failed=0
    [ "$status" -eq 0 ] || failed=$(wc -l <"$results/LastTestsFailed.log")
    # The closing line over the whole run, in ctest's words, for tools/test-all.sh.
    echo "$(((total - failed) * 100 / total))% tests passed, $failed tests failed out of $total"
  fi
fi
exit $status
