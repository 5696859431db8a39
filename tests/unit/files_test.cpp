// Files and folders: line and integer reading, exact bytes written, path
// kinds, listings, "\" separators, byte names, deleting folders with read-only
// entries and symbolic links, and embedded files.
#include "folder_fixture.h"

#include "platform/embedded.h"
#include "platform/files.h"

#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/statfs.h>

#include <climits>
#include <cmath>
#include <set>

namespace {

namespace fs = std::filesystem;
using fixture::read_bytes;

// Writes a whole file, making its folders; relative to the current folder.
void write_file(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

using files_test = fixture::temp_folder_test;

struct line_case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // then "" past the end
};

TEST_F(files_test, read_line_table)
{
    const std::vector<line_case> cases = {
        {"lf only", "abc\ndef\n", {"abc", "def"}},
        {"crlf", "abc\r\ndef\r\n", {"abc", "def"}},
        {"cr in the middle", "a\rb\r\nc\r", {"ab", "c"}},
        {"lone cr is no end", "one\rtwo", {"onetwo"}},
        {"nul ends a line", std::string("one\0two\0three", 13), {"one", "two", "three"}},
        {"no final newline", "first\nlast", {"first", "last"}},
        {"empty lines", "\n\r\nx\n", {"", "", "x"}},
        {"bytes keep their codes", "\xe9t\xe9\xff\x01\n", {"\xe9t\xe9\xff\x01"}},
        {"empty file", "", {}},
        // Longer than one block that a stream reads at a time.
        {"lines across read blocks",
         std::string(3000, 'a') + "\n" + std::string(4000, 'b') + "\r\nc",
         {std::string(3000, 'a'), std::string(4000, 'b'), "c"}},
        // A line keeps 4096 bytes (CR bytes not counted); the rest is skipped.
        {"over-long lines are cut",
         std::string(5000, 'a') + "\n" + std::string(4095, 'b') + "\r\r" + "bcd\r\n" + std::string(4096, 'c') + "\nd",
         {std::string(4096, 'a'), std::string(4096, 'b'), std::string(4096, 'c'), "d"}},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("lines.txt", c.bytes);
        stream_handle in = open_read("lines.txt");
        ASSERT_NE(in, nullptr);
        for (const std::string& line : c.lines)
            EXPECT_EQ(read_line(in), line);
        EXPECT_EQ(read_line(in), "");
        EXPECT_EQ(read_line(in), "");
        EXPECT_EQ(close_stream(in), 1);
    }
}

struct int_case {
    const char* name;
    std::string bytes;
    std::vector<int32_t> values; // then 0 past the end
};

TEST_F(files_test, read_int32_table)
{
    const std::vector<int_case> cases = {
        {"one", std::string("\x01\x00\x00\x00", 4), {1}},
        {"minus one", "\xff\xff\xff\xff", {-1}},
        {"lowest", std::string("\x00\x00\x00\x80", 4), {INT32_MIN}},
        {"highest", "\xff\xff\xff\x7f", {INT32_MAX}},
        {"little-endian order", "\x78\x56\x34\x12", {0x12345678}},
        {"two bytes", "\x34\x12", {0x1234}},
        {"one byte", "\xff", {255}},
        {"three bytes", "\x01\x02\x83", {0x830201}},
        {"whole then cut", std::string("\x05\x00\x00\x00\xfe\xff", 6), {5, 0xfffe}},
        {"empty file", "", {}},
    };
    for (const int_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("numbers.dat", c.bytes);
        stream_handle in = open_read("numbers.dat");
        ASSERT_NE(in, nullptr);
        for (int32_t value : c.values)
            EXPECT_EQ(read_int32(in), value);
        EXPECT_EQ(read_int32(in), 0);
        EXPECT_EQ(read_int32(in), 0);
        close_stream(in);
    }
}

TEST_F(files_test, writes_exact_bytes_and_truncates)
{
    write_file("out.dat", "old content that is longer than the new one");
    stream_handle out = open_write("out.dat");
    ASSERT_NE(out, nullptr);
    write_int32(out, 1);
    write_int32(out, -2);
    write_int32(out, 0x12345678);
    write_line(out, "AB\xe9");
    write_line(out, "");
    EXPECT_EQ(close_stream(out), 1);
    EXPECT_EQ(read_bytes("out.dat"), std::string("\x01\x00\x00\x00"
                                                 "\xfe\xff\xff\xff"
                                                 "\x78\x56\x34\x12"
                                                 "AB\xe9\r\n\r\n",
                                                 19));
    struct stat info;
    ASSERT_EQ(stat("out.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // What write_line writes, read_line gives back.
    stream_handle in = open_read("out.dat");
    for (int i = 0; i < 3; ++i)
        read_int32(in);
    EXPECT_EQ(read_line(in), "AB\xe9");
    EXPECT_EQ(read_line(in), "");
}

// An integer whose bytes straddle two blocks of a stream's reading.
TEST_F(files_test, an_integer_across_read_blocks)
{
    write_file("numbers.dat", std::string(4093, 'x') + "\n" + std::string("\x01\x02\x03\x04\x05", 5));
    stream_handle in = open_read("numbers.dat");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_line(in), std::string(4093, 'x'));
    EXPECT_EQ(read_int32(in), 0x04030201);
    EXPECT_EQ(read_int32(in), 0x05);
    EXPECT_EQ(read_int32(in), 0);
    EXPECT_EQ(close_stream(in), 1);
    EXPECT_EQ(read_line(in), "");
}

TEST_F(files_test, streams_fail_safely)
{
    EXPECT_EQ(open_read("missing.dat"), nullptr);
    EXPECT_EQ(open_read(""), nullptr);
    fs::create_directory("folder");
    EXPECT_EQ(open_read("folder"), nullptr);
    EXPECT_EQ(open_write("no_such_folder/out.dat"), nullptr);
    EXPECT_EQ(open_write("folder"), nullptr);

    stream_handle none;
    EXPECT_EQ(read_int32(none), 0);
    EXPECT_EQ(read_line(none), "");
    write_int32(none, 5);
    write_line(none, "x");
    EXPECT_EQ(close_stream(none), 0);

    // Reading a write stream gives nothing; a closed stream is inert.
    stream_handle out = open_write("out.dat");
    EXPECT_EQ(read_int32(out), 0);
    EXPECT_EQ(close_stream(out), 1);
    write_line(out, "after close");
    EXPECT_EQ(close_stream(out), 0);
    EXPECT_EQ(read_bytes("out.dat"), "");
}

// A write the system refuses (here beyond the file size limit, in a child
// so the limit ends with it) is reported by the close.
TEST_F(files_test, close_reports_a_failed_write)
{
    EXPECT_TRUE(fixture::run_with_no_room_to_write([] {
        stream_handle out = open_write("full.dat");
        write_line(out, "nowhere to go");
        return out && close_stream(out) == 0;
    }));
}

TEST_F(files_test, path_kind_table)
{
    write_file("sub/file.dat", "x");
    fs::create_directory("sub/inner");
    fs::create_symlink("missing_target", "dangling");
    fs::create_directory_symlink("sub", "folder_link");
    fs::create_symlink("sub/file.dat", "file_link");
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"", 0},
        {"missing", 0},
        {"sub", 2},
        {"sub/", 2},
        {"sub/file.dat", 1},
        {"sub\\file.dat", 1},
        {"sub\\inner", 2},
        {"sub/missing", 0},
        {"dangling", 0},
        {"folder_link", 2},
        {"file_link", 1},
        {".", 2},
        {"..", 2},
        {"sub/file.dat/x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_kind(c.path), c.kind) << c.path;
}

// The names a listing gives, in its order, up to the "" that ends it.
std::vector<std::string> listed_names(const std::string& path)
{
    dir_handle dir = open_dir(path);
    std::vector<std::string> names;
    for (std::string name = next_dir_entry(dir); !name.empty(); name = next_dir_entry(dir))
        names.push_back(name);
    return names;
}

// Names in the order a listing gives them after "." and "..": only ASCII
// letters fold ("_" comes before the letters, a non-ASCII byte after "z"),
// names that differ only in case go by their bytes, a prefix comes first, and
// names whose first byte is below "." still follow "..".
// clang-format off
const std::vector<std::string> names_in_order = {
    "!bang", "-dash", "10 Pins", "9 Lives", "_under", "alpha", "BETA", "Beta", "beta", "beta2",
    "Gamma Maze", "gamma_maze", "readme.txt", "zeta", "Zulu", "\xc3\xa9" "cole"};
// clang-format on

// Creates the names in a new folder below `where` in several orders, folders
// and files mixed, and checks that each listing comes out in name order. The
// orders differ because file systems list in creation order, its reverse
// (tmpfs) or by a hash of the name (ext4).
void expect_name_order(const fs::path& where)
{
    const size_t count = names_in_order.size();
    std::vector<size_t> given(count), reversed(count), interleaved;
    for (size_t i = 0; i < count; ++i) {
        given[i] = i;
        reversed[i] = count - 1 - i;
    }
    for (size_t start : {size_t(1), size_t(0)})
        for (size_t i = start; i < count; i += 2)
            interleaved.push_back(i);
    std::vector<std::string> expected = {".", ".."};
    expected.insert(expected.end(), names_in_order.begin(), names_in_order.end());

    int round = 0;
    for (const std::vector<size_t>& order : {given, reversed, interleaved}) {
        fs::path folder = where / ("order" + std::to_string(round++));
        SCOPED_TRACE(folder.string());
        fs::create_directory(folder);
        for (size_t index : order) {
            fs::path entry = folder / names_in_order[index];
            if (index % 2 == 0)
                fs::create_directory(entry);
            else
                write_file(entry, "x");
        }
        EXPECT_EQ(listed_names(folder.string()), expected);
    }
}

bool in_memory(const fs::path& path)
{
    struct statfs info;
    return statfs(path.c_str(), &info) == 0 && (info.f_type == TMPFS_MAGIC || info.f_type == RAMFS_MAGIC);
}

TEST_F(files_test, open_dir_lists_every_entry_then_the_empty_string)
{
    for (const char* name : {"d_folder/y", "c.dat", "b_folder/x", "a.dat"})
        write_file(name, "x");
    dir_handle dir = open_dir(".");
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    for (std::string name = next_dir_entry(dir); !name.empty(); name = next_dir_entry(dir))
        names.push_back(name);
    EXPECT_EQ(next_dir_entry(dir), "");
    EXPECT_EQ(next_dir_entry(dir), "");
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.dat", "b_folder", "c.dat", "d_folder"}));

    EXPECT_EQ(open_dir("missing"), nullptr);
    EXPECT_EQ(open_dir("a.dat"), nullptr);
    EXPECT_EQ(open_dir(""), nullptr);
    EXPECT_EQ(next_dir_entry(nullptr), "");
}

// The kind a listing gives each entry is the one path_kind gives its path,
// links followed.
TEST_F(files_test, dir_entry_kind_agrees_with_path_kind)
{
    write_file("sub/file.dat", "x");
    fs::create_directory("sub/inner");
    fs::create_symlink("missing_target", "dangling");
    fs::create_directory_symlink("sub", "folder_link");
    fs::create_symlink("sub/file.dat", "file_link");
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    for (const char* folder : {".", "sub"}) {
        dir_handle dir = open_dir(folder);
        ASSERT_NE(dir, nullptr);
        int entries = 0;
        for (std::string name = next_dir_entry(dir); !name.empty(); name = next_dir_entry(dir), ++entries)
            EXPECT_EQ(dir_entry_kind(dir), path_kind(std::string(folder) + "/" + name)) << folder << "/" << name;
        EXPECT_EQ(entries, std::string(folder) == "." ? 7 : 4);
        EXPECT_EQ(dir_entry_kind(dir), 0);
    }
    EXPECT_EQ(dir_entry_kind(nullptr), 0);
}

TEST_F(files_test, listing_is_in_name_order_in_the_temporary_folder)
{
    expect_name_order(root);
}

// A disk file system: the temporary folder when it is on one, else the
// folder the tests were built in.
TEST(files_listing, is_in_name_order_on_a_disk)
{
    fs::path build = fs::read_symlink("/proc/self/exe").parent_path();
    fs::path disk;
    if (!in_memory(fs::temp_directory_path()))
        disk = fixture::make_temp_dir("vexa_listing_");
    else if (!in_memory(build))
        disk = fixture::make_temp_dir_in(build, "listing_");
    if (disk.empty())
        GTEST_SKIP() << "the temporary folder and " << build << " are both in memory: no disk to list on";
    expect_name_order(disk);
    fs::remove_all(disk);
}

// A tmpfs mounted for the test where that is allowed (root), else /dev/shm
// when it is a tmpfs. The tmpfs is mounted and listed in a child with a mount
// namespace of its own, so that it goes with the child even when the child
// crashes, and is never seen outside it.
TEST(files_listing, is_in_name_order_on_a_tmpfs)
{
    if (fixture::can_mount()) {
        const std::string mount_point = fixture::make_temp_dir("vexa_tmpfs_");
        ASSERT_NE(mount_point, "");
        const bool listed = fixture::run_in_own_mount_namespace([&] {
            if (mount("tmpfs", mount_point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") != 0) {
                ADD_FAILURE() << "cannot mount a tmpfs on " << mount_point;
                return false;
            }
            expect_name_order(mount_point);
            return !::testing::Test::HasFailure();
        });
        EXPECT_TRUE(listed) << "the listing on a tmpfs failed in the child: see the failures above";
        rmdir(mount_point.c_str());
        return;
    }
    if (!in_memory("/dev/shm"))
        GTEST_SKIP() << "no tmpfs to list on: mounting one needs root, and /dev/shm is not a tmpfs";
    std::string shared = fixture::make_temp_dir_in("/dev/shm", "vexa_listing_");
    ASSERT_NE(shared, "");
    expect_name_order(shared);
    fs::remove_all(shared);
}

TEST_F(files_test, backslash_serves_as_separator)
{
    fs::create_directories("games/one/data");
    stream_handle out = open_write("games\\one\\data\\score.dat");
    ASSERT_NE(out, nullptr);
    write_int32(out, 77);
    ASSERT_EQ(close_stream(out), 1);
    EXPECT_EQ(read_bytes("games/one/data/score.dat"), fixture::le_bytes({77}));
    EXPECT_EQ(read_int32(open_read("games\\one/data\\score.dat")), 77);

    dir_handle dir = open_dir("games\\one\\data");
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    for (std::string name = next_dir_entry(dir); !name.empty(); name = next_dir_entry(dir))
        names.insert(name);
    EXPECT_EQ(names.count("score.dat"), 1u);

    EXPECT_EQ(rename_file("games\\one\\data\\score.dat", "games\\one\\data\\kept.dat"), 1);
    EXPECT_EQ(path_kind("games/one/data/kept.dat"), 1);

    std::string start = current_dir();
    ASSERT_EQ(change_dir("games\\one"), 1);
    EXPECT_EQ(current_dir(), start + "/games/one");
    ASSERT_EQ(change_dir("..\\.."), 1);
    EXPECT_EQ(current_dir(), start);

    EXPECT_EQ(delete_file("games\\one\\data\\kept.dat"), 1);
    EXPECT_EQ(delete_dir("games\\one", 1), 1);
    EXPECT_EQ(path_kind("games/one"), 0);
    EXPECT_EQ(path_kind("games"), 2);
}

TEST_F(files_test, byte_names_round_trip)
{
    // Latin-1 bytes, a UTF-8 sequence and a byte that is valid in neither.
    const std::string name = "Sp\xe9l \xc3\xa9t\xc3\xa9 \xff\x01";
    ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
    write_file(name + "/data/info.dat", "x");

    dir_handle dir = open_dir(".");
    std::set<std::string> names;
    for (std::string entry = next_dir_entry(dir); !entry.empty(); entry = next_dir_entry(dir))
        names.insert(entry);
    ASSERT_EQ(names.count(name), 1u);

    EXPECT_EQ(path_kind(name), 2);
    EXPECT_EQ(path_kind(name + "\\data\\info.dat"), 1);
    stream_handle out = open_write(name + "/data/initials.dat");
    write_line(out, "ABC");
    EXPECT_EQ(close_stream(out), 1);
    EXPECT_EQ(read_line(open_read(name + "/data/initials.dat")), "ABC");

    std::string start = current_dir();
    ASSERT_EQ(change_dir(name), 1);
    EXPECT_EQ(current_dir(), start + "/" + name);
    ASSERT_EQ(change_dir(start), 1);

    EXPECT_EQ(delete_dir(name, 1), 1);
    EXPECT_FALSE(fs::exists(fs::path(name)));
}

TEST_F(files_test, delete_file_cases)
{
    write_file("plain.dat", "x");
    write_file("target.dat", "keep");
    write_file("folder/inside.dat", "x");
    fs::create_symlink("target.dat", "link.dat");
    EXPECT_EQ(delete_file("plain.dat"), 1);
    EXPECT_FALSE(fs::exists("plain.dat"));
    EXPECT_EQ(delete_file("missing.dat"), 1);
    EXPECT_EQ(delete_file(""), 0);
    EXPECT_EQ(delete_file("folder"), 0);
    EXPECT_EQ(read_bytes("folder/inside.dat"), "x");
    EXPECT_EQ(delete_file("link.dat"), 1);
    EXPECT_FALSE(fs::is_symlink("link.dat"));
    EXPECT_EQ(read_bytes("target.dat"), "keep");
}

// The folder's last name must be the folder itself; links before it are
// followed (a game folder may be a link), a link as its last name is not,
// however the path is spelled.
TEST_F(files_test, files_in_a_folder_never_go_through_a_link_at_its_last_name)
{
    write_file("real/data/score.dat", "real");
    write_file("outside/score.dat", "outside");
    fs::create_directory_symlink("real", "linked_game");
    fs::create_directory("game");
    fs::create_directory_symlink("../outside", "game/data");
    for (const std::string folder : {"game\\data", "game/data", "game/data/", "game\\data\\"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(delete_file_in(folder, "score.dat"), 0);
        EXPECT_EQ(open_write_in(folder, "score.dat"), nullptr);
        EXPECT_EQ(open_write_new_in(folder, "new.dat"), nullptr);
    }
    EXPECT_EQ(read_bytes("outside/score.dat"), "outside");
    EXPECT_FALSE(fs::exists("outside/new.dat"));
    for (const std::string name : {"", ".", "..", "../score.dat", "sub\\score.dat"}) {
        EXPECT_EQ(delete_file_in("real", name), 0) << name;
        EXPECT_EQ(open_write_in("real", name), nullptr) << name;
    }

    // Through a linked game folder into its real data folder.
    stream_handle out = open_write_in("linked_game\\data\\", "score.dat");
    write_line(out, "new");
    EXPECT_EQ(close_stream(out), 1);
    EXPECT_EQ(read_bytes("real/data/score.dat"), "new\r\n");
    EXPECT_EQ(open_write_new_in("linked_game\\data", "score.dat"), nullptr);
    out = open_write_new_in("linked_game\\data", "made.dat");
    EXPECT_EQ(close_stream(out), 1);
    EXPECT_TRUE(fs::is_regular_file("real/data/made.dat"));
    EXPECT_EQ(delete_file_in("linked_game\\data", "score.dat"), 1);
    EXPECT_FALSE(fs::exists("real/data/score.dat"));
    EXPECT_EQ(delete_file_in("linked_game\\data", "score.dat"), 1); // gone is gone
    EXPECT_EQ(delete_file_in("missing", "score.dat"), 0);
}

// Streams read what is asked and no more, across their buffer, and move
// about in the file; an embedded file reads the same way.
TEST_F(files_test, streams_read_bytes_and_seek)
{
    std::string bytes;
    for (int i = 0; i < 20000; ++i)
        bytes.push_back(char(i * 7 % 251));
    write_file("big.dat", bytes);
    static const std::string kept = bytes;
    register_embedded_file("::stream_test.dat", reinterpret_cast<const unsigned char*>(kept.data()), kept.size());
    for (const char* path : {"big.dat", "::stream_test.dat"}) {
        SCOPED_TRACE(path);
        stream_handle in = open_read(path);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(stream_size(in), 20000);
        std::string got(10000, '\0');
        EXPECT_EQ(::read_bytes(in, got.data(), 3), 3u);
        EXPECT_EQ(::read_bytes(in, got.data() + 3, 9997), 9997u);
        EXPECT_EQ(got, bytes.substr(0, 10000));
        EXPECT_EQ(stream_position(in), 10000);
        EXPECT_EQ(seek_stream(in, 19990), 1);
        char last[10];
        EXPECT_EQ(::read_bytes(in, last, 10), 10u);
        EXPECT_EQ(std::string(last, 10), bytes.substr(19990));
        EXPECT_EQ(seek_stream(in, 5), 1);
        EXPECT_EQ(stream_position(in), 5);
        char five[5];
        EXPECT_EQ(::read_bytes(in, five, 5), 5u);
        EXPECT_EQ(std::string(five, 5), bytes.substr(5, 5));
        EXPECT_EQ(seek_stream(in, 19998), 1);
        EXPECT_EQ(::read_bytes(in, got.data(), 100), 2u);
        EXPECT_EQ(::read_bytes(in, got.data(), 100), 0u);
        EXPECT_EQ(seek_stream(in, -1), 0);
        close_stream(in);
        EXPECT_EQ(::read_bytes(in, got.data(), 1), 0u);
        EXPECT_EQ(stream_size(in), -1);
    }
    EXPECT_EQ(::read_bytes(nullptr, nullptr, 1), 0u);
    EXPECT_EQ(::read_bytes(open_write("out.dat"), nullptr, 1), 0u);
}

TEST_F(files_test, delete_file_clears_read_only)
{
    bool ok = fixture::run_unprivileged([] {
        write_file("locked.dat", "x");
        chmod("locked.dat", 0444);
        int result = delete_file("locked.dat");
        EXPECT_EQ(result, 1);
        return result == 1 && !fs::exists("locked.dat");
    });
    EXPECT_TRUE(ok);
}

// A game folder with read-only files and folders at several depths, a link to
// a folder outside it and a link to a file outside it.
void build_locked_game(const fs::path& outside)
{
    write_file(outside / "keep.dat", "precious");
    write_file(outside / "inner/deep.dat", "also precious");
    write_file("game/data/hiscore.dat", fixture::le_bytes({100}));
    write_file("game/data/info.dat", "Title\r\n");
    write_file("game/levels/one/two/map.dat", "m");
    fs::create_directories("game/empty");
    fs::create_directory_symlink(outside, "game/outside_link");
    fs::create_directory_symlink(outside, "game/levels/one/deep_link");
    fs::create_symlink(outside / "keep.dat", "game/data/file_link");
    for (const char* file : {"game/data/hiscore.dat", "game/data/info.dat", "game/levels/one/two/map.dat"})
        chmod(file, 0444);
    for (const char* folder : {"game/levels/one/two", "game/levels/one", "game/data", "game/empty"})
        chmod(folder, 0555);
    chmod("game", 0555);
}

void expect_outside_intact(const fs::path& outside)
{
    EXPECT_EQ(read_bytes(outside / "keep.dat"), "precious");
    EXPECT_EQ(read_bytes(outside / "inner/deep.dat"), "also precious");
}

TEST_F(files_test, delete_dir_removes_read_only_tree_and_spares_link_targets)
{
    fs::path outside = root / "outside";
    bool ok = fixture::run_unprivileged([&] {
        build_locked_game(outside);
        int result = delete_dir("game", 1);
        EXPECT_EQ(result, 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status("game")));
        return result == 1;
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(fs::exists(fs::symlink_status("game")));
    expect_outside_intact(outside);
    EXPECT_EQ(path_kind("outside/inner"), 2);
}

TEST_F(files_test, delete_dir_of_a_link_removes_only_the_link)
{
    fs::path outside = root / "outside";
    write_file(outside / "keep.dat", "precious");
    write_file(outside / "inner/deep.dat", "also precious");
    fs::create_directory_symlink(outside, "linked_game");
    EXPECT_EQ(delete_dir("linked_game", 1), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status("linked_game")));
    expect_outside_intact(outside);

    fs::create_directory_symlink(outside, "linked_game");
    EXPECT_EQ(delete_dir("linked_game/", 1), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status("linked_game")));
    expect_outside_intact(outside);
}

TEST_F(files_test, delete_dir_other_cases)
{
    EXPECT_EQ(delete_dir("missing", 1), 1);
    write_file("file.dat", "x");
    EXPECT_EQ(delete_dir("file.dat", 1), 0);
    EXPECT_EQ(read_bytes("file.dat"), "x");

    fs::create_directories("empty");
    EXPECT_EQ(delete_dir("empty", 0), 1);
    write_file("full/x.dat", "x");
    EXPECT_EQ(delete_dir("full", 0), 0);
    EXPECT_EQ(read_bytes("full/x.dat"), "x");
    EXPECT_EQ(delete_dir("full\\", 1), 1);
    EXPECT_FALSE(fs::exists("full"));

    // A sub-folder that cannot be listed stays, and so does everything above it.
    bool ok = fixture::run_unprivileged([] {
        write_file("game/a.dat", "x");
        write_file("game/sealed/secret.dat", "x");
        return true;
    });
    ASSERT_TRUE(ok);
    chown("game/sealed", 0, 0); // not ours to open up any more
    chmod("game/sealed", 0700);
    ok = fixture::run_unprivileged([] {
        int result = delete_dir("game", 1);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(fs::exists("game/sealed"));
        return result == 0;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(read_bytes("game/sealed/secret.dat"), "x");
}

TEST_F(files_test, delete_dir_refuses_dot_names)
{
    // Work one level down so that ".." names the test's own folder.
    write_file("keep.dat", "x");
    write_file("work/mine.dat", "x");
    write_file("work/sub/deep.dat", "x");
    ASSERT_EQ(change_dir("work"), 1);
    for (const char* path : {"", ".", "..", "./", "../", "sub/..", "sub/../", "sub\\..", "sub/.", "./.", ".\\"}) {
        EXPECT_EQ(delete_dir(path, 1), 0) << path;
        EXPECT_EQ(read_bytes("mine.dat"), "x") << path;
        EXPECT_EQ(read_bytes("sub/deep.dat"), "x") << path;
        EXPECT_EQ(read_bytes("../keep.dat"), "x") << path;
    }
}

TEST(number_text, float_to_int_trunc_table)
{
    const struct {
        float value;
        int32_t expected;
    } cases[] = {
        {-1.0f, -1},
        {-0.99f, 0},
        {0.6f, 0},
        {1.0f, 1},
        {-7.9f, -7},
        {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MAX},
        {3e9f, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {INFINITY, INT32_MAX},
        {-INFINITY, INT32_MIN},
        {NAN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(float_to_int_trunc(c.value), c.expected) << c.value;
}

TEST(number_text, string_from_int_table)
{
    EXPECT_EQ(string_from_int(0), "0");
    EXPECT_EQ(string_from_int(42), "42");
    EXPECT_EQ(string_from_int(-5), "-5");
    EXPECT_EQ(string_from_int(INT32_MAX), "2147483647");
    EXPECT_EQ(string_from_int(INT32_MIN), "-2147483648");
}

TEST_F(files_test, embedded_files_open_read_only_by_name)
{
    static const unsigned char data[] = {0x07, 0x00, 0x00, 0x00, 'h', 'i', '\r', '\n', 0x01, 0x02};
    register_embedded_file("embedded_test/blob.bin", data, sizeof data);
    EXPECT_EQ(path_kind("embedded_test/blob.bin"), 1);
    EXPECT_EQ(path_kind("embedded_test\\blob.bin"), 1);
    EXPECT_EQ(path_kind("embedded_test"), 0);

    const unsigned char* found = nullptr;
    size_t size = 0;
    ASSERT_TRUE(find_embedded_file("embedded_test\\blob.bin", &found, &size));
    EXPECT_EQ(found, data);
    EXPECT_EQ(size, sizeof data);
    EXPECT_FALSE(find_embedded_file("embedded_test/other.bin", &found, &size));

    stream_handle in = open_read("embedded_test\\blob.bin");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_int32(in), 7);
    EXPECT_EQ(read_line(in), "hi");
    EXPECT_EQ(read_int32(in), 0x0201); // cut short by the end
    EXPECT_EQ(read_line(in), "");
    write_line(in, "ignored");
    EXPECT_EQ(close_stream(in), 1);

    // A second stream starts from the beginning again.
    EXPECT_EQ(read_int32(open_read("embedded_test/blob.bin")), 7);
}

} // namespace
