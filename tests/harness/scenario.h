// Scenario harness: the whole launcher run headless (SDL dummy video and
// audio, no real-time pacing) in a fresh copy of a fixture install, driven by
// a script in lock-step with the program's frames.
//
// run_scenario forks. In the child the program runs on its main thread from
// platform_start_in(install) and arcade_main(); the script runs on a second
// thread. At every sync point of the program (each presented frame, each
// busy-wait poll of a game pad, each sleep_ms, each message box, exit) the
// program hands control to the script and waits until the script calls one
// of the waiting operations below; so between two waits the program is
// stopped and the script may push input, move virtual pads, read the back
// buffer and look at files. The child reports the script's checks, the
// message boxes, the opened addresses and the exit code back to the parent.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct script_tag {
    // --- waiting (each hands control back to the program) ---
    // Lets the program run until it has presented `n` more frames.
    void frames(int n = 1);
    // Lets the program run to its next sync point of any kind.
    void step();
    // Runs frames until `condition` holds (checked after each frame); false when
    // `max_frames` passed first.
    bool until(const std::function<bool()>& condition, int max_frames);
    // Lets the program run to its next sync point of kind `kind` ("box",
    // "poll", "frame", "exit"); false when `max_steps` sync points passed first.
    bool until_sync(const std::string& kind, int max_steps);
    // Frames presented since the program started.
    int frame_number() const;
    // Of those, the frames that went to the window: a frame equal to the one
    // on the screen is paced but not shown again.
    int frames_shown() const;
    // What the last sync point was: "frame", "poll", "box", "exit" ("poll"
    // also for a sleep_ms: both come through the same hook).
    std::string last_sync() const;
    // True once the program has reached its end; waiting returns at once then.
    bool program_exited() const;

    // --- keyboard and mouse (SDL events, taken in by the program's next query) ---
    void key_down(int key);  // the launcher's key codes (platform/input.h)
    void key_up(int key);
    void key_press(int key);  // down then up
    void type_text(const std::string& text);  // text input events
    void mouse_move(int x, int y);  // also moves the pointer that mouse_x/mouse_y report
    void mouse_down(int button);
    void mouse_up(int button);
    void click(int button, int x, int y);  // move, down, up
    void focus_lost();
    void focus_gained();
    void close_box();  // the window's close box

    // --- game pads (SDL virtual joysticks, 2 axes, 8 buttons) ---
    int attach_pad();  // returns a handle for the calls below
    void detach_pad(int pad);
    void pad_axis(int pad, int axis, float value);  // -1.0 .. 1.0; axis 0 x, 1 y
    void pad_button(int pad, int button, bool down);

    // --- message boxes ---
    // Answers for the next boxes, in order (1 OK, 0 Cancel); a box with no
    // queued answer gets OK for show_message and Cancel for ask_ok_cancel.
    void queue_box_answer(int answer);
    // Texts of the boxes shown so far.
    std::vector<std::string> boxes() const;

    // --- what the program shows and keeps ---
    uint32_t pixel(int x, int y) const;  // back buffer, 0x00RRGGBB
    void save_frame(const std::string& png_path) const;
    std::vector<std::string> urls() const;  // addresses handed to open_url so far
    std::string install_dir() const;
    // Whole file as bytes ("" when missing), relative to the install folder.
    std::string read_file(const std::string& path) const;

    // --- checks, reported to the parent as test failures ---
    void check(bool condition, const std::string& what);
    void fail(const std::string& what);
};

struct scenario_result_tag {
    bool exited = false;   // the program ended by itself (exit_program or return)
    int exit_code = -1;
    bool timed_out = false;
    std::vector<std::string> failures;  // the script's failed checks, and crashes
    std::vector<std::string> boxes;
    std::vector<std::string> urls;
};

// Options of a fixture install.
struct install_tag {
    bool config = true;                 // make Config with the six sounds
    std::vector<std::string> games;     // fixture games to add by name (see make_fixture_game)
};

// Makes a fresh temporary install folder: Config with the build's six sounds
// (when asked) and nothing else. Returns its path.
std::string make_install(bool with_config = true);
// Adds a game folder to an install: data/info.dat with the three lines, a
// small generated screenshot (or none when `screenshot` is false), and, when
// given, data/hiscore.dat holding `top_score`.
void add_game(const std::string& install, const std::string& folder, const std::string& title,
              const std::string& info_url, const std::string& command_line, bool screenshot = true,
              const int32_t* top_score = nullptr);
// Writes bytes to a file (folders made as needed).
void write_bytes(const std::string& path, const std::string& bytes);

// Runs the launcher in `install` with `script`; `timeout_s` bounds the whole
// run in real time. When the script returns before the program has ended,
// the harness ends the program (exited stays false).
scenario_result_tag run_scenario(const std::string& install, const std::function<void(script_tag&)>& script,
                                 int timeout_s = 60);
// The same with `program` run in place of the launcher's arcade_main (after
// platform_start_in); its return counts as an exit with code 0.
scenario_result_tag run_scenario(const std::string& install, const std::function<void()>& program,
                                 const std::function<void(script_tag&)>& script, int timeout_s = 60);
