// Deleting the centred game's folder and clearing its top score, each after
// the user confirmed it, and the rescan that follows.
#include "frontend/game_removal.h"

#include <string>

#include "frontend/game_select.h"
#include "library/games.h"
#include "library/removal.h"
#include "platform/dialogs.h"
#include "settings/settings.h"

namespace {

// Length of the valid UTF-8 sequence at the start of `rest`, 0 when it starts
// with none: no overlong form, no surrogate, nothing above U+10FFFF.
size_t utf8_sequence_length(const unsigned char* rest, size_t available)
{
    const unsigned char lead = rest[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (available < length || rest[1] < low || rest[1] > high) {
        return 0;
    }
    for (size_t k = 2; k < length; ++k) {
        if (rest[k] < 0x80 || rest[k] > 0xBF) {
            return 0;
        }
    }
    return length;
}

// A folder name as the user can read it in a box: valid UTF-8 as it is, and
// every other byte, and every control character, as \x and two lower-case
// hex digits. Folder names are bytes; a box shows only UTF-8 text, and would
// drop or cut at the rest, so the name the user must find would be lost.
std::string visible_name(const std::string& name)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
    std::string shown;
    for (size_t at = 0; at < name.size();) {
        const size_t length = utf8_sequence_length(bytes + at, name.size() - at);
        if (length == 0 || bytes[at] < 0x20 || bytes[at] == 0x7F) {
            shown += "\\x";
            shown += digits[bytes[at] >> 4];
            shown += digits[bytes[at] & 15];
            ++at;
            continue;
        }
        shown.append(name, at, length);
        at += length;
    }
    return shown;
}

void warn_delete_failed()
{
    show_message("Delete Failed ... Please delete the '" + visible_name(cur_folder) + "' game folder manually.",
                 icon_warning);
}

} // namespace

void delete_game_folder()
{
    if (!delete_game_dir(cur_folder)) {
        // The game stays listed as scanned, even when part of it is gone.
        warn_delete_failed();
        return;
    }
    settings.cur_game = 0;
    rebuild_game_library();
}

void clear_top_score()
{
    delete_score_files(cur_folder);
    rebuild_game_library();
}
