// Hostile PNG files for tests and benchmarks: pictures that declare far more
// pixels than their few bytes hold, and a text chunk that claims 2 GB in a
// file of 141 bytes.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

namespace hostile_png {

inline void put_u32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A chunk whose length field says `claimed` whatever `data` holds.
inline std::string chunk(const std::string& type, const std::string& data, uint32_t claimed)
{
    std::string out;
    put_u32(out, claimed);
    std::string body = type + data;
    out += body;
    put_u32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
    return out;
}

inline std::string chunk(const std::string& type, const std::string& data)
{
    return chunk(type, data, static_cast<uint32_t>(data.size()));
}

inline std::string header(uint32_t width, uint32_t height, int bit_depth)
{
    std::string fields;
    put_u32(fields, width);
    put_u32(fields, height);
    fields += static_cast<char>(bit_depth);
    fields += std::string(4, '\0'); // grey, deflate, adaptive filters, not interlaced
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", fields);
}

// A black grey-scale picture, packed as tightly as deflate goes: a 16384 x
// 4096 one-bit one is about 8 KB and decodes to 256 MB of pixels.
inline std::string flat_grey(uint32_t width, uint32_t height, int bit_depth)
{
    const std::string raw((1 + (static_cast<size_t>(width) * bit_depth + 7) / 8) * height, '\0');
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
              raw.size(), 9);
    packed.resize(packed_size);
    return header(width, height, bit_depth) + chunk("IDAT", packed) + chunk("IEND", "");
}

// 141 bytes: a 1 x 1 picture's header, then a text chunk that claims 2 GB
// and ends after a few of them.
inline std::string chunk_bomb()
{
    return header(1, 1, 8) + chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(88, 'A'), 0x7FFFFFFFu);
}

} // namespace hostile_png
