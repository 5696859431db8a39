// Game folders and Config files are outside input. One table of hostile
// installs: each row lays one out beside a folder of things that belong to
// nobody's game, does with it what the launcher does (scan, store initials,
// delete a game, clear a top score, load a picture or a sound, save the
// settings, open a help page), checks the safe result, and checks that
// nothing beside the install changed.
//
// Each row runs in a child process under an alarm, so a read that blocks
// fails its row instead of hanging the tests. Rows that mount run in a mount
// namespace of their own, which ends with the child whatever a check does;
// they need the right to mount (root) and are skipped with a message
// elsewhere.
#include "folder_fixture.h"
#include "hostile_png.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <set>

#include "frontend/frame_loop.h"
#include "frontend/game_removal.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "frontend/startup.h"
#include "frontend/web_address.h"
#include "library/games.h"
#include "library/launch.h"
#include "library/screenshots.h"
#include "platform/dialogs.h"
#include "platform/pictures.h"
#include "platform/sound.h"
#include "platform/start.h"
#include "platform/test_seam.h"
#include "settings/settings.h"

namespace {

namespace fs = std::filesystem;
using fixture::le_bytes;
using fixture::read_bytes;
using fixture::write_bytes;

const std::string standard_info = "Rocks\r\nrocks.htm\r\nrocks\r\n";
const std::string no_top_score = "Top Score Unavailable";

// ---- Laying out an install ----

void make_game(const fs::path& folder, const std::string& info = standard_info,
               const std::string& screenshot = fixture::tiny_png())
{
    write_bytes(folder / "data/info.dat", info);
    write_bytes(folder / "data/screenshot.png", screenshot);
}

void make_pipe(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

void mount_or_fail(const char* source, const fs::path& target, const char* type, unsigned long flags)
{
    fs::create_directories(target);
    ASSERT_EQ(mount(source, target.c_str(), type, flags, nullptr), 0) << "cannot mount on " << target;
}

// ---- What the launcher does ----

void scan()
{
    settings.cur_game = 0;
    rebuild_game_library();
}

// A scan, then the carousel's decoding of the pictures it shows.
void scan_and_show()
{
    scan();
    hold_screenshots_between(-125, 765);
}

const game_tag* scanned(const std::string& folder)
{
    for (const game_tag& game : game_list) {
        if (game.folder == folder) {
            return &game;
        }
    }
    ADD_FAILURE() << "no game \"" << folder << "\" after the scan";
    return nullptr;
}

std::set<std::string> scanned_folders()
{
    std::set<std::string> names;
    for (const game_tag& game : game_list) {
        names.insert(game.folder);
    }
    return names;
}

// The end of initials entry for the game in `folder`.
void store_initials(const std::string& folder, const std::string& text)
{
    cur_folder = folder;
    initials_text = text; // three characters end the entry at once
    current_screen = initials_entry;
    initials_entry_screen();
    EXPECT_EQ(current_screen, game_selection);
}

std::vector<std::string> boxes;

void delete_game(const std::string& folder)
{
    boxes.clear();
    cur_folder = folder;
    delete_game_folder();
}

std::string delete_warning(const std::string& folder)
{
    return "Delete Failed ... Please delete the '" + folder + "' game folder manually.";
}

// A chain of `levels` folders named "d", one inside the next, below `top`,
// made one level at a time as a program or an archive can, with `bottom`
// hard-linked as the last folder's file. Made from descriptors: no path of
// the chain is ever spelled out.
void make_folder_chain(const fs::path& top, int levels, const fs::path& bottom)
{
    fs::create_directories(top);
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << "level " << level;
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0) << "level " << level;
        if (level == levels / 2) {
            // A read-only folder on the way: the delete may open it up.
            ASSERT_EQ(fchmod(fd, 0555), 0);
        }
    }
    EXPECT_EQ(linkat(AT_FDCWD, bottom.c_str(), fd, "bottom.dat", 0), 0);
    close(fd);
}

// A file of `size` bytes that holds `head` and then a hole: it costs no disk,
// but reads as `size` bytes.
void write_sparse(const fs::path& path, const std::string& head, off_t size)
{
    write_bytes(path, head);
    ASSERT_EQ(truncate(path.c_str(), size), 0) << path;
}

// Highest resident memory of this process so far, in MB.
long peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A refused picture is refused before its pixels take memory.
constexpr long picture_growth_mb = 40;

// The number of check results the running test holds so far.
int results_so_far()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// True when a check failed after the first `from` results: a child process
// inherits the failures of the rows before it, and must report only its own.
bool failed_since(int from)
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = from; i < result->total_part_count(); ++i) {
        if (result->GetTestPartResult(i).failed()) {
            return true;
        }
    }
    return false;
}

// ---- The table ----

struct hostile_case_tag {
    std::string name;
    // Lays out the install (the current folder) and what lies beside it.
    std::function<void(const fs::path& beside)> build;
    // Does what the launcher does with it and checks the safe result.
    std::function<void(const fs::path& beside)> act;
    bool mounts = false;
};

// A game whose help-page path is `help` opens `expected` after the site root.
hostile_case_tag help_page_row(const std::string& help, const std::string& expected)
{
    return {"help-page path \"" + help + "\"",
            [help](const fs::path&) { make_game("helpful", "Rocks\r\n" + help + "\r\nrocks\r\n"); },
            [help, expected](const fs::path&) {
                scan();
                const game_tag* game = scanned("helpful");
                ASSERT_NE(game, nullptr);
                EXPECT_EQ(game->info_url, help);
                EXPECT_EQ(help_page_address(game->info_url), std::string(site_root) + expected);
            }};
}

// A game whose screenshot, made by `picture`, would take far more memory than
// its bytes: the scan refuses it before its pixels take memory. With
// `as_backdrop_too` the backdrop is the same picture, refused as well. The
// picture is made when the row lays out its install, in the row's child like
// every other file.
hostile_case_tag refused_screenshot_row(const std::string& name, const std::string& folder,
                                        const std::function<std::string()>& picture, bool as_backdrop_too = false)
{
    return {name,
            [folder, picture, as_backdrop_too](const fs::path&) {
                const std::string bytes = picture();
                make_game(folder, standard_info, bytes);
                if (as_backdrop_too) {
                    write_bytes("Config/backdrop.png", bytes);
                }
            },
            [folder, as_backdrop_too](const fs::path&) {
                const long before = peak_mb();
                scan_and_show();
                const game_tag* game = scanned(folder);
                ASSERT_NE(game, nullptr);
                EXPECT_EQ(game->image, nullptr);
                if (as_backdrop_too) {
                    EXPECT_EQ(load_image("Config\\backdrop.png", -1), nullptr);
                }
                EXPECT_LT(peak_mb() - before, picture_growth_mb);
            }};
}

std::vector<hostile_case_tag> hostile_cases()
{
    std::vector<hostile_case_tag> rows = {
        // 1. Links: a write never goes through a link at the last component.
        {"initials file links to a file outside",
         [](const fs::path& beside) {
             make_game("linked");
             write_bytes("linked/data/hiscore.dat", le_bytes({50}));
             fs::create_symlink(beside / "target.dat", "linked/data/initials.dat");
         },
         [](const fs::path&) {
             store_initials("linked", "ABC");
             EXPECT_TRUE(fs::is_symlink("linked/data/initials.dat"));
         }},
        {"initials file is a dangling link out of the folder",
         [](const fs::path& beside) {
             make_game("dangling");
             write_bytes("dangling/data/hiscore.dat", le_bytes({50}));
             fs::create_symlink(beside / "made.dat", "dangling/data/initials.dat");
         },
         [](const fs::path&) {
             scan();
             scan();
             const game_tag* game = scanned("dangling");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->b_sc, "Top Score: 50 ... ???");
             store_initials("dangling", "ABC");
             EXPECT_TRUE(fs::is_symlink("dangling/data/initials.dat"));
         }},
        {"initials file is a hard link of a file outside",
         [](const fs::path& beside) {
             make_game("shared");
             write_bytes("shared/data/hiscore.dat", le_bytes({50}));
             fs::create_hard_link(beside / "target.dat", "shared/data/initials.dat");
         },
         [](const fs::path&) {
             store_initials("shared", "ABC");
             EXPECT_EQ(read_bytes("shared/data/initials.dat"), "target");
         }},
        {"data folder links to a folder outside",
         [](const fs::path& beside) {
             write_bytes(beside / "data/info.dat", standard_info);
             write_bytes(beside / "data/screenshot.png", fixture::tiny_png());
             write_bytes(beside / "data/hiscore.dat", le_bytes({50}));
             fs::create_directory("detour");
             fs::create_directory_symlink(beside / "data", "detour/data");
         },
         [](const fs::path&) {
             // Read through the link, it is a game; nothing is written there.
             scan();
             const game_tag* game = scanned("detour");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->b_sc, "Top Score: 50 ... ???");
             store_initials("detour", "ABC");
         }},
        {"data folders linked to another game's scores and to scores outside",
         [](const fs::path& beside) {
             make_game("victim");
             write_bytes("victim/data/hiscore.dat", le_bytes({50}));
             write_bytes("victim/data/initials.dat", "VIC\r\n");
             fs::create_directory("thief");
             fs::create_directory_symlink("../victim/data", "thief/data");
             write_bytes(beside / "scores/info.dat", standard_info);
             write_bytes(beside / "scores/screenshot.png", fixture::tiny_png());
             write_bytes(beside / "scores/hiscore.dat", le_bytes({70}));
             write_bytes(beside / "scores/initials.dat", "OUT\r\n");
             fs::create_directory("outward");
             fs::create_directory_symlink(beside / "scores", "outward/data");
         },
         [](const fs::path&) {
             // Both are games, read through their links.
             scan();
             ASSERT_EQ(scanned_folders(), (std::set<std::string>{"outward", "thief", "victim"}));
             // A reset fails as a reset that cannot delete does: nothing
             // said, the folders rescanned, the scores where they were.
             for (const char* folder : {"thief", "outward"}) {
                 cur_folder = folder;
                 clear_top_score();
                 store_initials(folder, "ABC");
             }
             EXPECT_TRUE(boxes.empty());
             EXPECT_EQ(game_count, 3);
             EXPECT_EQ(read_bytes("victim/data/hiscore.dat"), le_bytes({50}));
             EXPECT_EQ(read_bytes("victim/data/initials.dat"), "VIC\r\n");
             // Deleting a game takes its link, never what it leads to.
             delete_game("thief");
             EXPECT_TRUE(boxes.empty());
             EXPECT_FALSE(fs::exists(fs::symlink_status("thief")));
             EXPECT_EQ(read_bytes("victim/data/hiscore.dat"), le_bytes({50}));
         }},
        {"data folder swapped for a link out between the scan and the reset",
         [](const fs::path& beside) {
             make_game("swapped");
             write_bytes("swapped/data/hiscore.dat", le_bytes({60}));
             write_bytes("swapped/data/initials.dat", "SWP\r\n");
             write_bytes(beside / "scores/hiscore.dat", le_bytes({70}));
             write_bytes(beside / "scores/initials.dat", "OUT\r\n");
         },
         [](const fs::path& beside) {
             scan();
             const game_tag* game = scanned("swapped");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->b_sc, "Top Score: 60 ... SWP");
             // While the confirmation is up, the data folder becomes a link.
             fs::rename("swapped/data", "swapped/kept");
             fs::create_directory_symlink(beside / "scores", "swapped/data");
             cur_folder = "swapped";
             clear_top_score();
             store_initials("swapped", "ABC");
             delete_game("swapped");
             EXPECT_TRUE(boxes.empty());
             EXPECT_FALSE(fs::exists(fs::symlink_status("swapped")));
         }},
        {"settings temporary names are a link out and a pipe",
         [](const fs::path& beside) {
             fs::create_directory("Config");
             fs::create_symlink(beside / "target.dat", "Config/settings.cfg.tmp");
             make_pipe("Config/settings2.cfg.tmp");
         },
         [](const fs::path&) {
             settings = settings_tag{};
             settings_tag::create_file();
             settings_tag::save_launch_status(1);
             EXPECT_EQ(read_bytes("Config/settings.cfg").size(), 72u);
             EXPECT_EQ(read_bytes("Config/settings2.cfg"), le_bytes({1}));
         }},

        // 2. Pipes: read as missing files, never waited on.
        {"game description and screenshot are pipes",
         [](const fs::path&) {
             make_pipe("info_pipe/data/info.dat");
             write_bytes("info_pipe/data/screenshot.png", fixture::tiny_png());
             write_bytes("shot_pipe/data/info.dat", standard_info);
             make_pipe("shot_pipe/data/screenshot.png");
             make_game("plain");
         },
         [](const fs::path&) {
             scan();
             EXPECT_EQ(scanned_folders(), std::set<std::string>{"plain"});
         }},
        {"top score file is a pipe",
         [](const fs::path&) {
             make_game("score_pipe");
             make_pipe("score_pipe/data/hiscore.dat");
         },
         [](const fs::path&) {
             scan();
             const game_tag* game = scanned("score_pipe");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->t_sc, 0);
             EXPECT_EQ(game->b_sc, no_top_score);
             EXPECT_FALSE(fs::exists(fs::symlink_status("score_pipe/data/initials.dat")));
         }},
        {"initials file is a pipe",
         [](const fs::path&) {
             make_game("initials_pipe");
             write_bytes("initials_pipe/data/hiscore.dat", le_bytes({20}));
             make_pipe("initials_pipe/data/initials.dat");
         },
         [](const fs::path&) {
             scan();
             const game_tag* game = scanned("initials_pipe");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(game->b_sc, "Top Score: 20 ... ???");
             store_initials("initials_pipe", "ABC");
             EXPECT_TRUE(fs::is_fifo("initials_pipe/data/initials.dat"));
         }},
        {"Config settings, sound and pictures are pipes",
         [](const fs::path&) {
             make_pipe("Config/settings.cfg");
             make_pipe("Config/vx_intro.ogg");
             make_pipe("Config/backdrop.png");
             make_pipe("Config/backskin.png");
         },
         [](const fs::path&) {
             // Start-up: a settings file that cannot be read is a first run.
             settings = settings_tag{};
             ASSERT_EQ(settings_tag::file_exists(), 0);
             settings_tag::create_file();
             EXPECT_TRUE(fs::is_regular_file("Config/settings.cfg"));
             EXPECT_EQ(read_bytes("Config/settings.cfg").size(), 72u);
             EXPECT_EQ(load_sound("Config\\vx_intro.ogg", 0), nullptr);
             for (const char* picture : {"Config\\backdrop.png", "Config\\backskin.png"}) {
                 EXPECT_EQ(path_kind(picture), 0) << picture;
                 EXPECT_EQ(load_image(picture, -1), nullptr) << picture;
             }
         }},

        // 3. Pictures that claim more than their bytes hold.
        refused_screenshot_row("screenshot of 8 KB declares 16384 x 4096 pixels", "wide",
                               [] { return hostile_png::flat_grey(16384, 4096, 1); }),
        refused_screenshot_row(
            "screenshot of 141 bytes holds a text chunk that claims 2 GB", "chunky",
            [] {
                EXPECT_EQ(hostile_png::chunk_bomb().size(), 141u);
                return hostile_png::chunk_bomb();
            },
            true),
        refused_screenshot_row("screenshot of 3 KB decodes to 64 MB at 4096 x 4096", "dense",
                               [] { return hostile_png::flat_grey(4096, 4096, 1); }),
        {"sparse pictures and a sound of hundreds of MB, and a small picture followed by a hole",
         [](const fs::path&) {
             constexpr off_t hole = 500 << 20;
             make_game("sparse", standard_info, "");
             write_sparse("sparse/data/screenshot.png", "", hole);
             make_game("padded", standard_info, "");
             write_sparse("padded/data/screenshot.png", fixture::tiny_png(), hole);
             write_sparse("Config/backdrop.png", "", hole);
             write_sparse("Config/backskin.png", fixture::tiny_png(), hole);
             write_sparse("Config/vx_arcade1.ogg", "", 60 << 20);
         },
         [](const fs::path&) {
             const long before = peak_mb();
             scan_and_show();
             const game_tag* sparse = scanned("sparse");
             const game_tag* padded = scanned("padded");
             ASSERT_TRUE(sparse && padded);
             EXPECT_EQ(sparse->image, nullptr);
             // Only what the picture needs is read; what follows is never.
             EXPECT_EQ(image_width(padded->image), 6);
             EXPECT_EQ(load_image("Config\\backdrop.png", -1), nullptr);
             EXPECT_EQ(image_height(load_image("Config\\backskin.png", -1)), 4);
             EXPECT_EQ(load_sound("Config\\vx_arcade1.ogg", 1), nullptr);
             EXPECT_LT(peak_mb() - before, picture_growth_mb);
         }},
        {"screenshots at the side limit of 4096 and one past it",
         [](const fs::path&) {
             make_game("at_limit", standard_info, hostile_png::flat_grey(4096, 2, 8));
             make_game("past_limit", standard_info, hostile_png::flat_grey(2, 4097, 8));
         },
         [](const fs::path&) {
             scan_and_show();
             const game_tag* at_limit = scanned("at_limit");
             const game_tag* past_limit = scanned("past_limit");
             ASSERT_TRUE(at_limit && past_limit);
             EXPECT_EQ(image_width(at_limit->image), 4096);
             EXPECT_EQ(past_limit->image, nullptr);
         }},
        {"a flat full-window screenshot of a few hundred bytes still shows",
         [](const fs::path&) { make_game("flat", standard_info, hostile_png::flat_grey(640, 480, 1)); },
         [](const fs::path&) {
             scan_and_show();
             const game_tag* game = scanned("flat");
             ASSERT_NE(game, nullptr);
             EXPECT_EQ(image_width(game->image), 640);
             EXPECT_EQ(image_height(game->image), 480);
         }},

        // 4. Names with "\": read as separators by every path, never listed.
        {"folder named ..\\evil beside a game outside the install",
         [](const fs::path& beside) {
             make_game("..\\evil");
             write_bytes("..\\evil/data/hiscore.dat", le_bytes({9}));
             make_game(beside / "../evil");
             write_bytes(beside / "../evil/data/hiscore.dat", le_bytes({9}));
             make_game("rocks");
         },
         [](const fs::path&) {
             scan();
             EXPECT_EQ(scanned_folders(), std::set<std::string>{"rocks"});
             EXPECT_EQ(game_count, 1);
             store_initials("..\\evil", "ABC");
             EXPECT_FALSE(fs::exists("..\\evil/data/initials.dat"));
             // The start never enters such a folder: the game runs where the
             // launcher is, as when a folder cannot be entered.
             start_game_process(start_dir, "..\\evil", FIXTURE_GAME " --cwd-file started.txt --score 7");
             while (game_process_status() != 0) {
                 usleep(10000);
             }
             EXPECT_EQ(read_bytes("started.txt"), start_dir + "\n");
         }},

        {"the install's own folder is named with \"\\\"",
         [](const fs::path&) {
             fs::create_directories("arc\\ade/Config");
             make_game("arc\\ade/rocks");
             write_bytes("arc\\ade/rocks/data/hiscore.dat", le_bytes({9}));
         },
         [](const fs::path&) {
             const fs::path own = fs::current_path() / "arc\\ade";
             // Started from anywhere, and from its own folder.
             for (const fs::path& from : {fs::path("/"), own}) {
                 SCOPED_TRACE("started from " + from.string());
                 ASSERT_EQ(chdir(from.c_str()), 0);
                 platform_start_in(own.string());
                 ASSERT_EQ(current_dir(), own.string());
                 start_dir = current_dir();
                 settings_tag::create_file();
                 scan();
                 EXPECT_EQ(scanned_folders(), std::set<std::string>{"rocks"});
                 store_initials("rocks", "ABC");
                 EXPECT_EQ(read_bytes(own / "rocks/data/initials.dat"), "ABC\r\n");
                 // The game runs in its folder; the return and the exit come
                 // back to the start folder and save there.
                 start_game_process(start_dir, "rocks", FIXTURE_GAME " --cwd-file started.txt");
                 while (game_process_status() != 0) {
                     usleep(10000);
                 }
                 EXPECT_EQ(read_bytes(own / "rocks/started.txt"), (own / "rocks").string() + "\n");
                 ASSERT_EQ(change_dir(start_dir), 1);
                 EXPECT_EQ(current_dir(), start_dir);
                 settings_tag::save_file(0);
                 settings_tag::save_launch_status(0);
                 EXPECT_EQ(read_bytes(own / "Config/settings2.cfg"), le_bytes({0}));
                 cur_folder = "rocks";
                 clear_top_score();
                 EXPECT_FALSE(fs::exists(own / "rocks/data/hiscore.dat"));
                 write_bytes(own / "rocks/data/hiscore.dat", le_bytes({9}));
                 fs::remove(own / "rocks/started.txt");
             }
             // Nothing beside it.
             EXPECT_EQ(chdir(own.parent_path().c_str()), 0);
             std::set<std::string> beside_own;
             for (const auto& entry : fs::directory_iterator(".")) {
                 beside_own.insert(entry.path().filename().string());
             }
             EXPECT_EQ(beside_own, std::set<std::string>{"arc\\ade"});
         }},

        // 5. Deleting stays on the game folder's file system and changes no file.
        {"read-only files hard-linked with files outside",
         [](const fs::path& beside) {
             make_game("doomed");
             write_bytes(beside / "partner.dat", "partner");
             chmod((beside / "partner.dat").c_str(), 0444);
             fs::create_hard_link(beside / "partner.dat", "doomed/data/hiscore.dat");
             fs::create_hard_link(beside / "partner.dat", "cleared_partner");
             make_game("cleared");
             fs::rename("cleared_partner", "cleared/data/hiscore.dat");
         },
         [](const fs::path&) {
             delete_game("doomed");
             EXPECT_TRUE(boxes.empty());
             EXPECT_FALSE(fs::exists(fs::symlink_status("doomed")));
             cur_folder = "cleared";
             clear_top_score();
             EXPECT_FALSE(fs::exists("cleared/data/hiscore.dat"));
         }},
        {"a file system mounted inside the game folder",
         [](const fs::path&) {
             make_game("mounted");
             mount_or_fail("none", "mounted/disk", "tmpfs", 0);
             write_bytes("mounted/disk/keep.dat", "keep");
         },
         [](const fs::path&) {
             delete_game("mounted");
             EXPECT_EQ(boxes, std::vector<std::string>{delete_warning("mounted")});
             EXPECT_EQ(read_bytes("mounted/disk/keep.dat"), "keep");
         },
         true},
        {"a folder outside bound into the game folder",
         [](const fs::path& beside) {
             make_game("bound");
             mount_or_fail(beside.c_str(), "bound/share", nullptr, MS_BIND);
         },
         [](const fs::path&) {
             delete_game("bound");
             EXPECT_EQ(boxes, std::vector<std::string>{delete_warning("bound")});
             EXPECT_EQ(read_bytes("bound/share/target.dat"), "target");
         },
         true},

        {"nested folders 20,000 deep, and 1,500 deep with 1,024 open files allowed",
         [](const fs::path& beside) {
             // The file at the bottom is shared with one outside: its mode stays.
             chmod((beside / "target.dat").c_str(), 0444);
             make_game("deep");
             make_folder_chain("deep/levels", 20000, beside / "target.dat");
             make_game("deeper");
             make_folder_chain("deeper/levels", 1500, beside / "target.dat");
             make_game("rocks");
         },
         [](const fs::path&) {
             delete_game("deep");
             EXPECT_TRUE(boxes.empty());
             EXPECT_FALSE(fs::exists(fs::symlink_status("deep")));
             rlimit files{};
             ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
             files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
             ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
             delete_game("deeper");
             EXPECT_TRUE(boxes.empty());
             EXPECT_FALSE(fs::exists(fs::symlink_status("deeper")));
             // The launcher runs on.
             EXPECT_EQ(scanned_folders(), std::set<std::string>{"rocks"});
         }},
        {"a folder name of any bytes is shown whole when its delete fails",
         [](const fs::path&) {
             make_game("bad\xff\x01 Caf\xc3\xa9 \xe9t\xc3");
             make_game("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae \xed\xa0\x80 \xc0\xaf");
         },
         [](const fs::path&) {
             // A folder it may not write in: the unprivileged delete fails.
             ASSERT_EQ(chmod(".", 0555), 0);
             const int results_before = results_so_far();
             const bool shown = fixture::run_unprivileged([results_before] {
                 // Valid UTF-8 as it is; other bytes and control characters
                 // escaped, so that no box drops or cuts them.
                 delete_game("bad\xff\x01 Caf\xc3\xa9 \xe9t\xc3");
                 EXPECT_EQ(boxes, std::vector<std::string>{delete_warning("bad\\xff\\x01 Caf\xc3\xa9 \\xe9t\\xc3")});
                 delete_game("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae \xed\xa0\x80 \xc0\xaf");
                 EXPECT_EQ(boxes, std::vector<std::string>{
                                      delete_warning("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae \\xed\\xa0\\x80 \\xc0\\xaf")});
                 return !failed_since(results_before);
             });
             EXPECT_TRUE(shown);
             chmod(".", 0755);
         }},

        // 6. Over-long lines keep their first 4 KB.
        {"description and initials with lines of a megabyte",
         [](const fs::path&) {
             make_game("talkative", std::string(1 << 20, 'T') + "\r\nrocks.htm\r\nrocks\r\n");
             write_bytes("talkative/data/hiscore.dat", le_bytes({5}));
             write_bytes("talkative/data/initials.dat", std::string(1 << 20, 'I') + "\r\n");
         },
         [](const fs::path&) {
             scan();
             const game_tag* game = scanned("talkative");
             ASSERT_NE(game, nullptr);
             // Sizes first: a failure must not print a megabyte.
             EXPECT_EQ(game->title.size(), 4096u);
             EXPECT_EQ(game->title.find_first_not_of('T'), std::string::npos);
             EXPECT_EQ(game->info_url, "rocks.htm");
             EXPECT_EQ(game->app_file, "rocks");
             EXPECT_EQ(game->init.size(), 4096u);
             EXPECT_EQ(game->init.find_first_not_of('I'), std::string::npos);
         }},
    };

    // 7. Help pages stay under the site root.
    const std::pair<std::string, std::string> help_pages[] = {
        {"games/rocks.htm", "/games/rocks.htm"},
        {"docs\\help page.htm", "/docs/help%20page.htm"},
        {"help.php?game=rocks#keys", "/help.php?game=rocks#keys"},
        {"a\"<>`{}|^\x01\xE9.htm", "/a%22%3C%3E%60%7B%7D%7C%5E%01%E9.htm"},
        {"100%.htm", "/100%25.htm"},
        {"", "/"},
        {"../../private/passwords", "/"},
        {"docs/..\\..\\private", "/"},
        {"%2e%2e/private", "/"},
        {".%2E/private", "/"},
        {"docs%2F..%2F..%2Fprivate", "/"},
        {"http://elsewhere.example/", "/"},
        {"javascript:alert(1)", "/"},
        {"/private", "/"},
        {"\\\\elsewhere\\share", "/"},
        {"%2F%2Felsewhere.example", "/"},
    };
    for (const auto& page : help_pages) {
        rows.push_back(help_page_row(page.first, page.second));
    }
    return rows;
}

// Everything under `root` but the install, as lstat sees it: the type and
// mode of every entry, a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& install)
{
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == install) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0) {
            continue;
        }
        std::string what = "mode " + std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) {
            what += " bytes " + read_bytes(it->path());
        } else if (S_ISLNK(info.st_mode)) {
            what += " to " + fs::read_symlink(it->path(), error).string();
        }
        entries[fs::relative(it->path(), root).string()] = what;
    }
    return entries;
}

// The child's part of a row: `root` holds the install and, beside it, a
// folder with a file that rows link to.
void run_row_here(const hostile_case_tag& row, const fs::path& root)
{
    SCOPED_TRACE(row.name);
    if (row.mounts) {
        // Mounts made from here on vanish with this process.
        ASSERT_TRUE(fixture::enter_own_mount_namespace());
    }
    const fs::path install = root / "install";
    const fs::path beside = root / "outside";
    write_bytes(beside / "target.dat", "target");
    fs::create_directories(install);
    ASSERT_EQ(change_dir(install.string()), 1);
    start_dir = current_dir();
    settings = settings_tag{};
    test_hooks_tag hooks;
    hooks.on_message_box = [](const std::string& text, int, bool) {
        boxes.push_back(text);
        return 1;
    };
    install_test_hooks(hooks);

    row.build(beside);
    const auto before = snapshot(root, install);
    row.act(beside);
    EXPECT_EQ(snapshot(root, install), before) << "something beside the install changed";
}

void run_row(const hostile_case_tag& row, const fs::path& root)
{
    std::fflush(stdout);
    const int results_before = results_so_far();
    pid_t child = fork();
    if (child == 0) {
        // Every row ends within moments; one still running has blocked.
        alarm(60);
        run_row_here(row, root);
        std::fflush(stdout);
        _exit(failed_since(results_before) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << row.name << ": ended by signal " << WTERMSIG(status)
                      << (WTERMSIG(status) == SIGALRM ? " (it blocked)" : "");
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0) << row.name << ": see the failures above";
    }
}

class hostile_input : public fixture::temp_folder_test {
  protected:
    // Each row in a fresh folder of its own.
    void run_rows(bool mounting)
    {
        int index = 0;
        for (const hostile_case_tag& row : hostile_cases()) {
            ++index;
            if (row.mounts == mounting) {
                run_row(row, root / std::to_string(index));
            }
        }
    }
};

TEST_F(hostile_input, every_install_gives_its_safe_result_and_changes_nothing_beside_it)
{
    run_rows(false);
}

TEST_F(hostile_input, mounts_inside_a_game_folder_survive_its_deletion)
{
    if (!fixture::can_mount()) {
        GTEST_SKIP() << "mounting needs root (in a mount namespace of its own); the mount rows did not run";
    }
    run_rows(true);
}

} // namespace
