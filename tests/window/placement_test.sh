#!/usr/bin/env bash
# Real-window test of the window's place on the screen, on three screen sizes
# (1280x1024, 1024x768, 1920x1080): under a window manager (openbox) the
# outer top-left corner of the frame it adds lands at ((W - w) / 2,
# trunc((H - h) / 3.5)), where W x H is the screen and w x h the frame's
# outer size; on a bare Xvfb the window has no frame and its client area
# (640x480) lands there. The window shows only once it is placed: the first
# place it is seen mapped at is already that one. On a bare Xvfb the exit
# question opens over the middle of the window (its middle within 40 pixels
# of the window's). On a 640x480 screen, under openbox and bare, the whole
# client area, the picture, lies on the screen (under openbox its title bar
# goes off the top instead).
# Skipped (exit 0) only when Xvfb is not installed; fails when openbox is.
#   placement_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: placement_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: placement_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool xwininfo xprop openbox import convert compare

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

# start_placed_launcher SIZE MANAGER: the launcher on a fresh display of
# SIZE, with openbox or none; sets `launcher` and `window`.
start_placed_launcher() {
  start_virtual_display "$work" "$1" || fail "Xvfb did not start at $1"
  if [ "$2" = openbox ]; then
    start_window_manager "$work" || fail "openbox did not come up: $(cat "$work/openbox.log")"
  fi
  (cd "$install" && exec ./vexa_arcade) > "$work/out.txt" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || fail "$1, $2: the launcher opened no window ($(tail -n 3 "$work/out.txt"))"
}

# check_place SIZE MANAGER: the launcher on a fresh display of SIZE, with
# openbox or none; its outer top-left corner where the formula puts it.
check_place() {
  local size=$1 manager=$2 width=${1%x*} height=${1#*x} outer first="" now="" due
  start_placed_launcher "$size" "$manager"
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
    check_question_place "$size" "$window"
  else
    [ "$w $h" != "640 480" ] || fail "$size, openbox: no frame around the window"
  fi
  echo "ok: $size, $manager: outer $w x $h at $x,$y"
  end_display
}

# check_question_place SIZE WINDOW: on a bare server, the exit question opens
# over the middle of the launcher's WINDOW; where the box was before it moved
# there (on 1280x1024 over the window's right half) the window shows its
# picture, as before the question, not a left-over image of the box. The
# question is then answered Cancel. Escape comes again until the question
# shows: the intro and the zoom drop the keys pressed during them.
# steady_shot WINDOW FILE: a screenshot of WINDOW in FILE once two taken a
# fifth of a second apart agree, so that the picture before the question is
# not one frame of an animation a loaded machine is still showing.
steady_shot() {
  for _ in $(seq 25); do
    take_shot "$1" "$2.first.png" || return 1
    sleep 0.2
    take_shot "$1" "$2" || return 1
    [ "$(compare -metric AE "$2.first.png" "$2" null: 2>&1)" = 0 ] && return 0
  done
  return 1
}

check_question_place() {
  local box=""
  xdotool windowfocus "$2"
  for _ in $(seq 5); do
    steady_shot "$2" "$work/before.png" || fail "$1, bare server: no steady screenshot"
    xdotool key Escape
    box=$(find_message_box "$2" "$title" 4 2> /dev/null) && break
  done
  [ -n "$box" ] || fail "$1, bare server: Escape opened no exit question"
  box_centred_over "$2" "$box" > "$work/why.txt" ||
    fail "$1, bare server: the exit question is not over the window: $(cat "$work/why.txt")"
  take_shot "$2" "$work/during.png" || fail "$1, bare server: no screenshot"
  for shot in before during; do convert "$work/$shot.png" -crop 90x90+545+285 +repage "$work/$shot-part.png"; done
  [ "$(compare -metric AE "$work/before-part.png" "$work/during-part.png" null: 2>&1)" = 0 ] ||
    fail "$1, bare server: the window's picture beside the question changed while it was up"
  xdotool key --window "$box" Escape
  echo "ok: $1, bare server: the exit question opened over the middle of the window"
}

# check_picture_on_screen MANAGER: the launcher on a fresh 640x480 display,
# with openbox or none: its client area, 640x480, lies wholly on the screen,
# at 0,0, and shows there first.
check_picture_on_screen() {
  start_placed_launcher 640x480 "$1"
  await_geometry "$window" "0 0 640 480" ||
    fail "640x480, $1: the client area (x y w h) is at ${now:-nowhere}, not 0 0 640 480"
  [ "$first" = "$now" ] || fail "640x480, $1: the client area showed first at $first, then moved to $now"
  echo "ok: 640x480, $1: the whole picture is on the screen"
  end_display
}

check_picture_on_screen none
check_picture_on_screen openbox
for size in 1280x1024 1024x768 1920x1080; do
  check_place "$size" none
  check_place "$size" openbox
done
echo "PASS: the window lands where the placement formula puts it"
