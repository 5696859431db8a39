// Screenshots decoded when the carousel needs them.
//
// The scan only notes each game's screenshot file. A record gets its picture
// when it comes near the screen and lets go of it when it moves away; a small
// cache keeps the pictures decoded last, so that a step back and a rescan take
// a picture again instead of decoding it, as long as its file is unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "library/games.h"
#include "platform/pictures.h"

// The cache keeps the most recently used pictures, at most this many and at
// most this many pixels in all (a screenshot has 204 x 154).
constexpr size_t screenshot_cache_pictures = 16;
constexpr size_t screenshot_cache_pixels = 4u * 1024 * 1024;

// Every record of the game list with left < x < right holds its picture
// afterwards (decoded now unless the cache has it); every other record has
// let go of its own.
void hold_screenshots_between(int32_t left, int32_t right);

// The picture of a screenshot as the scan noted it, its handle at the centre:
// the cached one when a picture of the same path and file stamp is there, else
// the file decoded now and cached. nullptr when it does not decode, which the
// cache remembers in the same way.
image_handle screenshot_picture(const screenshot_tag& shot);

// Lets go of every cached picture; records keep the ones they hold.
void empty_screenshot_cache();

// Screenshot files decoded since the program started.
int screenshots_decoded();
