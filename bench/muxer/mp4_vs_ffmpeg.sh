#!/bin/sh
# Times DivXMux.exe --kind mp4 beside ffmpeg's own subtitle burning into H.264 on the
# same clip at the same rate factor and preset, in interleaved rounds, pinned with
# taskset to one and four cores (KIRVO_BENCH_CORES sets the core lists, "all"
# unpinned), and prints the median wall and CPU seconds, our ratios to ffmpeg's, and
# each output's PSNR against the source outside and inside the subtitles' times.
#
#   bench/muxer/mp4_vs_ffmpeg.sh [DivXMux.exe] [rounds] [crf]
#
# The clip (KIRVO_BENCH_SECONDS long, default 60: 1280x720 H.264 at 25 frames a
# second with AAC sound in MP4, what a camera or a phone gives) and a SubRip file of
# an entry every three seconds, every other one two lines of Japanese and English,
# are made once in $KIRVO_BENCH_DIR (default /tmp/kirvo-bench-mp4). ffmpeg runs:
#   ffmpeg -i CLIP -vf subtitles=SUBS.srt -c:v libx264 -crf CRF -preset medium -c:a copy -movflags +faststart OUT.mp4
set -eu

MUXER=${1:-$(dirname "$0")/../../build/DivXMux.exe}
ROUNDS=${2:-3}
CRF=${3:-20}
DIR=${KIRVO_BENCH_DIR:-/tmp/kirvo-bench-mp4}
SECONDS_LONG=${KIRVO_BENCH_SECONDS:-60}
mkdir -p "$DIR"
. "$(dirname "$0")/runs.sh"
CLIP="$DIR/clip-${SECONDS_LONG}s.mp4"
SUBS="$DIR/subs-${SECONDS_LONG}s.srt"

if [ ! -s "$CLIP" ]; then
  echo "making the ${SECONDS_LONG}-second clip ..." >&2
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t "$SECONDS_LONG" \
    -c:v libx264 -preset veryfast -b:v 4M -pix_fmt yuv420p -c:a aac -b:a 128k -f mp4 "$CLIP.part"
  mv "$CLIP.part" "$CLIP"
fi
if [ ! -s "$SUBS" ]; then
  write_subs "$SUBS" $((SECONDS_LONG / 3))
fi

CORE_SETS=${KIRVO_BENCH_CORES:-"0 0-3"}
echo "clip: ${SECONDS_LONG} s, 1280x720, crf $CRF, preset medium, $(nproc) cores, $ROUNDS interleaved rounds; median seconds"
printf '%-8s %12s %12s %12s %12s %8s %8s\n' cores "ffmpeg wall" "ffmpeg cpu" "ours wall" "ours cpu" "wall" "cpu"
for set in $CORE_SETS; do
  cores=$set
  [ "$set" = all ] && cores=""
  FW="" FC="" OW="" OC=""
  i=1
  while [ "$i" -le "$ROUNDS" ]; do
    r=$(timed_on_cores "$cores" ffmpeg -nostdin -v error -y -i "$CLIP" -vf "subtitles=$SUBS" -c:v libx264 -crf "$CRF" \
      -preset medium -c:a copy -movflags +faststart "$DIR/ffmpeg.mp4")
    FW="$FW ${r% *}" FC="$FC ${r#* }"
    r=$(timed_on_cores "$cores" "$MUXER" -v "$CLIP" -s "$SUBS" -o "$DIR/ours.mp4" --kind mp4 --crf "$CRF")
    OW="$OW ${r% *}" OC="$OC ${r#* }"
    i=$((i + 1))
  done
  fw=$(echo "$FW" | median) fc=$(echo "$FC" | median) ow=$(echo "$OW" | median) oc=$(echo "$OC" | median)
  printf '%-8s %12s %12s %12s %12s %7sx %7sx\n' "$set" "$fw" "$fc" "$ow" "$oc" "$(ratio "$ow" "$fw")" "$(ratio "$oc" "$fc")"
done

# A file's PSNR against the clip over the pictures (25 a second) no subtitle is shown
# on (the first and last half second of every three) and over those it is (where the
# two programs' subtitles look different), from the mean squared error of each set.
psnr() {
  ffmpeg -nostdin -v error -i "$1" -i "$CLIP" -lavfi "[0:v][1:v]psnr=stats_file=$DIR/psnr.txt" -f null -
  awk '{ split($1, n, ":"); ms = ((n[2] - 1) * 40) % 3000
      for (i = 2; i <= NF; i++) if ($i ~ /^mse_avg:/) { split($i, m, ":"); e = m[2] }
      if (ms < 500 || ms >= 2500) { out += e; no++ } else { in_ += e; ni++ } }
    function db(mse) { return mse > 0 ? sprintf("%.2f", 10 * log(255 * 255 / mse) / log(10)) : "inf" }
    END { printf "%s outside the subtitles, %s inside", db(out / no), db(in_ / ni) }' "$DIR/psnr.txt"
}
frames() { ffprobe -v error -select_streams v -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
size() { stat -c %s "$1"; }
echo "PSNR against the clip (dB): ffmpeg $(psnr "$DIR/ffmpeg.mp4"); DivXMux.exe $(psnr "$DIR/ours.mp4")"
echo "frames: clip $(frames "$CLIP"), ffmpeg $(frames "$DIR/ffmpeg.mp4"), DivXMux.exe $(frames "$DIR/ours.mp4")"
echo "bytes written: ffmpeg $(size "$DIR/ffmpeg.mp4"), DivXMux.exe $(size "$DIR/ours.mp4")"
