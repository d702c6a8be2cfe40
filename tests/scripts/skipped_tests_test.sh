#!/bin/sh
# The skipped tests of a sample ctest log are listed with their reasons, the passed
# one is not; a log with no skip prints nothing.
set -eu
script=$1
sample=$2
got=$(sh "$script" "$sample")
want='Skipped tests (2):
  Corpus.Files: no corpus of subtitle files given (set KIRVO_CORPUS_DIR to a folder of them)
  X11Session: no X server: xvfb-run is not installed'
if [ "$got" != "$want" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$want" "$got"
  exit 1
fi
none=$(mktemp)
grep -v -e 'Skip regular expression' -e '^Test Skipped' "$sample" >"$none"
got=$(sh "$script" "$none")
rm -f "$none"
[ -z "$got" ] || { printf 'expected nothing, got:\n%s\n' "$got"; exit 1; }
