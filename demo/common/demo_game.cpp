/*
 * Shared frame for the demo games: software drawing into the canvas pixels, a 5x7 block font, the
 * top-score file, PNG export and an SDL window loop. run picks the mode from the arguments.
 * Screenshot mode resets the game, applies screenshot_state, draws one frame with the title and
 * saves it scaled. Test-score mode compares N with the stored score and writes it. Play mode runs
 * a paced loop of read_input, then update or the game-over handling, then the game's draw, the
 * score overlays and show. The canvas is all the game and the frame share, and the frame draws its
 * text over each finished game frame.
 */
#include "demo_game.h"

#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace demo {

namespace {

// 5x7 glyphs, one string of 35 cells each ('#' lit).
struct glyph_tag {
    // The character this entry draws; glyph_rows matches it exactly, after folding lower case to
    // upper.
    char ch;
    // 35 cells, row-major, 5 wide and 7 tall: cell i sits in column i % 5 and row i / 5.
    const char* rows;
};

// Searched linearly on every character drawn; a character with no entry, space included, gives
// nullptr and draw_text only advances past it.
const glyph_tag glyphs[] = {
    {'A', ".###.#...##...#######...##...##...#"}, {'B', "####.#...#####.#...##...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."}, {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....####.#....#....#....#####"}, {'F', "######....####.#....#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"}, {'H', "#...##...#######...##...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."}, {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.###..#.#..#..#.#...##...#"}, {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##...##...##...##...#"}, {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."}, {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"}, {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".####.....#.....###.....#.....####."}, {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."}, {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.###.###...#"}, {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."}, {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."}, {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"}, {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."}, {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."}, {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."}, {'9', ".###.#...##...#.####....#...#..##.."},
    {':', ".......##..##.......##..##........."}, {'!', "..#....#....#....#....#.........#.."},
    {'-', "...............###................."}, {'.', "..............................##..."},
    {'/', "....#...#...#...#...#....#........."}, {'?', ".###.#...#....#...#...#.........#.."},
};

const char* glyph_rows(char ch)
{
    if (ch >= 'a' && ch <= 'z')
        ch = static_cast<char>(ch - 'a' + 'A');
    for (const glyph_tag& g : glyphs)
        if (g.ch == ch)
            return g.rows;
    return nullptr;
}

const char* hiscore_path = "data/hiscore.dat";

// Nearest-neighbour downscale of the canvas into an 8-bit RGB file. Output x = 100 samples source
// column 100 * 320 / 204 = 156, and output y = 77 samples source row 77 * 240 / 154 = 120.
bool save_png_scaled(const canvas_tag& c, const char* path, int out_w, int out_h)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng jumps back here on any later write error, so this one branch frees the structs and
    // closes the file for both setup and write failures.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, out_w, out_h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(out_w) * 3);
    for (int y = 0; y < out_h; ++y) {
        int sy = y * height / out_h;
        for (int x = 0; x < out_w; ++x) {
            uint32_t p = c.pixels[sy * width + x * width / out_w];
            // Pure black would be transparent in the launcher: lift it a shade.
            if ((p & 0xFFFFFF) == 0)
                p = 0x010101;
            // Splits 0x00RRGGBB into three bytes; the top byte of the pixel is dropped.
            row[x * 3] = static_cast<unsigned char>(p >> 16);
            row[x * 3 + 1] = static_cast<unsigned char>(p >> 8);
            row[x * 3 + 2] = static_cast<unsigned char>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A failing close counts as failure, since buffered data may only reach the file then.
    return std::fclose(f) == 0;
}

// Uses a fresh canvas and never opens a window. The title is drawn at scale 2 over the game's own
// frame, without the score overlays. Returns 1 as the exit code when the file cannot be written.
int take_screenshot(const game_tag& game, const char* path)
{
    canvas_tag c;
    game.reset();
    game.screenshot_state();
    game.draw(c);
    draw_text_centred(c, game.title, 4, 2, 0xFFFFFF);
    if (!save_png_scaled(c, path, 204, 154)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

// Writes only when the score is strictly greater than the stored one; an equal or lower score
// returns 0 and leaves the file untouched.
int record_score(int32_t score)
{
    if (score > read_top_score() && !write_top_score(score))
        return 1;
    return 0;
}

// A null member means that handle was never created; close_window tests each one, so it can clean
// up after a partly failed open.
struct window_tag {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Joystick* pad = nullptr;
};

// The window is twice the canvas size, while the texture is canvas-sized and stretched by the
// renderer. A software renderer is tried when the vsync one fails. A missing pad is not an error,
// but a missing texture is.
bool open_window(window_tag& w, const char* title)
{
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) != 0)
        return false;
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * 2, height * 2, 0);
    if (!w.window)
        return false;
    w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!w.renderer)
        w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer)
        return false;
    w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (SDL_NumJoysticks() > 0)
        w.pad = SDL_JoystickOpen(0);
    return w.texture != nullptr;
}

void close_window(window_tag& w)
{
    if (w.pad)
        SDL_JoystickClose(w.pad);
    if (w.texture)
        SDL_DestroyTexture(w.texture);
    if (w.renderer)
        SDL_DestroyRenderer(w.renderer);
    if (w.window)
        SDL_DestroyWindow(w.window);
    SDL_Quit();
}

void read_input(window_tag& w, input_tag& in)
{
    // fire is cleared on every call, so it is true only in the frame of the press. quit is never
    // cleared and stays latched until play ends.
    in.fire = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT)
            in.quit = true;
        else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            SDL_Keycode k = e.key.keysym.sym;
            if (k == SDLK_ESCAPE)
                in.quit = true;
            else if (k == SDLK_SPACE || k == SDLK_RETURN || k == SDLK_KP_ENTER)
                in.fire = true;
        } else if (e.type == SDL_JOYBUTTONDOWN && e.jbutton.button == 0) {
            in.fire = true;
        } else if (e.type == SDL_JOYDEVICEADDED && !w.pad) {
            w.pad = SDL_JoystickOpen(e.jdevice.which);
        }
    }
    // Directions come from the held-key state rather than from events, so they stay true for as
    // long as a key is down.
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    in.left = keys[SDL_SCANCODE_LEFT] || keys[SDL_SCANCODE_A];
    in.right = keys[SDL_SCANCODE_RIGHT] || keys[SDL_SCANCODE_D];
    in.up = keys[SDL_SCANCODE_UP] || keys[SDL_SCANCODE_W];
    in.down = keys[SDL_SCANCODE_DOWN] || keys[SDL_SCANCODE_S];
    if (w.pad) {
        // SDL axes span about -32768 to 32767; a deflection past half of that counts as a
        // direction.
        const int dead = 16000;
        int ax = SDL_JoystickGetAxis(w.pad, 0), ay = SDL_JoystickGetAxis(w.pad, 1);
        in.left = in.left || ax < -dead;
        in.right = in.right || ax > dead;
        in.up = in.up || ay < -dead;
        in.down = in.down || ay > dead;
    }
}

void show(window_tag& w, const canvas_tag& c)
{
    // Pitch is width * 4 bytes, one 32-bit pixel each.
    SDL_UpdateTexture(w.texture, nullptr, c.pixels.data(), width * 4);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

// The stored best is read once. The TOP line shows the larger of it and the current score, so a
// new record shows while it is being set.
int play(const game_tag& game)
{
    window_tag w;
    if (!open_window(w, game.title)) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", game.title, SDL_GetError());
        close_window(w);
        return 1;
    }
    canvas_tag c;
    input_tag in;
    int32_t best = read_top_score();
    game.reset();
    bool saved = false;
    // next advances 16 ms per step. When the loop falls behind, it resyncs to now instead of
    // running extra steps to catch up.
    Uint64 next = SDL_GetTicks64();
    while (!in.quit) {
        read_input(w, in);
        // over() is tested before update, so update never runs on a finished round. saved makes
        // the record write happen once per round, and fire starts a new round.
        if (game.over()) {
            if (!saved && game.score() > best) {
                write_top_score(game.score());
                best = game.score();
            }
            saved = true;
            if (in.fire) {
                game.reset();
                saved = false;
            }
        } else {
            game.update(in);
        }
        game.draw(c);
        draw_text(c, "SCORE " + std::to_string(game.score()), 4, 4, 1, 0xFFFFFF);
        std::string top = "TOP " + std::to_string(best > game.score() ? best : game.score());
        draw_text(c, top, width - 4 - text_width(top, 1), 4, 1, 0xFFFF60);
        if (game.over()) {
            draw_text_centred(c, "GAME OVER", 96, 3, 0xFF4040);
            draw_text_centred(c, "FIRE TO PLAY AGAIN - ESC TO QUIT", 130, 1, 0xFFFFFF);
        }
        show(w, c);
        // Keep 60 steps a second also where presents are not paced.
        next += 16;
        Uint64 now = SDL_GetTicks64();
        if (next > now)
            SDL_Delay(static_cast<Uint32>(next - now));
        else
            next = now;
    }
    // Only a finished round counts: quitting in the middle of one records nothing.
    close_window(w);
    return 0;
}

}  // namespace

void clear(canvas_tag& c, uint32_t colour)
{
    std::fill(c.pixels.begin(), c.pixels.end(), colour);
}

// Clips to the canvas, so shapes can hang off any edge: x = -3, w = 5 gives columns 0 and 1. A
// zero or negative w or h draws nothing.
void fill_rect(canvas_tag& c, int x, int y, int w, int h, uint32_t colour)
{
    int x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            c.pixels[yy * width + xx] = colour;
}

// Fills every pixel with dx² + dy² ≤ r². r = 3 gives 29 pixels, each drawn through fill_rect so
// clipping applies.
void fill_circle(canvas_tag& c, int cx, int cy, int r, uint32_t colour)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (dx * dx + dy * dy <= r * r)
                fill_rect(c, cx + dx, cy + dy, 1, 1, colour);
}

// Each glyph takes 5 cells plus a 1-cell gap, and the last gap is dropped. "GAME OVER" at scale 3
// gives 9 * 18 - 3 = 159, which draw_text_centred starts at x = (320 - 159) / 2 = 80.
int text_width(const std::string& text, int scale)
{
    return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

void draw_text(canvas_tag& c, const std::string& text, int x, int y, int scale, uint32_t colour)
{
    for (char ch : text) {
        if (const char* rows = glyph_rows(ch))
            for (int i = 0; i < 35; ++i)
                if (rows[i] == '#')
                    fill_rect(c, x + (i % 5) * scale, y + (i / 5) * scale, scale, scale, colour);
        x += 6 * scale;
    }
}

void draw_text_centred(canvas_tag& c, const std::string& text, int y, int scale, uint32_t colour)
{
    draw_text(c, text, (width - text_width(text, scale)) / 2, y, scale, colour);
}

// Reads a little-endian 32-bit value. A missing file gives 0, and a short file leaves the unread
// high bytes at zero.
int32_t read_top_score()
{
    FILE* f = std::fopen(hiscore_path, "rb");
    if (!f)
        return 0;
    unsigned char b[4] = {0, 0, 0, 0};
    size_t n = std::fread(b, 1, 4, f);
    std::fclose(f);
    (void)n;
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
}

// Truncates the file and writes the four bytes little-endian. It succeeds only when all four were
// written and the close succeeded; fopen fails when the directory does not exist.
bool write_top_score(int32_t score)
{
    FILE* f = std::fopen(hiscore_path, "wb");
    if (!f)
        return false;
    uint32_t v = static_cast<uint32_t>(score);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    bool ok = std::fwrite(b, 1, 4, f) == 4;
    return std::fclose(f) == 0 && ok;
}

// Returns 0 on success, 1 on failure and 2 on bad usage. Both modes need exactly one value after
// the flag. strtol turns a non-numeric N into 0.
int run(const game_tag& game, int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0)
        return take_screenshot(game, argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--test-score") == 0)
        return record_score(static_cast<int32_t>(std::strtol(argv[2], nullptr, 10)));
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--screenshot FILE | --test-score N]\n", argv[0]);
        return 2;
    }
    return play(game);
}

}  // namespace demo
