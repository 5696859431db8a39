// Inside the process facility: the watcher process that each game runs under,
// and what it tells the launcher. Not for the layers above the platform.
#pragma once
#include <cstdint>
#include <sys/resource.h>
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
    // From the launcher:
    watch_request = 4, // with the request's memory file and the game's folder attached
    watch_end = 5,     // the launcher ends: end the game and its direct children now
};

// The head of a request's memory file. The program file, the arguments and
// the environment follow it, each string ended by a 0.
struct watch_request_tag {
    int32_t argument_count = 0;
    int32_t environment_count = 0;
    rlimit limits[RLIM_NLIMITS] = {}; // the launcher's resource limits at the start
};

// The watcher's whole life, in a child forked from the launcher. `channel` is
// its end of the socket pair; end-of-file on it means the launcher is gone or
// ends, and the watcher then terminates the game with its direct children.
// `file`, `argv` and `envp` are ready for execve. Uses only calls that are safe
// in a child forked from a program with other threads. Does not return.
[[noreturn]] void run_game_watcher(int channel, const char* file, char* const* argv, char* const* envp);

// The game that a watcher starts, ready for posix_spawn.
struct watch_game_tag {
    const char* file = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
};

// Makes the calling process a watcher before it has a game: a child
// subreaper in a process group of its own, standard streams on /dev/null,
// SIGCHLD blocked, the signals meant for the launcher's group ignored.
void become_watcher();

// Starts `game` as the watcher's child and reports it on `channel`, then
// watches it until nothing is left to end (see process_watch.cpp). `launcher`
// is a process handle of the launcher or -1: with one, the launcher may close
// the channel once it has read the game's end, and its process ending is what
// ends the game's children. `started`, unless -1, gets one byte once the game
// has started or was refused and is then closed. Does not return.
[[noreturn]] void watch_game(int channel, int launcher, const watch_game_tag& game, int started);

// The watcher server's whole life, in a process of its own that is no child
// of the launcher. It keeps one spare watcher waiting for a connection on
// `listener`; the launcher connects, and that connection becomes the game's
// channel, over which it sends a watch_request. `launcher` is a process handle
// of the launcher, whose process id is `launcher_id`: only the launcher's own
// connections are served, and the server and its spare end when it ends. Uses
// only calls that are safe in a child forked from a program with other
// threads. Does not return.
[[noreturn]] void run_watch_server(int listener, int launcher, pid_t launcher_id);

// Closes the files numbered `first` to `last` (close_range where the kernel
// has it); safe in a forked child.
void close_files_between(unsigned first, unsigned last);
// Closes every file from 3 on but the `count` files in `keep` (which it
// sorts); safe in a forked child.
void close_files_but(int* keep, int count);
// Standard input, output and error on /dev/null, left open across exec.
void null_standard_streams();
// Sets the handler of a signal (or SIG_IGN, SIG_DFL), with no flags and no
// signal blocked while it runs.
void set_disposition(int signal_number, void (*handler)(int));
// Milliseconds of the monotonic clock.
long now_ms();

// Starts the watcher server (process_server.cpp) unless this process has one
// running; without one, games start under a watcher that the launcher forks
// itself. Called at program start, before the window and the audio open, so
// that the server is a copy of a small process; a game's start calls it too.
void start_watch_server();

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
