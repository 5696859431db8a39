#!/usr/bin/env bash
# Real-window test: while the launcher connects to the window system, a
# library may fork a helper (SDL looks for a D-Bus session bus, and libdbus
# forks to reach one). A child is a copy of the one thread that forked; when
# other threads ran at that moment, a lock one of them held stays taken in
# the child for good, the child never gets to run its program, and the
# launcher waits for it without end, with no window. So every fork a library
# makes before the window opens is made while the launcher runs one thread.
#
# The session bus address is a "unixexec:" one, which libdbus reaches by
# forking and running the program it names, so a library forks at start-up
# wherever the test runs. The fork shim (BUILD_DIR/tests/libfork_order_shim.so)
# logs the threads at each fork a library makes.
# Skipped (exit 0) only when Xvfb is not installed.
#   start_forks_test.sh PROGRAM BUILD_DIR
set -uo pipefail

program=${1:?usage: start_forks_test.sh PROGRAM BUILD_DIR}
build=${2:?usage: start_forks_test.sh PROGRAM BUILD_DIR}
title="Vexa Arcade - v1.20"
. "$(dirname "$0")/../../scripts/x11_session.sh"

require_test_tools 0 "no real-window test." xdotool

shim=$(cd "$build" && pwd)/tests/libfork_order_shim.so
[ -f "$shim" ] || fail "no fork shim at $shim"

begin_session
install=$work/install
lay_out_install "$install" "$program" "$build" || fail "no install made"
start_virtual_display "$work" || fail "Xvfb did not start"

# A sanitizer build must let the shim come before its runtime.
(cd "$install" && exec env LD_PRELOAD="$shim" FORK_THREADS_LOG="$work/forks.txt" \
  DBUS_SESSION_BUS_ADDRESS="unixexec:path=$(type -P true)" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" ./vexa_arcade) > "$work/out.txt" 2>&1 &
launcher=$!
find_window "$title" > /dev/null || fail "the launcher opened no window ($(tail -n 3 "$work/out.txt"))"

[ -s "$work/forks.txt" ] || fail "no library forked before the window opened: the session bus was not looked for"
forks=$(wc -l < "$work/forks.txt")
busy=$(grep -cvx 1 "$work/forks.txt")
[ "$busy" -eq 0 ] ||
  fail "$busy of the $forks forks made by libraries before the window opened were made while other threads ran" \
    "(threads at each: $(tr '\n' ' ' < "$work/forks.txt"))"
echo "ok: the $forks forks made by libraries before the window opened were made while the launcher ran one thread"
echo "PASS: nothing forks at start-up while other threads run"
