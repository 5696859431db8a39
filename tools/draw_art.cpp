// Draws the pictures that ship with the launcher and writes them as 8-bit RGB
// PNG files (no alpha channel: pure black is their transparent colour).
//
//   draw_art CONTENT_DIR CONFIG_DIR TITLE_FONT
//
// CONTENT_DIR receives the embedded pictures (logo.png, console_skin.png,
// backdrop.png, icon.png), CONFIG_DIR the optional ones (backskin1.png to
// backskin8.png, backdrop.png). TITLE_FONT is the TrueType font of the name
// plates and the logo.
#include "art_pictures.h"
#include "platform/pictures.h"
#include <cstdio>
#include <string>

static bool write_picture(const std::string& path, const canvas_tag& canvas)
{
    std::vector<uint32_t> argb = to_argb(canvas);
    if (!save_png(path, canvas.width, canvas.height, argb.data(), false)) {
        std::fprintf(stderr, "draw_art: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: draw_art CONTENT_DIR CONFIG_DIR TITLE_FONT\n");
        return 2;
    }
    std::string content = argv[1], config = argv[2], font = argv[3];
    bool ok = write_picture(content + "/console_skin.png", draw_console_skin(0, font));
    ok = ok && write_picture(content + "/backdrop.png", draw_default_backdrop());
    ok = ok && write_picture(content + "/logo.png", draw_logo(font));
    ok = ok && write_picture(content + "/icon.png", draw_icon(font));
    for (int k = 1; ok && k <= console_skin_count; ++k)
        ok = write_picture(config + "/backskin" + std::to_string(k) + ".png", draw_console_skin(k, font));
    ok = ok && write_picture(config + "/backdrop.png", draw_custom_backdrop());
    return ok ? 0 : 1;
}
