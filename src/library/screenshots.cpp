// Screenshots decoded when the carousel needs them, and the cache of the last
// pictures decoded.
//
// A cached picture is taken again only for the same path and the same file
// stamp (the same file on the disk, of the same size and modification time),
// so a screenshot replaced or rewritten since it was decoded is decoded anew.
#include "library/screenshots.h"

#include <list>

namespace {

struct cached_picture_tag {
    std::string path;
    file_stamp_tag stamp;
    image_handle image; // nullptr: the file did not decode
};

// Most recently used first.
std::list<cached_picture_tag> cache;
int decoded_count = 0;

size_t pixels_of(const image_handle& image)
{
    if (!image) {
        return 0;
    }
    return static_cast<size_t>(image_width(image)) * static_cast<size_t>(image_height(image));
}

size_t cached_pixels()
{
    size_t pixels = 0;
    for (const cached_picture_tag& entry : cache) {
        pixels += pixels_of(entry.image);
    }
    return pixels;
}

// Drops the least recently used pictures beyond the cache's limits.
void trim_cache()
{
    size_t pixels = cached_pixels();
    while (!cache.empty() && (cache.size() > screenshot_cache_pictures || pixels > screenshot_cache_pixels)) {
        pixels -= pixels_of(cache.back().image);
        cache.pop_back();
    }
}

image_handle decode_screenshot(const std::string& path)
{
    ++decoded_count;
    // The carousel draws screenshots about their centre.
    set_auto_centre_handle(1);
    image_handle image = load_image(path, -1);
    set_auto_centre_handle(0);
    return image;
}

void let_go(game_tag& game)
{
    game.image.reset();
    game.shot.held = false;
}

void hold(game_tag& game)
{
    game.image = screenshot_picture(game.shot);
    game.shot.held = true;
}

} // namespace

image_handle screenshot_picture(const screenshot_tag& shot)
{
    for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
        if (entry->path == shot.path && entry->stamp == shot.stamp) {
            cache.splice(cache.begin(), cache, entry);
            return cache.front().image;
        }
    }
    // A picture of an older version of this file can never be taken again.
    cache.remove_if([&](const cached_picture_tag& entry) { return entry.path == shot.path; });
    image_handle image = decode_screenshot(shot.path);
    // A picture larger than the whole cache would only push every other one
    // out; it is decoded whenever it is needed.
    if (pixels_of(image) <= screenshot_cache_pixels) {
        cache.push_front({shot.path, shot.stamp, image});
        trim_cache();
    }
    return image;
}

void hold_screenshots_between(int32_t left, int32_t right)
{
    for (game_tag& game : game_list) {
        const bool near = game.x > left && game.x < right;
        if (near && !game.shot.held) {
            hold(game);
        } else if (!near && game.shot.held) {
            let_go(game);
        }
    }
}

void empty_screenshot_cache()
{
    cache.clear();
}

int screenshots_decoded()
{
    return decoded_count;
}
