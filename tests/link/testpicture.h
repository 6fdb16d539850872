#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/backend.h"

// The pictures the link tests place: a small PNG made here, and a picture of
// it anchored at a cell, as the save command hands the diagram over.
namespace rankora::testing {

namespace png {

inline std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<std::uint8_t>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline void appendBig32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFFu);
}

inline void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    appendBig32(out, crc32(body));
}

}  // namespace png

// A valid PNG of width x height opaque pixels in one colour (stored, not
// compressed).
inline std::string tinyPng(std::uint32_t width, std::uint32_t height) {
    std::string header;
    using namespace png;
    appendBig32(header, width);
    appendBig32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    // Each row: filter 0, then the pixels.
    std::string raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        for (std::uint32_t x = 0; x < width; ++x) raw += "\x30\x60\xC0";
    }
    // A zlib stream of stored deflate blocks, with its Adler-32.
    std::string z = "\x78\x01";
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, at, n);
        at += n;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<std::uint8_t>(ch)) % 65521u;
        b = (b + a) % 65521u;
    }
    appendBig32(z, (b << 16) | a);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", z);
    appendChunk(png, "IEND", {});
    return png;
}

// A picture of 120 x 90 pixels (at 96 per inch) anchored at the cell.
inline SheetPicture pictureAt(std::int32_t col, std::int32_t row, std::string png = tinyPng(3, 2)) {
    SheetPicture p;
    p.png = std::move(png);
    p.width = 120;
    p.height = 90;
    p.col = col;
    p.row = row;
    p.name = "Critical-difference diagram";
    p.description = "Groups & their \"mean ranks\"";
    return p;
}

}  // namespace rankora::testing
