// The ends of a run that come from outside: a termination signal and the loss
// of the display connection. Both end the program with the settings files as
// its exit path leaves them and with the started games ended.
#pragma once

// From now on SIGTERM, SIGINT, SIGHUP and SIGQUIT each ask the program to end
// (a session that logs out, a terminal that closes, Ctrl-C or Ctrl-\) instead
// of ending it at once: termination_requested() reports it, the front end
// ends its frame loop, its animations and its waits and takes its exit path.
// A message box open at that moment closes, answered Cancel, and none opens
// after it. A write to a closed pipe or socket fails with EPIPE, and one
// beyond the file size limit with EFBIG, instead of ending the program.
// Called once, before the display opens.
void take_termination_signals();

// 1 once a termination signal has arrived; it stays 1.
int termination_requested();

// Exit code of a program whose display connection was lost.
constexpr int lost_display_exit_code = 1;

// When the display connection is lost (the X server went away), `save` runs,
// the games started in the run are ended as at exit, and the program ends
// with lost_display_exit_code. `save` must not use the display: it writes the
// files that the exit path writes.
void on_lost_display(void (*save)());
