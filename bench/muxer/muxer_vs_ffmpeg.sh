#!/bin/sh
# Times DivXMux.exe beside ffmpeg's own subtitle burning on the same ten-minute clip
# at the same quantiser, in interleaved rounds, pinned with taskset to one, two and
# four cores and unpinned (KIRVO_BENCH_CORES sets the core lists, "all" unpinned),
# and prints the median wall and CPU seconds and our ratios to ffmpeg's.
#
#   bench/muxer/muxer_vs_ffmpeg.sh [DivXMux.exe] [rounds] [quantiser]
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
. "$(dirname "$0")/runs.sh"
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
  write_subs "$SUBS" $((SECONDS_LONG / 3))
fi

# Cores to pin to: one, two, four, then unpinned.
CORE_SETS=${KIRVO_BENCH_CORES:-"0 0-1 0-3 all"}
echo "clip: ${SECONDS_LONG} s, 720x480, quantiser $Q, $(nproc) cores, $ROUNDS interleaved rounds; median seconds"
printf '%-8s %12s %12s %12s %12s %8s %8s\n' cores "ffmpeg wall" "ffmpeg cpu" "ours wall" "ours cpu" "wall" "cpu"
for set in $CORE_SETS; do
  cores=$set
  [ "$set" = all ] && cores=""
  FW="" FC="" OW="" OC=""
  i=1
  while [ "$i" -le "$ROUNDS" ]; do
    r=$(timed_on_cores "$cores" ffmpeg -nostdin -v error -y -i "$CLIP" -vf "subtitles=$SUBS" -c:v mpeg4 -vtag XVID -q:v "$Q" -c:a copy "$DIR/ffmpeg.avi")
    FW="$FW ${r% *}" FC="$FC ${r#* }"
    r=$(timed_on_cores "$cores" "$MUXER" -v "$CLIP" -s "$SUBS" -o "$DIR/ours.avi" -q "$Q")
    OW="$OW ${r% *}" OC="$OC ${r#* }"
    i=$((i + 1))
  done
  fw=$(echo "$FW" | median) fc=$(echo "$FC" | median) ow=$(echo "$OW" | median) oc=$(echo "$OC" | median)
  printf '%-8s %12s %12s %12s %12s %7sx %7sx\n' "$set" "$fw" "$fc" "$ow" "$oc" "$(ratio "$ow" "$fw")" "$(ratio "$oc" "$fc")"
done

frames() { ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
size() { stat -c %s "$1"; }
echo "frames: clip $(frames "$CLIP"), ffmpeg $(frames "$DIR/ffmpeg.avi"), DivXMux.exe $(frames "$DIR/ours.avi")"
echo "bytes written: ffmpeg $(size "$DIR/ffmpeg.avi"), DivXMux.exe $(size "$DIR/ours.avi")"
