# Shared by the scripts that run the launcher, or a test program, in a real X11
# window on a virtual display. Source it; it defines the functions below.

# require_test_tools SKIP_STATUS REASON TOOL...: for a test script: ends it
# with SKIP_STATUS, saying REASON, when Xvfb is not installed, and as failed
# when one of the TOOLs is missing.
require_test_tools() {
  local skip_status=$1 reason=$2 tool
  shift 2
  if ! command -v Xvfb > /dev/null 2>&1; then
    echo "SKIPPED: Xvfb is not installed, $reason"
    exit "$skip_status"
  fi
  for tool in "$@"; do
    command -v "$tool" > /dev/null 2>&1 || { echo "FAIL: $tool is missing"; exit 1; }
  done
}

# fail MESSAGE: ends a test script as failed. A script may define its own.
fail() {
  echo "FAIL: $*"
  exit 1
}

# begin_session: makes a work folder, `work`, and arranges that when the
# script ends the launcher (`launcher`, a process id, when set) and the virtual
# display (`xvfb`) are stopped and the work folder is removed.
begin_session() {
  work=$(mktemp -d)
  xvfb=""
  launcher=""
  window_manager=""
  trap end_session EXIT
}
end_session() {
  end_display
  rm -rf "$work"
}

# own_process PID: true while PID is a process that this script started and
# has not reaped yet. Once the shell has reaped it its id is free, and the
# tests start so many short processes (xdotool, xwininfo, sleep) that another
# test's launcher or display soon takes that id: a signal sent to it then
# ends someone else's process.
own_process() {
  local parent
  parent=$(sed 's/.*) //' "/proc/$1/stat" 2> /dev/null | cut -d' ' -f2)
  [ -n "$parent" ] && { [ "$parent" = "$$" ] || [ "$parent" = "$BASHPID" ]; }
}

# stop_own_process PID: ends PID with SIGTERM when it is still this script's
# own process, and waits for it.
stop_own_process() {
  [ -n "$1" ] && own_process "$1" && kill "$1" 2> /dev/null && wait "$1" 2> /dev/null
  return 0
}

# end_display: stops the launcher (`launcher`), the window manager and the
# virtual display of the session, so that a script can start another one.
end_display() {
  # The launcher ends before its display does, so that it does not report a
  # lost display connection; one that stays on is killed outright.
  if [ -n "$launcher" ] && own_process "$launcher" && kill "$launcher" 2> /dev/null; then
    for _ in $(seq 20); do own_process "$launcher" && kill -0 "$launcher" 2> /dev/null || break; sleep 0.1; done
    own_process "$launcher" && kill -KILL "$launcher" 2> /dev/null
    wait "$launcher" 2> /dev/null
  fi
  stop_own_process "${window_manager:-}"
  stop_own_process "$xvfb"
  launcher=""
  window_manager=""
  xvfb=""
}

# lay_out_install INSTALL PROGRAM BUILD_DIR: a launcher install in the folder
# INSTALL: the program and Config with the build's sounds, no games.
lay_out_install() {
  mkdir -p "$1/Config" || return 1
  cp "$2" "$1/vexa_arcade" && cp "$3"/content/Config/*.ogg "$1/Config/"
}

# add_fixture_game INSTALL FOLDER BUILD_DIR [COMMAND]: a game folder in the
# install whose program is the build's fixture_game, run as COMMAND
# ("fixture_game" when not given), captioned "Road Test", with a plain blue
# (3070C0) screenshot that the carousel shows at its centre.
add_fixture_game() {
  local game=$1/$2
  mkdir -p "$game/data" && cp "$3/tests/fixture_game" "$game/" || return 1
  printf 'Road Test\r\nroad.htm\r\n%s\r\n' "${4:-fixture_game}" > "$game/data/info.dat"
  convert -size 204x154 xc:'#3070c0' "$game/data/screenshot.png"
}

# start_virtual_display WORKDIR [WIDTHxHEIGHT [SECOND_WIDTHxHEIGHT]]: starts
# Xvfb, with one screen of that size (1280x1024 when not given), or two when
# a second size is given, on a display number it chooses itself, sets `xvfb`
# to its process id, exports DISPLAY (naming the second screen, ":N.1", when
# there are two) and the SDL settings for a real window without sound.
# Returns 1 when the display did not start (its log is WORKDIR/xvfb.log).
start_virtual_display() {
  local work=$1 size=${2:-1280x1024} second=${3:-} screens
  screens=(-screen 0 "${size}x24")
  [ -n "$second" ] && screens+=(-screen 1 "${second}x24")
  rm -f "$work/display"
  Xvfb -displayfd 3 "${screens[@]}" -noreset -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$work/display")"
  [ -n "$second" ] && DISPLAY="$DISPLAY.1"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
}

# start_window_manager WORKDIR [MANAGER]: starts MANAGER (openbox when not
# given; also twm, whose focus follows the pointer, or
# matchbox-window-manager, which makes every window fill the screen) on the
# display of start_virtual_display and waits until it manages the screen:
# openbox and matchbox then name themselves in _NET_SUPPORTING_WM_CHECK,
# twm, which follows no desktop conventions, has taken the root's
# substructure. Sets `window_manager` to its process id; end_session stops
# it. Returns 1 when it is missing or did not come up within ten seconds
# (its log is WORKDIR/MANAGER.log).
start_window_manager() {
  local work=$1 manager=${2:-openbox} options=()
  command -v "$manager" > /dev/null 2>&1 || { echo "$manager is not installed"; return 1; }
  [ "$manager" = openbox ] && options=(--sm-disable)
  "$manager" "${options[@]}" > "$work/$manager.log" 2>&1 &
  window_manager=$!
  for _ in $(seq 100); do
    if [ "$manager" = twm ]; then
      xwininfo -root -events 2> /dev/null | grep -qw SubstructureRedirect && return 0
    else
      xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && return 0
    fi
    kill -0 "$window_manager" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}

# message_box_font_missing: true when the X server has no core font of the
# kind SDL's X11 message boxes ask for (medium, upright, normal width, 12
# point). Without one such a box cannot open at all: the question goes to
# standard error and counts as Cancel.
message_box_font_missing() {
  command -v xlsfonts > /dev/null 2>&1 || return 1
  ! xlsfonts -fn '-*-*-medium-r-normal--*-120-*-*-*-*-*-*' 2> /dev/null | grep -q .
}

# say_why_no_box: tells on standard error what is missing when no message box
# can open on this display.
say_why_no_box() {
  message_box_font_missing || return 0
  echo "No message box can open on this display: its X server has no core font for one." \
    "Install the X core fonts (Debian package xfonts-base) or run scripts/install_deps.sh." >&2
}

# find_message_box WINDOW TITLE [SECONDS]: prints the id of a top-level window
# captioned TITLE other than WINDOW (the launcher's message boxes are windows
# of their own), waiting up to SECONDS, ten when not given. Returns 1 when
# none appeared, saying on standard error what is missing when that is why.
find_message_box() {
  local own box
  own=$(printf '0x%x' "$1")
  for _ in $(seq $((${3:-10} * 20))); do
    box=$(xwininfo -root -tree 2> /dev/null | grep -aF "\"$2\"" | awk '{print $1}' | grep -vx "$own" | head -n 1)
    if [ -n "$box" ]; then
      echo "$box"
      return 0
    fi
    sleep 0.05
  done
  say_why_no_box
  return 1
}

# geometry WINDOW: "X Y WIDTH HEIGHT" of a mapped window on its screen,
# nothing while it is not viewable.
geometry() {
  xwininfo -id "$1" 2> /dev/null |
    awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
         /Map State: IsViewable/{v=1} END{if (v) print x, y, w, h}'
}

# await_geometry WINDOW DUE: waits up to ten seconds until the geometry of
# WINDOW is DUE ("X Y WIDTH HEIGHT"); sets `first` to the first geometry seen
# and `now` to the last. Returns 1 when it never was DUE.
await_geometry() {
  first=""
  now=""
  for _ in $(seq 200); do
    now=$(geometry "$1")
    [ -n "$now" ] && [ -z "$first" ] && first=$now
    [ "$now" = "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

# window_centre WINDOW: "X Y", the middle of WINDOW on its screen; nothing
# while it is not viewable.
window_centre() {
  xwininfo -id "$1" 2> /dev/null |
    awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} /Width:/{w=$2} /Height:/{h=$2}
         /Map State: IsViewable/{v=1} END{if (v) print int(x + w / 2), int(y + h / 2)}'
}

# box_centred_over WINDOW BOX: true once the middle of BOX lies within 40
# pixels of WINDOW's, each way, waiting up to five seconds; says where both
# are when it never does.
box_centred_over() {
  local window_at box_at
  for _ in $(seq 100); do
    window_at=$(window_centre "$1")
    box_at=$(window_centre "$2")
    if [ -n "$window_at" ] && [ -n "$box_at" ]; then
      read -r wx wy bx by <<< "$window_at $box_at"
      [ $((wx - bx)) -le 40 ] && [ $((bx - wx)) -le 40 ] && [ $((wy - by)) -le 40 ] && [ $((by - wy)) -le 40 ] &&
        return 0
    fi
    sleep 0.05
  done
  echo "the box's middle is at ${box_at:-nowhere}, the window's at ${window_at:-nowhere}"
  return 1
}

# launcher_runs: true unless the launcher (`launcher`, when set) has ended; one
# that ended and is not yet waited for is a zombie, which kill -0 still finds.
launcher_runs() {
  [ -z "${launcher:-}" ] && return 0
  local state
  state=$(sed 's/.*) //' "/proc/$launcher/stat" 2> /dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}

# find_window TITLE: prints the id of the first window captioned exactly TITLE,
# waiting up to thirty seconds: a sanitizer build among a full test run's
# launchers was seen to need over ten to open its window. Returns 1 when none
# appeared, at once when the launcher (`launcher`, when set) has ended.
find_window() {
  local window
  for _ in $(seq 300); do
    launcher_runs || break
    window=$(xdotool search --name "^$1\$" 2> /dev/null | head -n 1)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  say_why_no_window "$1" >&2
  return 1
}

# say_why_no_window TITLE: one line on standard error on what became of a
# launcher (`launcher`, when set) whose window never appeared: how it ended,
# or where each of its threads waits and which windows the display holds.
say_why_no_window() {
  [ -n "${launcher:-}" ] || return 0
  local fields task threads="" children=""
  fields=$(sed 's/.*) //' "/proc/$launcher/stat" 2> /dev/null)
  if [ -z "$fields" ]; then
    echo "no window \"$1\": the launcher $launcher is gone"
  elif [ "${fields%% *}" = Z ]; then
    # The exit status is the last field of a zombie's stat line.
    echo "no window \"$1\": the launcher $launcher ended, wait status ${fields##* }"
  else
    for task in /proc/"$launcher"/task/*; do
      threads+=" $(cat "$task/comm" 2> /dev/null)($(cut -d' ' -f1 "$task/syscall" 2> /dev/null),"
      threads+="$(cat "$task/wchan" 2> /dev/null))"
    done
    for task in $(cat /proc/"$launcher"/task/*/children 2> /dev/null); do
      children+=" $task:$(tr '\0' ' ' < "/proc/$task/cmdline" 2> /dev/null)($(cut -d' ' -f1 "/proc/$task/syscall" 2> /dev/null),"
      children+="$(cat "/proc/$task/wchan" 2> /dev/null))"
    done
    echo "no window \"$1\": the launcher $launcher runs, threads (name(system call, wait)):$threads;" \
      "children:${children:- none}; windows named on $DISPLAY:" \
      "$(xdotool search --name . getwindowname %@ 2> /dev/null | tr '\n' '|')"
  fi
}

# wait_for_screen WINDOW SHOT CHECK...: clicks away from every control of the
# launcher (which skips its logo intro and cuts its zoom-in short) and takes
# screenshots of WINDOW into SHOT until the command CHECK... passes, for up to
# forty seconds. Frames are counted, not timed, so a busy machine stretches the
# intro and the zoom; waiting for what the screen shows keeps the next step
# from landing in them. Returns 1 when CHECK never passed or the launcher
# (`launcher`, when set) ended or WINDOW is gone.
wait_for_screen() {
  local window=$1 shot=$2
  shift 2
  xdotool mousemove --window "$window" 600 60
  for _ in $(seq 80); do
    launcher_runs && xwininfo -id "$window" > /dev/null 2>&1 || return 1
    xdotool click --window "$window" 1
    sleep 0.5
    take_shot "$window" "$shot" && "$@" && return 0
  done
  return 1
}

# take_shot WINDOW SHOT: saves a screenshot of WINDOW in the picture file SHOT.
# ImageMagick's import grabs the whole X server while it reads the window, and
# it keeps a second connection to the server; now and then it stalls with the
# server grabbed, which stops every X client, the launcher included. So an
# import that takes more than ten seconds is ended (which frees the server)
# and tried again, three times at most. Returns 1 when none worked, at once
# when WINDOW does not exist (import would then wait for a window to be
# picked with the mouse).
take_shot() {
  local attempt
  xwininfo -id "$1" > /dev/null 2>&1 || return 1
  for attempt in 1 2 3; do
    timeout -k 2 10 import -window "$1" "$2" 2> /dev/null && return 0
  done
  return 1
}

# pixel SHOT X Y: the colour of a pixel of the picture SHOT as RRGGBB.
pixel() {
  convert "$1" -format "%[hex:p{$2,$3}]" info:
}

# centred_game_shown SHOT: true when the screenshot SHOT shows, lit, the
# blue screenshot of an add_fixture_game game at the carousel's centre (a
# dimmed launcher shows it far darker).
centred_game_shown() {
  [ "$(pixel "$1" 320 262)" = 3070C0 ]
}

# start_launcher_session SESSION INSTALL: starts the virtual display, with a
# window manager when SESSION names one (openbox, twm or
# matchbox-window-manager; bare: none), then the launcher of INSTALL, its
# output in `work`/out.txt; sets `launcher` and `window` (the launcher's,
# captioned `title`) and waits for its carousel to show an add_fixture_game
# game at the centre (the last screenshot is `work`/shot.png). Returns 1,
# saying why, when a step failed.
start_launcher_session() {
  start_virtual_display "$work" || { echo "Xvfb did not start"; return 1; }
  if [ "$1" != bare ]; then
    start_window_manager "$work" "$1" || { echo "$1 did not start"; return 1; }
  fi
  "$2/vexa_arcade" > "$work/out.txt" 2>&1 &
  launcher=$!
  window=$(find_window "$title") || { echo "the launcher opened no window"; return 1; }
  wait_for_screen "$window" "$work/shot.png" centred_game_shown "$work/shot.png" ||
    { echo "the carousel never showed the game ($(describe_screen "$window" "$work/shot.png"))"; return 1; }
}

# describe_screen WINDOW SHOT: one line on what a failed wait last saw: the
# centre pixel of SHOT, which window has the keyboard, WINDOW's map state, and
# the launcher's last output line.
describe_screen() {
  local centre focus state
  centre=$(pixel "$2" 320 262 2> /dev/null)
  focus=$(xdotool getwindowfocus 2> /dev/null)
  state=$(xwininfo -id "$1" 2> /dev/null | sed -n 's/^ *Map State: //p')
  echo "centre pixel ${centre:-none}, keyboard on ${focus:-none} (launcher $1), window ${state:-gone}," \
    "launcher said: $(tail -n 1 "$work/out.txt" 2> /dev/null)"
}

# click_to_focus WINDOW: clicks WINDOW (at 600,60, away from the launcher's
# controls) until it has the keyboard, as a window manager gives it on a
# click; a manager that has only just started may not have taken the window
# in yet. Returns 1 when it did not get the keyboard within ten seconds.
click_to_focus() {
  for _ in $(seq 10); do
    xdotool mousemove --window "$1" 600 60 click 1
    for _ in $(seq 20); do
      [ "$(xdotool getwindowfocus 2> /dev/null)" = "$1" ] && return 0
      sleep 0.05
    done
  done
  return 1
}

# quit_launcher PID WINDOW TITLE: quits the launcher as a user does, Escape and
# OK on its exit question (a window of its own with the same caption), and
# waits up to ten seconds for it to end. Returns 1, after saying why, when the
# question did not appear, the launcher did not end or its exit code was not 0.
# An animation drops the keys pressed during it, and a busy machine stretches
# the intro and the zoom: Escape comes again until the question shows.
quit_launcher() {
  local launcher=$1 window=$2 title=$3 box="" code
  xdotool windowfocus "$window"
  for _ in $(seq 5); do
    xdotool key Escape
    box=$(find_message_box "$window" "$title" 4 2> /dev/null) && break
    message_box_font_missing && break
  done
  if [ -z "$box" ]; then
    say_why_no_box
    echo "The exit question did not appear."
    return 1
  fi
  xdotool key --window "$box" Return
  for _ in $(seq 100); do
    kill -0 "$launcher" 2> /dev/null || break
    sleep 0.1
  done
  if kill -0 "$launcher" 2> /dev/null; then
    echo "The launcher did not quit."
    return 1
  fi
  wait "$launcher"
  code=$?
  if [ "$code" -ne 0 ]; then
    echo "The launcher quit with exit code $code."
    return 1
  fi
}
