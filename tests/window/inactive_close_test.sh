#!/usr/bin/env bash
# Real-window test: a close request while another application is active. The
# launcher shows its last frame dimmed while the focus is elsewhere; the
# window's close box, and a termination signal (as a session that logs out
# sends), each end it there through its exit path: exit code 0 and both
# settings files written with the launch flag 0.
# Skipped (exit 0) only when Xvfb is not installed.
#   inactive_close_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: inactive_close_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: inactive_close_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert
close_box=$build/tests/close_box
[ -x "$close_box" ] || { echo "FAIL: no close_box program at $close_box"; exit 1; }

begin_session

start_virtual_display "$work" || fail "Xvfb did not start"
root=$(xwininfo -root | awk '/Window id:/{print $4}')

# Mean brightness of the window, 0 to 1.
brightness() {
  take_shot "$1" "$work/shot.png" && convert "$work/shot.png" -colorspace gray -format '%[fx:mean]' info:
}

# dimmed BRIGHT DIM: true when DIM, a frame's brightness, is that of the
# frame of brightness BRIGHT dimmed.
dimmed() {
  awk -v b="$1" -v d="$2" 'BEGIN { exit !(b > 0.02 && d < b * 0.6) }'
}

# The carousel shows the fixture game's screenshot at its centre.
game_centred() { [ "$(pixel "$work/shot.png" 320 262)" = 3070C0 ]; }

# run_case NAME HOW: starts the launcher in a fresh install with one game,
# whose settings carry launch flag and status 1, waits for the carousel, moves
# the focus away, checks the dimmed frame, then closes it by HOW (close_box or
# signal).
run_case() {
  local name=$1 how=$2 install=$work/$1 window bright previous dim code
  mkdir -p "$install/Config"
  cp "$program" "$install/vexa_arcade"
  cp "$build"/content/Config/*.ogg "$install/Config/"
  mkdir -p "$install/road/data"
  cp "$build/tests/fixture_game" "$install/road/"
  printf 'Road Test\r\nroad.htm\r\nfixture_game\r\n' > "$install/road/data/info.dat"
  convert -size 204x154 xc:'#3070c0' "$install/road/data/screenshot.png" || fail "$name: no screenshot made"
  # 72 bytes: reserved 1, defaults, launch flag (integer 8) 1.
  printf '\001\000\000\000' > "$install/Config/settings.cfg"
  head -c 24 /dev/zero >> "$install/Config/settings.cfg"
  printf '\001\000\000\000' >> "$install/Config/settings.cfg"
  head -c 40 /dev/zero >> "$install/Config/settings.cfg"
  printf '\001\000\000\000' > "$install/Config/settings2.cfg"

  "$install/vexa_arcade" > "$work/$name.out" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || fail "$name: the launcher opened no window"
  wait_for_screen "$window" "$work/shot.png" game_centred || fail "$name: the carousel never showed the game"
  # A busy machine draws late: the active frame is measured once two
  # screenshots in a row agree, and the dimmed one is waited for.
  xdotool windowfocus "$window"
  bright=""
  for _ in $(seq 30); do
    sleep 0.3
    previous=$bright
    bright=$(brightness "$window") || fail "$name: no screenshot"
    [ "$bright" = "$previous" ] && break
  done
  xdotool windowfocus "$root"
  for _ in $(seq 30); do
    sleep 0.3
    dim=$(brightness "$window") || fail "$name: no screenshot"
    dimmed "$bright" "$dim" && break
  done
  dimmed "$bright" "$dim" ||
    fail "$name: not dimmed while inactive (brightness $bright, then $dim)"
  # Still inactive: the dimmed frames go on until the close request.
  kill -0 "$launcher" 2> /dev/null || fail "$name: the launcher ended by itself"
  if [ "$how" = signal ]; then
    kill -TERM "$launcher"
  else
    "$close_box" "$window" || fail "$name: the close request was not sent"
  fi
  for _ in $(seq 100); do kill -0 "$launcher" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$launcher" 2> /dev/null && fail "$name: the launcher did not end"
  wait "$launcher"
  code=$?
  launcher=""
  [ "$code" -eq 0 ] || fail "$name: exit code $code"
  [ "$(od -An -tx1 -j28 -N4 "$install/Config/settings.cfg" | tr -d ' \n')" = "00000000" ] ||
    fail "$name: launch flag not 0, the exit path did not run"
  [ "$(od -An -tx1 "$install/Config/settings2.cfg" | tr -d ' \n')" = "00000000" ] ||
    fail "$name: launch status not 0"
  echo "ok: $name ends the inactive launcher through its exit path"
}

run_case close_box close_box
run_case signal signal
echo "PASS: close requests while inactive"
