// Software renderer: the 640x480 back buffer, the global drawing state, clear,
// filled rectangles, and the pixel routines that pictures and text draw with.
//
// Implements: clear_screen, set_clear_colour, set_draw_colour, set_draw_alpha,
// set_blend_mode (every mode blends as 3), set_draw_scale, set_draw_transform,
// fill_rect, back_buffer, back_buffer_pixel, draw_state, reset_draw_state.
// The arithmetic is in render_internal.h. Rotation is in degrees, clockwise on
// the screen (y grows downwards): a picture pixel right of the handle moves
// below it at 90.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/display.h"
#include "platform/render_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// The back buffer, one uint32_t per pixel, row after row, with pixel (x, y) at y * screen_width +
// x. Clearing and blending write 0x00RRGGBB with the top byte zero. The 16-byte alignment only
// matters for the buffer's start, because the vector code loads and stores unaligned.
alignas(16) static uint32_t back_pixels[screen_width * screen_height];
// The one drawing state that every setter below writes and every draw reads. reset_draw_state
// restores its defaults.
static draw_state_tag state;

// What is known of the back buffer without looking at it: how often it was
// written, and whether it holds a single colour since a clear.
struct back_content_tag {
    // Counts each hand-out of the buffer through back_buffer_pixels and each fill. Two equal
    // readings of back_buffer_generation mean the pixels were not written in between.
    uint64_t generation = 0;
    // True only straight after fill_back_buffer. Any call of back_buffer_pixels clears it, even
    // when the caller then writes nothing.
    bool uniform = false;
    // Meaningful only while uniform is true.
    uint32_t colour = 0;
};
static back_content_tag content;

// Every drawing takes the buffer through here, so a frame with no drawing
// since the last present keeps its generation.
uint32_t* back_buffer_pixels()
{
    // Bumped before the caller writes, so a caller never has to report its writes afterwards.
    ++content.generation;
    content.uniform = false;
    return back_pixels;
}

uint64_t back_buffer_generation()
{
    return content.generation;
}

// Writes the pixels directly rather than through back_buffer_pixels, so that it can leave uniform
// set and record the colour for clear_screen's skip.
static void fill_back_buffer(uint32_t colour)
{
    std::fill(back_pixels, back_pixels + screen_width * screen_height, colour);
    ++content.generation;
    content.uniform = true;
    content.colour = colour;
}

// Read-only access that leaves the generation and the uniform flag untouched, unlike
// back_buffer_pixels.
const uint32_t* back_buffer()
{
    return back_pixels;
}

uint32_t back_buffer_pixel(int x, int y)
{
    // A position off the 640x480 screen reads as black (0) rather than indexing outside the array.
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height)
        return 0;
    return back_pixels[y * screen_width + x];
}

const draw_state_tag& draw_state()
{
    return state;
}

void reset_draw_state()
{
    // Besides restoring the default state, this paints the buffer black and marks it uniform, so a
    // following clear to black writes nothing.
    state = draw_state_tag();
    fill_back_buffer(0u);
}

static int clamp_channel(int v)
{
    return std::clamp(v, 0, 255);
}

// NaN counts as 0.
static float clamp_unit(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return std::min(v, 1.0f);
}

void set_clear_colour(int r, int g, int b)
{
    state.clear_r = clamp_channel(r);
    state.clear_g = clamp_channel(g);
    state.clear_b = clamp_channel(b);
}

void set_draw_colour(int r, int g, int b)
{
    state.r = clamp_channel(r);
    state.g = clamp_channel(g);
    state.b = clamp_channel(b);
}

void set_draw_alpha(float alpha)
{
    // Stored already clamped to 0..1, so current_blend can turn it straight into a byte.
    state.alpha = clamp_unit(alpha);
}

void set_blend_mode(int mode)
{
    state.blend = mode;
}

void set_draw_scale(float sx, float sy)
{
    // Leaves the rotation as it was; set_draw_transform replaces rotation and scale together. A
    // zero scale makes draw_pixels draw nothing.
    state.scale_x = sx;
    state.scale_y = sy;
}

void set_draw_transform(float rotation, float sx, float sy)
{
    state.rotation = rotation;
    state.scale_x = sx;
    state.scale_y = sy;
}

blend_tag current_blend()
{
    blend_tag blend;
    blend.r = state.r;
    blend.g = state.g;
    blend.b = state.b;
    // Draw alpha becomes a byte by rounding: 0.5 * 255 = 127.5 rounds to 128. An alpha of 0 gives
    // 0, and every draw then returns early.
    blend.a = (int)std::lround(clamp_unit(state.alpha) * 255.0f);
    return blend;
}

void clear_screen()
{
    // Packed as 0x00RRGGBB, the same form the blending writes, so the uniform comparison can match
    // a previous clear exactly.
    uint32_t colour = (uint32_t)(state.clear_r << 16 | state.clear_g << 8 | state.clear_b);
    // A blank frame after a blank frame writes nothing.
    if (content.uniform && content.colour == colour)
        return;
    fill_back_buffer(colour);
}

// ---------------------------------------------------------------------------
// Row blending.

static inline uint32_t blend_pixel(uint32_t d, uint32_t s, const blend_tag& b)
{
    // The source alpha is scaled by the draw alpha. For example, source alpha 128 at draw alpha
    // 255 stays 128, and at draw alpha 128 it becomes about 64. A result of 0 leaves the
    // destination untouched.
    int sa = div255((int)(s >> 24) * b.a);
    if (sa == 0)
        return d;
    // Each source channel is multiplied by the draw colour over 255. A white draw colour (255)
    // leaves the source colour unchanged.
    int sr = div255((int)((s >> 16) & 255) * b.r);
    int sg = div255((int)((s >> 8) & 255) * b.g);
    int sb = div255((int)(s & 255) * b.b);
    if (sa == 255)
        return (uint32_t)(sr << 16 | sg << 8 | sb);
    // Source over destination: each channel is (source * sa + dest * (255 - sa)) / 255. Example:
    // source 255 over dest 0 at sa 128 gives about 128.
    int ia = 255 - sa;
    int r = div255(sr * sa + (int)((d >> 16) & 255) * ia);
    int g = div255(sg * sa + (int)((d >> 8) & 255) * ia);
    int bl = div255(sb * sa + (int)(d & 255) * ia);
    return (uint32_t)(r << 16 | g << 8 | bl);
}

// The reference path; the SSE2 and AVX2 paths must give the same bytes as blend_pixel. block_tag
// is read as destination, destination stride, source, source stride, width, rows and white flag.
static void blend_block_scalar(const block_tag& k, const blend_tag& b)
{
    for (int row = 0; row < k.rows; ++row) {
        uint32_t* dst = k.dst + (size_t)row * k.dst_stride;
        const uint32_t* src = k.src + (size_t)row * k.src_stride;
        for (int i = 0; i < k.width; ++i)
            dst[i] = blend_pixel(dst[i], src[i], b);
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Groups of pixels with the same arithmetic as blend_pixel, lane by lane: each
// pixel widened to four 16-bit lanes (b, g, r, a); every product fits 16 bits.
// A group whose pixels are all transparent is skipped; an all-opaque group at
// draw alpha 1 needs no destination (plain colour: a copy; else a multiply).

// div255 on 16-bit lanes holding 0..65025.
static inline __m128i div255_lanes(__m128i v)
{
    // Rounded division by 255 without a divide: (v + 128 + ((v + 128) >> 8)) >> 8. For v = 65025
    // (255 * 255): 65153 + 254 = 65407, shifted by 8 gives 255. The sum stays below 65536, so
    // unsigned 16-bit lanes never wrap.
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// Two pixels: the colour and alpha multiply, then source over destination.
static inline __m128i blend_two(__m128i s, __m128i d, __m128i mul)
{
    // Lanes 0..3 of each pixel are b, g, r, a, as the bytes lie in memory. Multiplying by mul
    // applies the draw colour and draw alpha at once, as blend_pixel does.
    s = div255_lanes(_mm_mullo_epi16(s, mul));
    // Shuffle pattern 0xFF copies lane 3 (the scaled alpha) into all four lanes of each pixel, so
    // a single multiply weights every channel.
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
    __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a);
    // s * a + d * (255 - a) is at most 255 * 255, so it fits an unsigned 16-bit lane. The alpha
    // lane's result is discarded later by the RGB mask.
    return div255_lanes(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)));
}

struct sse2_terms_tag {
    // plain means the draw colour is white, so the colour multiply changes nothing. opaque_draw
    // means the draw alpha is 255.
    bool plain, opaque_draw;
    __m128i mul;
};

static inline sse2_terms_tag sse2_terms(const blend_tag& b)
{
    sse2_terms_tag t;
    t.plain = b.r == 255 && b.g == 255 && b.b == 255;
    t.opaque_draw = b.a == 255;
    // _mm_set_epi16 takes lanes from highest to lowest, so this yields b, g, r, a for each of the
    // two pixels in a register.
    t.mul =
        _mm_set_epi16((short)b.a, (short)b.r, (short)b.g, (short)b.b, (short)b.a, (short)b.r, (short)b.g, (short)b.b);
    return t;
}

static inline void blend_four(uint32_t* dst, const uint32_t* src, const sse2_terms_tag& t)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha_mask = _mm_set1_epi32((int)0xFF000000u);
    const __m128i rgb_mask = _mm_set1_epi32(0x00FFFFFF);
    __m128i s = _mm_loadu_si128((const __m128i*)src);
    __m128i alpha = _mm_and_si128(s, alpha_mask);
    // All four source alphas are 0, so blend_pixel would return every destination pixel unchanged;
    // the group is skipped without loading the destination.
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF)
        return;
    // All four sources are opaque and the draw alpha is 255, so the result does not depend on the
    // destination. Only the colour multiply remains, and even that is skipped when the draw colour
    // is white.
    if (t.opaque_draw && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alpha_mask)) == 0xFFFF) {
        if (!t.plain) {
            __m128i lo = div255_lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), t.mul));
            __m128i hi = div255_lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), t.mul));
            s = _mm_packus_epi16(lo, hi);
        }
        // The mask zeroes the alpha byte, matching blend_pixel's output, whose top byte is always
        // 0.
        _mm_storeu_si128((__m128i*)dst, _mm_and_si128(s, rgb_mask));
        return;
    }
    __m128i d = _mm_loadu_si128((const __m128i*)dst);
    __m128i lo = blend_two(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), t.mul);
    __m128i hi = blend_two(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), t.mul);
    _mm_storeu_si128((__m128i*)dst, _mm_and_si128(_mm_packus_epi16(lo, hi), rgb_mask));
}

// Four pixels at a time, then the remaining 0 to 3 pixels one by one. For example, width 10 gives
// two groups of four and two single pixels.
static void blend_block_sse2(const block_tag& k, const blend_tag& b)
{
    const sse2_terms_tag t = sse2_terms(b);
    for (int row = 0; row < k.rows; ++row) {
        uint32_t* dst = k.dst + (size_t)row * k.dst_stride;
        const uint32_t* src = k.src + (size_t)row * k.src_stride;
        int i = 0;
        for (; i + 4 <= k.width; i += 4)
            blend_four(dst + i, src + i, t);
        for (; i < k.width; ++i)
            dst[i] = blend_pixel(dst[i], src[i], b);
    }
}

// The same eight pixels at a time where the processor has AVX2. Unpacking and
// packing work within 128-bit halves, so pixel order is kept.
#define VEXA_AVX2 __attribute__((target("avx2")))

VEXA_AVX2 static inline __m256i div255_lanes_avx2(__m256i v)
{
    v = _mm256_add_epi16(v, _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_srli_epi16(v, 8)), 8);
}

VEXA_AVX2 static inline __m256i blend_two_avx2(__m256i s, __m256i d, __m256i mul)
{
    s = div255_lanes_avx2(_mm256_mullo_epi16(s, mul));
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(255), a);
    return div255_lanes_avx2(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, ia)));
}

VEXA_AVX2 static inline void blend_eight(uint32_t* dst, const uint32_t* src, const sse2_terms_tag& t, __m256i mul)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha_mask = _mm256_set1_epi32((int)0xFF000000u);
    const __m256i rgb_mask = _mm256_set1_epi32(0x00FFFFFF);
    __m256i s = _mm256_loadu_si256((const __m256i*)src);
    __m256i alpha = _mm256_and_si256(s, alpha_mask);
    // _mm256_movemask_epi8 returns an int, so all 32 byte lanes equal reads as -1 rather than
    // 0xFFFFFFFF.
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1)
        return;
    if (t.opaque_draw && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alpha_mask)) == -1) {
        if (!t.plain) {
            __m256i lo = div255_lanes_avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), mul));
            __m256i hi = div255_lanes_avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), mul));
            s = _mm256_packus_epi16(lo, hi);
        }
        _mm256_storeu_si256((__m256i*)dst, _mm256_and_si256(s, rgb_mask));
        return;
    }
    __m256i d = _mm256_loadu_si256((const __m256i*)dst);
    __m256i lo = blend_two_avx2(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), mul);
    __m256i hi = blend_two_avx2(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), mul);
    _mm256_storeu_si256((__m256i*)dst, _mm256_and_si256(_mm256_packus_epi16(lo, hi), rgb_mask));
}

// Eight pixels of a white source (text): the source colour is the draw colour
// itself, so only the alpha needs working out.
VEXA_AVX2 static inline void blend_eight_white(uint32_t* dst, const uint32_t* src, const sse2_terms_tag& t,
                                               __m256i colour, __m256i solid)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alpha_mask = _mm256_set1_epi32((int)0xFF000000u);
    const __m256i c255 = _mm256_set1_epi16(255);
    __m256i s = _mm256_loadu_si256((const __m256i*)src);
    __m256i alpha = _mm256_and_si256(s, alpha_mask);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, zero)) == -1)
        return;
    if (t.opaque_draw && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, alpha_mask)) == -1) {
        // The solid pixel is the draw colour with a zero alpha byte, which is what blend_pixel
        // yields for an opaque white source at full draw alpha.
        _mm256_storeu_si256((__m256i*)dst, solid);
        return;
    }
    // Only the source alpha is used. The source colour is taken as white, so the caller's
    // white_source flag must be true only for pixels that really are white.
    __m256i a_lo = _mm256_unpacklo_epi8(s, zero), a_hi = _mm256_unpackhi_epi8(s, zero);
    a_lo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a_lo, 0xFF), 0xFF);
    a_hi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a_hi, 0xFF), 0xFF);
    if (!t.opaque_draw) {
        // Lane 3 of mul holds the draw alpha, and it is spread to every lane to scale the source
        // alpha.
        __m256i draw_alpha = _mm256_set1_epi16(_mm_extract_epi16(t.mul, 3));
        a_lo = div255_lanes_avx2(_mm256_mullo_epi16(a_lo, draw_alpha));
        a_hi = div255_lanes_avx2(_mm256_mullo_epi16(a_hi, draw_alpha));
    }
    __m256i d = _mm256_loadu_si256((const __m256i*)dst);
    __m256i d_lo = _mm256_unpacklo_epi8(d, zero), d_hi = _mm256_unpackhi_epi8(d, zero);
    __m256i lo = div255_lanes_avx2(
        _mm256_add_epi16(_mm256_mullo_epi16(colour, a_lo), _mm256_mullo_epi16(d_lo, _mm256_sub_epi16(c255, a_lo))));
    __m256i hi = div255_lanes_avx2(
        _mm256_add_epi16(_mm256_mullo_epi16(colour, a_hi), _mm256_mullo_epi16(d_hi, _mm256_sub_epi16(c255, a_hi))));
    _mm256_storeu_si256((__m256i*)dst, _mm256_and_si256(_mm256_packus_epi16(lo, hi), _mm256_set1_epi32(0x00FFFFFF)));
}

VEXA_AVX2 static void blend_block_avx2(const block_tag& k, const blend_tag& b)
{
    // The same lane terms as the SSE2 path, with mul copied into both 128-bit halves.
    const sse2_terms_tag t = sse2_terms(b);
    const __m256i mul = _mm256_broadcastsi128_si256(t.mul);
    // Colour lanes (b, g, r, 0) and the solid colour pixel for white sources.
    const __m256i colour =
        _mm256_set_epi16(0, (short)b.r, (short)b.g, (short)b.b, 0, (short)b.r, (short)b.g, (short)b.b, 0, (short)b.r,
                         (short)b.g, (short)b.b, 0, (short)b.r, (short)b.g, (short)b.b);
    const __m256i solid = _mm256_set1_epi32(b.r << 16 | b.g << 8 | b.b);
    for (int row = 0; row < k.rows; ++row) {
        uint32_t* dst = k.dst + (size_t)row * k.dst_stride;
        const uint32_t* src = k.src + (size_t)row * k.src_stride;
        int i = 0;
        // For a white source the white loop uses up every group of eight, so the general loop
        // after it only runs for other sources.
        if (k.white_source)
            for (; i + 8 <= k.width; i += 8)
                blend_eight_white(dst + i, src + i, t, colour, solid);
        for (; i + 8 <= k.width; i += 8)
            blend_eight(dst + i, src + i, t, mul);
        // After the groups of eight, one group of four may remain, and then single pixels. Width
        // 13 splits into 8 + 4 + 1. Feeding a white source to these general steps gives the same
        // result, because a white colour multiplied by the draw colour is the draw colour.
        if (i + 4 <= k.width) {
            blend_four(dst + i, src + i, t);
            i += 4;
        }
        for (; i < k.width; ++i)
            dst[i] = blend_pixel(dst[i], src[i], b);
    }
}

// Eight pixels of coverage bytes (text lines): the same sum as
// blend_eight_white, with the coverage spread to the lanes of its pixel.
VEXA_AVX2 static void coverage_block_avx2(uint32_t* dst_rows, int dst_stride, const uint8_t* cov_rows, int cov_stride,
                                          int width, int rows, const blend_tag& b)
{
    // The coverage bytes act as the alphas of white source pixels. They are blended exactly as in
    // blend_eight_white, without first building the pixels.
    const bool opaque_draw = b.a == 255;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i draw_alpha = _mm256_set1_epi16((short)b.a);
    const __m256i colour =
        _mm256_set_epi16(0, (short)b.r, (short)b.g, (short)b.b, 0, (short)b.r, (short)b.g, (short)b.b, 0, (short)b.r,
                         (short)b.g, (short)b.b, 0, (short)b.r, (short)b.g, (short)b.b);
    const uint32_t solid_pixel = (uint32_t)(b.r << 16 | b.g << 8 | b.b);
    const __m256i solid = _mm256_set1_epi32((int)solid_pixel);
    // Pixels 0, 1 | 4, 5 and 2, 3 | 6, 7: the order in which bytes unpack.
    const __m256i spread_lo = _mm256_setr_epi8(0, -128, 0, -128, 0, -128, 0, -128, 1, -128, 1, -128, 1, -128, 1, -128,
                                               4, -128, 4, -128, 4, -128, 4, -128, 5, -128, 5, -128, 5, -128, 5, -128);
    const __m256i spread_hi = _mm256_setr_epi8(2, -128, 2, -128, 2, -128, 2, -128, 3, -128, 3, -128, 3, -128, 3, -128,
                                               6, -128, 6, -128, 6, -128, 6, -128, 7, -128, 7, -128, 7, -128, 7, -128);
    for (int row = 0; row < rows; ++row) {
        uint32_t* dst = dst_rows + (size_t)row * dst_stride;
        const uint8_t* cov = cov_rows + (size_t)row * cov_stride;
        int i = 0;
        for (; i + 8 <= width; i += 8) {
            uint64_t eight;
            // The eight coverage bytes are read as one 64-bit word through memcpy, which allows an
            // unaligned source. Zero means all eight are uncovered.
            std::memcpy(&eight, cov + i, 8);
            if (eight == 0)
                continue;
            // All eight bytes are 0xFF, meaning fully covered, so at full draw alpha the draw
            // colour is stored as is.
            if (opaque_draw && eight == ~0ull) {
                _mm256_storeu_si256((__m256i*)(dst + i), solid);
                continue;
            }
            // The same eight bytes sit in both 128-bit halves, because the byte shuffle cannot
            // cross halves.
            __m256i c = _mm256_set1_epi64x((long long)eight);
            __m256i a_lo = _mm256_shuffle_epi8(c, spread_lo), a_hi = _mm256_shuffle_epi8(c, spread_hi);
            if (!opaque_draw) {
                a_lo = div255_lanes_avx2(_mm256_mullo_epi16(a_lo, draw_alpha));
                a_hi = div255_lanes_avx2(_mm256_mullo_epi16(a_hi, draw_alpha));
            }
            __m256i d = _mm256_loadu_si256((const __m256i*)(dst + i));
            __m256i d_lo = _mm256_unpacklo_epi8(d, zero), d_hi = _mm256_unpackhi_epi8(d, zero);
            __m256i lo = div255_lanes_avx2(_mm256_add_epi16(_mm256_mullo_epi16(colour, a_lo),
                                                            _mm256_mullo_epi16(d_lo, _mm256_sub_epi16(c255, a_lo))));
            __m256i hi = div255_lanes_avx2(_mm256_add_epi16(_mm256_mullo_epi16(colour, a_hi),
                                                            _mm256_mullo_epi16(d_hi, _mm256_sub_epi16(c255, a_hi))));
            _mm256_storeu_si256((__m256i*)(dst + i), _mm256_packus_epi16(lo, hi));
        }
        for (; i < width; ++i)
            dst[i] = blend_pixel(dst[i], (uint32_t)cov[i] << 24 | 0x00FFFFFFu, b);
    }
}

static bool has_avx2()
{
    // Asked once; the function-local static caches the answer for later calls.
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

// Which blending code runs. fastest uses AVX2 when the processor has it and SSE2 otherwise, scalar
// forces the per-pixel code, and any other value takes SSE2. Off x86 this setting has no effect.
static blend_path_tag chosen_path = blend_path_tag::fastest;

void set_blend_path(blend_path_tag path)
{
    chosen_path = path;
}

void blend_block(const block_tag& block, const blend_tag& b)
{
    // A draw alpha of 0 or an empty block changes nothing, so none of the vector code runs for it.
    if (b.a == 0 || block.width <= 0 || block.rows <= 0)
        return;
#if defined(__x86_64__) || defined(__i386__)
    if (chosen_path == blend_path_tag::fastest && has_avx2())
        blend_block_avx2(block, b);
    else if (chosen_path != blend_path_tag::scalar)
        blend_block_sse2(block, b);
    else
        blend_block_scalar(block, b);
#else
    blend_block_scalar(block, b);
#endif
}

void draw_coverage_at(const uint8_t* coverage, int w, int h, int dst_x, int dst_y, const blend_tag& blend)
{
    if (blend.a == 0 || w <= 0 || h <= 0)
        return;
    // The sums are done in long long so that a position near INT_MAX cannot overflow. Example:
    // dst_x = -3 and w = 10 clip to x0 = 0 and x1 = 7, and the source starts 3 columns in.
    int x0 = std::max(dst_x, 0), x1 = (int)std::min<long long>((long long)dst_x + w, screen_width);
    int y0 = std::max(dst_y, 0), y1 = (int)std::min<long long>((long long)dst_y + h, screen_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    // The buffer is requested only after clipping shows something on screen, so a fully off-screen
    // draw keeps the generation.
    uint32_t* dst = back_buffer_pixels() + y0 * screen_width + x0;
    const uint8_t* src = coverage + (size_t)(y0 - dst_y) * w + (x0 - dst_x);
#if defined(__x86_64__) || defined(__i386__)
    if (chosen_path == blend_path_tag::fastest && has_avx2()) {
        coverage_block_avx2(dst, screen_width, src, w, x1 - x0, y1 - y0, blend);
        return;
    }
#endif
    // Elsewhere through white rows and the general blending.
    static uint32_t row_pixels[screen_width];
    for (int row = 0; row < y1 - y0; ++row) {
        for (int i = 0; i < x1 - x0; ++i)
            row_pixels[i] = (uint32_t)src[(size_t)row * w + i] << 24 | 0x00FFFFFFu;
        // One row per call, so the strides are never used and are given as 0. The true flag lets
        // AVX2 (where chosen) take the white-source loop.
        blend_block(block_tag{dst + row * screen_width, 0, row_pixels, 0, x1 - x0, 1, true}, blend);
    }
}

void blend_row(uint32_t* dst, const uint32_t* src, int count, const blend_tag& b)
{
    // A single row with source and destination strides of 0; general pixels, not white.
    blend_block(block_tag{dst, 0, src, 0, count, 1, false}, b);
}

// ---------------------------------------------------------------------------
// Rectangles.

// First whole pixel whose centre lies at or after `edge`.
static int first_pixel_from(double edge)
{
    if (std::isnan(edge))
        return screen_width + screen_height; // covers nothing
    // ceil(edge - 0.5) is the first index whose centre (index + 0.5) is at or after edge. Edge 2.3
    // gives 2 (centre 2.5), and edge 2.5 also gives 2, because a centre on the edge counts.
    double p = std::ceil(edge - 0.5);
    // Clamping before the cast keeps an enormous float from overflowing int. -1 and just past
    // width + height both lie off any edge that the callers clip to.
    return (int)std::clamp(p, -1.0, (double)screen_width + screen_height + 1);
}

void fill_rect(float x, float y, float width, float height)
{
    // !(v > 0) also rejects NaN sizes.
    if (!(width > 0.0f) || !(height > 0.0f))
        return;
    blend_tag blend = current_blend();
    if (blend.a == 0)
        return;
    // Checked in double, where an infinite position plus an infinite size of opposite sign turns
    // into NaN.
    if (std::isnan((double)x + width) || std::isnan((double)y + height))
        return;
    // A pixel is filled when its centre lies inside [x, x + width) x [y, y + height).
    int x0 = std::max(first_pixel_from(x), 0);
    // Example: x = 10.2 and width 3 give x0 = ceil(9.7) = 10 and x1 = ceil(12.7) = 13. Pixels 10
    // to 12 are filled, since their centres 10.5 to 12.5 lie before 13.2.
    int x1 = std::min(first_pixel_from((double)x + width), screen_width);
    int y0 = std::max(first_pixel_from(y), 0);
    int y1 = std::min(first_pixel_from((double)y + height), screen_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    int n = x1 - x0;
    uint32_t* const back = back_buffer_pixels();
    // At full draw alpha the draw colour simply replaces the pixels, with the alpha byte 0 as
    // blending would leave it.
    if (blend.a == 255) {
        uint32_t colour = (uint32_t)(blend.r << 16 | blend.g << 8 | blend.b);
        for (int row = y0; row < y1; ++row)
            std::fill(back + row * screen_width + x0, back + row * screen_width + x1, colour);
        return;
    }
    // White opaque source through the draw colour and alpha gives exactly the
    // colour at the draw alpha.
    static uint32_t white_row[screen_width];
    // The static row starts zeroed, so a 0 in its first entry means it has not been filled with
    // opaque white yet. After the first fill it stays white.
    if (white_row[0] == 0)
        std::fill(white_row, white_row + screen_width, 0xFFFFFFFFu);
    // The source stride is 0, so every destination row reads the same white row.
    blend_block(block_tag{back + y0 * screen_width + x0, screen_width, white_row, 0, n, y1 - y0, true}, blend);
}

// ---------------------------------------------------------------------------
// Blocks of pixels.

int snap_position(float x)
{
    if (std::isnan(x))
        return 1000000000; // far off the screen: nothing is drawn
    // -floor(0.5 - x) rounds to the nearest whole number, with halves going down: 2.4 gives 2, 2.5
    // gives 2, 2.6 gives 3, and -2.5 gives -3.
    double p = -std::floor(0.5 - (double)x);
    // Clamped so that the int cast cannot overflow. A value of ±1e9 is far enough off screen that
    // clipping leaves nothing.
    return (int)std::clamp(p, -1e9, 1e9);
}

// w is both the picture's width and its row stride. The picture's top-left pixel goes to (dst_x,
// dst_y), and white_source is passed on to blend_block unchanged.
void draw_pixels_at(const uint32_t* pixels, int w, int h, int dst_x, int dst_y, const blend_tag& blend,
                    bool white_source)
{
    if (blend.a == 0 || w <= 0 || h <= 0)
        return;
    // Clipped as in draw_coverage_at; the source pointer skips the rows and columns that fall
    // above or left of the screen.
    int x0 = std::max(dst_x, 0), x1 = (int)std::min<long long>((long long)dst_x + w, screen_width);
    int y0 = std::max(dst_y, 0), y1 = (int)std::min<long long>((long long)dst_y + h, screen_height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint32_t* src = pixels + (size_t)(y0 - dst_y) * w + (x0 - dst_x);
    blend_block(
        block_tag{back_buffer_pixels() + y0 * screen_width + x0, screen_width, src, w, x1 - x0, y1 - y0, white_source},
        blend);
}

// Maps a picture point p to the screen as position + rotation(scale * (p - handle)); inverse_map
// undoes this for each destination pixel.
struct transform_tag {
    double x, y;   // handle position on the screen
    double hx, hy; // handle in the picture
    double c, s;   // cosine and sine of the rotation
    double sx, sy; // scale
};

// Exact values at whole quarter turns, so 90 degrees maps pixel centres exactly.
static void rotation_terms(float degrees, double* c, double* s)
{
    // fmod keeps the sign of its argument, so -90 becomes -90 and is then shifted to 270.
    double turn = std::fmod((double)degrees, 360.0);
    if (turn < 0)
        turn += 360.0;
    // cos and sin of a quarter turn in radians are not exactly 0 in double. Exact terms let
    // draw_pixels recognise half turns by s == 0 and keep 90-degree sampling on pixel centres.
    if (turn == 0.0) {
        *c = 1, *s = 0;
    } else if (turn == 90.0) {
        *c = 0, *s = 1;
    } else if (turn == 180.0) {
        *c = -1, *s = 0;
    } else if (turn == 270.0) {
        *c = 0, *s = -1;
    } else {
        double r = turn * M_PI / 180.0;
        *c = std::cos(r), *s = std::sin(r);
    }
}

// Picture coordinates of the centre of destination pixel (dx, dy).
static inline void inverse_map(const transform_tag& t, int dx, int dy, double* u, double* v)
{
    // Example: 90 degrees (c = 0, s = 1), handle (0, 0) at screen (100, 100), scale 1. Destination
    // pixel (99, 100) has its centre at offset (-0.5, 0.5), which gives u = 0.5 and v = 0.5, so it
    // samples picture pixel (0, 0).
    double ox = dx + 0.5 - t.x, oy = dy + 0.5 - t.y;
    *u = t.hx + (t.c * ox + t.s * oy) / t.sx;
    *v = t.hy + (t.c * oy - t.s * ox) / t.sy;
}

// Destination pixels that the transformed picture can touch, one pixel wider
// on each side than its corners so that rounding never loses an edge.
static bool destination_box(const transform_tag& t, int w, int h, int* x0, int* y0, int* x1, int* y1)
{
    double min_x = 1e300, min_y = 1e300, max_x = -1e300, max_y = -1e300;
    const double corner_u[4] = {0, (double)w, 0, (double)w}, corner_v[4] = {0, 0, (double)h, (double)h};
    for (int k = 0; k < 4; ++k) {
        // The four picture corners are mapped forward with the same rotation and scale that
        // inverse_map undoes; their screen extent bounds the picture.
        double px = (corner_u[k] - t.hx) * t.sx, py = (corner_v[k] - t.hy) * t.sy;
        double sx = t.x + t.c * px - t.s * py, sy = t.y + t.s * px + t.c * py;
        min_x = std::min(min_x, sx), max_x = std::max(max_x, sx);
        min_y = std::min(min_y, sy), max_y = std::max(max_y, sy);
    }
    // A NaN or overflowing result, for example from a huge scale, means there is nothing to draw.
    if (!std::isfinite(min_x) || !std::isfinite(max_x) || !std::isfinite(min_y) || !std::isfinite(max_y))
        return false;
    *x0 = (int)std::clamp(std::floor(min_x) - 1, 0.0, (double)screen_width);
    *x1 = (int)std::clamp(std::ceil(max_x) + 1, 0.0, (double)screen_width);
    *y0 = (int)std::clamp(std::floor(min_y) - 1, 0.0, (double)screen_height);
    *y1 = (int)std::clamp(std::ceil(max_y) + 1, 0.0, (double)screen_height);
    // After clamping to the screen, the box can be empty when the picture lies entirely off
    // screen.
    return *x0 < *x1 && *y0 < *y1;
}

// Index of a sample coordinate, or -1 outside 0..size-1.
static inline int sample_index(double coordinate, int size)
{
    // Rounding down rather than truncating toward zero, so -0.3 maps to -1 (outside) instead of to
    // column 0. A coordinate equal to size is outside too.
    double f = std::floor(coordinate);
    return (f >= 0 && f < size) ? (int)f : -1;
}

// No rotation (or a half turn): the column depends on x only and the row on y
// only, so one column table serves every row, and equal rows reuse one gather.
static void draw_axis_aligned(const uint32_t* pixels, int w, int h, const transform_tag& t, int x0, int y0, int x1,
                              int y1, const blend_tag& blend)
{
    // Static tables of one screen row each, reused across calls; n never exceeds screen_width,
    // because destination_box clamps to the screen.
    static int columns[screen_width];
    static uint32_t row_pixels[screen_width];
    uint32_t* const back = back_buffer_pixels();
    int n = x1 - x0;
    for (int i = 0; i < n; ++i) {
        double u, v;
        // With s == 0, u depends on the destination column alone, so the column table is computed
        // once from the first row.
        inverse_map(t, x0 + i, y0, &u, &v);
        columns[i] = sample_index(u, w);
    }
    int gathered_row = -1;
    for (int dy = y0; dy < y1; ++dy) {
        double u, v;
        inverse_map(t, x0, dy, &u, &v);
        int row = sample_index(v, h);
        // A destination row that maps above or below the picture is skipped entirely.
        if (row < 0)
            continue;
        // At scale 2, two destination rows in a row sample the same picture row, so the second
        // reuses the row gathered for the first.
        if (row != gathered_row) {
            const uint32_t* src = pixels + (size_t)row * w;
            for (int i = 0; i < n; ++i)
                row_pixels[i] = columns[i] >= 0 ? src[columns[i]] : 0u;
            gathered_row = row;
        }
        blend_row(back + dy * screen_width + x0, row_pixels, n, blend);
    }
}

static void draw_rotated(const uint32_t* pixels, int w, int h, const transform_tag& t, int x0, int y0, int x1, int y1,
                         const blend_tag& blend)
{
    static uint32_t row_pixels[screen_width];
    uint32_t* const back = back_buffer_pixels();
    int n = x1 - x0;
    for (int dy = y0; dy < y1; ++dy) {
        for (int i = 0; i < n; ++i) {
            double u, v;
            // Under a real rotation both u and v change along a row, so every pixel is mapped on
            // its own. Samples outside the picture become transparent 0.
            inverse_map(t, x0 + i, dy, &u, &v);
            int col = sample_index(u, w), row = sample_index(v, h);
            row_pixels[i] = (col >= 0 && row >= 0) ? pixels[(size_t)row * w + col] : 0u;
        }
        blend_row(back + dy * screen_width + x0, row_pixels, n, blend);
    }
}

void tint_pixels(const uint32_t* src, uint32_t* dst, size_t count, int r, int g, int b)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t p = src[i];
        // Each colour channel is multiplied by the tint over 255, for example 200 * 128 / 255,
        // about 100. The alpha byte is copied unchanged, and a count of 0 writes nothing.
        dst[i] = (p & 0xFF000000u) | (uint32_t)div255((int)((p >> 16) & 255) * r) << 16 |
                 (uint32_t)div255((int)((p >> 8) & 255) * g) << 8 | (uint32_t)div255((int)(p & 255) * b);
    }
}

void draw_pixels(const uint32_t* pixels, int w, int h, int hx, int hy, float x, float y, pixels_kind_tag kind)
{
    blend_tag blend = current_blend();
    // For tinted pixels the draw colour is made white, so the colour multiply changes nothing and
    // only the draw alpha still applies.
    if (kind == pixels_kind_tag::tinted)
        blend.r = blend.g = blend.b = 255;
    if (blend.a == 0 || w <= 0 || h <= 0 || !pixels)
        return;
    // Without rotation or scale the picture is placed whole at the snapped position minus the
    // handle. Example: x = 10.5 and hx = 4 give snap 10 and destination column 6.
    if (state.rotation == 0.0f && state.scale_x == 1.0f && state.scale_y == 1.0f) {
        draw_pixels_at(pixels, w, h, snap_position(x) - hx, snap_position(y) - hy, blend,
                       kind == pixels_kind_tag::white);
        return;
    }
    // A zero scale would divide by zero in inverse_map, and a non-finite rotation has no angle, so
    // nothing is drawn for either.
    if (!(state.scale_x != 0.0f) || !(state.scale_y != 0.0f) || !std::isfinite(state.rotation))
        return;
    transform_tag t;
    t.x = x, t.y = y, t.hx = hx, t.hy = hy, t.sx = state.scale_x, t.sy = state.scale_y;
    rotation_terms(state.rotation, &t.c, &t.s);
    int x0, y0, x1, y1;
    if (!destination_box(t, w, h, &x0, &y0, &x1, &y1))
        return;
    // s is exactly 0 only for rotations that rotation_terms reduces to 0 or 180 degrees, where
    // rows and columns stay separable.
    if (t.s == 0.0)
        draw_axis_aligned(pixels, w, h, t, x0, y0, x1, y1, blend);
    else
        draw_rotated(pixels, w, h, t, x0, y0, x1, y1, blend);
}
