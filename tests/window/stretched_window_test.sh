#!/usr/bin/env bash
# Real-window test of a window that a window manager makes larger than its
# 640x480 picture. The picture then fills the largest area of its shape,
# centred between black bands, and clicks land on what is drawn under them.
#   - Bare Xvfb, the platform's window_probe, its window resized to 1280x1000
#     from outside: the picture is shown at twice its size between bands 20
#     pixels high (a screenshot, sampled back down, equals the back buffer);
#     a click at window 201,261 reports picture 100,120 and one at 598,860
#     reports 299,420; the pointer moved onto a band keeps its place, and a
#     press there is no click.
#   - The launcher under matchbox-window-manager, which makes every window
#     fill the screen (1272x1000 on 1280x1024): a click where Play would be
#     in an unscaled window, and one on a band, start nothing; a click on Play
#     where it is drawn starts the game.
# Skipped (exit 0) only when Xvfb is not installed.
#   stretched_window_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: stretched_window_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: stretched_window_test.sh PROGRAM BUILD_DIR}
probe=$build/tests/window_probe
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert compare matchbox-window-manager
[ -x "$probe" ] || fail "no probe program at $probe"

begin_session

# --- the probe, resized from outside on a bare server ---

start_virtual_display "$work" || fail "Xvfb did not start"
"$probe" "$work" > "$work/probe.txt" 2> "$work/probe_err.txt" &
launcher=$!

# said LINE: waits up to ten seconds until the probe has said LINE.
said() {
  for _ in $(seq 200); do grep -qxF "$1" "$work/probe.txt" && return 0; sleep 0.05; done
  fail "the probe never said \"$1\"; it said: $(tr '\n' '|' < "$work/probe.txt")"
}
said ready
window=$(find_window "Window Probe") || fail "no probe window"
xdotool windowmove "$window" 0 0 windowsize "$window" 1280 1000
await_geometry "$window" "0 0 1280 1000" || fail "the probe's window was not resized: ${now:-not shown}"

# scaled_picture_shown SHOT: the picture at twice its size from row 20, black
# bands above and below it.
scaled_picture_shown() {
  convert "$1" -crop 1280x960+0+20 +repage -sample 640x480 "$work/sampled.png" &&
    [ "$(compare -metric AE "$work/sampled.png" "$work/back.png" null: 2>&1)" = 0 ] &&
    [ "$(pixel "$1" 640 10)" = 000000 ] && [ "$(pixel "$1" 640 990)" = 000000 ]
}
for _ in $(seq 50); do
  take_shot "$window" "$work/shot.png" && scaled_picture_shown "$work/shot.png" && break
  sleep 0.2
done
scaled_picture_shown "$work/shot.png" || fail "the resized window does not show the picture at twice its size between bands"
echo "ok: the picture fills the resized window at twice its size, centred between black bands"

xdotool windowfocus "$window"
xdotool mousemove --window "$window" 201 261 click 1
said "click 1 100 120"
xdotool mousemove --window "$window" 640 10
xdotool key F4
said "pointer 100 120"
xdotool click 1
xdotool mousemove --window "$window" 640 995 click 1
xdotool mousemove --window "$window" 598 860 click 1
said "click 1 299 420"
clicks=$(grep -c '^click' "$work/probe.txt")
[ "$clicks" -eq 2 ] || fail "presses on the bands counted as clicks: $(grep '^click' "$work/probe.txt" | tr '\n' '|')"
echo "ok: clicks map to the picture pixels drawn under them; the bands take no click and keep the pointer's place"
end_display

# --- the launcher under matchbox ---

install=$work/install
lay_out_install "$install" "$program" "$build" &&
  add_fixture_game "$install" road "$build" "fixture_game --cwd-file $work/started" || fail "no install made"
start_virtual_display "$work" || fail "Xvfb did not start"
start_window_manager "$work" matchbox-window-manager || fail "matchbox did not come up"
"$install/vexa_arcade" > "$work/out.txt" 2>&1 &
launcher=$!
window=$(find_window "$title") || fail "the launcher opened no window"
for _ in $(seq 200); do
  read -r _ _ width height <<< "$(geometry "$window")"
  [ -n "${width:-}" ] && [ "$width" != 640 ] && break
  sleep 0.05
done
[ -n "${width:-}" ] && [ "$width x $height" != "640 x 480" ] || fail "matchbox did not make the window larger"

# The picture's area in the window: the largest of its shape, centred.
if [ $((width * 480)) -le $((height * 640)) ]; then
  area_w=$width area_h=$(((width * 480 + 320) / 640))
else
  area_h=$height area_w=$(((height * 640 + 240) / 480))
fi
area_x=$(((width - area_w) / 2)) area_y=$(((height - area_h) / 2))
# drawn_at X Y: the window position where picture pixel X,Y is drawn.
drawn_at() {
  echo "$((area_x + ($1 * area_w + area_w / 2) / 640)) $((area_y + ($2 * area_h + area_h / 2) / 480))"
}
# game_shown_scaled SHOT: the fixture game's blue screenshot at the
# carousel's centre, where the scaled picture draws it.
game_shown_scaled() {
  [ "$(pixel "$1" $(drawn_at 320 262))" = 3070C0 ]
}
wait_for_screen "$window" "$work/shot.png" game_shown_scaled "$work/shot.png" ||
  fail "the carousel never showed the game where the scaled picture draws it"
echo "ok: matchbox made the window ${width}x${height}; the picture fills ${area_w}x${area_h} at $area_x,$area_y"

# Where Play lies in an unscaled window (the left of the carousel here), and
# on the band above the picture.
xdotool mousemove --window "$window" 299 420 click 1
[ "$area_y" -gt 0 ] && xdotool mousemove --window "$window" 636 $((area_y / 2)) click 1
sleep 0.5
take_shot "$window" "$work/shot.png" && game_shown_scaled "$work/shot.png" ||
  fail "a click where no control is drawn left the carousel"
[ ! -e "$work/started" ] || fail "a click where Play is not drawn started the game"
[ "$(od -An -tx1 "$install/Config/settings2.cfg" | tr -d ' \n')" = "00000000" ] ||
  fail "a click where Play is not drawn began a game start"
echo "ok: clicks where no control is drawn start nothing"

xdotool mousemove --window "$window" $(drawn_at 299 420) click 1
for _ in $(seq 200); do [ -e "$work/started" ] && break; sleep 0.05; done
[ -e "$work/started" ] || fail "a click on Play where it is drawn did not start the game"
echo "PASS: a window made larger shows the whole picture and takes clicks where things are drawn"
