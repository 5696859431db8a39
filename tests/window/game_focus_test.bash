#!/usr/bin/env bash
# Real-window test: the keyboard goes to a started game and comes back to the
# launcher, on a bare X server (a cabinet started with xinit) or under a
# window manager (openbox), as SESSION says (bare or openbox). The game is BUILD_DIR/tests/focus_game, started
# through a shell wrapper, in two kinds: an SDL 2 window (which takes the
# keyboard itself) and a plain Xlib window, opened by a process the game
# starts, that never asks for it; on the bare server also an Xlib window that
# does not name its process. For each kind:
#   - the game's window has the keyboard while it runs;
#   - Escape pressed over the game reaches the game and opens no exit question;
#   - an Escape that reaches the launcher all the same asks the question, and
#     after Cancel the game's window has the keyboard, on top of the launcher;
#   - when the game ends, the launcher has the keyboard and shows its lit
#     carousel (a launcher that stays inactive shows it dimmed); the time from
#     the game's end to both is printed.
# Skipped (exit 0) only when Xvfb is not installed.
#   game_focus_test.bash PROGRAM BUILD_DIR SESSION
set -uo pipefail

usage="usage: game_focus_test.bash PROGRAM BUILD_DIR bare|openbox"
program=${1:?$usage}
build=${2:?$usage}
session=${3:?$usage}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop import convert openbox
[ -x "$build/tests/focus_game" ] || fail "no focus_game program in $build/tests"

begin_session

# An install with one game: a wrapper that starts focus_game as the file
# `mode` says.
install=$work/install
lay_out_install "$install" "$program" "$build" && add_fixture_game "$install" focus "$build" play.sh ||
  fail "no install made"
cp "$build/tests/focus_game" "$install/focus/"
printf '#!/bin/sh\nexec ./focus_game $(cat mode)\n' > "$install/focus/play.sh"
chmod +x "$install/focus/play.sh"

start_launcher_session "$session" "$install" > "$work/why.txt" || fail "$(cat "$work/why.txt")"

status() { od -An -tx1 "$install/Config/settings2.cfg" 2> /dev/null | tr -d ' \n'; }
focused() { xdotool getwindowfocus 2> /dev/null; }
now_ms() { date +%s%3N; }
# game_above_launcher GAME: the root's children are listed top first.
game_above_launcher() {
  local order
  order=$(xwininfo -root -children | awk '{print $1}' | grep -xE "$(printf '0x%x|0x%x' "$1" "$window")" | head -n 1)
  [ "$order" = "$(printf '0x%x' "$1")" ]
}

# play_case SESSION KIND MODE: starts the game in MODE, checks the keyboard
# while it runs and after it ends.
play_case() {
  local name="$1 $2" mode=$3 game="" box focus_at="" lit_at="" start
  rm -f "$work/keys" "$work/end"
  echo "$mode --keys $work/keys --until $work/end" > "$install/focus/mode"
  # Play; a press made as the screen changes is dropped, so click again.
  for _ in $(seq 5); do
    xdotool mousemove --window "$window" 299 420 click 1
    for _ in $(seq 60); do [ "$(status)" = "01000000" ] && break; sleep 0.05; done
    [ "$(status)" = "01000000" ] && break
  done
  [ "$(status)" = "01000000" ] || fail "$name: the game was not started"
  for _ in $(seq 100); do
    game=$(xdotool search --name '^Focus Game$' 2> /dev/null | head -n 1)
    [ -n "$game" ] && break
    sleep 0.1
  done
  [ -n "$game" ] || fail "$name: the game opened no window"
  for _ in $(seq 200); do [ "$(focused)" = "$game" ] && break; sleep 0.05; done
  [ "$(focused)" = "$game" ] || fail "$name: the game's window never got the keyboard (focus on $(focused))"
  # Escape goes where the keyboard is: to the game, not to the launcher.
  xdotool key Escape
  for _ in $(seq 200); do grep -qx Escape "$work/keys" 2> /dev/null && break; sleep 0.05; done
  grep -qx Escape "$work/keys" 2> /dev/null || fail "$name: Escape did not reach the game"
  if box=$(find_message_box "$window" "$title" 1 2> /dev/null); then
    xdotool key --window "$box" Escape
    fail "$name: Escape over the game opened the launcher's exit question"
  fi
  # An Escape that reaches the launcher all the same asks the exit question;
  # after Cancel the game is back on top with the keyboard (SDL raises the
  # window behind a box when the box closes). Under the window manager the
  # user clicks the launcher's window first, which activates it; on the bare
  # server the Escape is sent to the launcher's window.
  if [ "$1" = bare ]; then
    xdotool key --window "$window" Escape
  else
    click_to_focus "$window" || fail "$name: a click on the launcher did not activate it"
    xdotool key Escape
  fi
  box=$(find_message_box "$window" "$title") || fail "$name: Escape at the launcher opened no exit question"
  xdotool key --window "$box" Escape
  for _ in $(seq 200); do [ "$(focused)" = "$game" ] && break; sleep 0.05; done
  [ "$(focused)" = "$game" ] || fail "$name: after Cancel the game's window lost the keyboard (focus on $(focused))"
  if [ "$1" = bare ] && ! game_above_launcher "$game"; then
    fail "$name: after Cancel the launcher's window is above the game's"
  fi
  # The game ends; the launcher takes the keyboard and shows its lit frame.
  # The return zooms the console in (75 frames) before the carousel shows.
  start=$(now_ms)
  touch "$work/end"
  while [ $(($(now_ms) - start)) -lt 20000 ]; do
    [ -z "$focus_at" ] && [ "$(focused)" = "$window" ] && focus_at=$(now_ms)
    if [ -n "$focus_at" ] && take_shot "$window" "$work/shot.png" && centred_game_shown "$work/shot.png"; then
      lit_at=$(now_ms)
      break
    fi
    sleep 0.02
  done
  [ -n "$lit_at" ] ||
    fail "$name: within 20 s of the game's end the launcher was not lit with the keyboard (focus on $(focused))"
  [ "$(focused)" = "$window" ] || fail "$name: the launcher lost the keyboard again (focus on $(focused))"
  for _ in $(seq 100); do [ "$(status)" = "00000000" ] && break; sleep 0.05; done
  [ "$(status)" = "00000000" ] || fail "$name: the launcher did not finish its return from the game"
  echo "ok: $name: the game had the keyboard and Escape; after its end the launcher had the keyboard in" \
    "$((focus_at - start)) ms and showed its lit carousel in $((lit_at - start)) ms"
}

play_case "$session" "SDL game" --sdl
play_case "$session" "Xlib game" "--xlib --fork"
# Under a window manager the manager focuses every new window itself.
[ "$session" = bare ] && play_case bare "Xlib game without _NET_WM_PID" "--xlib --no-pid"

quit_launcher "$launcher" "$window" "$title" || fail "the launcher did not quit cleanly"
launcher=""
echo "PASS: $session: games get the keyboard and the launcher gets it back"
