// A small program for the real-window test: opens the display window, draws
// a known picture, saves its back buffer, and then reports on standard output
// what the keyboard and mouse queries see, one line each:
//   ready               the window is shown and OUTDIR/back.png written
//   paced MS            milliseconds that 30 presents with vsync took
//   key CODE            key_hits found a press
//   typed CODE          next_typed_char gave a code
//   click BUTTON X Y    mouse_hits found a press, with the pointer's position
//   pointer X Y         the pointer's position, asked for with F4
//   suspended 0|1       is_app_suspended changed
//   answer 0|1          the answer of the box that F2 asks
//   close               the close box was used
//   bye                 Escape ended the probe (through exit_program)
// F2 asks ask_ok_cancel("Probe question?"), F3 shows show_message("Probe note").
//   window_probe OUTDIR
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pictures.h"
#include "platform/process.h"

namespace {
constexpr int key_f2 = 113;
constexpr int key_f3 = 114;
constexpr int key_f4 = 115;

// Colour bands, blended squares and a gradient: every channel takes many
// values, so a shifted, scaled or converted screenshot cannot match.
void draw_picture()
{
    set_clear_colour(2, 5, 10);
    clear_screen();
    set_blend_mode(3);
    for (int x = 0; x < 640; x += 4) {
        set_draw_colour(x * 255 / 640, 255 - x * 255 / 640, (x * 7) & 0xFF);
        fill_rect(float(x), 0, 4, 240);
    }
    for (int i = 0; i < 8; i++) {
        set_draw_colour(255, 32 * i, 255 - 32 * i);
        set_draw_alpha(0.125f * float(i + 1));
        fill_rect(float(20 + 75 * i), 260, 60, 200);
    }
    set_draw_alpha(1.0f);
    set_draw_colour(255, 255, 255);
    fill_rect(0, 479, 640, 1);
    fill_rect(639, 0, 1, 480);
}

void say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool save_back_buffer(const std::string& path)
{
    return save_png(path, screen_width, screen_height, back_buffer(), false) == 1;
}

// Reports every key press and typed code; false once Escape was pressed.
bool report_keys()
{
    bool go_on = true;
    for (int key = 1; key < 256; key++) {
        if (key_hits(key) == 0)
            continue;
        say("key " + std::to_string(key));
        if (key == key_escape)
            go_on = false;
        if (key == key_f2)
            say("answer " + std::to_string(ask_ok_cancel("Probe question?", 1)));
        if (key == key_f3)
            show_message("Probe note", 0);
        if (key == key_f4)
            say("pointer " + std::to_string(mouse_x()) + " " + std::to_string(mouse_y()));
    }
    while (int code = next_typed_char())
        say("typed " + std::to_string(code));
    return go_on;
}

void report_mouse()
{
    for (int button = 1; button <= 3; button++) {
        if (mouse_hits(button) > 0)
            say("click " + std::to_string(button) + " " + std::to_string(mouse_x()) + " " +
                std::to_string(mouse_y()));
    }
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_probe OUTDIR\n");
        return 2;
    }
    std::string out_dir = argv[1];
    set_app_title("Window Probe");
    if (!open_display(640, 480, 0, 60, 2)) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    draw_picture();
    if (!save_back_buffer(out_dir + "/back.png"))
        return 1;
    auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; i++)
        present_frame(1);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    say("paced " + std::to_string(took.count()));
    say("ready");
    int suspended = 0;
    for (;;) {
        if (!report_keys())
            break;
        report_mouse();
        int now_suspended = is_app_suspended();
        if (now_suspended != suspended)
            say("suspended " + std::to_string(now_suspended));
        suspended = now_suspended;
        if (take_close_request())
            say("close");
        present_frame(1);
    }
    say("bye");
    // Ends as the launcher does.
    exit_program();
}
