#!/usr/bin/env bash
# Runs the launcher on a virtual display until its game select screen shows,
# saves a screenshot of the window and quits it through the exit question.
#   headless_run.sh PROGRAM SCREENSHOT.png
set -euo pipefail
program=$1
shot=$2
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -noreset -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
SDL_AUDIODRIVER=dummy "$program" &
launcher=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "Vexa Arcade" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "The launcher opened no window."
  wait $launcher || true
  exit 1
fi
# The logo intro and the console's zoom-in take about nine seconds.
sleep 11
import -window "$window" "$shot"
echo "Screenshot of the game select screen: $shot"
xdotool key --window "$window" Escape
for _ in $(seq 50); do
  box=$(xwininfo -root -tree 2>/dev/null | grep -F '"Vexa Arcade - v1.20"' | grep -v "$(printf '0x%x' "$window")" | awk '{print $1}' | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -n "${box:-}" ]; then
  xdotool key --window "$box" Return
fi
for _ in $(seq 100); do kill -0 $launcher 2>/dev/null || break; sleep 0.1; done
if kill -0 $launcher 2>/dev/null; then
  echo "The launcher did not quit; stopping it."
  kill $launcher
  exit 1
fi
wait $launcher
echo "The launcher quit cleanly."
