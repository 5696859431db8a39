#!/usr/bin/env bash
# Runs the launcher on a virtual display until its game select screen shows,
# saves a screenshot of the window and quits it through the exit question.
#   headless_run.sh PROGRAM SCREENSHOT.png
set -uo pipefail
program=${1:?usage: headless_run.sh PROGRAM SCREENSHOT.png}
shot=${2:?usage: headless_run.sh PROGRAM SCREENSHOT.png}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/x11_session.sh"

for tool in Xvfb xdotool xwininfo import compare; do
  command -v "$tool" > /dev/null 2>&1 || { echo "$tool is needed to run the launcher without a display."; exit 1; }
done
[ -x "$program" ] || { echo "No launcher at $program."; exit 1; }

begin_session

if ! start_virtual_display "$work"; then
  echo "The virtual display did not start:"
  cat "$work/xvfb.log"
  exit 1
fi

"$program" &
launcher=$!
if ! window=$(find_window "$title"); then
  echo "The launcher opened no window."
  exit 1
fi

# The logo intro and the console's zoom-in are cut short by clicks; the game
# select screen has shown once two screenshots in a row agree. A busy machine
# draws late, so what the screen shows is waited for, not a time.
settled() {
  local differing=1
  [ -f "$work/previous.png" ] && differing=$(compare -metric AE "$work/previous.png" "$shot" null: 2>&1)
  cp "$shot" "$work/previous.png"
  [ "$differing" = "0" ]
}
wait_for_screen "$window" "$shot" settled || echo "The screen did not settle; the screenshot shows it as it is."
if ! kill -0 "$launcher" 2> /dev/null; then
  echo "The launcher ended before its game select screen showed."
  exit 1
fi
take_shot "$window" "$shot" || { echo "No screenshot could be taken."; exit 1; }
echo "Screenshot of the game select screen: $shot"

quit_launcher "$launcher" "$window" "$title" || exit 1
launcher=""
echo "The launcher quit cleanly."
