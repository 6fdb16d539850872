#include "link/files/xlsxwrite/encoding.h"

#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/utf8.h"
#include "link/files/xlsxwrite/ooxml.h"

namespace rankora::files::xlsxwrite {

namespace {

using core::appendUtf8;

// UTF-16 text (without its byte order mark) as UTF-8; false for a lone
// surrogate or an odd length.
bool utf16ToUtf8(std::string_view in, bool bigEndian, std::string& out) {
    if (in.size() % 2 != 0) return false;
    out.clear();
    out.reserve(in.size() / 2 + in.size() / 8);
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return static_cast<std::uint32_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i < in.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 3 >= in.size()) return false;
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(out, u);
    }
    return true;
}

}  // namespace

// The part as UTF-8, the encoding everything written into it has: a UTF-16
// part is transcoded and its declaration says so; a part in another encoding
// is refused, since text spliced into it would be read wrongly.
std::string utf8Part(std::string bytes, const std::string& label) {
    const auto at = [&](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    bool utf16 = false;
    bool bigEndian = false;
    std::size_t skip = 0;
    if (at(0) == 0xFF && at(1) == 0xFE) {
        utf16 = true;
        skip = 2;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        utf16 = bigEndian = true;
        skip = 2;
    } else if (at(0) == '<' && at(1) == 0) {
        utf16 = true;
    } else if (at(0) == 0 && at(1) == '<') {
        utf16 = bigEndian = true;
    }
    if (utf16) {
        std::string out;
        if (!utf16ToUtf8(std::string_view(bytes).substr(skip), bigEndian, out))
            throw Error("The " + label + " is damaged: its UTF-16 text is not valid");
        bytes = std::move(out);
    }
    // The encoding the declaration names.
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
    if (bytes.rfind("<?xml", 0) != 0) return bytes;
    const std::size_t declEnd = bytes.find("?>");
    if (declEnd == std::string::npos) return bytes;
    const std::size_t enc = bytes.find("encoding", 0);
    if (enc == std::string::npos || enc > declEnd) return bytes;
    const std::size_t q = bytes.find_first_of("\"'", enc);
    if (q == std::string::npos || q > declEnd) return bytes;
    const std::size_t qEnd = bytes.find(bytes[q], q + 1);
    if (qEnd == std::string::npos || qEnd > declEnd) return bytes;
    const std::string name = bytes.substr(q + 1, qEnd - q - 1);
    const auto is = [&](std::string_view n) { return sameName(name, n); };
    if (is("UTF-8") || is("UTF8") || is("US-ASCII") || is("ASCII")) return bytes;
    if (utf16 && (is("UTF-16") || is("UTF-16LE") || is("UTF-16BE") || is("UTF16"))) {
        bytes.replace(q + 1, qEnd - q - 1, "UTF-8");
        return bytes;
    }
    throw Error("The " + label + " is written in the encoding '" + name +
                "', which this program does not write into; save the workbook again with a "
                "spreadsheet program (as UTF-8), then try again");
}

}  // namespace rankora::files::xlsxwrite
