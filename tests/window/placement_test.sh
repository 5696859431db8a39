#!/usr/bin/env bash
# Real-window test of the window's place on the screen, on three screen sizes
# (1280x1024, 1024x768, 1920x1080): under a window manager (openbox) the
# outer top-left corner of the frame it adds lands at ((W - w) / 2,
# trunc((H - h) / 3.5)), where W x H is the screen and w x h the frame's
# outer size; on a bare Xvfb the window has no frame and its client area
# (640x480) lands there. The window shows only once it is placed: the first
# place it is seen mapped at is already that one.
# Skipped (exit 0) only when Xvfb is not installed; fails when openbox is.
#   placement_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: placement_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: placement_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop openbox

begin_session
install=$work/install
lay_out_install "$install" "$program" "$build" || fail "no install made"

# outer_window WINDOW: the top-level window that holds WINDOW (the manager's
# frame; WINDOW itself on a bare server).
outer_window() {
  local window=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/{print $4}')
  for _ in $(seq 10); do
    parent=$(xwininfo -id "$window" -children 2> /dev/null | awk '/Parent window id:/{print $4}')
    [ -z "$parent" ] || [ "$((parent))" -eq "$((root))" ] && break
    window=$parent
  done
  printf '%d\n' "$window"
}

# geometry WINDOW: "X Y WIDTH HEIGHT" of a mapped window, nothing while it is
# not viewable.
geometry() {
  xwininfo -id "$1" 2> /dev/null |
    awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
         /Map State: IsViewable/{v=1} END{if (v) print x, y, w, h}'
}

# check_place SIZE MANAGER: the launcher on a fresh display of SIZE, with
# openbox or none; its outer top-left corner where the formula puts it.
check_place() {
  local size=$1 manager=$2 width=${1%x*} height=${1#*x} window outer first="" now="" due
  start_virtual_display "$work" "$size" || fail "Xvfb did not start at $size"
  if [ "$manager" = openbox ]; then
    start_window_manager "$work" || fail "openbox did not come up: $(cat "$work/openbox.log")"
  fi
  (cd "$install" && exec ./vexa_arcade) > "$work/out.txt" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || fail "$size, $manager: the launcher opened no window"
  # Under a manager the frame comes with the mapping: waits for both.
  for _ in $(seq 200); do
    outer=$(outer_window "$window")
    now=$(geometry "$outer")
    if [ -n "$now" ] && { [ "$manager" = none ] || [ "$outer" -ne "$((window))" ]; }; then
      [ -n "$first" ] || first=$now
      read -r x y w h <<< "$now"
      due="$(((width - w) / 2)) $(awk -v free=$((height - h)) 'BEGIN{v = free / 3.5; printf "%d", (v < 0 ? -int(-v) : int(v))}')"
      [ "$x $y" = "$due" ] && break
    fi
    sleep 0.05
  done
  [ -n "$now" ] || fail "$size, $manager: the window never showed"
  [ "$x $y" = "$due" ] || fail "$size, $manager: outer $w x $h at $x,$y; due at $due"
  [ "${first% * *}" = "$due" ] || fail "$size, $manager: first shown at ${first% * *}, then moved to $due"
  if [ "$manager" = none ]; then
    [ "$w $h" = "640 480" ] || fail "$size, bare server: the window is $w x $h with no frame, not 640 x 480"
  else
    [ "$w $h" != "640 480" ] || fail "$size, openbox: no frame around the window"
  fi
  echo "ok: $size, $manager: outer $w x $h at $x,$y"
  end_display
}

for size in 1280x1024 1024x768 1920x1080; do
  check_place "$size" none
  check_place "$size" openbox
done
echo "PASS: the window lands where the placement formula puts it"
