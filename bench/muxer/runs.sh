# What the muxer benchmarks share, sourced by each after it sets DIR (the folder of
# its files): medians and ratios of timings, a run pinned to some cores, and the
# SubRip file they burn in or add as a track.

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# One run of a command, pinned to the cores in $1 (all of them when empty): prints
# "WALL CPU" in seconds, CPU being user and system time of it and its threads.
timed_on_cores() {
  cores=$1
  shift
  if [ -n "$cores" ]; then set -- taskset -c "$cores" "$@"; fi
  /usr/bin/time -f "%e %U %S" -o "$DIR/time.txt" "$@" 2>/dev/null
  awk '{ printf "%.2f %.2f", $1, $2 + $3 }' "$DIR/time.txt"
}

# write_subs FILE N: N entries of 2 s, one every 3 s from 0.5 s, CR LF, every other
# one two lines of Japanese and English.
write_subs() {
  awk -v n="$2" 'function t(ms) {
      return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000) }
    BEGIN { for (i = 0; i < n; i++) {
      s = i * 3000 + 500; printf "%d\r\n%s --> %s\r\n", i + 1, t(s), t(s + 2000)
      if (i % 2) printf "字幕の例 %d 番目です\r\nSubtitle line number %d\r\n\r\n", i + 1, i + 1
      else printf "Single line %d\r\n\r\n", i + 1 } }' > "$1"
}
