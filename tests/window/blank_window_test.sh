#!/usr/bin/env bash
# Real-window test: "Games" hands the site to the browser and the launcher
# shows a blank window until the user is back. With no browser to come to the
# front (xdg-open is a stub that only notes the address), the launcher is
# never deactivated; the blank window stays until the user clicks it, and
# then the console zooms in to the lit carousel. On a bare Xvfb and under
# openbox.
# Skipped (exit 0) only when Xvfb is not installed.
#   blank_window_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: blank_window_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: blank_window_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert openbox

begin_session

# An install with one game.
install=$work/install
lay_out_install "$install" "$program" "$build" || fail "no install made"
add_fixture_game "$install" road "$build" || fail "no game made"

# No browser: the address goes to a stub, which notes it and opens nothing.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$work/opened.txt" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

game_centred() { [ "$(pixel "$work/shot.png" 320 262)" = 3070C0 ]; }
blank() {
  local spot
  for spot in "10 10" "320 262" "320 120" "300 440" "630 470"; do
    [ "$(pixel "$work/shot.png" $spot)" = 02050A ] || return 1
  done
}

# check_return MANAGER: the launcher on a fresh display, with openbox or none.
check_return() {
  local manager=$1 window
  rm -f "$work/opened.txt"
  start_virtual_display "$work" || fail "$manager: Xvfb did not start"
  if [ "$manager" = openbox ]; then
    start_window_manager "$work" || fail "openbox did not come up: $(cat "$work/openbox.log")"
  fi
  (cd "$install" && PATH="$work/bin:$PATH" exec ./vexa_arcade) > "$work/out.txt" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || fail "$manager: the launcher opened no window"
  wait_for_screen "$window" "$work/shot.png" game_centred || fail "$manager: the carousel never showed the game"
  # "Games". A busy machine may still be in the zoom-in, where a click only
  # cuts it short: click again until the address has gone out.
  for _ in $(seq 5); do
    xdotool mousemove --window "$window" 370 430 click 1
    for _ in $(seq 100); do [ -s "$work/opened.txt" ] && break; sleep 0.05; done
    [ -s "$work/opened.txt" ] && break
  done
  [ -s "$work/opened.txt" ] || fail "$manager: \"Games\" handed no address to xdg-open"
  for _ in $(seq 100); do take_shot "$window" "$work/shot.png" && blank && break; sleep 0.1; done
  blank || fail "$manager: no blank window after \"Games\""
  # Nothing comes to the front: the window stays blank.
  sleep 1
  take_shot "$window" "$work/shot.png" && blank || fail "$manager: the blank window did not stay"
  xdotool mousemove --window "$window" 600 60 click 1
  for _ in $(seq 200); do take_shot "$window" "$work/shot.png" && game_centred && break; sleep 0.1; done
  game_centred || fail "$manager: a click on the blank window did not bring the carousel back"
  echo "ok: $manager: a click on the blank window after \"Games\" brought the lit carousel back"
  end_display
}

check_return none
check_return openbox
echo "PASS: the user is back at the blank window with a click"
