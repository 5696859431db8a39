// Game records and the folder scan.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include "platform/files.h"
#include "platform/pictures.h"

// One sub-folder found by a scan.
struct filelist_tag {
    std::string game_folder;

    static void remove_all();
    static void get_folders();
};

// Which screenshot a game has, as the scan found it. The scan decodes no
// picture: the carousel has it decoded when the game comes near the screen
// (library/screenshots.h).
struct screenshot_tag {
    std::string path;     // f + "\data\screenshot.png", relative to the start folder
    file_stamp_tag stamp; // the file as the scan saw it
    bool held = false;    // image holds the outcome of the decode
};

// One installed game.
struct game_tag {
    int32_t x = 0;            // screenshot centre; the carousel's centre is 320
    int32_t y = 0;            // 262 after every scan
    image_handle image;       // screenshot, centred handle, while shot.held; nullptr when it did not decode
    screenshot_tag shot;      // data\screenshot.png as the scan found it
    std::string title;        // line 1 of data\info.dat
    std::string folder;       // sub-folder name
    std::string info_url;     // line 2: help-page path under the site root
    std::string app_file;     // line 3: command line
    std::string b_sc;         // score line under the screenshot
    int32_t t_sc = 0;         // top score, 0 for none
    std::string init = "???"; // initials of the top score

    static void remove_all();
};

extern std::list<filelist_tag> folder_list;
extern std::list<game_tag> game_list;
extern int32_t game_count;
// Rises by one with every rescan, so that what moves the records (the
// carousel) can tell that they were placed anew.
extern uint32_t scan_count;

// True for the name of a sub-folder as a scan lists it: not empty, not "." or
// "..", and without a separator. Paths built on the centred game's folder
// must never reach outside that folder.
bool is_bare_folder_name(const std::string& name);

// Rewrites data\initials.dat of the game folder `folder` (a bare sub-folder
// name of the current folder) with `initials` as its one line. Any other name,
// such as the empty one when no game was centred since start-up, writes
// nothing; so does a file that cannot be opened.
void write_initials_file(const std::string& folder, const std::string& initials);

// Rescans the current folder: folder list, game list, game_count, then centres.
void rebuild_game_library();
// Shifts every record so that the one at index cur_game sits at x 320.
void center_current_game();
