#!/usr/bin/env bash
# Real-window test of the launcher's main road: the program itself in a real
# X11 window on a virtual display (Xvfb), driven with xdotool as a user would.
# A fixture game writes a top score of 5 and ends; the launcher asks for
# initials, typed initials land in the game's data/initials.dat, and the
# carousel shows the new score line; Escape and OK end the launcher, which
# writes both settings files with the launch flag 0.
# Skipped (exit 0) only when Xvfb is not installed.
#   main_road_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: main_road_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: main_road_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert

begin_session

# An install: the program, Config with the build's sounds, one fixture game.
install=$work/install
lay_out_install "$install" "$program" "$build" &&
  add_fixture_game "$install" road "$build" "fixture_game --score 5" || fail "no install made"

start_virtual_display "$work" || fail "Xvfb did not start"

# Started from another folder: the launcher finds its files beside itself.
(cd / && exec "$install/vexa_arcade") > "$work/out.txt" 2>&1 &
launcher=$!
window=$(find_window "$title") || fail "the launcher opened no window"
# The carousel shows the fixture game's screenshot at its centre.
wait_for_screen "$window" "$work/shot.png" centred_game_shown "$work/shot.png" ||
  fail "the carousel never showed the game"
# Play: the launch status turns 1 while the game runs; the launcher writes 0
# again only after its return and zoom-in, just before it asks for initials.
# A busy machine can leave the launcher behind what the last screenshot
# showed, still leaving the zoom-in; a press made as the screen changes is
# dropped, and a person clicks again: so does this script, until the game
# starts.
status() { od -An -tx1 "$install/Config/settings2.cfg" 2> /dev/null | tr -d ' \n'; }
started() { [ "$(status)" = "01000000" ] || [ -f "$install/road/data/hiscore.dat" ]; }
for _ in $(seq 5); do
  xdotool mousemove --window "$window" 299 420 click 1
  for _ in $(seq 60); do started && break; sleep 0.05; done
  started && break
done
started || fail "the game was not started"
for _ in $(seq 300); do [ "$(status)" = "00000000" ] && break; sleep 0.05; done
[ "$(status)" = "00000000" ] || fail "the launcher did not come back from the game"
[ -f "$install/road/data/hiscore.dat" ] || fail "the game did not write its top score"
# The launcher asks for initials once it has written that status: its
# carousel (the blue screenshot at the centre) gives way to the question.
# The screen drops presses made before it shows, and of the characters typed
# within one frame it takes the first: so the initials come once it shows,
# one at a time, far enough apart that even a frame of a sanitizer build on
# a crowded machine (seen to last over half a second) takes each alone.
asks_initials() { ! centred_game_shown "$work/shot.png"; }
for _ in $(seq 100); do take_shot "$window" "$work/shot.png" && asks_initials && break; sleep 0.1; done
asks_initials || fail "the launcher did not ask for initials"
xdotool type --delay 1200 --window "$window" "VXA"
for _ in $(seq 50); do
  [ "$(od -An -tx1 "$install/road/data/initials.dat" 2> /dev/null | tr -d ' \n')" = "5658410d0a" ] && break
  sleep 0.1
done
[ "$(od -An -tx1 "$install/road/data/initials.dat" 2> /dev/null | tr -d ' \n')" = "5658410d0a" ] ||
  fail "initials.dat holds '$(od -An -tx1 "$install/road/data/initials.dat" 2> /dev/null)', not VXA CR LF"

# Escape asks the exit question; Return answers OK.
quit_launcher "$launcher" "$window" "$title" || fail "the launcher did not quit cleanly"
launcher=""
[ "$(od -An -tx1 -j28 -N4 "$install/Config/settings.cfg" | tr -d ' \n')" = "00000000" ] || fail "launch flag not 0"
[ "$(stat -c %s "$install/Config/settings.cfg")" -eq 72 ] || fail "settings.cfg is not 72 bytes"
echo "PASS: played, entered initials, quit"
