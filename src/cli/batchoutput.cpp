#include "cli/batchoutput.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "analysis/numtext.h"
#include "core/error.h"

namespace rankora::cli {

namespace {

void appendNumber(std::string& out, double value, char sep) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    if (sep != '.') std::replace(buffer, end, '.', sep);
    out.append(buffer, end);
}

void appendOptional(std::string& out, const std::optional<double>& value, char sep) {
    if (value) appendNumber(out, *value, sep);
}

// A field of the summary: line breaks and tabs as spaces, as the report
// format writes identifiers, so every table is one line; quoted when it holds
// the delimiter or a quote, a quote inside doubled.
void appendField(std::string& out, std::string_view text, char delimiter) {
    std::string field(text);
    std::replace_if(
        field.begin(), field.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; },
        ' ');
    if (field.find_first_of(std::string{delimiter, '"'}) == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::FILE* temporaryFile() {
#ifdef _WIN32
    std::FILE* f = std::tmpfile();
#else
    // In TMPDIR when set, as other tools put their temporary files; the name
    // is removed at once, so the file goes with the process however it ends.
    const char* dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/rankora-cli-XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    std::FILE* f = nullptr;
    if (fd >= 0) {
        ::unlink(name.data());
        f = ::fdopen(fd, "w+b");
        if (f == nullptr) ::close(fd);
    }
#endif
    if (f == nullptr)
        throw Error(std::string("Cannot make a temporary file for the lines kept until the "
                                "p-values across the tables are known: ") +
                    std::strerror(errno));
    return f;
}

}  // namespace

char summaryDelimiter(char decimalSeparator) {
    return decimalSeparator == ',' ? ';' : ',';
}

std::string summaryHeader(char decimalSeparator, bool adjusted) {
    const char d = summaryDelimiter(decimalSeparator);
    std::string line;
    for (const std::string_view column : kSummaryColumns) {
        if (!line.empty()) line += d;
        line += column;
    }
    if (adjusted) line += std::string(1, d) + "p_adjusted";
    line += std::string(1, d) + "error\n";
    return line;
}

LineParts summaryLine(const TableSummary& s, char sep) {
    const char d = summaryDelimiter(sep);
    LineParts parts;
    std::string& h = parts.head;
    appendField(h, s.id, d);
    if (!s.failed()) {
        h += d + formatInteger(s.groups);
        h += d + formatInteger(s.blocks);
        h += d;
        appendOptional(h, s.t2, sep);
        h += d + formatInteger(s.df1);
        h += d + formatInteger(s.df2);
        h += d;
        appendNumber(h, s.p, sep);
        h += d;
        appendOptional(h, s.chiSquare, sep);
        h += d;
        appendOptional(h, s.chiSquareP, sep);
        h += d;
        appendOptional(h, s.kendallW, sep);
        h += d + formatInteger(s.pairsDifferent);
    } else {
        h.append(std::size(kSummaryColumns) - 1, d);
    }
    parts.tail += d;
    appendField(parts.tail, s.error, d);
    parts.tail += '\n';
    return parts;
}

std::string summaryAdjusted(const std::optional<double>& p, char sep) {
    std::string out(1, summaryDelimiter(sep));
    appendOptional(out, p, sep);
    return out;
}

std::string jsonIdMember(std::string_view id) {
    return "\"id\":" + jsonString(id) + ",";
}

LineParts jsonErrorLine(std::string_view id, std::string_view error) {
    return {"{" + jsonIdMember(id) + "\"error\":" + jsonString(error), "}\n"};
}

LineParts jsonLineParts(std::string line) {
    // writeJson ends every object with "}\n".
    LineParts parts;
    parts.tail = line.substr(line.size() - 2);
    line.resize(line.size() - 2);
    parts.head = std::move(line);
    return parts;
}

std::string jsonAdjusted(const std::optional<double>& p, std::string_view method) {
    std::string out = ",\"tables_adjustment\":\"" + std::string(method) + "\",\"p_adjusted\":";
    if (p)
        appendNumber(out, *p, '.');
    else
        out += "null";
    return out;
}

LineSpill::LineSpill() : data_(temporaryFile()), lengths_(temporaryFile()), sink_(data_) {}

LineSpill::~LineSpill() {
    std::fclose(data_);
    std::fclose(lengths_);
}

void LineSpill::add(const LineParts& parts) {
    begin();
    sink_.put(parts.head);
    endHead();
    sink_.put(parts.tail);
    endLine();
}

void LineSpill::begin() {
    mark_ = sink_.written();
}

void LineSpill::endHead() {
    head_ = sink_.written();
}

void LineSpill::endLine() {
    const std::uint64_t end = sink_.written();
    const std::uint64_t parts[2] = {head_ - mark_, end - head_};
    if (std::fwrite(parts, sizeof parts, 1, lengths_) != 1)
        throw Error(std::string("Cannot write the lines kept in a temporary file: ") +
                    std::strerror(errno));
    ++lines_;
}

void LineSpill::readBack(std::uint64_t bytes, Sink& out) {
    char buffer[1 << 16];
    while (bytes > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, sizeof buffer));
        if (std::fread(buffer, 1, want, data_) != want)
            throw Error("Cannot read back the lines kept in a temporary file");
        out.put(std::string_view(buffer, want));
        bytes -= want;
    }
}

}  // namespace rankora::cli
