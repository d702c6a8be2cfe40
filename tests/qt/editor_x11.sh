#!/bin/sh
# Starts the editor on a real X server of its own (Xvfb on a free display), finds
# its main window and ends it, with Escape and by the menu's exit, with no video and
# after a video was opened twice; each time the editor must exit with status 0, and
# the connection to the X server never breaks.
#   editor_x11.sh path/to/kirvo
set -u
kirvo=$1
# The plain X11 video output: the GPU one's graphics libraries leak on their own,
# which the leak checker would count as the editor's. No sound device is needed.
KIRVO_VIDEO_OUTPUTS=x11
export KIRVO_VIDEO_OUTPUTS
. "$(dirname "$0")/x11_session.sh"

# A clip with sound, for the runs that open a video.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=5:size=320x240:rate=25 -f lavfi -i sine=duration=5 \
  -shortest -c:v mpeg4 -c:a libmp3lame "$tmp/clip.avi" || fail "ffmpeg could not make the clip"

# Runs the editor, waits for its window, optionally opens the clip twice (the same
# video window must show it both times), sends the keys, expects exit status 0.
#   run_once KEYS-DESCRIPTION with-video|no-video xdotool-key-arguments...
run_once() {
  what=$1
  video=$2
  shift 2
  start_editor
  wid=$(wait_window '^Kirvo Ridaziz$') || exit 1
  xwininfo -id "$wid" | grep -q 'Map State: IsViewable' || fail "the window is not shown"
  sleep 0.5
  press "$wid"
  if [ "$video" = with-video ]; then
    first=$(open_video "$tmp/clip.avi") || exit 1
    sleep 1
    second=$(open_video "$tmp/clip.avi") || exit 1
    [ "$first" = "$second" ] || fail "the reopened video is in another window ($first, then $second)"
    sleep 1
  fi
  press "$wid" "$@"
  expect_end "$what" 0
  grep -q "X11 connection broke" "$tmp/kirvo.log" && fail "the X connection broke ($what)"
  echo "window $wid shown; $what ($video) ended the editor with status 0"
}

for video in no-video with-video; do
  # Escape: the dialog's cancel (no rows, so nothing to confirm).
  run_once "Escape" $video Escape
  # The menu "ﾌｧｲﾙ(&F)", item "終了(&X)", by their access letters.
  run_once "the menu's exit" $video alt+f x
done
echo "PASS"
