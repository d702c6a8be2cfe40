#!/bin/sh
# Times DivXMux.exe --kind mkv-track and mp4-track beside ffmpeg's stream copy of the
# same film with the same SubRip file added as a track, in interleaved rounds, and
# prints the median wall seconds and our ratios to ffmpeg's.
#
#   bench/muxer/track_vs_ffmpeg.sh [DivXMux.exe] [rounds]
#
# The film (KIRVO_BENCH_SECONDS long, default two hours: 1280x720 H.264 at 25 frames
# a second, about 2 Mbit/s, and AAC sound in Matroska, a few GB) and 2400 entries are
# made once in $KIRVO_BENCH_DIR (default /tmp/kirvo-bench-track); making it takes a
# while. The file's pages are read once before each round, so that both read it from
# memory. ffmpeg runs:
#   ffmpeg -i FILM -i SUBS.srt -map 0 -map 1 -c copy [-c:s mov_text -movflags +faststart] OUT
set -eu

MUXER=${1:-$(dirname "$0")/../../build/DivXMux.exe}
ROUNDS=${2:-3}
DIR=${KIRVO_BENCH_DIR:-/tmp/kirvo-bench-track}
SECONDS_LONG=${KIRVO_BENCH_SECONDS:-7200}
mkdir -p "$DIR"
. "$(dirname "$0")/runs.sh"
FILM="$DIR/film-${SECONDS_LONG}s.mkv"
SUBS="$DIR/subs-${SECONDS_LONG}s.srt"

if [ ! -s "$FILM" ]; then
  echo "making the ${SECONDS_LONG}-second film ..." >&2
  # A short loop coded once and repeated: the stream copy sees the packets of a film.
  ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi \
    -i sine=frequency=440:sample_rate=48000 -ac 2 -t 60 -c:v libx264 -preset veryfast -b:v 2M \
    -g 250 -pix_fmt yuv420p -c:a aac -b:a 128k "$DIR/loop.mkv"
  ffmpeg -nostdin -v error -y -stream_loop $((SECONDS_LONG / 60 - 1)) -i "$DIR/loop.mkv" -c copy "$FILM.part.mkv"
  mv "$FILM.part.mkv" "$FILM"
  rm -f "$DIR/loop.mkv"
fi
if [ ! -s "$SUBS" ]; then
  write_subs "$SUBS" $((SECONDS_LONG / 3))
fi

timed() {
  cat "$FILM" > /dev/null
  /usr/bin/time -f "%e" -o "$DIR/time.txt" "$@" 2>/dev/null
  cat "$DIR/time.txt"
}

echo "film: ${SECONDS_LONG} s, $(stat -c %s "$FILM") bytes, $(nproc) cores, $ROUNDS interleaved rounds; median wall seconds"
printf '%-10s %12s %12s %8s\n' kind "ffmpeg" "ours" "ratio"
for kind in mkv-track mp4-track; do
  ext=${kind%-track}
  extra=""
  [ "$kind" = mp4-track ] && extra="-c:s mov_text -movflags +faststart"
  FW="" OW=""
  i=1
  while [ "$i" -le "$ROUNDS" ]; do
    # shellcheck disable=SC2086
    FW="$FW $(timed ffmpeg -nostdin -v error -y -i "$FILM" -i "$SUBS" -map 0 -map 1 -c copy $extra "$DIR/ffmpeg.$ext")"
    OW="$OW $(timed "$MUXER" -v "$FILM" -s "$SUBS" -o "$DIR/ours.$ext" --kind "$kind")"
    i=$((i + 1))
  done
  fw=$(echo "$FW" | median) ow=$(echo "$OW" | median)
  printf '%-10s %12s %12s %7sx\n' "$kind" "$fw" "$ow" "$(ratio "$ow" "$fw")"
  rm -f "$DIR/ffmpeg.$ext" "$DIR/ours.$ext"
done
