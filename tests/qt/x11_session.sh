# Shared by the editor tests on a real X server (sourced, with kirvo set): a folder
# of the test's own, an Xvfb on a free display, recovery files kept in the folder,
# and the helpers that start the editor, wait for its windows, press keys and open
# a clip, and a window manager for the tests that need one. WAYLAND_SESSION=1 adds
# a Wayland compositor beside the X server.
tmp=$(mktemp -d)
xvfb_pid=
kirvo_pid=
other_pid=
weston_pid=
wm_pid=
cleanup() {
  [ -n "$kirvo_pid" ] && kill -9 "$kirvo_pid" 2>/dev/null
  [ -n "$other_pid" ] && kill -9 "$other_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
# The names of the windows shown, for a failure's message.
shown_windows() {
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    printf '"%s" ' "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

fail() {
  echo "FAIL: $*" >&2
  [ -s "$tmp/display" ] && echo "windows shown: $(shown_windows)" >&2
  [ -f "$tmp/kirvo.log" ] && sed 's/^/kirvo: /' "$tmp/kirvo.log" >&2
  exit 1
}

# -noreset: a test that kills the editor leaves the server without a client, and a
# server that resets then refuses the next editor while it starts over.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
i=0
while [ ! -s "$tmp/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=:$(cat "$tmp/display")
XDG_STATE_HOME=$tmp/state
# The settings of a test run are its own, never the user's.
XDG_CONFIG_HOME=$tmp/config
unset KIRVO_SETTINGS_FILE
export DISPLAY XDG_STATE_HOME XDG_CONFIG_HOME

# With WAYLAND_SESSION=1, a Wayland desktop's session: a compositor of its own
# (weston, headless) beside the X server, which stands for XWayland.
if [ "${WAYLAND_SESSION:-}" = 1 ]; then
  XDG_RUNTIME_DIR=$tmp/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  export XDG_RUNTIME_DIR
  weston --backend=headless-backend.so --socket=wayland-kirvo --idle-time=0 >"$tmp/weston.log" 2>&1 &
  weston_pid=$!
  i=0
  while [ ! -S "$XDG_RUNTIME_DIR/wayland-kirvo" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -S "$XDG_RUNTIME_DIR/wayland-kirvo" ] || fail "weston did not start: $(cat "$tmp/weston.log")"
  WAYLAND_DISPLAY=wayland-kirvo
  XDG_SESSION_TYPE=wayland
  export WAYLAND_DISPLAY XDG_SESSION_TYPE
fi

# Starts a window manager (openbox) as a desktop has one: a new window takes the
# focus unless it asks not to, and a click on a window focuses and raises it. It
# takes no keys for itself.
start_window_manager() {
  cat >"$tmp/openbox.xml" <<'XML'
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
XML
  openbox --sm-disable --config-file "$tmp/openbox.xml" >"$tmp/openbox.log" 2>&1 &
  wm_pid=$!
  i=0
  while ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  [ $i -lt 100 ] || fail "openbox did not start: $(cat "$tmp/openbox.log")"
}

# Starts the editor in its own folder (it looks for the muxer there); sets kirvo_pid.
# No GPU and no sound are needed: the playback engine starts only for a video.
start_editor() {
  (cd "$(dirname "$kirvo")" && exec env -u QT_QPA_PLATFORM "$kirvo") >"$tmp/kirvo.log" 2>&1 &
  kirvo_pid=$!
}

# Waits for a visible window whose name matches while the editor runs; prints its id.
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

# Presses each key in turn, in whichever window has the focus.
keys() {
  for k in "$@"; do
    xdotool key --clearmodifiers $k
    sleep 0.2
  done
}

# Focuses the window and presses each key in turn.
press() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
  shift
  keys "$@"
}

# Waits up to ten seconds for the editor to end and expects its exit status.
#   expect_end WHAT STATUS
expect_end() {
  n=0
  while kill -0 "$kirvo_pid" 2>/dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  kill -0 "$kirvo_pid" 2>/dev/null && fail "the editor is still running after $1"
  wait "$kirvo_pid"
  status=$?
  kirvo_pid=
  [ "$status" -eq "$2" ] || fail "exit status $status after $1"
}

# Opens a clip through the menu item "AVI再生" (the fifth item of "ﾌｧｲﾙ(&F)", after
# 新規, ﾌｧｲﾙを開く, 上書き保存, 名前をつけて保存) and the file chooser, and prints the
# id of the video window once it shows.
#   open_video PATH
open_video() {
  xdotool key --clearmodifiers alt+f
  sleep 0.3
  xdotool key Down Down Down Down Return
  # The chooser (Qt's own, titled by Qt) takes the typed path once it shows.
  i=0
  while ! xdotool search --onlyvisible --name '^(Open|開く)$' >/dev/null 2>&1 && [ $i -lt 100 ]; do
    sleep 0.1
    i=$((i + 1))
  done
  sleep 0.5
  xdotool type --delay 5 "$1"
  xdotool key Return
  vid=
  i=0
  while [ -z "$vid" ] && [ $i -lt 300 ]; do
    sleep 0.1
    vid=$(xdotool search --onlyvisible --name "^$(basename "$1") - Kirvo Ridaziz\$" 2>/dev/null | head -n 1)
    i=$((i + 1))
  done
  [ -n "$vid" ] || fail "no video window after opening $1"
  echo "$vid"
}
