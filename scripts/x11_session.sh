# Shared by the scripts that run the launcher, or a test program, in a real X11
# window on a virtual display. Source it; it defines two functions.

# start_virtual_display WORKDIR: starts Xvfb on a display number it chooses
# itself, sets `xvfb` to its process id, exports DISPLAY and the SDL settings
# for a real window without sound. Returns 1 when the display did not start
# (its log is WORKDIR/xvfb.log).
start_virtual_display() {
  local work=$1
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$work/display")"
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  export SDL_AUDIODRIVER=dummy
}

# find_message_box WINDOW TITLE: prints the id of a top-level window captioned
# TITLE other than WINDOW (the launcher's message boxes are windows of their
# own), waiting up to ten seconds. Returns 1 when none appeared.
find_message_box() {
  local own box
  own=$(printf '0x%x' "$1")
  for _ in $(seq 200); do
    box=$(xwininfo -root -tree 2> /dev/null | grep -F "\"$2\"" | awk '{print $1}' | grep -vx "$own" | head -n 1)
    if [ -n "$box" ]; then
      echo "$box"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# find_window TITLE: prints the id of the first window captioned exactly TITLE,
# waiting up to ten seconds. Returns 1 when none appeared.
find_window() {
  local window
  for _ in $(seq 100); do
    window=$(xdotool search --name "^$1\$" 2> /dev/null | head -n 1)
    if [ -n "$window" ]; then
      echo "$window"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# skip_intro WINDOW COUNT: COUNT clicks half a second apart away from every
# control of the launcher skip its logo intro and cut its zoom-in short.
skip_intro() {
  xdotool mousemove --window "$1" 600 60
  for _ in $(seq "$2"); do
    sleep 0.5
    xdotool click --window "$1" 1
  done
  sleep 1
}
