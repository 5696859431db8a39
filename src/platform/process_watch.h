// Inside the process facility: the watcher process that each game runs under,
// and what it tells the launcher. Not for the layers above the platform.
#pragma once
#include <cstdint>
#include <sys/types.h>

// Time a process gets to end after SIGTERM, and time given to SIGKILL.
constexpr int watch_grace_ms = 200;
constexpr int watch_kill_wait_ms = 1000;

// One message from a watcher to the launcher (a datagram of a socket pair).
struct watch_message_tag {
    int32_t kind = 0;
    int32_t value = 0;
};

enum : int32_t {
    watch_game_started = 1, // value: the game's process id
    watch_game_refused = 2, // value: why it could not start (errno)
    watch_game_ended = 3,   // value: its wait status
};

// The watcher's whole life, in a child forked from the launcher. `channel` is
// its end of the socket pair; end-of-file on it means the launcher is gone or
// ends, and the watcher then terminates the game with its direct children.
// `file`, `argv` and `envp` are ready for execve. Uses only calls that are safe
// in a child forked from a program with other threads. Does not return.
[[noreturn]] void run_game_watcher(int channel, const char* file, char* const* argv, char* const* envp);

// Closes the files numbered `first` to `last` (close_range where the kernel
// has it); safe in a forked child.
void close_files_between(unsigned first, unsigned last);

// Reaps the watchers that have finished and closes their channels: called with
// every frame, so none stays a zombie.
void reap_finished_watchers();

// Every child forked from the launcher that is not a watcher holds no
// watcher's channel (so a watcher sees its channel close when the launcher
// ends, whatever else it forked, such as a message box's process), and is
// killed when the launcher ends; a child whose launcher has already gone ends
// at once. Installed once, by the first game start or by
// take_termination_signals; a fork before that is not guarded.
void guard_forked_children();

// Forks a helper process of the launcher's own (the box-focus helper): as
// fork, guarded as above; the launcher ends and reaps it itself.
pid_t fork_helper();

// In a child that the launcher forked (not a watcher), as guard_forked_children
// runs it: the termination signals at their defaults there (ending.cpp). A
// child forked inside a library (`library_child`), which the library waits
// for, is also published for the termination signal handler, and ends itself
// when a signal came first.
void ending_in_forked_child(bool library_child);

// Forgets the library's child that the termination signal handler knows: in
// the launcher, at a moment when none runs.
void forget_library_child();
