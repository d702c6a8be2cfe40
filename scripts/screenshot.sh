#!/bin/sh
# Captures the editor's main window to docs/screenshot.png. Builds nothing: give
# it the built editor (default: build/kirvo beside this script's project), and
# optionally a subtitle file for it to show.
#   scripts/screenshot.sh [path/to/kirvo] [out.png] [file.srt]
# (docs/screenshot.png shows docs/screenshot.srt)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
kirvo=${1:-$here/build/kirvo}
out=${2:-$here/docs/screenshot.png}
file=${3:-}
[ -z "$file" ] || file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
[ -x "$kirvo" ] || { echo "screenshot: no editor at $kirvo" >&2; exit 1; }
kirvo=$(cd "$(dirname "$kirvo")" && pwd)/$(basename "$kirvo")
case $out in /*) ;; *) out=$(pwd)/$out ;; esac

tmp=$(mktemp -d)
xvfb_pid=
kirvo_pid=
cleanup() {
  [ -n "$kirvo_pid" ] && kill "$kirvo_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT INT TERM

# A free display, chosen by the server itself.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || { echo "screenshot: Xvfb did not start" >&2; cat "$tmp/xvfb.log" >&2; exit 1; }
DISPLAY=:$(cat "$tmp/display")
export DISPLAY

# The editor runs in its own folder (it looks for the muxer there).
(cd "$(dirname "$kirvo")" && exec env QT_QPA_PLATFORM=xcb "$kirvo" ${file:+"$file"}) >"$tmp/kirvo.log" 2>&1 &
kirvo_pid=$!
wid=
i=0
while [ -z "$wid" ] && [ $i -lt 100 ]; do
  sleep 0.1
  wid=$(xdotool search --onlyvisible --name 'Kirvo Ridaziz$' 2>/dev/null | head -n 1 || true)
  i=$((i + 1))
done
[ -n "$wid" ] || { echo "screenshot: no editor window" >&2; cat "$tmp/kirvo.log" >&2; exit 1; }
sleep 1  # let it paint
if [ -n "$file" ]; then
  # The load's completion message is answered, so that the table shows unhidden.
  box=$(xdotool search --onlyvisible --name 'ﾒｯｾｰｼﾞ' 2>/dev/null | head -n 1 || true)
  if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" key Return
    sleep 1
  fi
fi
mkdir -p "$(dirname "$out")"
import -window "$wid" "$out"
echo "screenshot: $out"
