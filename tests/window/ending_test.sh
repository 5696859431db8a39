#!/usr/bin/env bash
# Real-window test: the ends of the launcher that come from outside, on a bare
# Xvfb. With a game (and its child) running and the exit question open,
# SIGKILL, SIGHUP, SIGTERM, SIGINT and SIGQUIT each leave no box window, no box
# process and no launcher window, and the game and its child end (within
# 10 s); the four termination signals go through the exit path. In those runs
# the launcher's own children (the box-focus helper, a game's watcher) run
# their fork handlers late (fork_order_shim, preloaded), so SDL's box process
# runs its handler first: the order in which a late helper once took the box's
# place. The same signals with the delete question on the screen end the
# launcher through its exit path and delete nothing. No run leaves the line
# meant for a box that could not be shown, nor one about the keyboard focus. SIGTERM during the logo intro ends
# the launcher through its exit path. When the X server goes away while a game
# runs, the launcher writes its settings files, ends the game and exits with
# code 1. The exit path leaves the setting changed during the run (the centred
# game), the launch flag 0 and the launch status 0.
# Skipped (exit 0) only when Xvfb is not installed.
#   ending_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: ending_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: ending_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo import convert

begin_session
start_virtual_display "$work" || fail "Xvfb did not start"

# make_install NAME: an install in $work/NAME with two fixture games (alpha
# blue, beta orange) that start a child and run until ended, and settings
# files that hold launch flag and status 1, as a crash during a game leaves
# them: only the exit path writes 0.
make_install() {
  local install=$work/$1 game colour
  mkdir -p "$install/Config"
  cp "$program" "$install/vexa_arcade"
  cp "$build"/content/Config/*.ogg "$install/Config/"
  for game in alpha:3070c0 beta:c07030; do
    colour=${game#*:}
    game=${game%%:*}
    mkdir -p "$install/$game/data"
    cp "$build/tests/fixture_game" "$install/$game/"
    printf '%s\r\n%s.htm\r\nfixture_game --pid-file child.pid --child --wait-file never.txt\r\n' \
      "$game" "$game" > "$install/$game/data/info.dat"
    convert -size 204x154 "xc:#$colour" "$install/$game/data/screenshot.png" || fail "$1: no screenshot made"
  done
  # 72 bytes: reserved 1, defaults (cur_game, integer 7, 0), launch flag (integer 8) 1.
  { printf '\001\000\000\000'; head -c 24 /dev/zero; printf '\001\000\000\000'; head -c 40 /dev/zero; } \
    > "$install/Config/settings.cfg"
  printf '\001\000\000\000' > "$install/Config/settings2.cfg"
}

# integer FILE N: the Nth 4-byte integer of FILE (from 0) as hex bytes.
integer() { od -An -tx1 -j$((4 * $2)) -N4 "$1" 2> /dev/null | tr -d ' \n'; }

# saved_by_exit_path NAME CUR_GAME: the settings files as the exit path writes
# them, with cur_game CUR_GAME.
saved_by_exit_path() {
  local config=$work/$1/Config
  [ "$(integer "$config/settings.cfg" 7)" = 00000000 ] || fail "$1: launch flag not 0"
  [ "$(integer "$config/settings.cfg" 6)" = "0${2}000000" ] || fail "$1: cur_game not $2"
  [ "$(integer "$config/settings2.cfg" 0)" = 00000000 ] || fail "$1: launch status not 0"
}

# gone PID: the process has ended (gone, or a zombie where nothing reaps).
gone() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# all_gone_within SECONDS PID...: true once every PID has ended.
all_gone_within() {
  local tenths=$(($1 * 10)) pid left
  shift
  for _ in $(seq "$tenths"); do
    left=""
    for pid in "$@"; do gone "$pid" || left=1; done
    [ -z "$left" ] && return 0
    sleep 0.1
  done
  return 1
}

# no_window ID: the X window ID no longer exists.
no_window() { ! xwininfo -id "$1" > /dev/null 2>&1; }

# start_launcher NAME: starts the launcher of install NAME; sets `launcher`
# and `window`.
start_launcher() {
  # SIGPIPE at its default, as a desktop session starts the launcher, even
  # where the test runner was started with it ignored.
  env --default-signal=PIPE "${late_own_forks[@]}" "$work/$1/vexa_arcade" > "$work/$1.out" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || fail "$1: the launcher opened no window"
}

# What start_launcher sets in the launcher's environment: by default nothing.
# late_children sets the shim that delays the fork handlers of the children the
# launcher forks itself. A sanitizer build must let a library come before its
# runtime.
late_own_forks=()
late_children() {
  late_own_forks=(LD_PRELOAD="$build/tests/libfork_order_shim.so" FORK_ORDER_DELAY_MS=300
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
}

# ended_after_signal NAME SIGNAL: sends SIGNAL to the launcher and waits for
# its end, at most ten seconds (then it is killed); sets `took`, the time
# from the signal to the launcher's end in milliseconds, and `code`, its exit
# status. A sanitizer build on a loaded machine was seen to need over 3 s.
ended_after_signal() {
  local watchdog signalled
  signalled=$(date +%s%N)
  kill -"$2" "$launcher"
  (
    trap 'kill "$sleeper" 2> /dev/null; exit 0' TERM
    sleep 10 &
    sleeper=$!
    wait "$sleeper" && own_process "$launcher" && kill -KILL "$launcher" 2> /dev/null
  ) &
  watchdog=$!
  wait "$launcher"
  code=$?
  took=$((($(date +%s%N) - signalled) / 1000000))
  launcher=""
  kill "$watchdog" 2> /dev/null
  wait "$watchdog" 2> /dev/null
  if [ "$2" = KILL ]; then
    [ "$code" -eq 137 ] || fail "$1: exit status $code after SIGKILL"
  else
    [ "$took" -lt 10000 ] || fail "$1: the launcher did not end within 10 s of SIG$2"
    [ "$code" -eq 0 ] || fail "$1: exit code $code, not 0 ($(tail -n 3 "$work/$1.out"))"
  fi
}

# no_box_fallback NAME: the launcher said nothing of a box that could not be
# shown (a box that a signal ended was shown), nor of where the keyboard was.
no_box_fallback() {
  ! grep -qF "$title: " "$work/$1.out" || fail "$1: a box was reported as not shown: $(grep -F "$title: " "$work/$1.out")"
  ! grep -qF XGetInputFocus "$work/$1.out" || fail "$1: $(grep -F XGetInputFocus "$work/$1.out")"
}

# ended_with CODE NAME: waits up to ten seconds for the launcher to end and
# checks its exit code.
ended_with() {
  local code
  for _ in $(seq 100); do kill -0 "$launcher" 2> /dev/null || break; sleep 0.1; done
  kill -0 "$launcher" 2> /dev/null && fail "$2: the launcher did not end"
  wait "$launcher"
  code=$?
  launcher=""
  [ "$code" -eq "$1" ] || fail "$2: exit code $code, not $1 ($(tail -n 3 "$work/$2.out"))"
}

centred() { [ "$(pixel "$work/shot.png" 320 262)" = "$1" ]; }

# play_second_game NAME: steps the carousel to beta (cur_game 1) and starts
# it; sets `game` and `child`. Presses made as the screen changes may be
# dropped, so each is made again until it shows.
play_second_game() {
  local child_file=$work/$1/beta/child.pid
  wait_for_screen "$window" "$work/shot.png" centred 3070C0 ||
    fail "$1: the carousel never showed alpha ($(describe_screen "$window" "$work/shot.png"); $(tail -n 3 "$work/$1.out"))"
  xdotool windowfocus "$window"
  for _ in $(seq 10); do
    xdotool key --window "$window" Right
    sleep 1
    take_shot "$window" "$work/shot.png" && centred C07030 && break
  done
  centred C07030 || fail "$1: the carousel did not step to beta"
  for _ in $(seq 10); do
    xdotool key --window "$window" space
    for _ in $(seq 20); do [ -s "$child_file" ] && break; sleep 0.1; done
    [ -s "$child_file" ] && break
  done
  [ -s "$child_file" ] || fail "$1: the game did not start"
  child=$(cat "$child_file")
  game=$(sed 's/.*) //' "/proc/$child/stat" | cut -d' ' -f2)
  [ -n "$game" ] && ! gone "$game" || fail "$1: no running game"
}

# open_question NAME: Escape until the exit question shows; sets `box` (its
# window) and `box_processes` (the launcher's children that are not a game's
# watcher: SDL shows the box from a process of its own). While a game runs no
# animation drops the key, but a loaded machine may take seconds to show the
# box: each press gets fifteen.
open_question() {
  local pid
  box=""
  for _ in $(seq 3); do
    xdotool windowfocus "$window"
    xdotool key --window "$window" Escape
    box=$(find_message_box "$window" "$title" 15) && break
    message_box_font_missing && break
  done
  [ -n "$box" ] || fail "$1: the exit question did not appear"
  box_processes=""
  for pid in $(cat /proc/"$launcher"/task/*/children); do
    [ "$(cat "/proc/$pid/comm" 2> /dev/null)" = vexa-watcher ] || box_processes="$box_processes $pid"
  done
  [ -n "$box_processes" ] || fail "$1: no process shows the box"
}

# Killed with the question open while a game runs.
[ -f "$build/tests/libfork_order_shim.so" ] || fail "no fork order shim at $build/tests/libfork_order_shim.so"
late_children
for how in KILL HUP TERM INT QUIT; do
  name=killed_$how
  make_install "$name"
  start_launcher "$name"
  play_second_game "$name"
  open_question "$name"
  ended_after_signal "$name" "$how"
  # After SIGKILL the game's watcher sees the launcher's end and ends the game.
  # shellcheck disable=SC2086
  all_gone_within 10 "$game" "$child" $box_processes ||
    fail "$name: after 10 s still running:$(for p in "$game" "$child" $box_processes; do gone "$p" || echo -n " $p"; done)"
  for _ in $(seq 30); do no_window "$box" && no_window "$window" && break; sleep 0.1; done
  no_window "$box" || fail "$name: the question box stays on the screen"
  no_window "$window" || fail "$name: the launcher's window stays on the screen"
  if [ "$how" != KILL ]; then
    saved_by_exit_path "$name" 1
    no_box_fallback "$name"
  fi
  echo "ok: SIG$how with the question open ends the box, the window and the game (the launcher ended $took ms after it)"
done

# open_delete_question NAME: clicks "Delete" in the button bar until the
# carousel gives way to the delete question: its text is drawn in near white
# (250,250,250) at y 200, where the carousel has nothing of the kind.
question_shown() {
  [ "$(convert "$1" -crop 640x24+0+190 +repage -fill black +opaque '#FAFAFA' -fill white -opaque '#FAFAFA' \
    -format '%[fx:mean*w*h]' info:)" -gt 20 ]
}
open_delete_question() {
  wait_for_screen "$window" "$work/shot.png" centred 3070C0 ||
    fail "$1: the carousel never showed alpha ($(describe_screen "$window" "$work/shot.png"))"
  for _ in $(seq 10); do
    xdotool mousemove --window "$window" 516 430 click 1
    sleep 1
    take_shot "$window" "$work/shot.png" && question_shown "$work/shot.png" && return 0
  done
  fail "$1: the delete question did not appear"
}

# The same signals with the delete question on the screen.
for how in HUP TERM INT QUIT; do
  name=delete_$how
  make_install "$name"
  start_launcher "$name"
  open_delete_question "$name"
  ended_after_signal "$name" "$how"
  saved_by_exit_path "$name" 0
  [ -d "$work/$name/alpha/data" ] || fail "$name: the game was deleted"
  no_box_fallback "$name"
  echo "ok: SIG$how with the delete question open ends the launcher through its exit path after $took ms"
done
late_own_forks=()

# SIGTERM during the logo intro (its first second is a pause; the whole intro
# takes over 7 s).
make_install intro
start_launcher intro
sleep 0.5
kill -TERM "$launcher"
ended_with 0 intro
saved_by_exit_path intro 0
echo "ok: SIGTERM during the intro ends the launcher through its exit path"

# The X server goes away while a game runs.
make_install lost_display
start_launcher lost_display
play_second_game lost_display
kill "$xvfb"
wait "$xvfb" 2> /dev/null
xvfb=""
ended_with 1 lost_display
saved_by_exit_path lost_display 1
all_gone_within 3 "$game" "$child" || fail "lost_display: the game or its child runs on"
echo "ok: a lost display saves the settings and ends the game"
echo "PASS: ends from outside"
