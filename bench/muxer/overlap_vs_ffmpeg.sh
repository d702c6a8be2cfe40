#!/bin/sh
# Times DivXMux.exe beside ffmpeg's own subtitle burning when very many subtitles
# overlap: a short low-resolution clip and SubRip files of N staggered entries, entry
# i starting at i/N of the clip and lasting three seconds (so N/20 lines are shown
# at once, far more than the picture holds), in interleaved rounds; prints the
# median wall and CPU seconds and our ratios to ffmpeg's.
#
# ffmpeg's subtitles filter shapes text the simple way (it leaves libass's shaper at
# 0, ASS_SHAPING_SIMPLE: no HarfBuzz, so no kerning, ligatures or Arabic, Indic and
# Thai forms); DivXMux.exe shapes it fully, as libass does by default. So ffmpeg
# runs twice: its subtitles filter as it is, and its ass filter with
# shaping=complex on the same file turned into ASS by ffmpeg, which does the same
# work as ours but in ffmpeg's own look.
#
#   bench/muxer/overlap_vs_ffmpeg.sh [DivXMux.exe] [rounds] [entries ...]
#
# The clip (320x240, 25 frames a second, 60 seconds, MPEG-4 video and MP3 audio in
# AVI) and the SubRip files are made once in $KIRVO_BENCH_DIR (default
# /tmp/kirvo-bench-mux-overlap).
# ffmpeg runs: ffmpeg -i VIDEO -vf subtitles=SUBS.srt -c:v mpeg4 -vtag XVID -q:v 3 -c:a copy OUT.avi
# and the same with -vf ass=SUBS.ass:shaping=complex.
set -eu

MUXER=${1:-$(dirname "$0")/../../build/DivXMux.exe}
ROUNDS=${2:-3}
[ $# -ge 2 ] && shift 2 || shift $#
COUNTS=${*:-"3000 20000"}
DIR=${KIRVO_BENCH_DIR:-/tmp/kirvo-bench-mux-overlap}
mkdir -p "$DIR"
. "$(dirname "$0")/runs.sh"
CLIP="$DIR/clip-60s.avi"

if [ ! -s "$CLIP" ]; then
  echo "making the 60-second clip ..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t 60 \
    -c:v mpeg4 -q:v 4 -vtag XVID -c:a libmp3lame -b:a 96k -f avi "$CLIP.part"
  mv "$CLIP.part" "$CLIP"
fi

echo "clip: 60 s, 320x240, 25 frames a second, entries of 3 s staggered over it, $(nproc) cores, $ROUNDS interleaved rounds; median seconds"
printf '%-8s %12s %12s %12s %12s %12s %12s %8s %8s %8s\n' entries "ffmpeg wall" "ffmpeg cpu" "complex wall" "complex cpu" \
  "ours wall" "ours cpu" "wall" "cpu" "complex"
for n in $COUNTS; do
  SUBS="$DIR/staggered-$n.srt"
  if [ ! -s "$SUBS" ]; then
    awk -v n="$n" 'function t(ms) {
        return sprintf("%02d:%02d:%02d,%03d", ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000) }
      BEGIN { for (i = 0; i < n; i++) {
        s = int(i * 60000 / n); printf "%d\r\n%s --> %s\r\n", i + 1, t(s), t(s + 3000)
        if (i % 2) printf "字幕の例 %d 番目\r\n\r\n", i + 1
        else printf "Overlapping line %d\r\n\r\n", i + 1 } }' > "$SUBS"
  fi
  [ -s "$SUBS.ass" ] || ffmpeg -nostdin -v error -y -i "$SUBS" "$SUBS.ass"
  FW="" FC="" XW="" XC="" OW="" OC=""
  i=1
  while [ "$i" -le "$ROUNDS" ]; do
    r=$(timed_on_cores "" ffmpeg -nostdin -v error -y -i "$CLIP" -vf "subtitles=$SUBS" -c:v mpeg4 -vtag XVID -q:v 3 -c:a copy "$DIR/ffmpeg.avi")
    FW="$FW ${r% *}" FC="$FC ${r#* }"
    r=$(timed_on_cores "" ffmpeg -nostdin -v error -y -i "$CLIP" -vf "ass=$SUBS.ass:shaping=complex" -c:v mpeg4 -vtag XVID -q:v 3 -c:a copy "$DIR/ffmpeg.avi")
    XW="$XW ${r% *}" XC="$XC ${r#* }"
    r=$(timed_on_cores "" "$MUXER" -v "$CLIP" -s "$SUBS" -o "$DIR/ours.avi" -q 3)
    OW="$OW ${r% *}" OC="$OC ${r#* }"
    i=$((i + 1))
  done
  fw=$(echo "$FW" | median) fc=$(echo "$FC" | median) xw=$(echo "$XW" | median) xc=$(echo "$XC" | median)
  ow=$(echo "$OW" | median) oc=$(echo "$OC" | median)
  printf '%-8s %12s %12s %12s %12s %12s %12s %7sx %7sx %7sx\n' "$n" "$fw" "$fc" "$xw" "$xc" "$ow" "$oc" \
    "$(ratio "$ow" "$fw")" "$(ratio "$oc" "$fc")" "$(ratio "$ow" "$xw")"
done
