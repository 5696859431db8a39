#!/usr/bin/env bash
# Real-window test: the launcher opens its window while the window manager
# (openbox) is still starting, a session that starts both at once. openbox
# loses the requests that reach it before its start is complete; the test
# holds it (SIGSTOP) just after it has named itself on the screen, starts the
# launcher, and lets it go on a second later. The launcher then shows its
# carousel, lit, with the keyboard, and quits from its exit question.
# Skipped (exit 0) only when Xvfb is not installed; fails when openbox is.
#   starting_manager_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: starting_manager_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: starting_manager_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop import convert openbox

begin_session
install=$work/install
lay_out_install "$install" "$program" "$build" &&
  add_fixture_game "$install" road "$build" fixture_game || fail "no install made"

start_virtual_display "$work" || fail "Xvfb did not start"
openbox --sm-disable > "$work/openbox.log" 2>&1 &
window_manager=$!
for _ in $(seq 2000); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
  sleep 0.005
done
kill -STOP "$window_manager" || fail "openbox did not start: $(cat "$work/openbox.log")"
"$install/vexa_arcade" > "$work/out.txt" 2>&1 &
launcher=$!
window=$(find_window "$title")
sleep 1
state=$(xwininfo -id "${window:-0}" 2> /dev/null | sed -n 's/^ *Map State: //p')
kill -CONT "$window_manager"
[ -n "$window" ] || fail "the launcher opened no window"
# While openbox is held nothing can map the window: the case is set up.
[ "$state" = IsUnMapped ] || fail "the window was $state while openbox was held"

wait_for_screen "$window" "$work/shot.png" centred_game_shown "$work/shot.png" ||
  fail "the carousel never showed the game ($(describe_screen "$window" "$work/shot.png"))"
for _ in $(seq 100); do [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ] && break; sleep 0.05; done
[ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ] ||
  fail "the launcher does not have the keyboard (focus on $(xdotool getwindowfocus 2> /dev/null))"
quit_launcher "$launcher" "$window" "$title" || fail "no clean quit"
launcher=""
echo "PASS: the launcher shows and quits when openbox is still starting as it opens"
