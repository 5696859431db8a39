// Storing initials writes only inside the centred game's own folder: a folder
// name that is empty or reaches elsewhere stores nothing, while the rest of
// the end of the entry (rescan, back to the game select screen) still runs.
#include "folder_fixture.h"

#include "frontend/frame_loop.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "library/games.h"

namespace {

namespace fs = std::filesystem;
using initials_store_test = fixture::temp_folder_test;

TEST(bare_folder_name, table)
{
    const struct {
        const char* name;
        bool bare;
    } cases[] = {
        {"alpha", true}, {"beta \xC3\xA9", true}, {".hidden", true}, {"", false},       {".", false},
        {"..", false},   {"a/b", false},          {"a\\b", false},  {"/abs", false}, {"\\data", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_bare_folder_name(c.name), c.bare) << '"' << c.name << '"';
}

TEST_F(initials_store_test, a_folder_name_that_is_not_a_game_folder_stores_nothing)
{
    // The start folder sits beside a "data" folder, so "..\data\initials.dat"
    // would land outside every game.
    fs::create_directories(root / "data");
    fs::create_directories(root / "start" / "alpha" / "data");
    ASSERT_EQ(change_dir((root / "start").string()), 1);
    for (const char* folder : {"..", ""}) {
        SCOPED_TRACE(std::string("cur_folder \"") + folder + "\"");
        cur_folder = folder;
        initials_text = "ABC";  // three characters end the entry at once
        current_screen = initials_entry;
        initials_entry_screen();
        EXPECT_EQ(current_screen, game_selection);
        EXPECT_FALSE(fs::exists(root / "data" / "initials.dat"));
        EXPECT_FALSE(fs::exists(root / "start" / "data" / "initials.dat"));
    }
    cur_folder = "alpha";
    initials_text = "ABC";
    current_screen = initials_entry;
    initials_entry_screen();
    EXPECT_EQ(fixture::read_bytes(root / "start" / "alpha" / "data" / "initials.dat"), "ABC\r\n");
}

}  // namespace
