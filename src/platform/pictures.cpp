// Pictures: PNG files (libpng) and embedded files, kept as straight-alpha
// 0xAARRGGBB pixels and drawn by the software renderer.
//
// Implements: set_default_image_flags, set_auto_centre_handle, load_image,
// prefetch_image (decoding on a thread of its own, taken by the next
// load_image of the path),
// centre_image_handle, draw_image, create_image, grab_back_buffer,
// image_width, image_height, image_pixel, image_from_pixels, save_png.
// Every PNG kind (palette, grey, 16-bit, tRNS, interlaced) becomes RGBA. A
// file that is broken, cut short or claims absurd dimensions is "no picture":
// libpng's errors come back through setjmp, and sizes are checked before any
// pixel memory is taken: a side above max_decoded_side, a chunk above
// max_chunk_bytes, or more decoded memory than the file's size warrants.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "platform/display.h"
#include "platform/embedded.h"
#include "platform/files.h"
#include "platform/pictures.h"
#include "platform/render_internal.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "pictures.cpp reads B,G,R,A bytes as 0xAARRGGBB words: little-endian only"
#endif

struct image_tag {
    int width = 0, height = 0;
    int handle_x = 0, handle_y = 0;
    int flags = 0;
    bool has_alpha = false;
    std::vector<std::vector<uint32_t>> frames;
    // The last frame drawn in a colour other than white, with that colour
    // applied: the backdrop is drawn tinted every frame, and this turns its
    // colour multiply into a copy. Empty when none.
    int tint_frame = -1;
    int tint_r = 0, tint_g = 0, tint_b = 0;
    std::vector<uint32_t> tinted;
};

// Limits against hostile files: a side and the pixel count.
static const int max_side = 16384;
static const uint64_t max_pixels = 64ull * 1024 * 1024;
// A file may declare at most this many pixels a side: a few bytes can
// declare a picture of gigabytes, and no picture of the launcher comes near.
static const png_uint_32 max_decoded_side = 4096;
// The most bytes a picture's file is read for: a picture at the side limit
// whose data do not compress at all (four bytes a pixel, one filter byte a
// row) plus room for its other chunks. A file is read only as far as the
// decoder asks, so what follows the end of a picture costs nothing.
static const uint64_t max_read_bytes = 4ull * max_decoded_side * max_decoded_side + max_decoded_side + (8u << 20);
// The most memory libpng may take at once, for one chunk (text, profiles)
// or anything else: a chunk's length is only a claim until its bytes have
// been read.
static const png_alloc_size_t max_chunk_bytes = 4u * 1024 * 1024;
// Deflate cannot shrink data by much more than 1032:1, so image data larger
// than this many times the file cannot be in it: the file is cut short or lies.
static const uint64_t max_deflate_ratio = 1100;
// Decoded pixels cost four bytes each, up to 32 times what a file of one-bit
// pictures packs. Beyond this much, a picture must bring at least one file
// byte per max_deflate_ratio decoded bytes, so memory grows with the files
// given, never with what they claim. A full-window picture (1.2 MB) lies well
// below it.
static const uint64_t decoded_bytes_free = 4ull * 1024 * 1024;

static int default_flags = image_masked;
static bool auto_centre = false;

void set_default_image_flags(int flags)
{
    default_flags = flags;
}

void set_auto_centre_handle(int on)
{
    auto_centre = on != 0;
}

static int resolve_flags(int flags)
{
    return flags == -1 ? default_flags : flags;
}

static bool size_allowed(int width, int height)
{
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           (uint64_t)width * (uint64_t)height <= max_pixels;
}

// The masked rule for pixels without their own alpha: pure black is fully
// transparent, everything else fully opaque. Without the masked flag every
// pixel is opaque.
static void apply_mask(std::vector<uint32_t>& pixels, int flags)
{
    const bool masked = (flags & image_masked) != 0;
    for (uint32_t& p : pixels) {
        uint32_t rgb = p & 0x00FFFFFFu;
        p = (masked && rgb == 0) ? 0u : (rgb | 0xFF000000u);
    }
}

static image_handle new_image(int width, int height, int frames, int flags, bool has_alpha)
{
    auto image = std::make_shared<image_tag>();
    image->width = width;
    image->height = height;
    image->flags = flags;
    image->has_alpha = has_alpha;
    image->frames.assign((size_t)std::max(frames, 1), std::vector<uint32_t>((size_t)width * height, 0u));
    return image;
}

// ---------------------------------------------------------------------------
// Reading files.

bool load_file_bytes(const std::string& path, size_t max_size, std::vector<unsigned char>* storage,
                     const unsigned char** data, size_t* size)
{
    if (path.empty())
        return false;
    if (find_embedded_file(path, data, size))
        return *size <= max_size;
    std::string native = path;
    std::replace(native.begin(), native.end(), '\\', '/');
    if (native != path && find_embedded_file(native, data, size))
        return *size <= max_size;
    // Regular files only, read without blocking on a pipe or a device; the
    // file layer turns the separators itself (keeping those of the program's
    // own folder).
    if (!read_whole_file(path, max_size, *storage))
        return false;
    *data = storage->data();
    *size = storage->size();
    return true;
}

// ---------------------------------------------------------------------------
// PNG decoding.

// libpng's bytes come from a stream, a file or an embedded one, read as far
// as the decoder asks and no further than max_read_bytes.
struct png_source_tag {
    stream_handle stream;
    uint64_t read = 0;
};

// Everything decode_png fills lives here, outside the function that calls
// setjmp, so a longjmp skips no destructor.
struct decoded_tag {
    int width = 0, height = 0;
    bool had_alpha = false;
    std::vector<uint32_t> pixels;
    std::vector<png_bytep> rows;
};

static void read_from_stream(png_structp png, png_bytep out, png_size_t length)
{
    auto* source = static_cast<png_source_tag*>(png_get_io_ptr(png));
    if (length > max_read_bytes - source->read || read_bytes(source->stream, out, length) != length)
        png_error(png, "file cut short");
    source->read += length;
}

static void png_failed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

static void png_warned(png_structp, png_const_charp) {}

// Every allocation of libpng's own goes through here. libpng takes the memory
// for a chunk (and clears it) as soon as it has read the chunk's claimed
// length, before a byte of it, whatever the chunk limit says; so the limit is
// kept here. The pixels are ours and do not come this way.
static png_voidp png_allocate(png_structp, png_alloc_size_t size)
{
    return size <= max_chunk_bytes ? std::malloc(size) : nullptr;
}

static void png_release(png_structp, png_voidp memory)
{
    std::free(memory);
}

// Bytes of the filtered image data for the header's format, before inflating.
static uint64_t raw_image_bytes(png_uint_32 width, png_uint_32 height, int channels, int depth)
{
    uint64_t row_bits = (uint64_t)width * (uint64_t)channels * (uint64_t)depth;
    return (uint64_t)height * (1 + (row_bits + 7) / 8);
}

// `file_size`: the most bytes the picture can bring, its file's size up to
// max_read_bytes.
static bool decode_png(png_structp png, png_infop info, uint64_t file_size, decoded_tag* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_user_limits(png, max_decoded_side, max_decoded_side);
    png_set_chunk_malloc_max(png, max_chunk_bytes);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colour = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    if (width == 0 || height == 0 || width > max_decoded_side || height > max_decoded_side)
        return false;
    if (raw_image_bytes(width, height, png_get_channels(png, info), depth) / max_deflate_ratio > file_size)
        return false;
    uint64_t decoded_bytes = (uint64_t)width * height * 4;
    if (decoded_bytes > decoded_bytes_free && decoded_bytes / max_deflate_ratio > file_size)
        return false;
    out->width = (int)width;
    out->height = (int)height;
    out->had_alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    // To 8-bit B,G,R,A bytes, which read as 0xAARRGGBB words.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colour & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    if (!out->had_alpha)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != (size_t)width * 4)
        return false;
    out->pixels.assign((size_t)width * height, 0u);
    out->rows.resize(height);
    for (png_uint_32 row = 0; row < height; ++row)
        out->rows[row] = reinterpret_cast<png_bytep>(out->pixels.data() + (size_t)row * width);
    png_read_image(png, out->rows.data());
    // Up to the end chunk: a file cut anywhere is no picture.
    png_read_end(png, nullptr);
    return true;
}

static bool decode_from_stream(const stream_handle& stream, decoded_tag* out)
{
    png_byte signature[8];
    if (read_bytes(stream, signature, sizeof signature) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0)
        return false;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned, nullptr,
                                               png_allocate, png_release);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_source_tag source;
    source.stream = stream;
    source.read = sizeof signature;
    png_set_read_fn(png, &source, read_from_stream);
    png_set_sig_bytes(png, sizeof signature);
    const uint64_t size = std::min<uint64_t>(uint64_t(std::max<int64_t>(stream_size(stream), 0)), max_read_bytes);
    bool ok = decode_png(png, info, size, out);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// A decoding begun by prefetch_image; `ok` is decode_from_stream's result.
struct prefetched_tag {
    std::string path;
    std::future<bool> ok;
    std::unique_ptr<decoded_tag> decoded;
};
static std::vector<prefetched_tag> prefetched;

static bool decode_stream_and_close(const stream_handle& in, decoded_tag* out)
{
    const bool ok = decode_from_stream(in, out);
    close_stream(in);
    return ok;
}

void prefetch_image(const std::string& path)
{
    stream_handle in = open_read(path);
    if (!in)
        return;
    prefetched_tag ahead;
    ahead.path = path;
    ahead.decoded = std::make_unique<decoded_tag>();
    try {
        ahead.ok = std::async(std::launch::async, decode_stream_and_close, in, ahead.decoded.get());
    } catch (const std::system_error&) {
        return;
    }
    prefetched.push_back(std::move(ahead));
}

// The path's picture decoded: taken from a prefetch of it, or decoded here.
static bool decode_file(const std::string& path, decoded_tag* out)
{
    const auto ahead =
        std::find_if(prefetched.begin(), prefetched.end(), [&](const prefetched_tag& p) { return p.path == path; });
    if (ahead != prefetched.end()) {
        const bool ok = ahead->ok.get();
        *out = std::move(*ahead->decoded);
        prefetched.erase(ahead);
        return ok;
    }
    // A regular file (never a pipe or a device) or an embedded file.
    stream_handle in = open_read(path);
    return in && decode_stream_and_close(in, out);
}

image_handle load_image(const std::string& path, int flags)
{
    decoded_tag decoded;
    if (!decode_file(path, &decoded))
        return nullptr;
    flags = resolve_flags(flags);
    auto image = std::make_shared<image_tag>();
    image->width = decoded.width;
    image->height = decoded.height;
    image->flags = flags;
    image->has_alpha = decoded.had_alpha;
    if (!decoded.had_alpha)
        apply_mask(decoded.pixels, flags);
    image->frames.push_back(std::move(decoded.pixels));
    if (auto_centre)
        centre_image_handle(image);
    return image;
}

// ---------------------------------------------------------------------------
// Pictures in memory.

void centre_image_handle(const image_handle& image)
{
    if (!image)
        return;
    image->handle_x = image->width / 2;
    image->handle_y = image->height / 2;
}

static const std::vector<uint32_t>& tinted_frame(image_tag& image, int frame, const draw_state_tag& state)
{
    if (image.tint_frame != frame || image.tint_r != state.r || image.tint_g != state.g || image.tint_b != state.b) {
        const std::vector<uint32_t>& pixels = image.frames[(size_t)frame];
        image.tinted.resize(pixels.size());
        tint_pixels(pixels.data(), image.tinted.data(), pixels.size(), state.r, state.g, state.b);
        image.tint_frame = frame;
        image.tint_r = state.r, image.tint_g = state.g, image.tint_b = state.b;
    }
    return image.tinted;
}

void draw_image(const image_handle& image, float x, float y, int frame)
{
    if (!image || frame < 0 || (size_t)frame >= image->frames.size())
        return;
    const draw_state_tag& state = draw_state();
    if (state.r == 255 && state.g == 255 && state.b == 255) {
        draw_pixels(image->frames[(size_t)frame].data(), image->width, image->height, image->handle_x, image->handle_y,
                    x, y);
        return;
    }
    draw_pixels(tinted_frame(*image, frame, state).data(), image->width, image->height, image->handle_x,
                image->handle_y, x, y, pixels_kind_tag::tinted);
}

image_handle create_image(int width, int height, int frames, int flags)
{
    // All frames together stay within the pixel limit.
    if (!size_allowed(width, height) || (uint64_t)width * height * (uint64_t)std::max(frames, 1) > max_pixels)
        return nullptr;
    return new_image(width, height, frames, resolve_flags(flags), false);
}

void grab_back_buffer(const image_handle& image, int x, int y)
{
    if (!image || image->frames.empty())
        return;
    std::vector<uint32_t>& pixels = image->frames[0];
    const uint32_t* screen = back_buffer();
    for (int row = 0; row < image->height; ++row) {
        long long sy = (long long)y + row;
        for (int col = 0; col < image->width; ++col) {
            long long sx = (long long)x + col;
            bool inside = sx >= 0 && sy >= 0 && sx < screen_width && sy < screen_height;
            // Outside the back buffer reads as black.
            pixels[(size_t)row * image->width + col] = inside ? screen[sy * screen_width + sx] : 0u;
        }
    }
    apply_mask(pixels, image->flags);
    image->tint_frame = -1;
    image->tinted.clear();
}

int image_width(const image_handle& image)
{
    return image ? image->width : 0;
}

int image_height(const image_handle& image)
{
    return image ? image->height : 0;
}

uint32_t image_pixel(const image_handle& image, int x, int y)
{
    if (!image || image->frames.empty() || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return 0;
    return image->frames[0][(size_t)y * image->width + x];
}

image_handle image_from_pixels(int width, int height, const uint32_t* argb, bool has_alpha, int flags)
{
    if (!argb || !size_allowed(width, height))
        return nullptr;
    flags = resolve_flags(flags);
    image_handle image = new_image(width, height, 1, flags, has_alpha);
    image->frames[0].assign(argb, argb + (size_t)width * height);
    if (!has_alpha)
        apply_mask(image->frames[0], flags);
    return image;
}

// ---------------------------------------------------------------------------
// PNG writing.

static bool encode_png(png_structp png, png_infop info, FILE* file, int width, int height, const uint32_t* argb,
                       bool with_alpha, std::vector<png_bytep>* rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8,
                 with_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Our words are B,G,R,A bytes in memory; without alpha the A byte is dropped.
    png_set_bgr(png);
    if (!with_alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    rows->resize((size_t)height);
    for (int row = 0; row < height; ++row)
        (*rows)[(size_t)row] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(argb + (size_t)row * width));
    png_write_image(png, rows->data());
    png_write_end(png, nullptr);
    return true;
}

int save_png(const std::string& path, int width, int height, const uint32_t* argb, bool with_alpha)
{
    if (!argb || !size_allowed(width, height))
        return 0;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    bool ok = png && info && encode_png(png, info, file, width, height, argb, with_alpha, &rows);
    if (png)
        png_destroy_write_struct(&png, info ? &info : nullptr);
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        std::remove(path.c_str());
    return ok ? 1 : 0;
}
