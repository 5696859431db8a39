#!/usr/bin/env bash
# The launcher's CPU while nothing changes on its screen, against a floor run
# at the same time: BUILD_DIR/bench/present_floor, a minimal SDL2 program that
# presents an unchanged 640x480 frame 60 times a second, on a virtual display
# of its own. Each case measures 10 s of CPU time (user + system, from /proc)
# of the launcher plus its helpers (watcher server, game watchers), and of the floor:
#   game_window     a game runs with a plain window of its own (the focus
#                   tests' focus_game --xlib); skipped when it is not built
#   game_no_window  a game without a window runs
#   many_windows    the same on both displays filled with 1,000 top-level
#                   windows (BUILD_DIR/bench/many_windows); the two X
#                   servers' CPU is measured as well
#   select_idle     the game select screen left alone, the pointer still
# Goals: launcher + watcher at most 0.10 of the floor while a game runs, the
# game select screen at most 0.25 of it, and the launcher's X server within
# 1.5x + 0.01 core of the floor's.
#
#   bench/idle_cpu_bench.sh BUILD_DIR [RUNS]
#
# RUNS (3 when not given) repeats every case. VEXA_PROGRAM names another
# launcher binary to measure instead of BUILD_DIR/vexa_arcade. Needs Xvfb,
# xdotool, xwininfo and ImageMagick (as the real-window tests).
set -uo pipefail

usage="usage: idle_cpu_bench.sh BUILD_DIR [RUNS]"
build=$(cd "${1:?$usage}" && pwd)
runs=${2:-3}
program=${VEXA_PROGRAM:-$build/vexa_arcade}
title="Vexa Arcade - v1.20"
measure_s=10
settle_s=3
. "$(dirname "$0")/../scripts/x11_session.sh"

require_test_tools 1 "no bench." xdotool xwininfo import convert
for tool in present_floor many_windows; do
  [ -x "$build/bench/$tool" ] || fail "no $tool in $build/bench (build with VEXA_BENCH=ON)"
done
focus_game=$build/tests/focus_game
tick_hz=$(getconf CLK_TCK)

begin_session
floor="" floor_xvfb="" fillers=()
end_bench() {
  [ -n "$floor" ] && kill "$floor" 2> /dev/null && wait "$floor" 2> /dev/null
  for pid in "${fillers[@]}"; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
  [ -n "$floor_xvfb" ] && kill "$floor_xvfb" 2> /dev/null && wait "$floor_xvfb" 2> /dev/null
  end_session
}
trap end_bench EXIT

# An install with one game, whose command the file `mode` holds.
install=$work/install
lay_out_install "$install" "$program" "$build" && add_fixture_game "$install" idle "$build" play.sh ||
  fail "no install made"
printf '#!/bin/sh\nexec $(cat mode)\n' > "$install/idle/play.sh"
chmod +x "$install/idle/play.sh"

start_launcher_session bare "$install" > "$work/why.txt" || fail "$(cat "$work/why.txt")"
launcher_display=$DISPLAY
launcher_xvfb=$xvfb
mkdir -p "$work/floor"
start_virtual_display "$work/floor" || fail "the floor's Xvfb did not start"
floor_xvfb=$xvfb
floor_display=$DISPLAY
xvfb=$launcher_xvfb
"$build/bench/present_floor" > "$work/floor.txt" 2>&1 &
floor=$!
export DISPLAY=$launcher_display

# cpu_ticks PID...: user + system clock ticks of the processes so far.
cpu_ticks() {
  local total=0 pid
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    total=$((total + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
  done
  echo "$total"
}
status() { od -An -tx1 "$install/Config/settings2.cfg" 2> /dev/null | tr -d ' \n'; }
# The launcher's helpers: its watcher server with the spare and the game
# watchers it forks, which all hold a process handle (pidfd) of the launcher,
# and any watcher the launcher forked itself (its children).
launcher_helpers() {
  local pid
  for pid in $(pgrep -x 'vexa-watch-srv|vexa-watcher'); do
    grep -qs "^Pid:[[:space:]]*$launcher\$" /proc/"$pid"/fdinfo/* && echo "$pid"
  done
  pgrep -P "$launcher"
}
# The launcher and its helpers.
launcher_group() { echo "$launcher" $(launcher_helpers); }
core() { awk -v t="$1" -v hz="$tick_hz" -v s="$measure_s" 'BEGIN { printf "%.4f", t / hz / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "-" }'; }

# measure CASE: 10 s of CPU of the launcher's group (and of its watchers
# alone), the floor and both X servers; prints one line.
measure() {
  local group watchers l0 w0 f0 xl0 xf0 l1 w1 f1 xl1 xf1
  group=$(launcher_group)
  watchers=$(launcher_helpers)
  l0=$(cpu_ticks $group) w0=$(cpu_ticks $watchers) f0=$(cpu_ticks "$floor")
  xl0=$(cpu_ticks "$launcher_xvfb") xf0=$(cpu_ticks "$floor_xvfb")
  sleep "$measure_s"
  l1=$(cpu_ticks $group) w1=$(cpu_ticks $watchers) f1=$(cpu_ticks "$floor")
  xl1=$(cpu_ticks "$launcher_xvfb") xf1=$(cpu_ticks "$floor_xvfb")
  local l=$((l1 - l0)) w=$((w1 - w0)) f=$((f1 - f0)) xl=$((xl1 - xl0)) xf=$((xf1 - xf0))
  printf '%-14s launcher+watcher %s core (watcher %s), floor %s core, ratio %s (goal %s) |' \
    "$1" "$(core $l)" "$(core $w)" "$(core $f)" "$(ratio $l $f)" "$2"
  printf ' X server %s core, floor display %s core\n' "$(core $xl)" "$(core $xf)"
}

# start_game MODE: clicks Play until the launch status says a game runs.
start_game() {
  echo "$1" > "$install/idle/mode"
  for _ in $(seq 10); do
    xdotool mousemove --window "$window" 299 420 click 1
    for _ in $(seq 60); do [ "$(status)" = "01000000" ] && return 0; sleep 0.05; done
  done
  fail "the game was not started"
}

# The game: the one process that a game watcher started (the server's own
# children are the watchers).
game_process() {
  local helpers watcher child
  helpers=" $(launcher_helpers | tr '\n' ' ') "
  for watcher in $helpers; do
    for child in $(pgrep -P "$watcher"); do
      [[ $helpers == *" $child "* ]] || echo "$child"
    done
  done | head -n 1
}

# end_game: ends the game and waits for the launcher's return.
end_game() {
  touch "$work/end"
  local game
  game=$(game_process)
  [ -n "$game" ] && kill "$game" 2> /dev/null
  for _ in $(seq 300); do [ "$(status)" = "00000000" ] && break; sleep 0.1; done
  [ "$(status)" = "00000000" ] || fail "the launcher did not return from the game"
  rm -f "$work/end"
}

# run_game CASE MODE
run_game() {
  start_game "$2"
  sleep "$settle_s"
  measure "$1" 0.10
  end_game
}

select_idle() {
  xdotool mousemove --window "$window" 600 60
  sleep "$settle_s"
  measure select_idle 0.25
}

echo "launcher: $program; floor: $build/bench/present_floor; ${measure_s} s a case, $runs runs"
for run in $(seq "$runs"); do
  echo "run $run"
  select_idle
  if [ -x "$focus_game" ]; then
    run_game game_window "$focus_game --xlib --until $work/end"
  else
    echo "game_window    skipped: no $focus_game"
  fi
  run_game game_no_window "sleep 600"
done

for display in "$launcher_display" "$floor_display"; do
  DISPLAY=$display "$build/bench/many_windows" 1000 > "$work/filler.txt" 2>&1 &
  fillers+=($!)
done
for _ in $(seq 100); do [ "$(xwininfo -root -children | wc -l)" -gt 1000 ] && break; sleep 0.1; done
for run in $(seq "$runs"); do
  echo "run $run, 1,000 windows on both displays"
  run_game many_windows "sleep 600"
done
