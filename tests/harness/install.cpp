// Fixture installs for scenarios: a fresh temporary folder with Config and
// the build's six sounds, and game folders made to order. The folders are
// removed when the test process ends (set VEXA_KEEP_INSTALLS to keep them).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "harness/scenario.h"
#include "platform/pictures.h"

#ifndef VEXA_CONFIG_DIR
// Without a build-given folder the sounds path stays empty, so make_install copies no sounds at
// all.
#define VEXA_CONFIG_DIR ""
#endif

namespace fs = std::filesystem;

namespace {
// Copied by make_install from VEXA_CONFIG_DIR into each install's Config; a name missing there is
// skipped without a failure.
const char* const sound_files[] = {"vx_arcade1.ogg",   "vx_intro.ogg",   "click_button.ogg",
                                   "abort_error.ogg", "alert_open.ogg", "game_select.ogg"};

std::mutex installs_mutex;
std::vector<std::string> made_installs;
// Zero until the first install is remembered.
pid_t owner_pid = 0;

// Only the process that made them removes them: a scenario's child also runs
// exit handlers.
void remove_installs()
{
    // Any value of VEXA_KEEP_INSTALLS, even an empty one, keeps the folders.
    if (getpid() != owner_pid || std::getenv("VEXA_KEEP_INSTALLS"))
        return;
    // Errors are ignored so a folder already removed does not stop the others.
    std::error_code ignored;
    for (const std::string& folder : made_installs)
        fs::remove_all(folder, ignored);
}

void remember_install(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(installs_mutex);
    // The exit handler is registered once, on the first install, by the process that made it.
    if (made_installs.empty()) {
        owner_pid = getpid();
        std::atexit(remove_installs);
    }
    made_installs.push_back(folder);
}

// A small picture that is clearly not black, so masked drawing shows it:
// a colour gradient with a frame.
std::vector<uint32_t> screenshot_pixels(int width, int height, unsigned seed)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool frame = x < 2 || y < 2 || x >= width - 2 || y >= height - 2;
            // The seed shifts red and blue, so titles of different lengths give different
            // pictures: seed 5 at x = 0 gives red (40 + 185) & 0xFF = 225 and blue (120 + 265) &
            // 0xFF = 129; the outer two pixels on every side are white.
            uint32_t r = frame ? 255 : (40 + x + seed * 37) & 0xFF;
            uint32_t g = frame ? 255 : (40 + y) & 0xFF;
            uint32_t b = frame ? 255 : (120 + seed * 53) & 0xFF;
            pixels[size_t(y) * size_t(width) + size_t(x)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}
}  // namespace

void write_bytes(const std::string& path, const std::string& bytes)
{
    fs::path file(path);
    // Missing parent folders are made first; an existing file is truncated.
    if (file.has_parent_path())
        fs::create_directories(file.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string make_install(bool with_config)
{
    // mkdtemp fills in the XXXXXX in place, so it needs a writable, NUL-ended copy of the pattern.
    std::string pattern = (fs::temp_directory_path() / "vexa_scenario_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        return "";
    std::string folder = name.data();
    // Remembered before anything else goes in, so even an install without Config is removed at
    // exit.
    remember_install(folder);
    if (!with_config)
        return folder;
    fs::create_directories(folder + "/Config");
    std::string sounds = VEXA_CONFIG_DIR;
    std::error_code ignored;
    for (const char* sound : sound_files) {
        fs::path from = fs::path(sounds) / sound;
        if (!sounds.empty() && fs::is_regular_file(from, ignored))
            fs::copy_file(from, fs::path(folder) / "Config" / sound, ignored);
    }
    return folder;
}

void add_game(const std::string& install, const std::string& folder, const std::string& title,
              const std::string& info_url, const std::string& command_line, bool screenshot,
              const int32_t* top_score)
{
    std::string data = install + "/" + folder + "/data";
    // Three CRLF-ended lines: the title, the info address and the command line.
    write_bytes(data + "/info.dat", title + "\r\n" + info_url + "\r\n" + command_line + "\r\n");
    if (screenshot) {
        const int width = 204, height = 154;
        // The title's length is the seed, so the picture depends on the title.
        std::vector<uint32_t> pixels = screenshot_pixels(width, height, unsigned(title.size()));
        save_png(data + "/screenshot.png", width, height, pixels.data(), false);
    }
    if (top_score) {
        // Written as four little-endian bytes, two's complement for negatives: 258 becomes 02 01
        // 00 00.
        uint32_t value = uint32_t(*top_score);
        std::string bytes;
        for (int i = 0; i < 4; i++)
            bytes += char((value >> (8 * i)) & 0xFF);
        write_bytes(data + "/hiscore.dat", bytes);
    }
}
