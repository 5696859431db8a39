// The scenario harness: the program in a forked child, headless, in lock-step
// with a script on a second thread; results back to the parent through a pipe.
//
// Lock-step: one baton. At each sync point (test hook) the program thread
// hands the baton to the script and waits for it back; each waiting call of
// the script hands it back and waits for the next sync point. So exactly one
// of the two threads runs at any time, and between two waits the program is
// stopped.
//
// Records on the pipe, one a line ("\\" and newlines escaped):
//   F text  a failed check     B text  a message box    U text  an address
//   E       the program ended  K       the harness ended the program
#include "harness/scenario.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/pictures.h"
#include "platform/sdl_events.h"
#include "platform/start.h"
#include "platform/test_seam.h"

namespace {

// --- the child's side: shared by the program thread and the script thread ---

struct baton_tag {
    std::mutex mutex;
    std::condition_variable changed;
    bool script_turn = false;
    bool program_ended = false;
    bool script_done = false;
    std::string last_sync;
    int frames = 0;
    int frames_shown = 0;
};

struct virtual_pad_tag {
    SDL_JoystickID id = -1;
    SDL_Joystick* handle = nullptr;
};

struct child_tag {
    baton_tag baton;
    int result_fd = -1;
    std::mutex write_mutex;
    std::string install;
    // Touched by the program thread at a box and by the script while it holds
    // the baton: never at the same time.
    std::deque<int> box_answers;
    std::vector<std::string> boxes;
    std::vector<std::string> urls;
    std::vector<virtual_pad_tag> pads;
    // Where the script last put the pointer: button events happen there.
    int pointer_x = 0, pointer_y = 0;
};
child_tag* child = nullptr;

std::string escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            i++;
        } else {
            out += text[i];
        }
    }
    return out;
}

void write_all(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

void send_record(char tag, const std::string& text = "")
{
    std::lock_guard<std::mutex> lock(child->write_mutex);
    write_all(child->result_fd, std::string(1, tag) + " " + escape(text) + "\n");
}

// Failures of the harness itself, recorded like the script's.
void child_fail(const std::string& what)
{
    send_record('F', what);
}

// Program thread: hands the baton to the script and waits for it back. Once
// the script is done, nothing waits any more.
void program_sync(const char* kind)
{
    baton_tag& baton = child->baton;
    std::unique_lock<std::mutex> lock(baton.mutex);
    if (baton.script_done)
        return;
    baton.last_sync = kind;
    baton.script_turn = true;
    baton.changed.notify_all();
    baton.changed.wait(lock, [&] { return !baton.script_turn || baton.script_done; });
}

// Program thread, at its end: the script gets a last look and the run's
// records are complete before the process goes.
void program_end()
{
    send_record('E');
    baton_tag& baton = child->baton;
    std::unique_lock<std::mutex> lock(baton.mutex);
    baton.program_ended = true;
    baton.last_sync = "exit";
    baton.script_turn = true;
    baton.changed.notify_all();
    baton.changed.wait(lock, [&] { return baton.script_done; });
}

// Script thread: hands the baton to the program and waits for the next sync
// point. After the program's end it returns at once.
void script_wait()
{
    baton_tag& baton = child->baton;
    std::unique_lock<std::mutex> lock(baton.mutex);
    if (baton.program_ended)
        return;
    baton.script_turn = false;
    baton.changed.notify_all();
    baton.changed.wait(lock, [&] { return baton.script_turn; });
}

int on_message_box(const std::string& text, int icon, bool ok_cancel)
{
    (void)icon;
    child->boxes.push_back(text);
    send_record('B', text);
    program_sync("box");
    int answer = ok_cancel ? 0 : 1;
    if (!child->box_answers.empty()) {
        answer = child->box_answers.front();
        child->box_answers.pop_front();
    }
    return answer;
}

void on_open_url(const std::string& url)
{
    child->urls.push_back(url);
    send_record('U', url);
}

void install_harness_hooks()
{
    test_hooks_tag hooks;
    hooks.fast_time = true;
    hooks.on_frame = [] {
        {
            std::lock_guard<std::mutex> lock(child->baton.mutex);
            child->baton.frames++;
        }
        program_sync("frame");
    };
    hooks.on_frame_shown = [] {
        std::lock_guard<std::mutex> lock(child->baton.mutex);
        child->baton.frames_shown++;
    };
    hooks.on_poll = [] { program_sync("poll"); };
    hooks.on_message_box = on_message_box;
    hooks.on_open_url = on_open_url;
    hooks.on_exit = program_end;
    install_test_hooks(hooks);
}

// Script thread body: waits for the program's first sync point, runs the
// script, and ends the run if the program is still going.
void run_script(const std::function<void(script_tag&)>& script)
{
    {
        baton_tag& baton = child->baton;
        std::unique_lock<std::mutex> lock(baton.mutex);
        baton.changed.wait(lock, [&] { return baton.script_turn; });
    }
    script_tag handle;
    try {
        script(handle);
    } catch (const std::exception& error) {
        handle.fail(std::string("the script threw: ") + error.what());
    } catch (...) {
        handle.fail("the script threw");
    }
    baton_tag& baton = child->baton;
    std::unique_lock<std::mutex> lock(baton.mutex);
    if (!baton.program_ended) {
        send_record('K');
        std::fflush(nullptr);
        _exit(0);
    }
    baton.script_done = true;
    baton.changed.notify_all();
}

// Pads and events need SDL's joystick and event subsystems before the script
// can attach a virtual pad, whatever the program has started by then.
void start_child_sdl()
{
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_JoystickEventState(SDL_IGNORE);
}

[[noreturn]] void run_child(int result_fd, const std::string& install, const std::function<void()>* program,
                            const std::function<void(script_tag&)>& script)
{
    setpgid(0, 0);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    child = new child_tag();
    child->result_fd = result_fd;
    child->install = install;
    install_harness_hooks();
    start_child_sdl();
    std::thread script_thread(run_script, script);
    script_thread.detach();
    platform_start_in(install);
    if (program)
        (*program)();
    else
        arcade_main();
    program_end();
    std::fflush(nullptr);
    _exit(0);
}

// --- the parent's side ---

void parse_records(const std::string& text, scenario_result_tag& result, bool& ended_by_harness)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2)
            continue;
        std::string body = unescape(line.substr(2));
        switch (line[0]) {
        case 'F': result.failures.push_back(body); break;
        case 'B': result.boxes.push_back(body); break;
        case 'U': result.urls.push_back(body); break;
        case 'E': break;  // the end as the program saw it; the exit status says how
        case 'K': ended_by_harness = true; break;
        default: break;
        }
    }
}

// Reads the child's records until it closes the pipe or time runs out.
bool read_until_closed(int fd, std::string& text, int timeout_s)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch{fd, POLLIN, 0};
        int ready = poll(&watch, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        text.append(buffer, size_t(n));
    }
}

void judge_status(int status, bool ended_by_harness, scenario_result_tag& result)
{
    if (WIFSIGNALED(status)) {
        int signal_number = WTERMSIG(status);
        result.failures.push_back("the program crashed: signal " + std::to_string(signal_number) + " (" +
                                  strsignal(signal_number) + ")");
        return;
    }
    if (!WIFEXITED(status) || ended_by_harness)
        return;
    result.exited = true;
    result.exit_code = WEXITSTATUS(status);
}

scenario_result_tag run_forked(const std::string& install, const std::function<void()>* program,
                               const std::function<void(script_tag&)>& script, int timeout_s)
{
    scenario_result_tag result;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.failures.push_back("no pipe for the scenario's results");
        return result;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        result.failures.push_back("the scenario could not fork");
        return result;
    }
    if (pid == 0) {
        close(fds[0]);
        run_child(fds[1], install, program, script);
    }
    close(fds[1]);
    std::string text;
    if (!read_until_closed(fds[0], text, timeout_s)) {
        result.timed_out = true;
        result.failures.push_back("the scenario timed out after " + std::to_string(timeout_s) + " s");
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    bool ended_by_harness = false;
    parse_records(text, result, ended_by_harness);
    if (!result.timed_out)
        judge_status(status, ended_by_harness, result);
    return result;
}

void push_event(SDL_Event& event)
{
    if (SDL_PushEvent(&event) != 1)
        child_fail(std::string("an input event was not queued: ") + SDL_GetError());
}

Uint32 window_id()
{
    SDL_Window* window = display_sdl_window();
    return window ? SDL_GetWindowID(window) : 0;
}

// Input may only be pushed once SDL's events run: before the program opened
// anything the harness started the joystick part, which brings the events.
void push_window_event(Uint8 what)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window_id();
    event.window.event = what;
    push_event(event);
}

}  // namespace

// --- script_tag ---

void script_tag::frames(int n)
{
    int target;
    {
        std::lock_guard<std::mutex> lock(child->baton.mutex);
        target = child->baton.frames + n;
    }
    while (!program_exited() && frame_number() < target)
        script_wait();
}

void script_tag::step()
{
    script_wait();
}

bool script_tag::until(const std::function<bool()>& condition, int max_frames)
{
    for (int i = 0; i < max_frames; i++) {
        frames(1);
        if (condition())
            return true;
        if (program_exited())
            return false;
    }
    return false;
}

bool script_tag::until_sync(const std::string& kind, int max_steps)
{
    for (int i = 0; i < max_steps; i++) {
        if (program_exited())
            return kind == "exit";
        step();
        if (last_sync() == kind)
            return true;
    }
    return false;
}

int script_tag::frame_number() const
{
    std::lock_guard<std::mutex> lock(child->baton.mutex);
    return child->baton.frames;
}

int script_tag::frames_shown() const
{
    std::lock_guard<std::mutex> lock(child->baton.mutex);
    return child->baton.frames_shown;
}

std::string script_tag::last_sync() const
{
    std::lock_guard<std::mutex> lock(child->baton.mutex);
    return child->baton.last_sync;
}

bool script_tag::program_exited() const
{
    std::lock_guard<std::mutex> lock(child->baton.mutex);
    return child->baton.program_ended;
}

static void push_key(int key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window_id();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sdl_keycode_from_key(key);
    event.key.keysym.scancode = sdl_scancode_from_key(key);
    if (event.key.keysym.sym == SDLK_UNKNOWN)
        child_fail("no SDL key makes the key code " + std::to_string(key));
    push_event(event);
}

void script_tag::key_down(int key)
{
    push_key(key, true);
}

void script_tag::key_up(int key)
{
    push_key(key, false);
}

void script_tag::key_press(int key)
{
    push_key(key, true);
    push_key(key, false);
}

// One text event per character, as a keyboard delivers them.
void script_tag::type_text(const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t length = 1;
        while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80)
            length++;
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        std::memcpy(event.text.text, text.data() + at, std::min(length, sizeof(event.text.text) - 1));
        push_event(event);
        at += length;
    }
}

static Uint8 sdl_button(int button)
{
    switch (button) {
    case 2: return SDL_BUTTON_RIGHT;
    case 3: return SDL_BUTTON_MIDDLE;
    default: return SDL_BUTTON_LEFT;
    }
}

void script_tag::mouse_move(int x, int y)
{
    child->pointer_x = x;
    child->pointer_y = y;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id();
    event.motion.x = x;
    event.motion.y = y;
    push_event(event);
}

static void push_button(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id();
    event.button.button = sdl_button(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = child->pointer_x;
    event.button.y = child->pointer_y;
    push_event(event);
}

void script_tag::mouse_down(int button)
{
    push_button(button, true);
}

void script_tag::mouse_up(int button)
{
    push_button(button, false);
}

void script_tag::click(int button, int x, int y)
{
    mouse_move(x, y);
    push_button(button, true);
    push_button(button, false);
}

void script_tag::focus_lost()
{
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
}

void script_tag::focus_gained()
{
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
}

void script_tag::close_box()
{
    push_window_event(SDL_WINDOWEVENT_CLOSE);
}

int script_tag::attach_pad()
{
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
    virtual_pad_tag pad;
    if (index >= 0)
        pad.handle = SDL_JoystickOpen(index);
    if (!pad.handle) {
        fail(std::string("no virtual pad: ") + SDL_GetError());
        return -1;
    }
    pad.id = SDL_JoystickInstanceID(pad.handle);
    child->pads.push_back(pad);
    return int(child->pads.size()) - 1;
}

static SDL_Joystick* pad_handle(int pad)
{
    if (pad < 0 || size_t(pad) >= child->pads.size())
        return nullptr;
    return child->pads[size_t(pad)].handle;
}

void script_tag::detach_pad(int pad)
{
    SDL_Joystick* handle = pad_handle(pad);
    if (!handle)
        return;
    SDL_JoystickID id = child->pads[size_t(pad)].id;
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id)
            SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(handle);
    child->pads[size_t(pad)].handle = nullptr;
}

// -1.0 is the device's minimum, +1.0 its maximum, 0.0 its centre.
void script_tag::pad_axis(int pad, int axis, float value)
{
    SDL_Joystick* handle = pad_handle(pad);
    if (!handle)
        return;
    value = std::max(-1.0f, std::min(1.0f, value));
    long position = value >= 0 ? std::lround(value * 32767.0f) : std::lround(value * 32768.0f);
    SDL_JoystickSetVirtualAxis(handle, axis, Sint16(position));
}

void script_tag::pad_button(int pad, int button, bool down)
{
    if (SDL_Joystick* handle = pad_handle(pad))
        SDL_JoystickSetVirtualButton(handle, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void script_tag::queue_box_answer(int answer)
{
    child->box_answers.push_back(answer);
}

std::vector<std::string> script_tag::boxes() const
{
    return child->boxes;
}

uint32_t script_tag::pixel(int x, int y) const
{
    return back_buffer_pixel(x, y);
}

void script_tag::save_frame(const std::string& png_path) const
{
    if (!save_png(png_path, screen_width, screen_height, back_buffer(), false))
        child_fail("could not save the frame as " + png_path);
}

std::vector<std::string> script_tag::urls() const
{
    return child->urls;
}

std::string script_tag::install_dir() const
{
    return child->install;
}

std::string script_tag::read_file(const std::string& path) const
{
    std::ifstream in(child->install + "/" + path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void script_tag::check(bool condition, const std::string& what)
{
    if (!condition)
        fail(what);
}

void script_tag::fail(const std::string& what)
{
    send_record('F', what + " (at frame " + std::to_string(frame_number()) + ", " + last_sync() + ")");
}

scenario_result_tag run_scenario(const std::string& install, const std::function<void(script_tag&)>& script,
                                 int timeout_s)
{
    return run_forked(install, nullptr, script, timeout_s);
}

scenario_result_tag run_scenario(const std::string& install, const std::function<void()>& program,
                                 const std::function<void(script_tag&)>& script, int timeout_s)
{
    return run_forked(install, &program, script, timeout_s);
}
