// Pictures: PNG files or embedded files, drawn through the drawing state.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// Picture flags.
constexpr int image_masked = 1;    // no alpha channel: pure black (0,0,0) is transparent
constexpr int image_filtered = 2;  // smooth sampling when scaled (never used by the launcher)

struct image_tag;
// Shared picture; released with its last holder. nullptr is "no picture".
using image_handle = std::shared_ptr<image_tag>;

// Flags used when load_image or create_image get -1.
void set_default_image_flags(int flags);
// 1: pictures loaded from now on get their centre as handle.
void set_auto_centre_handle(int on);

// A PNG file or an embedded file. nullptr when it cannot be read or decoded
// (never a crash on a broken or hostile file).
image_handle load_image(const std::string& path, int flags);
// Opens the file now and decodes it on a thread of its own, so that the next
// load_image of the same path takes the decoded pixels at once (waiting for
// the rest of the decoding when it has not ended). Flags and the handle are
// still those of that load_image. When no thread can be made, nothing happens
// and load_image decodes the file itself.
void prefetch_image(const std::string& path);
void centre_image_handle(const image_handle& image);
// Handle on (x, y), through colour, alpha, blend mode, scale and rotation about
// the handle, nearest-pixel sampling. nullptr draws nothing.
void draw_image(const image_handle& image, float x, float y, int frame);
// An empty (transparent) picture.
image_handle create_image(int width, int height, int frames, int flags);
// Copies the back buffer's block at (x, y) of the picture's size into frame 0;
// with the masked flag pure black of the copy is transparent.
void grab_back_buffer(const image_handle& image, int x, int y);

int image_width(const image_handle& image);
int image_height(const image_handle& image);
// Straight RGBA of a pixel of frame 0, as 0xAARRGGBB (tests, tools).
uint32_t image_pixel(const image_handle& image, int x, int y);
// A picture from RGBA pixels (0xAARRGGBB, row by row); has_alpha false means
// the masked rule decides transparency.
image_handle image_from_pixels(int width, int height, const uint32_t* argb, bool has_alpha, int flags);

// Writes RGBA pixels (0xAARRGGBB, row by row) as a PNG file: 8-bit RGBA with
// alpha, 8-bit RGB without. 1 on success, 0 otherwise (tools and tests).
int save_png(const std::string& path, int width, int height, const uint32_t* argb, bool with_alpha);
