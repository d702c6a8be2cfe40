#!/bin/sh
# Starts the editor on a real X server of its own (Xvfb on a free display), finds
# its main window and ends it, once with Escape and once by the menu's exit; each
# time the editor must exit with status 0.
#   editor_x11.sh path/to/kirvo
set -u
kirvo=$1
tmp=$(mktemp -d)
xvfb_pid=
kirvo_pid=
cleanup() {
  [ -n "$kirvo_pid" ] && kill "$kirvo_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$tmp/kirvo.log" ] && sed 's/^/kirvo: /' "$tmp/kirvo.log" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=:$(cat "$tmp/display")
export DISPLAY
# Recovery files go to a folder of the test's own.
XDG_STATE_HOME=$tmp/state
export XDG_STATE_HOME

# Runs the editor, waits for its window, sends the keys, expects exit status 0.
#   run_once KEYS-DESCRIPTION xdotool-key-arguments...
run_once() {
  what=$1
  shift
  # No GPU and no sound are needed: the playback engine starts only for a video.
  (cd "$(dirname "$kirvo")" && exec env -u QT_QPA_PLATFORM "$kirvo") >"$tmp/kirvo.log" 2>&1 &
  kirvo_pid=$!
  wid=
  i=0
  while [ -z "$wid" ] && [ $i -lt 200 ]; do
    sleep 0.1
    kill -0 "$kirvo_pid" 2>/dev/null || fail "the editor ended before showing its window"
    wid=$(xdotool search --onlyvisible --name '^Kirvo Ridaziz$' 2>/dev/null | head -n 1)
    i=$((i + 1))
  done
  [ -n "$wid" ] || fail "no window named Kirvo Ridaziz"
  xwininfo -id "$wid" | grep -q 'Map State: IsViewable' || fail "the window is not shown"
  sleep 0.5
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  for keys in "$@"; do
    xdotool key --clearmodifiers $keys
    sleep 0.3
  done
  i=0
  while kill -0 "$kirvo_pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  kill -0 "$kirvo_pid" 2>/dev/null && fail "the editor is still running after $what"
  wait "$kirvo_pid"
  status=$?
  kirvo_pid=
  [ "$status" -eq 0 ] || fail "exit status $status after $what"
  echo "window $wid shown; $what ended the editor with status 0"
}

# Escape: the dialog's cancel (no rows, so nothing to confirm).
run_once "Escape" Escape
# The menu "ﾌｧｲﾙ(&F)", item "終了(&X)", by their access letters.
run_once "the menu's exit" alt+f x
echo "PASS"
