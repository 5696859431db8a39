// A tiny frame for the demo games: a 320x240 pixel canvas shown doubled in a
// 640x480 window, keyboard and game-pad input, a small block font, the top
// score file, and a screenshot mode that saves one frame as the game's
// carousel picture.
//
// Every demo game understands these arguments:
//   --screenshot FILE  draw one representative frame, save it as a 204x154 PNG, exit
//   --test-score N     write N as the top score (data/hiscore.dat) when it beats the stored one, exit
// With no arguments the game opens its window and plays until Escape or the close box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

constexpr int width = 320;
constexpr int height = 240;

struct canvas_tag {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(width * height);  // 0x00RRGGBB
};

void clear(canvas_tag& c, uint32_t colour);
void fill_rect(canvas_tag& c, int x, int y, int w, int h, uint32_t colour);
void fill_circle(canvas_tag& c, int cx, int cy, int r, uint32_t colour);
// Block font: upper-case letters, digits and a little punctuation, 5x7 cells
// scaled by `scale`.
void draw_text(canvas_tag& c, const std::string& text, int x, int y, int scale, uint32_t colour);
int text_width(const std::string& text, int scale);
void draw_text_centred(canvas_tag& c, const std::string& text, int y, int scale, uint32_t colour);

// Input of one frame.
struct input_tag {
    bool left = false, right = false, up = false, down = false;  // held
    bool fire = false;     // pressed this frame (Space, Enter, pad button 1)
    bool quit = false;     // Escape or the close box
};

// The top score in data/hiscore.dat (0 when missing), and writing it.
int32_t read_top_score();
bool write_top_score(int32_t score);

// One game: its callbacks.
struct game_tag {
    const char* title;
    void (*reset)();
    void (*update)(const input_tag& in);          // one step at 60 a second
    void (*draw)(canvas_tag& c);
    int32_t (*score)();                            // the current round's score
    bool (*over)();                                // the round has ended
    void (*screenshot_state)();                    // puts the game in a representative state
};

// Runs the game with the process's arguments; returns the exit code.
int run(const game_tag& game, int argc, char** argv);

}  // namespace demo
