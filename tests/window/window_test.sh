#!/usr/bin/env bash
# Real-window test: the platform layer in a real X11 window on a virtual
# display (Xvfb), driven with xdotool. Runs BUILD_DIR/tests/window_probe and
# checks from outside what it reports:
#   - the window: client area 640x480, not resizable, captioned with the title;
#   - vsync presents are paced (30 frames take at least 400 ms);
#   - a screenshot of the window equals the back buffer pixel for pixel;
#   - pointer moves, clicks, keys and typed text reach the queries, and a
#     pointer that jumps out of the window keeps its last position inside;
#   - an ask_ok_cancel box is found and answered with Return (OK) and Escape
#     (Cancel), and the boxes do not count as a deactivation;
#   - focus moved to the root window and back gives is_app_suspended 1, then 0.
# Skipped (exit 0) only when Xvfb is not installed.
#   window_test.sh PROGRAM BUILD_DIR
set -uo pipefail

build=${2:?usage: window_test.sh PROGRAM BUILD_DIR}
probe=$build/tests/window_probe
title="Window Probe"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop import compare
[ -x "$probe" ] || { echo "FAIL: no probe program at $probe"; exit 1; }

work=$(mktemp -d)
xvfb=""
probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill "$probe_pid" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- what the probe said:"
  cat "$work/out.txt" 2> /dev/null
  echo "--- its errors:"
  cat "$work/err.txt" 2> /dev/null
  exit 1
}

# Xvfb picks a free display number itself and writes it to fd 3.
start_virtual_display "$work" || fail "Xvfb did not start"

# Waits until the probe has said `line` (a whole line) at least `count` times.
wait_for() {
  local line=$1 count=${2:-1}
  for _ in $(seq 200); do
    [ "$(grep -cxF "$line" "$work/out.txt")" -ge "$count" ] && return 0
    sleep 0.05
  done
  fail "the probe never said \"$line\""
}

"$probe" "$work" > "$work/out.txt" 2> "$work/err.txt" &
probe_pid=$!
wait_for ready

window=$(xdotool search --name "^$title\$" | head -n 1)
[ -n "$window" ] || fail "no window named $title"
geometry=$(xwininfo -id "$window")
grep -q "Width: 640" <<< "$geometry" && grep -q "Height: 480" <<< "$geometry" || fail "client area is not 640x480"
hints=$(xprop -id "$window" WM_NORMAL_HINTS WM_NAME)
grep -q "minimum size: 640 by 480" <<< "$hints" && grep -q "maximum size: 640 by 480" <<< "$hints" ||
  fail "the window is resizable"
grep -qF "\"$title\"" <<< "$hints" || fail "the caption is not the title"
echo "ok: window 640x480, fixed size, captioned"

paced=$(sed -n 's/^paced //p' "$work/out.txt")
[ "${paced:-0}" -ge 400 ] || fail "30 presents took $paced ms: not paced"
echo "ok: 30 presents took $paced ms"

take_shot "$window" "$work/shot.png" || fail "no screenshot"
differing=$(compare -metric AE "$work/shot.png" "$work/back.png" null: 2>&1)
[ "$differing" = "0" ] || fail "the screenshot differs from the back buffer in $differing pixels"
echo "ok: the screenshot equals the back buffer"

xdotool windowfocus "$window"
xdotool mousemove --window "$window" 100 120
sleep 0.2
xdotool click 1
wait_for "click 1 100 120"
xdotool mousemove --window "$window" 321 7 click 3
wait_for "click 2 321 7"
echo "ok: pointer and clicks"

# Out of the window in one jump, over its top left corner and past its right
# edge: the position stays the last one seen inside.
xdotool mousemove --window "$window" 300 200
sleep 0.2
xdotool mousemove --window "$window" -- -60 -40
sleep 0.2
xdotool key F4
wait_for "pointer 300 200"
xdotool mousemove --window "$window" 420 100
sleep 0.2
xdotool mousemove --window "$window" 700 100
sleep 0.2
xdotool key F4
wait_for "pointer 420 100"
echo "ok: leaving the window keeps the last position inside"

xdotool key a
wait_for "key 65"
xdotool type "hi"
wait_for "typed 104"
wait_for "typed 105"
xdotool key BackSpace Return
wait_for "key 8"
wait_for "typed 8"
wait_for "key 13"
wait_for "typed 13"
echo "ok: keys and typed text"

# Finds the box: a window of its own with the same title (xdotool search
# misses it; xwininfo lists it).
find_box() {
  box=$(find_message_box "$window" "$title") || fail "no message box appeared"
}

# As a window manager does: the box takes the focus while it is open, and the
# window gets it back a moment after the box closed.
answer_box() {
  local key=$1 answer=$2
  xdotool windowfocus "$window"
  xdotool key F2
  find_box
  xdotool windowfocus "$box"
  sleep 0.1
  xdotool key --window "$box" "$key"
  wait_for "answer $answer"
  xdotool windowfocus "$window"
}
answer_box Return 1
answer_box Escape 0
sleep 1.5
grep -q "^suspended" "$work/out.txt" && fail "the launcher's own message box counted as a deactivation"
echo "ok: boxes answered OK and Cancel, no deactivation"

xdotool windowfocus "$window"
sleep 0.2
root=$(xwininfo -root | awk '/Window id:/{print $4}')
xdotool windowfocus "$root"
wait_for "suspended 1"
xdotool windowfocus "$window"
wait_for "suspended 0"
order=$(grep "^suspended" "$work/out.txt" | tr '\n' ' ')
[ "$order" = "suspended 1 suspended 0 " ] || fail "suspended states in the wrong order: $order"
echo "ok: focus away and back gives suspended 1 then 0"

xdotool key Escape
wait_for bye
wait "$probe_pid"
status=$?
probe_pid=""
[ "$status" -eq 0 ] || fail "the probe ended with status $status"
echo "PASS: real-window test"
