// The carousel's pictures, run whole and headless: each game's own screenshot
// at the centre after every step, decoded when it comes near the screen and
// only then, and after the return from a game the unchanged pictures taken
// again, a replaced screenshot shown new and a broken one drawn as the
// "No Picture" stand-in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend_core_util.h"
#include "harness/scenario.h"
#include "library/games.h"
#include "library/screenshots.h"
#include "platform/input.h"
#include "platform/pictures.h"
#include "settings/settings.h"

namespace {

using frontcore::enter_frame_loop;
using frontcore::expect_clean;

const std::string fixture_game = FIXTURE_GAME;
constexpr int many_frames = 2000000;
// One step: the frame that asks, 26 frames of scrolling, and the frame that
// draws the new game at the centre.
constexpr int step_frames = 28;

// Colours without pure black, so that no pixel of a screenshot is transparent.
const uint32_t game_colours[] = {0xE03020, 0x20C040, 0x3050E0, 0xE0C020, 0x20C0C0, 0xC020C0, 0x808080};

void write_screenshot(const std::string& file, uint32_t rgb, int width = 204, int height = 154)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u | rgb);
    save_png(file, width, height, pixels.data(), false);
}

// An install with `count` games of one colour each (game i in game_colours[i]);
// each game writes started.txt and runs until go.txt appears in its folder.
std::string install_with_coloured_games(int count)
{
    const std::string install = make_install(true);
    for (int i = 0; i < count; ++i) {
        const std::string folder = "game" + std::to_string(i);
        add_game(install, folder, "Game " + std::to_string(i), "help.htm",
                 fixture_game + " --cwd-file started.txt --wait-file go.txt");
        write_screenshot(install + "/" + folder + "/data/screenshot.png", game_colours[i]);
    }
    return install;
}

// The colour each folder's screenshot had when the install was made.
uint32_t colour_of(const std::string& folder)
{
    return game_colours[std::stoi(folder.substr(4))];
}

std::vector<const game_tag*> records()
{
    std::vector<const game_tag*> list;
    for (const game_tag& game : game_list) {
        list.push_back(&game);
    }
    return list;
}

int pictures_held()
{
    int held = 0;
    for (const game_tag& game : game_list) {
        held += game.shot.held ? 1 : 0;
    }
    return held;
}

// The centre of the centred game's frame, where its screenshot is drawn opaque.
uint32_t centre_pixel(const script_tag& s)
{
    return s.pixel(320, 262);
}

// The "No Picture" stand-in's dark panel at the centre.
bool stand_in_at_centre(const script_tag& s)
{
    const uint32_t p = s.pixel(230, 200);
    const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF);
    const int b = static_cast<int>(p & 0xFF);
    return std::abs(r - 24) <= 1 && std::abs(g - 20) <= 1 && std::abs(b - 36) <= 1;
}

void step(script_tag& s, int key)
{
    s.key_press(key);
    s.frames(step_frames);
}

TEST(carousel_pictures_scenario, each_step_shows_the_centred_games_own_picture)
{
    const int count = 7;
    const auto result = run_scenario(install_with_coloured_games(count), [&](script_tag& s) {
        enter_frame_loop(s);
        s.check(game_count == count, "every game was scanned");
        const std::vector<const game_tag*> list = records();
        // At rest: the three drawn games and one more on each side.
        s.check(pictures_held() == 3, "game 0 at the centre: it and the next two hold pictures");

        for (int index = 0; index < count; ++index) {
            if (index > 0) {
                // A step decodes at most one picture a frame.
                s.key_press(key_right);
                for (int f = 0; f < step_frames; ++f) {
                    const int before = screenshots_decoded();
                    s.frames(1);
                    s.check(screenshots_decoded() - before <= 1, "one decode a frame at the most");
                }
            }
            const std::string where = "game " + std::to_string(index) + " centred: ";
            s.check(settings.cur_game == index, where + "the step arrived");
            const std::string& folder = list[static_cast<size_t>(index)]->folder;
            s.check(centre_pixel(s) == colour_of(folder), where + "its own screenshot is drawn at the centre");
            s.check(pictures_held() <= 5, where + "no more than five records hold pictures");
            for (const game_tag* game : list) {
                const bool near = game->x > -385 && game->x < 1025;
                s.check(game->shot.held == near, where + game->folder + " holds a picture only when near");
                if (game->image) {
                    s.check((image_pixel(game->image, 10, 10) & 0xFFFFFF) == colour_of(game->folder),
                            where + game->folder + " holds its own picture");
                }
            }
        }

        // Back along the carousel: the pictures come from the cache.
        const int before = screenshots_decoded();
        for (int index = count - 2; index >= count - 5; --index) {
            step(s, key_left);
            s.check(centre_pixel(s) == colour_of(list[static_cast<size_t>(index)]->folder),
                    "back at game " + std::to_string(index) + ": its picture");
        }
        s.check(screenshots_decoded() == before, "steps back decode nothing");
    });
    expect_clean(result);
}

TEST(carousel_pictures_scenario, after_a_game_unchanged_pictures_stay_and_changed_ones_are_shown_new)
{
    const auto result = run_scenario(install_with_coloured_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        const std::vector<const game_tag*> before_list = records();
        // Held, so that no later picture can be given the same address.
        std::map<std::string, image_handle> pictures;
        std::vector<std::string> names;
        for (const game_tag* game : before_list) {
            pictures[game->folder] = game->image;
            names.push_back(game->folder);
        }
        s.check(names.size() == 3 && pictures_held() == 3, "all three games hold their pictures");
        s.check(centre_pixel(s) == colour_of(names[0]), "the first game's picture at the centre");

        s.key_press(key_space);
        s.check(s.until([&] { return !s.read_file(names[0] + "/started.txt").empty(); }, many_frames),
                "Space starts the centred game");
        // While it runs the second game's screenshot is replaced by another
        // picture and the third's is broken.
        const uint32_t new_colour = 0x60E0A0;
        write_screenshot(s.install_dir() + "/" + names[1] + "/data/screenshot.png", new_colour, 200, 150);
        write_bytes(s.install_dir() + "/" + names[2] + "/data/screenshot.png", "\x89PNG\r\n\x1a\n broken");
        const int decoded_before = screenshots_decoded();
        write_bytes(s.install_dir() + "/" + names[0] + "/go.txt", "go");
        // The return ends with the launch status file written with 0.
        s.check(
            s.until([&] { return game_running == 0 && s.read_file("Config/settings2.cfg") == std::string(4, '\0'); },
                    many_frames),
            "the game ends and the launcher returns");
        s.frames(2);

        const std::vector<const game_tag*> after = records();
        s.check(after.size() == 3 && settings.cur_game == 0, "the rescan found the three games");
        if (after.size() != 3) {
            return;
        }
        s.check(after[0]->image == pictures.at(names[0]), "the unchanged picture is taken again");
        s.check(after[1]->image && after[1]->image != pictures.at(names[1]), "the replaced one is new");
        s.check(!after[2]->image && after[2]->shot.held, "the broken one gives no picture");
        s.check(screenshots_decoded() - decoded_before == 2, "only the two changed files were decoded");
        s.check(centre_pixel(s) == colour_of(names[0]), "the first game's picture at the centre again");

        step(s, key_right);
        s.check(centre_pixel(s) == new_colour, "the replaced screenshot is drawn");
        step(s, key_right);
        s.check(stand_in_at_centre(s), "the broken screenshot is drawn as the stand-in");
    });
    expect_clean(result);
}

} // namespace
