// Deleting a game's folder and clearing its top score.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "folder_fixture.h"
#include "frontend/game_removal.h"
#include "frontend/game_select.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "platform/dialogs.h"
#include "platform/test_seam.h"
#include "settings/settings.h"

using fixture::le_bytes;
using fixture::read_bytes;
using fixture::write_bytes;
using fixture::fs::path;

namespace {

// The `data/info.dat` written for each fake game: three CRLF-terminated lines.
const std::string info = "Game\r\nhelp.htm\r\ngame\r\n";

struct box_tag {
    std::string text;
    int icon;
};

// Holds every message box the hook catches. It sits at file scope so the captureless hook lambda
// can append to it, and `SetUp` empties it before each test.
std::vector<box_tag> boxes;

// Writes the two data files that are enough for a rescan to list the folder, as the tests expect
// of alpha.
void make_game(const path& folder)
{
    write_bytes(folder / "data/info.dat", info);
    write_bytes(folder / "data/screenshot.png", fixture::tiny_png());
}

// Flattens `game_list` into folder names in list order, so one equality checks both the membership
// and the order of a rescan.
std::vector<std::string> game_folders()
{
    std::vector<std::string> names;
    for (const game_tag& game : game_list) {
        names.push_back(game.folder);
    }
    return names;
}

// The exact warning text expected, with the folder name spliced in unchanged, even when it is
// empty or path-like.
std::string delete_warning(const std::string& folder)
{
    return "Delete Failed ... Please delete the '" + folder + "' game folder manually.";
}

// Each test runs with `root/games` as the working directory. `outside` is a sibling of `games`
// holding `keep.txt`, which no deletion may reach.
class removal : public fixture::temp_folder_test {
  protected:
    path outside;

    void SetUp() override
    {
        fixture::temp_folder_test::SetUp();
        // Default settings each test, so a `cur_game` left by an earlier test cannot leak into the
        // checks.
        settings = settings_tag{};
        start_dir = current_dir();
        boxes.clear();
        test_hooks_tag hooks;
        // The hook records each box's text and icon and answers 1. The boolean argument is
        // ignored.
        hooks.on_message_box = [](const std::string& text, int icon, bool) {
            boxes.push_back({text, icon});
            return 1;
        };
        install_test_hooks(hooks);

        outside = root / "outside";
        // An assertion here stops `SetUp`, so no test runs without its outside folder.
        ASSERT_TRUE(fixture::fs::create_directory(outside));
        write_bytes(outside / "keep.txt", "keep");
        fixture::fs::create_directory(root / "games");
        // `change_dir` reports success as 1.
        ASSERT_EQ(change_dir((root / "games").string()), 1);
        // Recorded again after the move into `games`, because delete and clear must leave the
        // working directory where it was. Each test compares `current_dir()` against this value.
        start_dir = current_dir();
        games = root / "games";
    }

    void TearDown() override
    {
        remove_test_hooks();
        // Empties the global lists and `cur_folder`, so the next test starts with no games
        // selected or listed.
        game_tag::remove_all();
        filelist_tag::remove_all();
        cur_folder.clear();
        fixture::temp_folder_test::TearDown();
    }

    // A sentinel list that only a rescan replaces.
    void mark_game_list()
    {
        // Clears first so the marker is the only entry, and `game_folders()` equals `{"<not
        // rescanned>"}` unless something rebuilt the list.
        game_tag::remove_all();
        game_tag marker;
        marker.folder = "<not rescanned>";
        game_list.push_back(marker);
    }

    path games;
};

TEST_F(removal, deleting_takes_read_only_files_and_nested_folders_but_not_linked_ones)
{
    make_game(games / "alpha");
    make_game(games / "doomed");
    path doomed = games / "doomed";
    write_bytes(doomed / "levels/one/deep/map.dat", "map");
    write_bytes(doomed / "levels/two.dat", "two");
    write_bytes(doomed / "readme.txt", "read only");
    // The link inside `doomed` points at `outside`. Deleting must remove the link itself, not what
    // it leads to.
    fixture::fs::create_directory_symlink(outside, doomed / "linked");
    // The deleting user owns everything, the outside folder included, so only
    // the rule never to follow a link keeps keep.txt alive.
    fixture::give_tree_to_unprivileged(root);
    for (const path& file : {doomed / "readme.txt", doomed / "levels/two.dat", doomed / "levels/one/deep/map.dat"}) {
        fixture::fs::permissions(file, fixture::fs::perms::owner_read, fixture::fs::perm_options::replace);
    }
    // These folders keep read and execute but lose write, so the delete must succeed despite
    // read-only files and unwritable nested folders.
    for (const path& folder : {doomed / "levels/one/deep", doomed / "levels/one", doomed / "data"}) {
        fixture::fs::permissions(folder, fixture::fs::perms::owner_read | fixture::fs::perms::owner_exec,
                                 fixture::fs::perm_options::replace);
    }
    // Deleting the selected game is expected to reset `cur_game` to 0 and rescan down to alpha
    // alone.
    settings.cur_game = 1;
    cur_folder = "doomed";

    // The lambda runs in the unprivileged child. Its checks are folded into the returned bool, and
    // `ADD_FAILURE` adds a message.
    bool ok = fixture::run_unprivileged([&] {
        delete_game_folder();
        bool as_expected = boxes.empty() && settings.cur_game == 0 &&
                           game_folders() == std::vector<std::string>{"alpha"} && game_count == 1 &&
                           game_list.front().x == 320 && current_dir() == start_dir;
        if (!as_expected) {
            ADD_FAILURE() << "deleting a game folder handled wrongly";
        }
        return as_expected;
    });
    EXPECT_TRUE(ok);
    // `symlink_status` tests the path itself without following links, so a surviving folder or
    // leftover link both count as present.
    EXPECT_FALSE(fixture::fs::exists(fixture::fs::symlink_status(doomed)));
    EXPECT_EQ(read_bytes(outside / "keep.txt"), "keep");
    EXPECT_TRUE(fixture::fs::exists(games / "alpha/data/info.dat"));
}

// With a single game gone, the rescan yields an empty list and a zero count, and no box appears.
TEST_F(removal, deleting_the_only_game_leaves_none)
{
    make_game(games / "only");
    cur_folder = "only";
    delete_game_folder();
    EXPECT_FALSE(fixture::fs::exists(games / "only"));
    EXPECT_TRUE(game_list.empty());
    EXPECT_EQ(game_count, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(removal, a_folder_name_that_is_not_a_bare_name_is_refused_with_the_warning)
{
    make_game(games / "alpha");
    // A file directly under `games/data`: its survival shows that names resolving to the games
    // folder itself deleted nothing.
    write_bytes(games / "data/hiscore.dat", "x");
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("../outside"),
                                    std::string("alpha/data"), std::string("alpha\\data")}) {
        SCOPED_TRACE(name);
        boxes.clear();
        // Set to 2 on every pass so that any reset would show. A refused name must leave it and
        // the marker list untouched.
        settings.cur_game = 2;
        cur_folder = name;
        mark_game_list();

        delete_game_folder();

        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, delete_warning(name));
        EXPECT_EQ(boxes[0].icon, icon_warning);
        EXPECT_EQ(settings.cur_game, 2);
        EXPECT_EQ(game_folders(), std::vector<std::string>{"<not rescanned>"});
    }
    EXPECT_EQ(read_bytes(outside / "keep.txt"), "keep");
    EXPECT_TRUE(fixture::fs::exists(games / "alpha/data/info.dat"));
    EXPECT_EQ(read_bytes(games / "data/hiscore.dat"), "x");

    // A folder already gone is deleted as far as anyone can tell: no warning.
    boxes.clear();
    // Unlike a refused name, a missing folder still resets `cur_game` to 0 and triggers a rescan.
    cur_folder = "missing";
    mark_game_list();
    delete_game_folder();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(settings.cur_game, 0);
    EXPECT_EQ(game_folders(), std::vector<std::string>{"alpha"});
}

TEST_F(removal, a_folder_that_cannot_be_deleted_completely_shows_the_warning)
{
    make_game(games / "alpha");
    make_game(games / "stuck \xC3\xA9");
    // Owned by root and writable by its owner alone: the unprivileged child
    // below can delete nothing in it.
    path stuck = games / "stuck \xC3\xA9";
    // The name with a space and escaped bytes must come back byte for byte in the warning.
    // Selection and list stay as they were, and the files remain.
    bool ok = fixture::run_unprivileged([&] {
        settings.cur_game = 1;
        cur_folder = "stuck \xC3\xA9";
        mark_game_list();
        delete_game_folder();
        bool as_expected = boxes.size() == 1 && boxes[0].text == delete_warning("stuck \xC3\xA9") &&
                           boxes[0].icon == icon_warning && settings.cur_game == 1 &&
                           game_folders() == std::vector<std::string>{"<not rescanned>"} &&
                           fixture::fs::exists(stuck / "data/info.dat");
        if (!as_expected) {
            ADD_FAILURE() << "failed delete handled wrongly";
        }
        return as_expected;
    });
    EXPECT_TRUE(ok);
}

TEST_F(removal, clearing_deletes_both_files_and_rescans_with_cur_game_kept)
{
    make_game(games / "alpha");
    make_game(games / "beta");
    // `beta`'s top score file is made read-only below. Clearing must still delete it, while
    // `other.dat` and `alpha`'s score stay.
    write_bytes(games / "beta/data/hiscore.dat", le_bytes({500}));
    write_bytes(games / "beta/data/initials.dat", "ZED\r\n");
    fixture::fs::permissions(games / "beta/data/hiscore.dat", fixture::fs::perms::owner_read,
                             fixture::fs::perm_options::replace);
    write_bytes(games / "beta/data/other.dat", "stays");
    write_bytes(games / "alpha/data/hiscore.dat", le_bytes({7}));
    // Scanning before clearing captures the list order that the rescan after clearing must
    // reproduce.
    rebuild_game_library();
    const std::vector<std::string> order = game_folders();
    settings.cur_game = 1;
    cur_folder = "beta";

    clear_top_score();

    EXPECT_FALSE(fixture::fs::exists(games / "beta/data/hiscore.dat"));
    EXPECT_FALSE(fixture::fs::exists(games / "beta/data/initials.dat"));
    EXPECT_EQ(read_bytes(games / "beta/data/other.dat"), "stays");
    EXPECT_EQ(read_bytes(games / "alpha/data/hiscore.dat"), le_bytes({7}));
    EXPECT_EQ(current_dir(), start_dir);
    EXPECT_EQ(settings.cur_game, 1);
    EXPECT_EQ(game_folders(), order);
    // After the rescan, `beta`'s entry reports no score: text "Top Score Unavailable" and value 0.
    for (const game_tag& game : game_list) {
        if (game.folder == "beta") {
            EXPECT_EQ(game.b_sc, "Top Score Unavailable");
            EXPECT_EQ(game.t_sc, 0);
        }
    }
    // No initials file is made until the game writes a top score again.
    EXPECT_FALSE(fixture::fs::exists(games / "beta/data/initials.dat"));
    EXPECT_TRUE(boxes.empty());

    // Clearing a game without a top score deletes nothing and still rescans.
    mark_game_list();
    clear_top_score();
    EXPECT_EQ(game_folders(), order);
    EXPECT_EQ(read_bytes(games / "beta/data/other.dat"), "stays");
}

TEST_F(removal, clearing_with_no_usable_game_folder_deletes_nothing)
{
    make_game(games / "alpha");
    // Files that a careless path could reach.
    write_bytes(games / "data/hiscore.dat", "a");
    write_bytes(games / "data/initials.dat", "b");
    write_bytes(games / "hiscore.dat", "c");
    write_bytes(games / "initials.dat", "d");
    // Each file sits where an empty, dot, parent or data-less name could resolve. All must survive
    // every name below.
    write_bytes(outside / "data/hiscore.dat", "e");
    write_bytes(games / "nodata/readme.txt", "f");
    for (const std::string& name :
         {std::string(""), std::string("."), std::string(".."), std::string("../outside"),
          std::string("alpha/../../outside"), std::string("missing"), std::string("nodata")}) {
        SCOPED_TRACE(name);
        cur_folder = name;
        mark_game_list();
        clear_top_score();
        // The list is rescanned and the working directory restored for every name, even when
        // nothing is deleted.
        EXPECT_EQ(game_folders(), std::vector<std::string>{"alpha"});
        EXPECT_EQ(current_dir(), start_dir);
    }
    EXPECT_EQ(read_bytes(games / "data/hiscore.dat"), "a");
    EXPECT_EQ(read_bytes(games / "data/initials.dat"), "b");
    EXPECT_EQ(read_bytes(games / "hiscore.dat"), "c");
    EXPECT_EQ(read_bytes(games / "initials.dat"), "d");
    EXPECT_EQ(read_bytes(outside / "data/hiscore.dat"), "e");
    EXPECT_TRUE(boxes.empty());
}

} // namespace
