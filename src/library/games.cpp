// Game records and the folder scan.
//
// A sub-folder of the current folder is a game when its data folder holds
// info.dat and screenshot.png. Every scan rebuilds the folder list and the
// game list from nothing, in the listing's order, and reads each game's
// description, top score and initials again. Of the screenshot it notes only
// the path and the file's stamp; the picture is decoded when the carousel
// needs it, so a scan costs little however many games there are.
#include "library/games.h"

#include "platform/files.h"
#include "settings/settings.h"

std::list<filelist_tag> folder_list;
std::list<game_tag> game_list;
int32_t game_count = 0;
uint32_t scan_count = 0;

namespace {

constexpr int32_t centre_x = 320;
constexpr int32_t carousel_y = 262;
constexpr uint32_t game_spacing = 260;

const char* const no_top_score_line = "Top Score Unavailable";
const char* const initials_name = "initials.dat";

// Positions follow 32-bit arithmetic and wrap like it; unsigned arithmetic
// gives exactly those bits without signed overflow.
int32_t wrap_add(int32_t a, uint32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + b);
}

int32_t wrap_sub(int32_t a, uint32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - b);
}

struct game_paths_tag {
    std::string info;
    std::string screenshot;
    std::string hiscore;
    std::string initials;
    std::string data;
};

game_paths_tag game_paths(const std::string& folder)
{
    return {folder + "\\data\\info.dat", folder + "\\data\\screenshot.png", folder + "\\data\\hiscore.dat",
            folder + "\\data\\initials.dat", folder + "\\data"};
}

// Opens a file of the game-folder contract. `exists` is whether path_kind
// would give it as not 0: a file that opens exists, and only for one that does
// not is path_kind asked, which spares a scan one system call per file.
stream_handle open_data_file(const std::string& path, bool& exists)
{
    stream_handle in = open_read(path);
    exists = in != nullptr || path_kind(path) != 0;
    return in;
}

void read_info(game_tag& game, const stream_handle& in)
{
    game.title = read_line(in);
    game.info_url = read_line(in);
    game.app_file = read_line(in);
    close_stream(in);
}

void read_top_score(game_tag& game, const stream_handle& in)
{
    game.t_sc = read_int32(in);
    close_stream(in);
}

// Initials that cannot be opened (no access, a folder of that name) keep
// their "???".
void read_initials(game_tag& game, const stream_handle& in)
{
    if (in) {
        game.init = read_line(in);
    }
    close_stream(in);
}

// A game with a top score and no initials file gets one holding "???". Only
// a new file is made: a name that exists in any form (a dangling link, a
// pipe) is left as it is. The launcher writes only into a game's own data
// folder: one that is a link could lead anywhere, so nothing is written
// through it (the game folder itself may be a link: users link games kept
// elsewhere).
void create_initials(const game_tag& game, const game_paths_tag& paths)
{
    stream_handle out = open_write_new_in(paths.data, initials_name);
    if (!out) {
        return;
    }
    write_line(out, game.init);
    if (close_stream(out) != 1) {
        // A short file would read as empty initials; without it the next
        // scan tries again.
        delete_file_in(paths.data, initials_name);
    }
}

std::string score_line(const game_tag& game)
{
    if (game.t_sc == 0) {
        return no_top_score_line;
    }
    return "Top Score: " + string_from_int(game.t_sc) + " ... " + game.init;
}

void read_scores(game_tag& game, const game_paths_tag& paths)
{
    bool exists = false;
    stream_handle hiscore = open_data_file(paths.hiscore, exists);
    if (!exists) {
        // No top score: any initials file is neither read nor created.
        game.b_sc = no_top_score_line;
        return;
    }
    read_top_score(game, hiscore);
    stream_handle initials = open_data_file(paths.initials, exists);
    if (exists) {
        read_initials(game, initials);
    } else {
        create_initials(game, paths);
    }
    game.b_sc = score_line(game);
}

// A game folder holds both the info file, which is opened here, and the
// screenshot. The screenshot is only noted: decoding waits until the carousel
// shows the game. Its stamp also tells whether it exists, as path_kind would.
bool open_game_folder(const game_paths_tag& paths, stream_handle& info, screenshot_tag& shot)
{
    bool exists = false;
    info = open_data_file(paths.info, exists);
    if (!exists) {
        return false;
    }
    shot.path = paths.screenshot;
    shot.stamp = file_stamp(paths.screenshot);
    return shot.stamp.kind != 0;
}

// A stored index that lies outside the list (games removed by hand since it
// was stored, or a hand-edited file) would leave no game at the centre and no
// title: the nearest end of the list is centred instead. An index inside the
// list, and the index while there is no game at all, stay as they are.
void keep_current_game_in_list()
{
    if (game_count <= 0) {
        return;
    }
    if (settings.cur_game < 0) {
        settings.cur_game = 0;
    } else if (settings.cur_game >= game_count) {
        settings.cur_game = game_count - 1;
    }
}

} // namespace

void filelist_tag::remove_all()
{
    folder_list.clear();
}

void filelist_tag::get_folders()
{
    dir_handle dir = open_dir(current_dir());
    for (std::string entry = next_dir_entry(dir); !entry.empty(); entry = next_dir_entry(dir)) {
        // "." and "..", and names holding "\", which every path would read as
        // a separator, are no sub-folders of ours.
        if (!is_bare_folder_name(entry)) {
            continue;
        }
        if (dir_entry_kind(dir) == 2) {
            folder_list.push_back(filelist_tag{entry});
        }
    }
}

void game_tag::remove_all()
{
    game_list.clear();
}

void rebuild_game_library()
{
    ++scan_count;
    int32_t next_x = centre_x;
    game_count = 0;
    game_tag::remove_all();
    filelist_tag::remove_all();
    filelist_tag::get_folders();

    for (const filelist_tag& entry : folder_list) {
        const std::string& folder = entry.game_folder;
        game_paths_tag paths = game_paths(folder);
        game_tag game;
        stream_handle info;
        if (!open_game_folder(paths, info, game.shot)) {
            continue;
        }
        game_count++;
        read_info(game, info);
        read_scores(game, paths);
        game.folder = folder;
        game.x = next_x;
        game.y = carousel_y;
        next_x = wrap_add(next_x, game_spacing);
        game_list.push_back(std::move(game));
    }
    keep_current_game_in_list();
    center_current_game();
}

void center_current_game()
{
    uint32_t shift = static_cast<uint32_t>(settings.cur_game) * game_spacing;
    for (game_tag& game : game_list) {
        game.x = wrap_sub(game.x, shift);
    }
}

bool is_bare_folder_name(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

void write_initials_file(const std::string& folder, const std::string& initials)
{
    if (!is_bare_folder_name(folder)) {
        return;
    }
    // Never through a data folder that is a link, as when the scan creates
    // the file. Every stream operation accepts the null stream of a file that
    // could not be opened.
    stream_handle out = open_write_in(game_paths(folder).data, initials_name);
    write_line(out, initials);
    close_stream(out);
}
