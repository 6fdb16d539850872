#include "link/files/fastxml.h"

#include <cstring>

#include "core/utf8.h"
#include "link/files/limits.h"

namespace rankora::files {

namespace {

[[noreturn]] void unsupported() {
    throw FastXmlUnsupported{};
}

bool nameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
bool nameChar(unsigned char c) {
    return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Decodes the entity at text[i] ('&') into out; returns the index past it.
std::size_t entity(std::string_view text, std::size_t i, std::string& out) {
    const std::size_t semi = text.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) unsupported();
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    if (name == "lt")
        out += '<';
    else if (name == "gt")
        out += '>';
    else if (name == "amp")
        out += '&';
    else if (name == "quot")
        out += '"';
    else if (name == "apos")
        out += '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        unsigned long cp = 0;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty()) unsupported();
        for (char ch : digits) {
            int d = -1;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (hex && ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else if (hex && ch >= 'A' && ch <= 'F')
                d = ch - 'A' + 10;
            if (d < 0) unsupported();
            cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
            if (cp > 0x10FFFF) unsupported();
        }
        // Only the characters XML 1.0 allows.
        if (!(cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
              (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF)))
            unsupported();
        core::appendUtf8(out, static_cast<char32_t>(cp));
    } else {
        unsupported();
    }
    return semi + 1;
}

// What follows "<?xml" up to "?>": version="1.0", then perhaps
// encoding="UTF-8" and standalone="yes|no", blanks between; anything else
// is left to expat.
void checkDeclaration(std::string_view d) {
    static constexpr std::string_view kNames[] = {"version", "encoding", "standalone"};
    std::size_t i = 0, next = 0;
    for (;;) {
        const std::size_t before = i;
        while (i < d.size() && space(static_cast<unsigned char>(d[i]))) ++i;
        if (i == d.size()) break;
        if (i == before) unsupported();
        const std::size_t nameBegin = i;
        while (i < d.size() && d[i] >= 'a' && d[i] <= 'z') ++i;
        const std::string_view name = d.substr(nameBegin, i - nameBegin);
        while (next < 3 && kNames[next] != name) {
            if (next == 0) unsupported();  // the version comes first
            ++next;
        }
        if (next == 3) unsupported();
        while (i < d.size() && space(static_cast<unsigned char>(d[i]))) ++i;
        if (i == d.size() || d[i] != '=') unsupported();
        ++i;
        while (i < d.size() && space(static_cast<unsigned char>(d[i]))) ++i;
        if (i == d.size() || (d[i] != '"' && d[i] != '\'')) unsupported();
        const std::size_t close = d.find(d[i], i + 1);
        if (close == std::string_view::npos) unsupported();
        std::string value(d.substr(i + 1, close - i - 1));
        for (char& ch : value) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
        if ((next == 0 && value != "1.0") || (next == 1 && value != "UTF-8") ||
            (next == 2 && value != "YES" && value != "NO"))
            unsupported();
        if (next == 2 && d.substr(i + 1, close - i - 1) != "yes" &&
            d.substr(i + 1, close - i - 1) != "no")
            unsupported();
        ++next;
        i = close + 1;
    }
    if (next == 0) unsupported();
}

}  // namespace

void FastXmlScanner::feed(std::string_view chunk) {
    buf_.append(chunk);
    const std::size_t done = scan(false);
    buf_.erase(0, done);
}

void FastXmlScanner::finish() {
    const std::size_t done = scan(true);
    if (done != buf_.size() || !open_.empty() || !rootSeen_) unsupported();
    buf_.clear();
}

std::size_t FastXmlScanner::scan(bool last) {
    std::size_t at = 0;
    const std::size_t n = buf_.size();
    if (!started_) {
        // A byte-order mark and the declaration, which must name UTF-8 if it
        // names an encoding; then only '<' or blanks may come.
        if (n < 64 && !last) return 0;
        if (buf_.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
        if (buf_.compare(at, 5, "<?xml") == 0) {
            const std::size_t end = buf_.find("?>", at);
            if (end == std::string::npos) {
                if (!last && n < 4096) return 0;
                unsupported();
            }
            checkDeclaration(std::string_view(buf_.data() + at + 5, end - at - 5));
            at = end + 2;
        } else if (at < n && buf_[at] != '<' && !space(static_cast<unsigned char>(buf_[at]))) {
            unsupported();
        }
        started_ = true;
    }
    while (at < n) {
        const char* p = buf_.data();
        if (p[at] == '<') {
            const std::size_t before = at;
            if (!tag(at)) {
                if (last) unsupported();
                return before;  // the tag goes on in the next piece
            }
            continue;
        }
        // Text up to the next tag; an entity cut by the piece's end waits.
        const void* lt = std::memchr(p + at, '<', n - at);
        std::size_t end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - p) : n;
        if (!lt && !last) {
            const void* amp = std::memchr(p + at, '&', n - at);
            if (amp) {
                const std::size_t a = static_cast<std::size_t>(static_cast<const char*>(amp) - p);
                const std::size_t lastAmp = buf_.rfind('&');
                if (buf_.find(';', lastAmp) == std::string::npos) end = std::max(a, lastAmp);
            }
            if (end == at) return at;
        }
        text(at, end);
        at = end;
    }
    return at;
}

void FastXmlScanner::text(std::size_t from, std::size_t to) {
    std::string_view t(buf_.data() + from, to - from);
    // Plain ASCII without carriage returns (expat would turn them into line
    // feeds) and without "]]>" goes as it stands.
    bool plain = true;
    for (const char ch : t) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 ? !(c == '\t' || c == '\n') : (c >= 0x80 || c == ']')) unsupported();
        if (c == '&') plain = false;
    }
    if (open_.empty()) {
        // Outside the root only blanks.
        for (const char c : t)
            if (!space(static_cast<unsigned char>(c))) unsupported();
        return;
    }
    if (plain) {
        handler_.characters(t);
        return;
    }
    decoded_.clear();
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] == '&') {
            i = entity(t, i, decoded_);
        } else {
            decoded_ += t[i++];
        }
    }
    handler_.characters(decoded_);
}

bool FastXmlScanner::tag(std::size_t& at) {
    char* p = buf_.data();
    const std::size_t n = buf_.size();
    const std::size_t gt = buf_.find('>', at);
    if (gt == std::string::npos) {
        if (n - at > (1u << 20)) unsupported();  // a tag this long is no sheet's
        return false;
    }
    std::size_t i = at + 1;
    if (i < gt && p[i] == '/') {
        // An end tag: its name must be the open element's.
        ++i;
        const std::size_t nameBegin = i;
        while (i < gt && nameChar(static_cast<unsigned char>(p[i]))) ++i;
        const std::string_view name(p + nameBegin, i - nameBegin);
        while (i < gt && space(static_cast<unsigned char>(p[i]))) ++i;
        if (i != gt || open_.empty() || open_.back() != name) unsupported();
        open_.pop_back();
        at = gt + 1;
        handler_.endElement(name);
        return true;
    }
    if (i >= gt || !nameStart(static_cast<unsigned char>(p[i]))) unsupported();  // <!, <?, < x
    const std::size_t nameBegin = i;
    while (i < gt && nameChar(static_cast<unsigned char>(p[i]))) ++i;
    const std::string_view name(p + nameBegin, i - nameBegin);
    if (open_.empty() && rootSeen_) unsupported();  // a second root
    // Past the depth limit expat reads the part again and refuses it.
    if (open_.size() >= static_cast<std::size_t>(kMaxXmlDepth)) unsupported();
    attrs_.clear();
    bool empty = false;
    for (;;) {
        const std::size_t before = i;
        while (i < gt && space(static_cast<unsigned char>(p[i]))) ++i;
        if (i == gt) break;
        if (p[i] == '/') {
            if (i + 1 != gt) unsupported();
            empty = true;
            break;
        }
        if (i == before || !nameStart(static_cast<unsigned char>(p[i]))) unsupported();
        const std::size_t an = i;
        while (i < gt && nameChar(static_cast<unsigned char>(p[i]))) ++i;
        const std::size_t anEnd = i;
        while (i < gt && space(static_cast<unsigned char>(p[i]))) ++i;
        if (i >= gt || p[i] != '=') unsupported();
        ++i;
        while (i < gt && space(static_cast<unsigned char>(p[i]))) ++i;
        if (i >= gt || (p[i] != '"' && p[i] != '\'')) unsupported();
        const char quote = p[i++];
        const std::size_t vBegin = i;
        // A '>' inside a value: the tag runs on past gt.
        const void* close = std::memchr(p + vBegin, quote, gt - vBegin);
        if (!close) unsupported();
        const std::size_t vEnd = static_cast<std::size_t>(static_cast<const char*>(close) - p);
        // Values are copied in place, entities decoded (the text only shrinks).
        std::size_t w = vBegin;
        for (std::size_t r = vBegin; r < vEnd;) {
            const unsigned char c = static_cast<unsigned char>(p[r]);
            if (c < 0x20 || c >= 0x80 || c == '<') unsupported();  // expat normalizes blanks
            if (c == '&') {
                decoded_.clear();
                r = entity(std::string_view(p, vEnd), r, decoded_);
                if (decoded_.size() != 1 || static_cast<unsigned char>(decoded_[0]) < 0x20)
                    unsupported();
                p[w++] = decoded_[0];
            } else {
                p[w++] = p[r++];
            }
        }
        p[w] = '\0';
        p[anEnd] = '\0';
        for (std::size_t k = 0; k < attrs_.size(); k += 2)  // a repeated attribute
            if (attrs_[k][0] == p[an] && std::strcmp(attrs_[k], p + an) == 0) unsupported();
        attrs_.push_back(p + an);
        attrs_.push_back(p + vBegin);
        i = vEnd + 1;
    }
    attrs_.push_back(nullptr);
    const std::string_view element(p + nameBegin, name.size());
    rootSeen_ = true;
    if (!empty) open_.emplace_back(element);
    at = gt + 1;
    handler_.startElement(element, attrs_.data());
    if (empty) handler_.endElement(element);
    return true;
}

}  // namespace rankora::files
