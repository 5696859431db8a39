#!/usr/bin/env bash
# Real-window test: DISPLAY names the second screen of an X server with two
# (":N.1"; screen 0 is 1280x1024, screen 1 1024x768), with no window manager.
#   - The window opens on screen 1, not on screen 0, and shows first where the
#     placement formula puts it on that screen: its client area at
#     ((1024 - 640) / 2, trunc((768 - 480) / 3.5)) = 192,82.
#   - The exit question opens on screen 1 over the middle of the window and
#     has the keyboard: Return typed at it, sent to no window, answers it and
#     the launcher quits with exit code 0.
# Skipped (exit 0) only when Xvfb is not installed.
#   screens_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: screens_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: screens_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert

begin_session
install=$work/install
lay_out_install "$install" "$program" "$build" && add_fixture_game "$install" road "$build" ||
  fail "no install made"

start_virtual_display "$work" 1280x1024 1024x768 || fail "Xvfb did not start with two screens"
[ "${DISPLAY##*.}" = 1 ] || fail "DISPLAY is $DISPLAY, not the second screen"
first_screen=${DISPLAY%.1}.0
"$install/vexa_arcade" > "$work/out.txt" 2>&1 &
launcher=$!
window=$(find_window "$title") || fail "the launcher opened no window"
window_hex=$(printf '0x%x' "$window")

# on_screen DISPLAY: true when the launcher's window is among that screen's.
on_screen() {
  xwininfo -display "$1" -root -tree 2> /dev/null | awk '{print $1}' | grep -qx "$window_hex"
}
on_screen "$DISPLAY" || {
  on_screen "$first_screen" && fail "the window opened on screen 0, not on screen 1 that DISPLAY names"
  fail "the window is on neither screen"
}

await_geometry "$window" "192 82 640 480" ||
  fail "the window (x y w h) is at ${now:-nowhere} on screen 1, due at 192 82 640 480"
[ "$first" = "$now" ] || fail "the window showed first at $first, then moved to 192 82"
echo "ok: the window opened on screen 1, placed at 192,82"

wait_for_screen "$window" "$work/shot.png" centred_game_shown "$work/shot.png" ||
  fail "the carousel never showed the game ($(describe_screen "$window" "$work/shot.png"))"

focused() { xdotool getwindowfocus 2> /dev/null; }
for _ in $(seq 200); do [ "$(focused)" = "$window" ] && break; sleep 0.05; done
[ "$(focused)" = "$window" ] || fail "the launcher does not have the keyboard (focus on $(focused))"
xdotool key Escape
box=$(find_message_box "$window" "$title") || fail "Escape opened no exit question on screen 1"
box_centred_over "$window" "$box" > "$work/why.txt" || fail "the exit question is not over the window: $(cat "$work/why.txt")"
for _ in $(seq 200); do [ "$(focused)" = "$((box))" ] && break; sleep 0.05; done
if [ "$(focused)" != "$((box))" ]; then
  xdotool key --window "$box" Escape
  fail "the exit question never had the keyboard (focus on $(focused))"
fi
xdotool key Return
for _ in $(seq 100); do kill -0 "$launcher" 2> /dev/null || break; sleep 0.1; done
kill -0 "$launcher" 2> /dev/null && fail "Return at the exit question did not answer it"
wait "$launcher"
code=$?
launcher=""
[ "$code" -eq 0 ] || fail "the launcher quit with exit code $code"
echo "PASS: DISPLAY's second screen holds the window, and its exit question takes the keyboard there"
