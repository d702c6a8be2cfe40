#!/bin/sh
# Opens a generated SubRip file in the real window under Xvfb, ROUNDS times, each in
# a fresh editor, and prints each time from accepting the chooser to the completion
# message, then their median. Builds the Release benchmarks when no directory is given.
#   bench/qt/open_window.sh [ENTRIES [ROUNDS [BUILD-DIR]]]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
entries=${1:-1000000}
rounds=${2:-5}
build=${3:-}
if [ -z "$build" ]; then
  build=$root/build-bench-subfiles
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIRVO_BENCH=ON -DKIRVO_TESTS=OFF >/dev/null
  cmake --build "$build" --target bench_subfiles bench_open_window >/dev/null
fi
tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

"$build/bench/subfiles/bench_subfiles" generate srt "$entries" "$tmp/bench.srt"
cat "$tmp/bench.srt" >/dev/null  # into the page cache
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$tmp/display")"
unset QT_QPA_PLATFORM

echo "$entries entries, $(stat -c %s "$tmp/bench.srt") bytes; load average $(cut -d' ' -f1 /proc/loadavg)"
r=1
while [ $r -le "$rounds" ]; do
  line=$("$build/bench/qt/bench_open_window" "$tmp/bench.srt" 2>"$tmp/editor.log") || {
    cat "$tmp/editor.log" >&2
    exit 1
  }
  echo "round $r: $line"
  echo "$line" | sed 's/^seconds=\([0-9.]*\).*/\1/' >>"$tmp/seconds"
  r=$((r + 1))
done
sort -n "$tmp/seconds" | awk '{ s[NR] = $1 } END { m = (NR % 2) ? s[(NR + 1) / 2] : (s[NR / 2] + s[NR / 2 + 1]) / 2;
  printf "median %.3f s (lowest %.3f, highest %.3f) from accepting the chooser to the completion message\n", m, s[1], s[NR] }'
