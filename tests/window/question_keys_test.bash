#!/usr/bin/env bash
# Real-window test: keys pressed while the exit question is up go to the
# question and never act on the screen behind it, on a bare X server (a
# cabinet started with xinit) or under a window manager, as SESSION says: bare,
# openbox, or twm (whose focus follows the pointer: the pointer stays parked on
# the launcher's window, so only the launcher can give the question the
# keyboard). On the game select screen, where Space and Return start the
# centred game:
#   - the question has the keyboard: Space pressed while it is up does
#     nothing, Escape answers Cancel; then the launcher has the keyboard back
#     and no game starts;
#   - Space and Return that reach the launcher's window while the question is
#     up (sent to it directly) are dropped: after Cancel no game starts;
#   - Return pressed while the question is up answers OK: the launcher quits.
# Skipped (exit 0) only when Xvfb is not installed.
#   question_keys_test.bash PROGRAM BUILD_DIR SESSION
set -uo pipefail

usage="usage: question_keys_test.bash PROGRAM BUILD_DIR bare|openbox|twm"
program=${1:?$usage}
build=${2:?$usage}
session=${3:?$usage}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop import convert
[ "$session" = bare ] || require_test_tools 0 "no real-window test." "$session"

begin_session

# An install with one game, which leaves a file behind when it starts.
install=$work/install
lay_out_install "$install" "$program" "$build" &&
  add_fixture_game "$install" road "$build" "fixture_game --cwd-file $work/started" || fail "no install made"

start_launcher_session "$session" "$install" > "$work/why.txt" || fail "$(cat "$work/why.txt")"

focused() { xdotool getwindowfocus 2> /dev/null; }
box_open() { xwininfo -id "$1" > /dev/null 2>&1; }

# open_question NAME: Escape to the launcher, which has the keyboard; sets
# `box` to the question's window.
open_question() {
  for _ in $(seq 200); do [ "$(focused)" = "$window" ] && break; sleep 0.05; done
  [ "$(focused)" = "$window" ] || fail "$1: the launcher does not have the keyboard (focus on $(focused))"
  xdotool key Escape
  box=$(find_message_box "$window" "$title") || fail "$1: Escape opened no exit question"
}

# question_has_keyboard NAME: waits until the question (`box`) has the
# keyboard, as a user sees before answering.
question_has_keyboard() {
  local box_id
  box_id=$(printf '%d' "$box")
  for _ in $(seq 200); do [ "$(focused)" = "$box_id" ] && return 0; sleep 0.05; done
  xdotool key --window "$box" Escape
  fail "$1: the question never had the keyboard (focus on $(focused))"
}

# no_game_started NAME: once the launcher draws its carousel again after the
# question (every queued press has then been read), no game has started.
no_game_started() {
  for _ in $(seq 100); do take_shot "$window" "$work/shot.png" && centred_game_shown "$work/shot.png" && break; sleep 0.1; done
  centred_game_shown "$work/shot.png" || fail "$1: the carousel did not come back"
  sleep 0.5
  [ ! -e "$work/started" ] || fail "$1: a key pressed at the question started the game"
  [ "$(od -An -tx1 "$install/Config/settings2.cfg" | tr -d ' \n')" = "00000000" ] ||
    fail "$1: the launcher began a game start"
}

keys_at_question() {
  local name="$1: keys at the question"
  open_question "$name"
  question_has_keyboard "$name"
  xdotool key space
  sleep 0.3
  box_open "$box" || fail "$name: Space answered the question"
  xdotool key Escape
  for _ in $(seq 200); do box_open "$box" || break; sleep 0.05; done
  if box_open "$box"; then
    xdotool key --window "$box" Escape
    fail "$name: Escape did not answer the question (focus on $(focused))"
  fi
  for _ in $(seq 200); do [ "$(focused)" = "$window" ] && break; sleep 0.05; done
  [ "$(focused)" = "$window" ] || fail "$name: the launcher did not get the keyboard back (focus on $(focused))"
  no_game_started "$name"
  echo "ok: $name: the question had the keyboard; after Cancel the launcher has it and started nothing"
}

keys_behind_question() {
  local name="$1: keys behind the question"
  open_question "$name"
  xdotool key --window "$window" space Return
  sleep 0.3
  box_open "$box" || fail "$name: the question closed by itself"
  xdotool key --window "$box" Escape
  no_game_started "$name"
  echo "ok: $name: Space and Return that reached the launcher behind the question were dropped"
}

keys_at_question "$session"
keys_behind_question "$session"

# Return at the question answers OK: the launcher quits through its exit path.
open_question "Return at the question"
question_has_keyboard "Return at the question"
xdotool key Return
for _ in $(seq 100); do kill -0 "$launcher" 2> /dev/null || break; sleep 0.1; done
if kill -0 "$launcher" 2> /dev/null; then
  box_open "$box" && xdotool key --window "$box" Escape
  fail "Return at the question did not answer it"
fi
wait "$launcher"
code=$?
launcher=""
[ "$code" -eq 0 ] || fail "the launcher quit with exit code $code"
echo "PASS: $session: keys at the exit question stay with it"
