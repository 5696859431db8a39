#!/usr/bin/env bash
# Runs the launcher on a virtual display until its game select screen shows,
# saves a screenshot of the window and quits it through the exit question.
#   headless_run.sh PROGRAM SCREENSHOT.png
set -uo pipefail
program=${1:?usage: headless_run.sh PROGRAM SCREENSHOT.png}
shot=${2:?usage: headless_run.sh PROGRAM SCREENSHOT.png}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/x11_session.sh"

for tool in Xvfb xdotool xwininfo import; do
  command -v "$tool" > /dev/null 2>&1 || { echo "$tool is needed to run the launcher without a display."; exit 1; }
done
[ -x "$program" ] || { echo "No launcher at $program."; exit 1; }

work=$(mktemp -d)
xvfb=""
launcher=""
cleanup() {
  [ -n "$launcher" ] && kill "$launcher" 2> /dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! start_virtual_display "$work"; then
  echo "The virtual display did not start:"
  cat "$work/xvfb.log"
  exit 1
fi

"$program" &
launcher=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "^$title\$" 2> /dev/null | head -n 1)
  [ -n "$window" ] && break
  kill -0 "$launcher" 2> /dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "The launcher opened no window."
  exit 1
fi

# The logo intro and the console's zoom-in take about nine seconds.
sleep 11
if ! kill -0 "$launcher" 2> /dev/null; then
  echo "The launcher ended before its game select screen showed."
  exit 1
fi
import -window "$window" "$shot" || { echo "No screenshot could be taken."; exit 1; }
echo "Screenshot of the game select screen: $shot"

# Escape asks whether to quit; the question is a window of its own with the
# same title (xwininfo lists it, xdotool search does not).
xdotool windowfocus "$window"
xdotool key Escape
if ! box=$(find_message_box "$window" "$title"); then
  echo "The exit question did not appear."
  exit 1
fi
xdotool key --window "$box" Return
for _ in $(seq 100); do
  kill -0 "$launcher" 2> /dev/null || break
  sleep 0.1
done
if kill -0 "$launcher" 2> /dev/null; then
  echo "The launcher did not quit; stopping it."
  exit 1
fi
wait "$launcher"
status=$?
launcher=""
if [ "$status" -ne 0 ]; then
  echo "The launcher quit with exit code $status."
  exit 1
fi
echo "The launcher quit cleanly."
