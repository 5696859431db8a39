// The floor for the launcher's CPU while nothing changes: a minimal SDL2
// program that opens a 640x480 window and presents the same frame 60 times a
// second, as a program that does no more than keep its window shown would.
//
//   present_floor [SECONDS]   (runs until ended when no time is given)
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {
volatile std::sig_atomic_t ending = 0;
void on_signal(int)
{
    ending = 1;
}
} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window =
        SDL_CreateWindow("Present Floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 640, 480)
                 : nullptr;
    if (!texture)
        return 1;
    const std::vector<uint32_t> frame(640 * 480, 0x0002050Au);
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto interval = std::chrono::microseconds(16667);
    auto due = start;
    while (!ending && (seconds <= 0 || clock::now() - start < std::chrono::duration<double>(seconds))) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        SDL_UpdateTexture(texture, nullptr, frame.data(), 640 * 4);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        // 60 a second also where presents do not wait for a vertical blank.
        due += interval;
        if (due > clock::now())
            std::this_thread::sleep_until(due);
        else
            due = clock::now();
    }
    SDL_Quit();
    return 0;
}
