#!/bin/sh
# Times DivXMux.exe beside ffmpeg's own subtitle burning on the same ten-minute clip
# at the same quantiser, in interleaved rounds, and prints the median ratio.
#
#   bench/mux/muxer_vs_ffmpeg.sh [DivXMux.exe] [rounds] [quantiser]
#
# The clip (720x480, 29.97 frames a second, MPEG-4 video and MP3 audio in AVI, the
# usual DivX source) and a SubRip file of 200 entries, every other one two lines of
# Japanese and English, are made once in $KIRVO_BENCH_DIR (default /tmp/kirvo-bench-mux).
# ffmpeg runs: ffmpeg -i VIDEO -vf subtitles=SUBS.srt -c:v mpeg4 -vtag XVID -q:v Q -c:a copy OUT.avi
set -eu

MUXER=${1:-$(dirname "$0")/../../build/DivXMux.exe}
ROUNDS=${2:-3}
Q=${3:-3}
DIR=${KIRVO_BENCH_DIR:-/tmp/kirvo-bench-mux}
SECONDS_LONG=${KIRVO_BENCH_SECONDS:-600}
mkdir -p "$DIR"
CLIP="$DIR/clip-${SECONDS_LONG}s.avi"
SUBS="$DIR/subs-${SECONDS_LONG}s.srt"

if [ ! -s "$CLIP" ]; then
  echo "making the ${SECONDS_LONG}-second clip ..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t "$SECONDS_LONG" \
    -c:v mpeg4 -q:v 4 -vtag XVID -c:a libmp3lame -b:a 160k -f avi "$CLIP.part"
  mv "$CLIP.part" "$CLIP"
fi
if [ ! -s "$SUBS" ]; then
  awk -v n=$((SECONDS_LONG / 3)) 'function t(ms) {
      return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000) }
    BEGIN { for (i = 0; i < n; i++) {
      s = i * 3000 + 500; printf "%d\r\n%s --> %s\r\n", i + 1, t(s), t(s + 2000)
      if (i % 2) printf "字幕の例 %d 番目です\r\nSubtitle line number %d\r\n\r\n", i + 1, i + 1
      else printf "Single line %d\r\n\r\n", i + 1 } }' > "$SUBS"
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

OURS=""
THEIRS=""
i=1
while [ "$i" -le "$ROUNDS" ]; do
  t0=$(now)
  ffmpeg -nostdin -v error -y -i "$CLIP" -vf "subtitles=$SUBS" -c:v mpeg4 -vtag XVID -q:v "$Q" -c:a copy "$DIR/ffmpeg.avi"
  t1=$(now)
  "$MUXER" -v "$CLIP" -s "$SUBS" -o "$DIR/ours.avi" -q "$Q" 2>/dev/null
  t2=$(now)
  a=$(elapsed "$t0" "$t1")
  b=$(elapsed "$t1" "$t2")
  echo "round $i: ffmpeg ${a} s, DivXMux.exe ${b} s"
  THEIRS="$THEIRS $a"
  OURS="$OURS $b"
  i=$((i + 1))
done

frames() { ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
size() { stat -c %s "$1"; }
mt=$(echo "$THEIRS" | median)
mo=$(echo "$OURS" | median)
echo "clip: $(frames "$CLIP") frames, 720x480, ${SECONDS_LONG} s; quantiser $Q; $(nproc) cores"
echo "frames written: ffmpeg $(frames "$DIR/ffmpeg.avi"), DivXMux.exe $(frames "$DIR/ours.avi")"
echo "bytes written:  ffmpeg $(size "$DIR/ffmpeg.avi"), DivXMux.exe $(size "$DIR/ours.avi")"
echo "median: ffmpeg $mt s, DivXMux.exe $mo s, ratio $(awk -v a="$mo" -v b="$mt" 'BEGIN { printf "%.2f", a / b }')x"
