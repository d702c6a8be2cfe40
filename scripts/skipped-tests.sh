#!/bin/sh
# Prints the tests that ctest's last run skipped, each with the reason it gave:
# the lines after gtest's "Skipped" mark, or else the last line of its output.
# Usage: scripts/skipped-tests.sh BUILD-DIR (or the path of a LastTest.log)
set -eu
log=${1:-build-test}
[ -d "$log" ] && log=$log/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; inskip = 0; last = ""; next }
  /^Output:$/ { out = 1; next }
  /^<end of output>$/ { out = 0; next }
  out && /: Skipped$/ { inskip = 1; next }
  out && inskip && /^\[  SKIPPED \]/ { inskip = 0; next }
  out && inskip { reason = reason (reason == "" ? "" : " ") $0; next }
  out && NF && !/^\[/ && !/^-+$/ { last = $0 }
  /^Skip regular expression found in output|^Test Skipped|^Unable to find required file/ {
    if (name != "") { count++; lines[count] = "  " name ": " (reason != "" ? reason : last) }
    name = ""
  }
  END {
    if (count == 0) exit
    print "Skipped tests (" count "):"
    for (i = 1; i <= count; i++) print lines[i]
  }
' "$log"
