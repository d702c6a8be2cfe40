#!/bin/sh
# The editor killed with unsaved rows offers them back: on a real X server of its
# own, an editor registers a row, writes its recovery file on the autosave tick and
# is killed with SIGKILL; a new start asks, and OK brings the row back. A second
# editor started beside it offers nothing and writes a file of its own. The first
# then ends on SIGTERM, which leaves its file for the next start.
#   editor_recovery_x11.sh path/to/kirvo
set -u
kirvo=$1
tmp=$(mktemp -d)
xvfb_pid=
kirvo_pid=
other_pid=
cleanup() {
  [ -n "$kirvo_pid" ] && kill -9 "$kirvo_pid" 2>/dev/null
  [ -n "$other_pid" ] && kill -9 "$other_pid" 2>/dev/null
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
XDG_STATE_HOME=$tmp/state
KIRVO_AUTOSAVE_SECONDS=1
export DISPLAY XDG_STATE_HOME KIRVO_AUTOSAVE_SECONDS
folder=$XDG_STATE_HOME/kirvo-ridaziz

start_editor() {
  (cd "$(dirname "$kirvo")" && exec env -u QT_QPA_PLATFORM "$kirvo") >"$tmp/kirvo.log" 2>&1 &
  kirvo_pid=$!
}

# Waits for a visible window whose name matches; prints its id.
wait_window() {
  w=
  n=0
  while [ -z "$w" ] && [ $n -lt 200 ]; do
    sleep 0.1
    kill -0 "$kirvo_pid" 2>/dev/null || fail "the editor ended while waiting for '$1'"
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    n=$((n + 1))
  done
  [ -n "$w" ] || fail "no window named '$1'"
  echo "$w"
}

press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  shift
  for keys in "$@"; do
    xdotool key --clearmodifiers $keys
    sleep 0.2
  done
}

recovery_files() { ls "$folder"/*.krr 2>/dev/null | wc -l; }

# 1. A row registered: Tab from the start hours field to "登録", then Space.
start_editor
wid=$(wait_window '^Kirvo Ridaziz$') || exit 1
sleep 0.5
press "$wid" 7 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
wait_window '^\*Kirvo Ridaziz$' >/dev/null || exit 1
n=0
while [ "$(recovery_files)" -eq 0 ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
[ "$(recovery_files)" -eq 1 ] || fail "no recovery file after the autosave interval"
kill -9 "$kirvo_pid"
wait "$kirvo_pid" 2>/dev/null
kirvo_pid=
echo "killed with an unsaved row; the recovery file stays"

# 2. The next start asks; Enter is OK, which brings the row back, unsaved.
start_editor
box=$(wait_window 'ﾒｯｾｰｼﾞ') || exit 1
press "$box" Return
wait_window '^\*Kirvo Ridaziz$' >/dev/null || exit 1
echo "a new start offered the row back"

# 3. A second editor beside it: the first one's file is not offered.
restored_pid=$kirvo_pid
start_editor
other_pid=$kirvo_pid
other=$(wait_window '^Kirvo Ridaziz$') || exit 1
[ -z "$(xdotool search --name 'ﾒｯｾｰｼﾞ' 2>/dev/null)" ] || fail "the second editor offered the first one's file"
sleep 0.5
press "$other" 7 Tab Tab Tab Tab Tab Tab Tab Tab Tab space
n=0
while [ "$(recovery_files)" -lt 2 ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
[ "$(recovery_files)" -eq 2 ] || fail "the second editor has no recovery file of its own"
kill -9 "$other_pid"
wait "$other_pid" 2>/dev/null
other_pid=
kirvo_pid=$restored_pid
echo "two editors kept two recovery files"

# 4. SIGTERM: the editor ends as the signal ends it and keeps its file.
kill -TERM "$kirvo_pid"
n=0
while kill -0 "$kirvo_pid" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
kill -0 "$kirvo_pid" 2>/dev/null && fail "the editor did not end on SIGTERM"
wait "$kirvo_pid"
status=$?
kirvo_pid=
[ "$status" -eq 143 ] || fail "exit status $status after SIGTERM"
[ "$(recovery_files)" -eq 2 ] || fail "the recovery file is gone after SIGTERM"
echo "SIGTERM kept the recovery file"
echo "PASS"
