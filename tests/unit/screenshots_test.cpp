// Screenshots decoded on demand: when the cache gives a picture again and when
// the file is decoded anew, which records hold pictures, and what a rescan
// takes from the cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "library/games.h"
#include "library/screenshots.h"
#include "settings/settings.h"

using fixture::write_bytes;
using fixture::fs::path;

namespace {

const std::string standard_info = "Space Rocks\r\ngames/rocks.htm\r\nrocks --fast\r\n";

// A picture of one colour.
void write_picture(const path& file, uint32_t rgb, int width = 6, int height = 4)
{
    fixture::fs::create_directories(file.parent_path());
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF000000u | rgb);
    ASSERT_EQ(save_png(file.string(), width, height, pixels.data(), false), 1);
}

void make_game(const path& root, const std::string& folder, uint32_t rgb, int width = 6, int height = 4)
{
    write_bytes(root / folder / "data/info.dat", standard_info);
    write_picture(root / folder / "data/screenshot.png", rgb, width, height);
}

screenshot_tag noted(const std::string& folder)
{
    screenshot_tag shot;
    shot.path = folder + "\\data\\screenshot.png";
    shot.stamp = file_stamp(shot.path);
    return shot;
}

uint32_t colour_of(const image_handle& image)
{
    return image ? image_pixel(image, 0, 0) & 0xFFFFFFu : 0xDEADu;
}

class screenshot_cache : public fixture::temp_folder_test {
  protected:
    void SetUp() override
    {
        fixture::temp_folder_test::SetUp();
        settings = settings_tag{};
        game_tag::remove_all();
        empty_screenshot_cache();
    }

    void TearDown() override
    {
        game_tag::remove_all();
        filelist_tag::remove_all();
        empty_screenshot_cache();
        fixture::temp_folder_test::TearDown();
    }
};

struct change_case_tag {
    const char* name;
    // Changes alpha's screenshot after its first decode (or leaves it).
    std::function<void(const path& file)> change;
    bool reused;
    uint32_t colour_after;
};

const uint32_t red = 0xC02010;
const uint32_t green = 0x20C040;

void set_mtime(const path& file, fixture::fs::file_time_type time)
{
    fixture::fs::last_write_time(file, time);
}

// The rule: a cached picture is taken again only for the same path, the same
// file on the disk, the same size and the same modification time.
TEST_F(screenshot_cache, a_picture_is_reused_only_while_its_file_is_unchanged)
{
    const std::vector<change_case_tag> cases = {
        {"unchanged", [](const path&) {}, true, red},
        {"touched_only",
         [](const path& file) { set_mtime(file, fixture::fs::last_write_time(file) + std::chrono::seconds(1)); }, false,
         red},
        {"rewritten_larger", [](const path& file) { write_picture(file, green, 9); }, false, green},
        {"rewritten_same_size_new_time",
         [](const path& file) {
             const auto time = fixture::fs::last_write_time(file);
             write_picture(file, green);
             set_mtime(file, time + std::chrono::seconds(1));
         },
         false, green},
        // Another file put in its place, with the old size and time.
        {"replaced_by_another_file",
         [](const path& file) {
             const auto time = fixture::fs::last_write_time(file);
             const path other = file.parent_path() / "other.png";
             write_picture(other, red);
             set_mtime(other, time);
             fixture::fs::rename(other, file);
         },
         false, red},
        // Rewritten in place with the same size and time: by the rule it is
        // the same file, and its picture is taken again.
        {"same_size_and_time_in_place",
         [](const path& file) {
             const auto time = fixture::fs::last_write_time(file);
             write_picture(file, green);
             set_mtime(file, time);
         },
         true, red},
        {"made_unreadable_as_a_picture", [](const path& file) { write_bytes(file, "no picture here"); }, false,
         0xDEADu},
    };
    for (const change_case_tag& c : cases) {
        SCOPED_TRACE(c.name);
        empty_screenshot_cache();
        make_game(root, "alpha", red);
        const image_handle first = screenshot_picture(noted("alpha"));
        ASSERT_EQ(colour_of(first), red);

        c.change(root / "alpha/data/screenshot.png");
        const int decoded_before = screenshots_decoded();
        const image_handle again = screenshot_picture(noted("alpha"));
        EXPECT_EQ(again == first, c.reused);
        EXPECT_EQ(screenshots_decoded() - decoded_before, c.reused ? 0 : 1);
        EXPECT_EQ(colour_of(again), c.colour_after);
        // Asked once more, the new outcome comes from the cache.
        EXPECT_EQ(screenshot_picture(noted("alpha")), again);
        EXPECT_EQ(screenshots_decoded() - decoded_before, c.reused ? 0 : 1);
    }
}

TEST_F(screenshot_cache, the_least_recently_used_pictures_leave_first)
{
    const int total = static_cast<int>(screenshot_cache_pictures) + 1;
    for (int i = 0; i < total; ++i) {
        make_game(root, "game" + std::to_string(i), 0x101010u * static_cast<uint32_t>(i + 1));
    }
    const image_handle kept = screenshot_picture(noted("game0"));
    const image_handle dropped = screenshot_picture(noted("game1"));
    for (int i = 2; i < total; ++i) {
        screenshot_picture(noted("game" + std::to_string(i)));
        // Used again on every round, game0 stays among the most recent.
        EXPECT_EQ(screenshot_picture(noted("game0")), kept);
    }
    const int decoded_before = screenshots_decoded();
    EXPECT_EQ(screenshot_picture(noted("game0")), kept);
    EXPECT_EQ(screenshots_decoded(), decoded_before);
    const image_handle decoded_again = screenshot_picture(noted("game1"));
    EXPECT_NE(decoded_again, dropped);
    EXPECT_EQ(colour_of(decoded_again), colour_of(dropped));
    EXPECT_EQ(screenshots_decoded(), decoded_before + 1);

    // A picture with more pixels than the whole cache may hold is decoded
    // whenever it is asked for, and pushes no other picture out.
    const int huge_height = 2048;
    const int huge_width = static_cast<int>(screenshot_cache_pixels / huge_height) + 1;
    make_game(root, "huge", 0x405060, huge_width, huge_height);
    const image_handle huge = screenshot_picture(noted("huge"));
    ASSERT_EQ(image_width(huge), huge_width);
    EXPECT_NE(screenshot_picture(noted("huge")), huge);
    EXPECT_EQ(screenshot_picture(noted("game0")), kept);
    EXPECT_EQ(screenshot_picture(noted("game1")), decoded_again);
    EXPECT_EQ(screenshots_decoded(), decoded_before + 3);
}

std::vector<bool> held_flags()
{
    std::vector<bool> held;
    for (const game_tag& game : game_list) {
        EXPECT_EQ(game.shot.held, game.image != nullptr) << game.folder;
        held.push_back(game.shot.held);
    }
    return held;
}

// Records hold their pictures only inside the range asked for; a rescan
// decodes nothing and its records take the unchanged pictures again.
TEST_F(screenshot_cache, records_hold_pictures_near_the_screen_and_rescans_reuse_them)
{
    const uint32_t colours[] = {0x800000, 0x008000, 0x000080, 0x808000, 0x008080, 0x800080};
    for (int i = 0; i < 6; ++i) {
        make_game(root, "game" + std::to_string(i), colours[i]);
    }
    settings.cur_game = 1;
    int decoded_before = screenshots_decoded();
    rebuild_game_library();
    ASSERT_EQ(game_count, 6);
    EXPECT_EQ(screenshots_decoded(), decoded_before);
    EXPECT_EQ(held_flags(), std::vector<bool>(6, false));

    // Positions follow the listing order; find the records by their x.
    hold_screenshots_between(0, 600); // x 60, 320 and 580
    EXPECT_EQ(screenshots_decoded(), decoded_before + 3);
    std::vector<image_handle> held_pictures;
    for (const game_tag& game : game_list) {
        EXPECT_EQ(game.shot.held, game.x > 0 && game.x < 600) << game.folder;
        if (game.shot.held) {
            EXPECT_EQ(colour_of(game.image), colour_of(screenshot_picture(game.shot)));
            held_pictures.push_back(game.image);
        }
    }

    hold_screenshots_between(300, 900); // x 320, 580 and 840: one more decode
    EXPECT_EQ(screenshots_decoded(), decoded_before + 4);
    for (const game_tag& game : game_list) {
        EXPECT_EQ(game.shot.held, game.x > 300 && game.x < 900) << game.folder;
    }

    // The same folders again: nothing is decoded, the pictures are the same.
    decoded_before = screenshots_decoded();
    rebuild_game_library();
    EXPECT_EQ(held_flags(), std::vector<bool>(6, false));
    hold_screenshots_between(0, 600);
    EXPECT_EQ(screenshots_decoded(), decoded_before);
    std::vector<image_handle> after_rescan;
    for (const game_tag& game : game_list) {
        if (game.shot.held) {
            after_rescan.push_back(game.image);
        }
    }
    EXPECT_EQ(after_rescan, held_pictures);
}

} // namespace
