// The folder scan: which sub-folders are games, what each record holds, the
// initials file the scan creates, and where the records stand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "library/games.h"
#include "library/screenshots.h"
#include "platform/display.h"
#include "settings/settings.h"

using fixture::le_bytes;
using fixture::read_bytes;
using fixture::write_bytes;
using fixture::fs::path;

namespace {

// Stands for a data file that is a folder instead.
const std::string as_folder = "<folder>";
// Three CRLF-ended lines that the cases expect back as title, info_url and app_file, in that
// order.
const std::string standard_info = "Space Rocks\r\ngames/rocks.htm\r\nrocks --fast\r\n";
// Expected contents of an initials file the scan creates itself, as the cases with initials_after
// set to this value show.
const std::string question_marks = "\x3F\x3F\x3F\x0D\x0A";

// Each optional is one data file: no value means no file, as_folder means a folder in its place,
// and anything else is written as the file's bytes.
struct folder_case_tag {
    std::string folder;
    std::optional<std::string> info;
    std::optional<std::string> screenshot;
    std::optional<std::string> hiscore;
    std::optional<std::string> initials;
    // Expected record; not a game when is_game is false.
    bool is_game;
    bool has_image;
    std::string title;
    std::string info_url;
    std::string app_file;
    int32_t t_sc;
    std::string init;
    std::string b_sc;
    // The initials file after the scan: "<missing>", as_folder or its bytes.
    std::string initials_after;
};

std::vector<folder_case_tag> folder_cases()
{
    // A screenshot that is not a picture, or is a folder, still makes a game, but one with no
    // picture.
    const std::string png = fixture::tiny_png();
    const std::string title = "Space Rocks";
    const std::string url = "games/rocks.htm";
    // Info lines may end in CRLF, LF or NUL; lone CRs are dropped from within a line, lines past
    // the third are ignored, and a missing line leaves its field empty.
    const std::string app = "rocks --fast";
    // b_sc reads "Top Score: <t_sc> ... <init>" when t_sc is non-zero and this text when it is
    // zero. t_sc is read little-endian, so the two bytes 0x34 0x12 give 0x1234 = 4660; bytes after
    // the number are ignored and -5 is shown as it is.
    const std::string na = "Top Score Unavailable";
    // Marks an initials file that must not exist after the scan.
    const std::string missing = "<missing>";
    // One case a row or two.
    // clang-format off
    return {
        {"info_without_screenshot", standard_info, {}, le_bytes({10}), {}, false, false, "", "", "", 0, "", "",
         missing},
        {"screenshot_without_info", {}, png, {}, {}, false, false, "", "", "", 0, "", "", missing},
        {"plain", standard_info, png, {}, {}, true, true, title, url, app, 0, "???", na, missing},
        {"score_1200", standard_info, png, le_bytes({1200}), {}, true, true, title, url, app, 1200, "???",
         "Top Score: 1200 ... ???", question_marks},
        {"initials_without_score", standard_info, png, {}, "XYZ\r\n", true, true, title, url, app, 0, "???", na,
         "XYZ\r\n"},
        {"empty_initials_75", standard_info, png, le_bytes({75}), "", true, true, title, url, app, 75, "",
         "Top Score: 75 ... ", ""},
        {"long_initials", standard_info, png, le_bytes({300}) + "rest", "ABCDEF\r\nsecond\r\n", true, true, title,
         url, app, 300, "ABCDEF", "Top Score: 300 ... ABCDEF", "ABCDEF\r\nsecond\r\n"},
        {"negative_score", standard_info, png, le_bytes({-5}), "BOB\r\n", true, true, title, url, app, -5, "BOB",
         "Top Score: -5 ... BOB", "BOB\r\n"},
        {"zero_score", standard_info, png, le_bytes({0}), {}, true, true, title, url, app, 0, "???", na,
         question_marks},
        {"empty_hiscore", standard_info, png, "", {}, true, true, title, url, app, 0, "???", na, question_marks},
        {"short_hiscore", standard_info, png, std::string("\x34\x12", 2), "AL\n", true, true, title, url, app,
         0x1234, "AL", "Top Score: 4660 ... AL", "AL\n"},
        {"lf_lines", "Space Rocks\ngames/rocks.htm\nrocks --fast\nextra\n", png, {}, {}, true, true, title, url,
         app, 0, "???", na, missing},
        {"nul_lines", std::string("Space Rocks\0games/rocks.htm\0rocks --fast", 40), png, {}, {}, true, true, title,
         url, app, 0, "???", na, missing},
        {"crs_dropped", "Spa\rce Rocks\r\r\ngames/rocks.htm", png, {}, {}, true, true, title, url, "", 0, "???", na,
         missing},
        {"two_lines", "Only Title\r\nhelp.htm\r\n", png, {}, {}, true, true, "Only Title", "help.htm", "", 0, "???",
         na, missing},
        {"high_bytes", "Caf\xE9 \xFF\r\nx\r\ny\r\n", png, le_bytes({9}), "\xC9\xE9!\r\n", true, true,
         "Caf\xE9 \xFF", "x", "y", 9, "\xC9\xE9!", "Top Score: 9 ... \xC9\xE9!", "\xC9\xE9!\r\n"},
        {"spi\xC3\xA9l \xFF\xFE", standard_info, png, le_bytes({1}), {}, true, true, title, url, app, 1, "???",
         "Top Score: 1 ... ???", question_marks},
        {"broken_screenshot", standard_info, "not a picture at all", {}, {}, true, false, title, url, app, 0, "???",
         na, missing},
        {"screenshot_is_folder", standard_info, as_folder, {}, {}, true, false, title, url, app, 0, "???", na,
         missing},
        {"info_is_folder", as_folder, png, {}, {}, true, true, "", "", "", 0, "???", na, missing},
        {"hiscore_is_folder", standard_info, png, as_folder, {}, true, true, title, url, app, 0, "???", na,
         question_marks},
        {"initials_is_folder", standard_info, png, le_bytes({50}), as_folder, true, true, title, url, app, 50, "???",
         "Top Score: 50 ... ???", as_folder},
    };
    // clang-format on
}

void place_file(const path& file, const std::optional<std::string>& content)
{
    // An empty optional creates nothing.
    if (!content) {
        return;
    }
    if (*content == as_folder) {
        // A folder under the data file's name, so the scan meets a folder where it expects a file.
        fixture::fs::create_directories(file);
    } else {
        write_bytes(file, *content);
    }
}

void make_folder(const path& root, const folder_case_tag& c)
{
    // The layout the scan reads: <root>/<folder>/data/ holding up to four named files.
    path data = root / c.folder / "data";
    fixture::fs::create_directories(data);
    place_file(data / "info.dat", c.info);
    place_file(data / "screenshot.png", c.screenshot);
    place_file(data / "hiscore.dat", c.hiscore);
    place_file(data / "initials.dat", c.initials);
}

// A game with the standard info, a screenshot and nothing else.
void make_game(const path& root, const std::string& folder)
{
    // Only the folder, info and screenshot matter; make_folder ignores the expected-record fields.
    make_folder(root, {folder, standard_info, fixture::tiny_png(), {}, {}, true, true, "", "", "", 0, "", "", ""});
}

std::string initials_after(const path& file)
{
    // Lets a case expect as_folder for an initials.dat that is a folder.
    if (fixture::fs::is_directory(file)) {
        return as_folder;
    }
    return read_bytes(file);
}

const game_tag* find_game(const std::string& folder)
{
    // A linear search by folder name; the null result is what the tests read as "not a game".
    for (const game_tag& game : game_list) {
        if (game.folder == folder) {
            return &game;
        }
    }
    return nullptr;
}

// Sub-folders in the order the platform's listing gives them.
std::vector<std::string> listed_folders(const path& root)
{
    // Reproduces the listing without going through the scan, skipping "." and "..", so the order
    // can be compared without assuming any sort.
    std::vector<std::string> names;
    dir_handle dir = open_dir(root.string());
    // The loop ends at the first empty name next_dir_entry returns.
    for (std::string name = next_dir_entry(dir); !name.empty(); name = next_dir_entry(dir)) {
        if (name != "." && name != ".." && path_kind((root / name).string()) == 2) {
            names.push_back(name);
        }
    }
    return names;
}

std::vector<std::string> game_folders()
{
    // Folder names in game_list order.
    std::vector<std::string> names;
    for (const game_tag& game : game_list) {
        names.push_back(game.folder);
    }
    return names;
}

class folder_scan : public fixture::temp_folder_test {
  protected:
    void SetUp() override
    {
        // Clears the global settings, both record lists, the screenshot cache and game_count
        // before each test, so records or decoded pictures from an earlier test cannot be counted
        // here.
        fixture::temp_folder_test::SetUp();
        settings = settings_tag{};
        game_tag::remove_all();
        filelist_tag::remove_all();
        empty_screenshot_cache();
        game_count = 0;
    }

    void TearDown() override
    {
        // Records are removed before the base teardown deletes the temporary folder.
        game_tag::remove_all();
        filelist_tag::remove_all();
        fixture::temp_folder_test::TearDown();
    }
};

TEST_F(folder_scan, every_kind_of_game_folder_gives_its_record)
{
    const std::vector<folder_case_tag> cases = folder_cases();
    for (const folder_case_tag& c : cases) {
        make_folder(root, c);
    }
    // Neither a file nor a folder without data is a game.
    write_bytes(root / "readme.txt", "hello\r\n");
    fixture::fs::create_directory(root / "empty_folder");

    // Comparing the counter before and after makes decoding by an earlier test irrelevant.
    const int decoded_before = screenshots_decoded();
    rebuild_game_library();
    // The scan notes the screenshots and decodes none of them.
    EXPECT_EQ(screenshots_decoded(), decoded_before);

    int games = 0;
    for (const folder_case_tag& c : cases) {
        SCOPED_TRACE(c.folder);
        const game_tag* game = find_game(c.folder);
        // ASSERT stops this case at a wrong game or not-game answer, before the record is
        // dereferenced.
        ASSERT_EQ(game != nullptr, c.is_game);
        // Checked for non-games too, which must get no initials file.
        EXPECT_EQ(initials_after(root / c.folder / "data/initials.dat"), c.initials_after);
        if (!game) {
            continue;
        }
        games++;
        // After the scan the record holds only the path, not the picture; screenshot_picture
        // decodes it on demand.
        EXPECT_FALSE(game->image);
        EXPECT_FALSE(game->shot.held);
        // The stored path is relative to the scan root and uses backslashes.
        EXPECT_EQ(game->shot.path, c.folder + "\\data\\screenshot.png");
        const image_handle picture = screenshot_picture(game->shot);
        // Null for a broken screenshot or one that is a folder.
        EXPECT_EQ(picture != nullptr, c.has_image);
        if (picture) {
            EXPECT_EQ(image_width(picture), 6);
            EXPECT_EQ(image_height(picture), 4);
        }
        EXPECT_EQ(game->title, c.title);
        EXPECT_EQ(game->info_url, c.info_url);
        EXPECT_EQ(game->app_file, c.app_file);
        EXPECT_EQ(game->t_sc, c.t_sc);
        EXPECT_EQ(game->init, c.init);
        EXPECT_EQ(game->b_sc, c.b_sc);
        EXPECT_EQ(game->y, 262);
    }
    EXPECT_EQ(game_count, games);
    EXPECT_EQ(static_cast<int>(game_list.size()), games);
    // Every sub-folder is listed, in the platform's listing order; the scan
    // sorts nothing itself.
    std::vector<std::string> folders;
    for (const filelist_tag& entry : folder_list) {
        folders.push_back(entry.game_folder);
    }
    // folder_list holds every sub-folder, game or not, in listing order.
    EXPECT_EQ(folders, listed_folders(root));
    std::vector<std::string> expected_games = listed_folders(root);
    // Filtering the listing down to games gives the order game_list must have.
    expected_games.erase(std::remove_if(expected_games.begin(), expected_games.end(),
                                        [](const std::string& name) { return find_game(name) == nullptr; }),
                         expected_games.end());
    EXPECT_EQ(game_folders(), expected_games);
}

TEST_F(folder_scan, no_games_gives_an_empty_list)
{
    // The first case has info but no screenshot, so there is no game.
    make_folder(root, folder_cases()[0]);
    // A non-zero count beforehand shows the scan sets it to 0 rather than leaving it.
    game_count = 4;
    rebuild_game_library();
    EXPECT_TRUE(game_list.empty());
    EXPECT_EQ(game_count, 0);
}

// The stored cur_game before the scan, the value the scan must leave, and the expected x of each
// game in list order.
struct position_case_tag {
    int32_t cur_game;
    int32_t cur_game_after;
    std::vector<int32_t> x;
};

TEST_F(folder_scan, positions_centre_game_cur_game_and_an_index_outside_the_list_takes_the_nearest_end)
{
    // Made out of name order: the games come in name order all the same.
    for (const char* name : {"gamma", "alpha", "beta"}) {
        make_game(root, name);
    }
    const int32_t largest = std::numeric_limits<int32_t>::max();
    const int32_t smallest = std::numeric_limits<int32_t>::min();
    // x is 320 + 260 * (i - cur_game): cur_game 1 gives 60, 320 and 580, putting the chosen game
    // at 320. An index outside the list acts as the nearest end: 3, 5 and the int32 maximum act as
    // 2, while negatives and the minimum act as 0.
    const std::vector<position_case_tag> cases = {
        {0, 0, {320, 580, 840}},
        {1, 1, {60, 320, 580}},
        {2, 2, {-200, 60, 320}},
        // Games removed by hand, or a hand-edited file: the last game for an
        // index past the end, the first for a negative one.
        {3, 2, {-200, 60, 320}},
        {5, 2, {-200, 60, 320}},
        {largest, 2, {-200, 60, 320}},
        {-1, 0, {320, 580, 840}},
        {-5, 0, {320, 580, 840}},
        {smallest, 0, {320, 580, 840}},
    };
    for (const position_case_tag& c : cases) {
        SCOPED_TRACE(c.cur_game);
        // Settings restart for each case; bbr, a_skin and gp_l get non-default values, so the
        // memcmp shows that the scan changes cur_game only.
        settings = settings_tag();
        settings.cur_game = c.cur_game;
        settings.bbr = 135;
        settings.a_skin = 4;
        settings.gp_l = -0.5f;
        // The copy is taken before the scan and differs from the input only in cur_game.
        settings_tag expected = settings;
        expected.cur_game = c.cur_game_after;
        rebuild_game_library();
        std::vector<int32_t> x;
        for (const game_tag& game : game_list) {
            x.push_back(game.x);
            EXPECT_EQ(game.y, 262);
        }
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(settings.cur_game, c.cur_game_after);
        EXPECT_EQ(std::memcmp(&settings, &expected, sizeof(settings_tag)), 0) << "the rest of the settings stays";
        EXPECT_EQ(game_count, 3);
        EXPECT_EQ(game_folders(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
    }
    // With no game at all there is no end to take: the index stays.
    for (const char* name : {"alpha", "beta", "gamma"}) {
        // Removing every game folder leaves nothing for the scan to find.
        fixture::fs::remove_all(root / name);
    }
    // Both an index past the end and a negative one survive unchanged when there are no games.
    for (int32_t stored : {7, -5}) {
        settings.cur_game = stored;
        rebuild_game_library();
        EXPECT_EQ(game_count, 0);
        EXPECT_EQ(settings.cur_game, stored);
    }
}

TEST_F(folder_scan, screenshots_are_drawn_about_their_centre)
{
    make_game(root, "only");
    rebuild_game_library();
    ASSERT_EQ(game_list.size(), 1u);
    // screenshot_picture decodes here, and this test checks where the decoded picture's handle
    // lies.
    const image_handle picture = screenshot_picture(game_list.front().shot);
    ASSERT_TRUE(picture);
    // The colour of the tiny_png pixels as they land in the buffer.
    const uint32_t blue = 0x3080C0;

    reset_draw_state();
    // With the handle at the centre of the 6x4 picture, the top-left lands at 100 - 6/2 = 97 and
    // 100 - 4/2 = 98.
    draw_image(picture, 100, 100, 0);
    // The 6x4 picture spans x 97..102 and y 98..101 around its handle.
    EXPECT_EQ(back_buffer_pixel(97, 98), blue);
    EXPECT_EQ(back_buffer_pixel(102, 101), blue);
    // One pixel past the left and right ends stays black.
    EXPECT_EQ(back_buffer_pixel(96, 98), 0u);
    EXPECT_EQ(back_buffer_pixel(103, 101), 0u);

    // Centring is off again after the decode: a picture loaded now has its
    // handle at the top-left corner.
    reset_draw_state();
    // The same file with its handle at (0, 0) covers x 100..105 and y 100..103.
    draw_image(load_image((root / "only/data/screenshot.png").string(), -1), 100, 100, 0);
    EXPECT_EQ(back_buffer_pixel(100, 100), blue);
    EXPECT_EQ(back_buffer_pixel(105, 103), blue);
    EXPECT_EQ(back_buffer_pixel(99, 100), 0u);
    reset_draw_state();
}

TEST_F(folder_scan, a_rescan_starts_from_nothing)
{
    make_game(root, "first");
    make_game(root, "second");
    rebuild_game_library();
    ASSERT_EQ(game_count, 2);

    // Between scans one game disappears and the other gains a score, so stale records would show
    // as a count of 2 or a missing score.
    fixture::fs::remove_all(root / "first");
    write_bytes(root / "second/data/hiscore.dat", le_bytes({40}));
    rebuild_game_library();
    EXPECT_EQ(game_count, 1);
    ASSERT_EQ(game_list.size(), 1u);
    EXPECT_EQ(game_list.front().folder, "second");
    EXPECT_EQ(game_list.front().b_sc, "Top Score: 40 ... ???");
    // folder_list is rebuilt as well, not appended to.
    EXPECT_EQ(folder_list.size(), 1u);

    // Emptying the game list keeps the count of the last scan.
    game_tag::remove_all();
    EXPECT_TRUE(game_list.empty());
    EXPECT_EQ(game_count, 1);
}

TEST_F(folder_scan, a_read_only_game_folder_stays_a_game)
{
    // A score of 900 and no initials.dat, so a writable folder would get an initials file.
    make_folder(
        root,
        {"locked", standard_info, fixture::tiny_png(), le_bytes({900}), {}, true, true, "", "", "", 0, "", "", ""});
    // Readable by everyone, writable by its owner only: the child below
    // cannot create the initials file.
    bool ok = fixture::run_unprivileged([&] {
        rebuild_game_library();
        const game_tag* game = find_game("locked");
        bool as_expected = game_count == 1 && game && game->t_sc == 900 && game->init == "???" &&
                           game->b_sc == "Top Score: 900 ... ???" && game->title == "Space Rocks" && screenshot_picture(game->shot) &&
                           !fixture::fs::exists(root / "locked/data/initials.dat");
        if (!as_expected) {
            ADD_FAILURE() << "read-only game folder scanned wrongly";
        }
        return as_expected;
    });
    EXPECT_TRUE(ok);
}

TEST_F(folder_scan, unreadable_data_files_leave_the_fields_that_could_be_read)
{
    // Both folders would be full games with score 5 and initials JJ if their files could be read.
    make_folder(root, {"secret", standard_info, fixture::tiny_png(), le_bytes({5}), "JJ\r\n", true, true, "", "", "", 0,
                       "", "", ""});
    make_folder(root, {"hidden", standard_info, fixture::tiny_png(), le_bytes({5}), "JJ\r\n", true, true, "", "", "", 0,
                       "", "", ""});
    make_game(root, "open");
    // Only the owner may read info.dat and initials.dat.
    for (const char* name : {"info.dat", "initials.dat"}) {
        fixture::fs::permissions(root / "secret/data" / name, fixture::fs::perms::owner_read,
                                 fixture::fs::perm_options::replace);
    }
    // owner_all on the data folder keeps everyone but the owner out of it.
    fixture::fs::permissions(root / "hidden/data", fixture::fs::perms::owner_all, fixture::fs::perm_options::replace);
    bool ok = fixture::run_unprivileged([&] {
        rebuild_game_library();
        const game_tag* secret = find_game("secret");
        // The files of "secret" exist but cannot be opened; the data folder of
        // "hidden" cannot be entered, so for the scan its files do not exist.
        bool as_expected = game_count == 2 && find_game("open") && !find_game("hidden") && secret &&
                           secret->title.empty() && secret->app_file.empty() && secret->t_sc == 5 &&
                           secret->init == "???" && secret->b_sc == "Top Score: 5 ... ???" && screenshot_picture(secret->shot);
        if (!as_expected) {
            ADD_FAILURE() << "unreadable game files scanned wrongly";
        }
        return as_expected;
    });
    EXPECT_TRUE(ok);
}

} // namespace
