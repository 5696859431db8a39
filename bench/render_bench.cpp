// Frame composition: our software renderer against SDL2's own software
// renderer (SDL_CreateSoftwareRenderer on a 640x480 surface) on the same
// scene, and a game-select-like frame with ours.
//
// The scene: the 640x480 backdrop with a colour multiply, five 200x150
// pictures at alpha 0.5 and 1, the 640x480 masked console skin at scale 1 and
// again at scale 4 about its centre, a 640x20 band at alpha 0.6, and fifteen
// 25-character texts drawn six times each. The game-select frame is the scene
// without the scale-4 console.
//
// Fair play for SDL: its texts are pre-rendered textures (one per text, white
// with the glyph coverage as alpha, tinted by colour modulation), since SDL
// has no text of its own; fully opaque pictures drawn at alpha 1 use SDL's
// no-blend mode, which gives the same pixels faster. Every SDL frame ends with
// SDL_RenderFlush so that its queued drawing is really done.
//
// Each benchmark repeats; the medians of the repetitions are compared at the
// end: "ratio" is SDL's median frame time over ours.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/pictures.h"
#include "platform/text.h"

namespace {

const char* const font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int text_count = 15;
const int text_repeats = 6;

struct scene_tag {
    image_handle backdrop, console;
    image_handle pictures[5];
    font_handle font;
    std::vector<std::string> texts;
};

// Picture of a screenshot's kind: smooth colours with detail, opaque.
image_handle synthetic_picture(int w, int h, int seed)
{
    std::vector<uint32_t> p((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int r = (x * 255 / w + seed * 40) & 255, g = (y * 255 / h + seed * 13) & 255;
            int b = ((x ^ y) * 3 + seed) & 255;
            p[(size_t)y * w + x] = 0xFF000000u | (uint32_t)(r << 16 | g << 8 | (b | 1));
        }
    return image_from_pixels(w, h, p.data(), true, 0);
}

// The console skin drawn where the real one is missing: an opaque frame
// around a black (transparent) screen opening.
image_handle synthetic_console()
{
    std::vector<uint32_t> p(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            bool opening = x >= 60 && x < 580 && y >= 70 && y < 390;
            p[(size_t)y * 640 + x] = opening ? 0u : 0x00203040u + (uint32_t)((x + y) & 63);
        }
    return image_from_pixels(640, 480, p.data(), false, image_masked);
}

scene_tag& scene()
{
    static scene_tag s;
    static bool made = false;
    if (made)
        return s;
    made = true;
    register_embedded_assets();
    s.backdrop = load_image(embedded_backdrop_name, image_masked);
    if (!s.backdrop)
        s.backdrop = synthetic_picture(640, 480, 9);
    set_auto_centre_handle(1);
    s.console = load_image(embedded_skin_name, image_masked);
    set_auto_centre_handle(0);
    if (!s.console) {
        s.console = synthetic_console();
        centre_image_handle(s.console);
    }
    for (int i = 0; i < 5; ++i)
        s.pictures[i] = synthetic_picture(200, 150, i);
    s.font = load_font(font_path, 22, font_style_smooth);
    const char* words[] = {"Game", "Select", "Score", "Play", "Delete", "Info", "Arcade", "Volume", "Music"};
    for (int i = 0; i < text_count; ++i) {
        std::string t;
        for (int k = 0; t.size() < 25; ++k)
            t += std::string(words[(i + k) % 9]) + " ";
        s.texts.push_back(t.substr(0, 25));
    }
    return s;
}

// Positions and colours of the scene, shared by both renderers.
struct text_place_tag {
    int x, y;
    int r, g, b;
};
text_place_tag text_place(int text, int repeat)
{
    // Five passes over itself like the select label, one grey shadow pass.
    bool shadow = repeat == 0;
    int x = 20 + (text % 2) * 300 + (shadow ? 2 : 0), y = 10 + text * 30 + (shadow ? 2 : 0);
    return shadow ? text_place_tag{x, y, 20, 20, 20} : text_place_tag{x, y, 250, 250, 10};
}

// ---------------------------------------------------------------------------
// Ours.

void draw_scene_ours(bool with_zoomed_console)
{
    scene_tag& s = scene();
    clear_screen();
    set_draw_colour(180, 160, 255);
    draw_image(s.backdrop, 0, 0, 0);
    set_draw_colour(255, 255, 255);
    for (int i = 0; i < 5; ++i) {
        set_draw_alpha(i % 2 ? 1.0f : 0.5f);
        draw_image(s.pictures[i], 20.0f + i * 110, 150.0f + (i % 2) * 120, 0);
    }
    set_draw_alpha(1.0f);
    draw_image(s.console, 320, 240, 0);
    if (with_zoomed_console) {
        set_draw_scale(4, 4);
        draw_image(s.console, 320, 240, 0);
        set_draw_scale(1, 1);
    }
    set_draw_colour(0, 0, 0);
    set_draw_alpha(0.6f);
    fill_rect(0, 112, 640, 20);
    set_draw_alpha(1.0f);
    set_font(s.font);
    for (int t = 0; t < text_count; ++t)
        for (int k = 0; k < text_repeats; ++k) {
            text_place_tag p = text_place(t, k);
            set_draw_colour(p.r, p.g, p.b);
            draw_text(s.texts[t], (float)p.x, (float)p.y);
        }
    set_draw_colour(255, 255, 255);
}

void ours_scene(benchmark::State& state)
{
    reset_draw_state();
    draw_scene_ours(true);
    for (auto _ : state) {
        draw_scene_ours(true);
        benchmark::DoNotOptimize(back_buffer()[320 * 240]);
    }
}

void ours_game_select_frame(benchmark::State& state)
{
    reset_draw_state();
    draw_scene_ours(false);
    for (auto _ : state) {
        draw_scene_ours(false);
        benchmark::DoNotOptimize(back_buffer()[320 * 240]);
    }
}

// ---------------------------------------------------------------------------
// SDL's software renderer.

struct sdl_scene_tag {
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* backdrop = nullptr;
    SDL_Texture* console = nullptr;
    SDL_Texture* pictures[5] = {};
    std::vector<SDL_Texture*> texts;
    std::vector<SDL_Rect> text_sizes;
};

// A texture from a picture's straight RGBA pixels (masked black is already alpha 0).
SDL_Texture* texture_of(SDL_Renderer* renderer, const image_handle& image)
{
    int w = image_width(image), h = image_height(image);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < w; ++x)
            row[x] = image_pixel(image, x, y);
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return texture;
}

// A text pre-rendered with our glyphs: white, the coverage as alpha.
SDL_Texture* text_texture(SDL_Renderer* renderer, const std::string& text, SDL_Rect* size)
{
    reset_draw_state();
    set_font(scene().font);
    int w = measure_text_width(text) + 4, h = font_line_height() + 4;
    draw_text(text, 0, 0);
    std::vector<uint32_t> p((size_t)w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[(size_t)y * w + x] = (back_buffer_pixel(x, y) & 0xFFu) << 24 | 0x00FFFFFFu;
    *size = SDL_Rect{0, 0, w, h};
    return texture_of(renderer, image_from_pixels(w, h, p.data(), true, 0));
}

sdl_scene_tag& sdl_scene()
{
    static sdl_scene_tag s;
    if (s.renderer)
        return s;
    scene_tag& ours = scene();
    s.target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    s.renderer = SDL_CreateSoftwareRenderer(s.target);
    s.backdrop = texture_of(s.renderer, ours.backdrop);
    SDL_SetTextureBlendMode(s.backdrop, SDL_BLENDMODE_NONE);
    s.console = texture_of(s.renderer, ours.console);
    for (int i = 0; i < 5; ++i)
        s.pictures[i] = texture_of(s.renderer, ours.pictures[i]);
    for (const std::string& t : ours.texts) {
        SDL_Rect size;
        s.texts.push_back(text_texture(s.renderer, t, &size));
        s.text_sizes.push_back(size);
    }
    reset_draw_state();
    return s;
}

void draw_scene_sdl(sdl_scene_tag& s, bool with_zoomed_console)
{
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    SDL_SetTextureColorMod(s.backdrop, 180, 160, 255);
    SDL_RenderCopy(s.renderer, s.backdrop, nullptr, nullptr);
    for (int i = 0; i < 5; ++i) {
        bool opaque = i % 2 != 0;
        SDL_SetTextureBlendMode(s.pictures[i], opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(s.pictures[i], opaque ? 255 : 128);
        SDL_Rect dst{20 + i * 110, 150 + (i % 2) * 120, 200, 150};
        SDL_RenderCopy(s.renderer, s.pictures[i], nullptr, &dst);
    }
    SDL_RenderCopy(s.renderer, s.console, nullptr, nullptr);
    if (with_zoomed_console) {
        SDL_Rect zoomed{320 - 4 * 320, 240 - 4 * 240, 4 * 640, 4 * 480};
        SDL_RenderCopy(s.renderer, s.console, nullptr, &zoomed);
    }
    SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 153);
    SDL_Rect band{0, 112, 640, 20};
    SDL_RenderFillRect(s.renderer, &band);
    for (int t = 0; t < text_count; ++t)
        for (int k = 0; k < text_repeats; ++k) {
            text_place_tag p = text_place(t, k);
            SDL_SetTextureColorMod(s.texts[t], (Uint8)p.r, (Uint8)p.g, (Uint8)p.b);
            SDL_Rect dst{p.x, p.y, s.text_sizes[t].w, s.text_sizes[t].h};
            SDL_RenderCopy(s.renderer, s.texts[t], nullptr, &dst);
        }
    SDL_RenderFlush(s.renderer);
}

void sdl_scene_bench(benchmark::State& state)
{
    sdl_scene_tag& s = sdl_scene();
    draw_scene_sdl(s, true);
    for (auto _ : state) {
        draw_scene_sdl(s, true);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(s.target->pixels)[320 * 240]);
    }
}

void sdl_game_select_frame(benchmark::State& state)
{
    sdl_scene_tag& s = sdl_scene();
    draw_scene_sdl(s, false);
    for (auto _ : state) {
        draw_scene_sdl(s, false);
        benchmark::DoNotOptimize(static_cast<uint32_t*>(s.target->pixels)[320 * 240]);
    }
}

const int repetitions = 15;
BENCHMARK(ours_scene)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->UseRealTime();
BENCHMARK(sdl_scene_bench)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->UseRealTime();
BENCHMARK(ours_game_select_frame)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->UseRealTime();
BENCHMARK(sdl_game_select_frame)->Unit(benchmark::kMicrosecond)->Repetitions(repetitions)->UseRealTime();

// Keeps the median of every benchmark for the closing comparison.
class median_reporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> medians_us;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_us[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    median_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& m = reporter.medians_us;
    auto median = [&](const char* name) {
        auto it = m.find(name);
        return it == m.end() ? 0.0 : it->second;
    };
    double ours = median("ours_scene"), sdl = median("sdl_scene_bench");
    double ours_select = median("ours_game_select_frame"), sdl_select = median("sdl_game_select_frame");
    std::printf("\nMedian per frame over %d repetitions:\n", repetitions);
    if (ours > 0 && sdl > 0)
        std::printf("  scene:             ours %8.1f us   SDL software %8.1f us   ratio %.2fx (goal >= 4x)\n", ours,
                    sdl, sdl / ours);
    if (ours_select > 0)
        std::printf("  game select frame: ours %8.1f us   SDL software %8.1f us   (goal ours < 500 us)\n", ours_select,
                    sdl_select);
    benchmark::Shutdown();
    return 0;
}
