#include "plot/textmetrics.h"

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace rankora::plot {

namespace {

// DejaVu Sans (regular) advance widths in thousandths of an em, for
// U+0020 … U+007E and U+00A0 … U+00FF, read from the font with Qt's QRawFont
// at 1000 units per em, unhinted.
constexpr unsigned short kAscii[95] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361,  318, 337, 636, 636, 636,
    636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531, 1000, 684, 686, 698, 770, 632,
    575, 775, 752, 295, 295, 656, 557, 863, 748, 787, 603, 787, 695, 635,  611, 732, 684, 989, 685,
    611, 685, 390, 337, 390, 838, 500, 500, 613, 635, 550, 635, 615, 352,  635, 634, 278, 278, 579,
    278, 974, 634, 612, 635, 635, 411, 521, 392, 634, 592, 818, 592, 592,  525, 636, 337, 636, 838};
constexpr unsigned short kLatin1[96] = {
    318, 401, 636, 636, 636, 636, 337, 500, 500, 1000, 471, 612, 838, 361, 1000, 500,
    500, 838, 401, 401, 500, 636, 636, 318, 500, 401,  471, 612, 969, 969, 969,  531,
    684, 684, 684, 684, 684, 684, 974, 698, 632, 632,  632, 632, 295, 295, 295,  295,
    775, 748, 787, 787, 787, 787, 787, 838, 787, 732,  732, 732, 732, 611, 605,  630,
    613, 613, 613, 613, 613, 613, 982, 550, 615, 615,  615, 615, 278, 278, 278,  278,
    612, 634, 612, 612, 612, 612, 612, 838, 612, 634,  634, 634, 634, 592, 635,  592};

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

bool isCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200B || c == 0x200C || c == 0x200D;
}

// Thousandths of an em.
double advance(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return kAscii[c - 0x20];
    if (c >= 0xA0 && c <= 0xFF) return kLatin1[c - 0xA0];
    if (c < 0x20) return 0;
    if (isCombining(c)) return 0;
    if (isWide(c)) return 1000;
    if (c == 0x2026 || c == 0x2014) return 1000;
    // Greek, Cyrillic and the rest of the alphabets: about a capital's width.
    return 700;
}

constexpr double kBoldFactor = 1.1;

struct Char {
    std::size_t begin, end;
    double width;
};

std::vector<Char> characters(std::string_view text, double size, bool bold) {
    std::vector<Char> chars;
    const double scale = size / 1000.0 * (bold ? kBoldFactor : 1.0);
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t n;
        const char32_t c = core::decodeUtf8OrReplacement(text, pos, n);
        chars.push_back({pos, pos + n, advance(c) * scale});
        pos += n;
    }
    return chars;
}

}  // namespace

double textWidth(std::string_view utf8, double size, bool bold) {
    double sum = 0;
    for (const Char& c : characters(utf8, size, bold)) sum += c.width;
    return sum;
}

namespace {

// Takes pieces from both ends in turn, the start first, while they fit into
// room; returns the end of the head and the start of the tail. A piece is a
// character or, with `atBlanks`, a word with its blank (after it at the
// start, before it at the end).
std::pair<std::size_t, std::size_t> takeEnds(std::string_view text, const std::vector<Char>& chars,
                                             double room, bool atBlanks) {
    const auto isBlank = [&](std::size_t i) { return text[chars[i].begin] == ' '; };
    const auto width = [&](std::size_t from, std::size_t to) {
        double w = 0;
        for (std::size_t i = from; i < to; ++i) w += chars[i].width;
        return w;
    };
    std::size_t head = 0, tail = chars.size();
    // The end of the next piece at the start, the start of the next one at the
    // end; 0 / SIZE_MAX when there is none.
    const auto nextHead = [&]() -> std::size_t {
        if (!atBlanks) return head + 1;
        for (std::size_t i = head; i < tail; ++i)
            if (isBlank(i)) return i + 1;
        return 0;
    };
    const auto nextTail = [&]() -> std::size_t {
        if (!atBlanks) return tail - 1;
        for (std::size_t i = tail; i-- > head;)
            if (isBlank(i)) return i;
        return SIZE_MAX;
    };
    bool headFull = false, tailFull = false;
    for (bool fromStart = true; head < tail && !(headFull && tailFull); fromStart = !fromStart) {
        if (fromStart && !headFull) {
            const std::size_t to = nextHead();
            if (to == 0 || width(head, to) > room) {
                headFull = true;
            } else {
                room -= width(head, to);
                head = to;
            }
        } else if (!fromStart && !tailFull) {
            const std::size_t from = nextTail();
            if (from == SIZE_MAX || width(from, tail) > room) {
                tailFull = true;
            } else {
                room -= width(from, tail);
                tail = from;
            }
        }
    }
    return {head, tail};
}

}  // namespace

std::string elideMiddle(std::string_view utf8, double size, bool bold, double maxWidth) {
    const std::vector<Char> chars = characters(utf8, size, bold);
    double total = 0;
    for (const Char& c : chars) total += c.width;
    if (total <= maxWidth) return std::string(utf8);
    const std::string ellipsis = "\xE2\x80\xA6";
    const double room = maxWidth - textWidth(ellipsis, size, bold);
    // Whole words read best, as long as they fill most of the room and keep
    // something of both ends; else as many characters as fit.
    auto [head, tail] = takeEnds(utf8, chars, room, true);
    double used = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
        if (i < head || i >= tail) used += chars[i].width;
    if (head == 0 || tail == chars.size() || used < 0.7 * room)
        std::tie(head, tail) = takeEnds(utf8, chars, room, false);
    // A combining mark belongs to the character before it: keep the pair whole.
    while (tail < chars.size() && chars[tail].width == 0 && tail > head) ++tail;
    std::string out(utf8.substr(0, head == 0 ? 0 : chars[head - 1].end));
    out += ellipsis;
    if (tail < chars.size()) out += utf8.substr(chars[tail].begin);
    return out;
}

std::vector<std::string> wrapWords(std::string_view utf8, double size, double maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        while (pos < utf8.size() && utf8[pos] == ' ') ++pos;
        if (pos >= utf8.size()) break;
        std::size_t end = utf8.find(' ', pos);
        if (end == std::string_view::npos) end = utf8.size();
        const std::string_view word = utf8.substr(pos, end - pos);
        pos = end;
        if (line.empty()) {
            line = word;
        } else if (textWidth(line, size) + textWidth(" ", size) + textWidth(word, size) <=
                   maxWidth) {
            line += ' ';
            line += word;
        } else {
            lines.push_back(std::move(line));
            line = word;
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace rankora::plot
