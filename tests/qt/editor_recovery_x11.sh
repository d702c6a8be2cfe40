#!/bin/sh
# The editor killed with unsaved rows offers them back: on a real X server of its
# own, an editor registers a row, writes its recovery file on the autosave tick and
# is killed with SIGKILL; a new start asks over its shown window, and OK brings the
# row back. A second editor started beside it offers nothing and writes a file of its
# own. The first then ends on SIGTERM, which leaves its file for the next start; that
# start offers both files in turn.
#   editor_recovery_x11.sh path/to/kirvo
set -u
kirvo=$1
KIRVO_AUTOSAVE_SECONDS=1
export KIRVO_AUTOSAVE_SECONDS
. "$(dirname "$0")/x11_session.sh"
folder=$XDG_STATE_HOME/kirvo-ridaziz

recovery_files() { ls "$folder"/*.krr 2>/dev/null | wc -l; }

# Registers a row (Tab from the start hours field to "登録", then Space) and waits
# until there are count recovery files.
register_and_wait() {
  press "$1" 7 Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab space
  n=0
  while [ "$(recovery_files)" -lt "$2" ] && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
  [ "$(recovery_files)" -eq "$2" ] || fail "$3"
}

# 1. A row registered, then the autosave interval: a recovery file.
start_editor
wid=$(wait_window '^Kirvo Ridaziz$') || exit 1
sleep 0.5
register_and_wait "$wid" 1 "no recovery file after the autosave interval"
wait_window '^\*Kirvo Ridaziz$' >/dev/null || exit 1
kill -9 "$kirvo_pid"
wait "$kirvo_pid" 2>/dev/null
kirvo_pid=
echo "killed with an unsaved row; the recovery file stays"

# The question stands over the shown main window: its transient, centred on it.
#   expect_over_main BOX
expect_over_main() {
  main=$(xdotool search --onlyvisible --name '^Kirvo Ridaziz$' 2>/dev/null | head -n 1)
  [ -n "$main" ] || fail "the recovery question came before the main window"
  xprop -id "$1" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$main")\$" ||
    fail "the recovery question is not owned by the main window: $(xprop -id "$1" WM_TRANSIENT_FOR)"
  eval "$(xdotool getwindowgeometry --shell "$main" | sed 's/^/main_/')"
  eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^/box_/')"
  dx=$((main_X + main_WIDTH / 2 - box_X - box_WIDTH / 2))
  dy=$((main_Y + main_HEIGHT / 2 - box_Y - box_HEIGHT / 2))
  # With no window manager Qt centres the box as if it had a frame of its own
  # (10 by 40 pixels, its guess): within that of the window's centre.
  [ "${dx#-}" -le 10 ] && [ "${dy#-}" -le 40 ] || fail "the recovery question is not centred on the window ($dx, $dy): window $main_X,$main_Y ${main_WIDTH}x$main_HEIGHT, question $box_X,$box_Y ${box_WIDTH}x$box_HEIGHT"
}

# 2. The next start asks, over its window; Enter is OK, which brings the row back,
# unsaved.
start_editor
box=$(wait_window 'ﾒｯｾｰｼﾞ') || exit 1
expect_over_main "$box"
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
register_and_wait "$other" 2 "the second editor has no recovery file of its own"
kill -9 "$other_pid"
wait "$other_pid" 2>/dev/null
other_pid=
kirvo_pid=$restored_pid
echo "two editors kept two recovery files"

# 4. SIGTERM: the editor ends as the signal ends it and keeps its file.
kill -TERM "$kirvo_pid"
expect_end SIGTERM 143
[ "$(recovery_files)" -eq 2 ] || fail "the recovery file is gone after SIGTERM"
echo "SIGTERM kept the recovery file"

# 5. Two files left: a start offers one, then on Escape (Cancel) the other.
start_editor
box=$(wait_window 'ﾒｯｾｰｼﾞ') || exit 1
press "$box" Escape
n=0
second=
while [ -z "$second" ] && [ $n -lt 100 ]; do
  sleep 0.1
  second=$(xdotool search --onlyvisible --name 'ﾒｯｾｰｼﾞ' 2>/dev/null | grep -v "^$box\$" | head -n 1)
  n=$((n + 1))
done
[ -n "$second" ] || fail "the second recovery file was not offered after the first was declined"
expect_over_main "$second"
press "$second" Return
wait_window '^\*Kirvo Ridaziz$' >/dev/null || exit 1
[ "$(recovery_files)" -eq 2 ] || fail "a recovery file went without a save"
echo "each file left behind was offered in turn"
echo "PASS"
