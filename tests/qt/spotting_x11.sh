#!/bin/sh
# Spotting with the keyboard in the video window, on a real X server of its own with
# a window manager: the video window shows without taking the focus from the dialog;
# after a click on the picture (the engine's own window inside the video window), F6
# and F7 capture the playing times and F8 registers; F5 pauses, Alt+Right steps one
# frame between F6 and F7; F5 plays on; keys and clicks of mpv's own (Escape, space,
# q, the wheel …) do nothing; Ctrl+S saves. The saved file shows the captures;
# Escape in the main window then ends the editor with status 0.
#   spotting_x11.sh path/to/kirvo
set -u
kirvo=$1
KIRVO_VIDEO_OUTPUTS=x11
export KIRVO_VIDEO_OUTPUTS
. "$(dirname "$0")/x11_session.sh"

# 25 frames a second, no sound: a frame lasts exactly 40 ms.
ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=20:size=320x240:rate=25 -c:v mpeg4 "$tmp/clip.avi" ||
  fail "ffmpeg could not make the clip"

start_window_manager
start_editor
wid=$(wait_window '^Kirvo Ridaziz$') || exit 1
sleep 0.5
press "$wid"
vid=$(open_video "$tmp/clip.avi") || exit 1
sleep 0.5
# The video window shows beside the dialog, which keeps the keyboard.
[ "$(xdotool getactivewindow)" = "$wid" ] || fail "the video window took the focus from the dialog as it showed"
# 設定(&S) → SubRip (its second item), so the file keeps the milliseconds.
press "$wid" alt+s Down Return
# The author clicks the picture (the engine's own window inside the video window):
# the keys go to the video window from then on.
xdotool mousemove --window "$vid" 160 120 click 1
sleep 0.3
[ "$(xdotool getactivewindow)" = "$vid" ] || fail "a click on the picture did not focus the video window"
# Keys and clicks on the picture that are not the editor's: mpv's own bindings would
# pause (space, p, a right click), quit (q, Escape), seek (the arrows, the wheel)
# or step (. and ,).
stray() {
  keys Escape space q p period comma Up Down
  xdotool click 3 click 4 click 5 click --repeat 2 1
}
# The video plays from its opening. What is not the editor's changes nothing while
# it plays or while it is paused: a pause, a seek or a step would show in the
# captures.
stray
sleep 0.3
kill -0 "$kirvo_pid" 2>/dev/null || fail "a key in the video window ended the editor"
keys F6
sleep 1
keys F7 F8 F5
stray
sleep 0.3
keys F6 alt+Right F7 F8 F5
sleep 0.3
keys F6
sleep 1
keys F7 F8 ctrl+s
i=0
while ! xdotool search --onlyvisible --name '^(Save As|名前を付けて保存)$' >/dev/null 2>&1 && [ $i -lt 100 ]; do
  sleep 0.1
  i=$((i + 1))
done
[ $i -lt 100 ] || fail "Ctrl+S in the video window showed no save chooser"
sleep 0.5
xdotool type --delay 5 "$tmp/out.srt"
xdotool key Return
i=0
while [ ! -s "$tmp/out.srt" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$tmp/out.srt" ] || fail "nothing saved"
# "保存完了。" in its box, which OK closes.
box=$(wait_window '^ﾒｯｾｰｼﾞ$') || exit 1
press "$box" Return

# The timing lines as milliseconds: "start end" a line.
times=$(tr -d '\r' <"$tmp/out.srt" | awk -F' --> ' '/ --> / {
  split($1, a, /[:,]/); split($2, b, /[:,]/)
  print ((a[1] * 60 + a[2]) * 60 + a[3]) * 1000 + a[4], ((b[1] * 60 + b[2]) * 60 + b[3]) * 1000 + b[4] }')
echo "captured (ms): $(echo "$times" | tr '\n' ';')"
[ "$(echo "$times" | wc -l)" -eq 3 ] || fail "expected three entries, saved: $(cat "$tmp/out.srt")"
set -- $times
# Playing: F7 about a second after F6.
[ $(($2 - $1)) -ge 500 ] && [ $(($2 - $1)) -le 3000 ] || fail "the playing captures $1 and $2 ms are not a second apart"
# Paused by F5: one frame step between the captures, after the first entry.
[ "$3" -ge "$2" ] || fail "the paused capture $3 ms is before the playing one $2 ms"
[ $(($4 - $3)) -eq 40 ] || fail "one frame step moved from $3 to $4 ms, not 40 ms"
# Playing again by F5.
[ "$5" -ge "$4" ] && [ $(($6 - $5)) -ge 500 ] || fail "F5 did not play on: captures $5 and $6 ms"

press "$wid" Escape
expect_end "Escape in the main window" 0
grep -q "X11 connection broke" "$tmp/kirvo.log" && fail "the X connection broke"
echo "PASS"
