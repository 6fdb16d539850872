#include "link/delimited.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "analysis/numtext.h"
#include "core/error.h"
#include "core/names.h"
#include "link/nativefs.h"

namespace rankora {

char detectDelimiter(std::string_view firstLine) {
    std::size_t tabs = 0, semis = 0, commas = 0;
    bool quoted = false;
    for (char c : firstLine) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') break;
        tabs += c == '\t';
        semis += c == ';';
        commas += c == ',';
    }
    if (tabs >= semis && tabs >= commas && tabs > 0) return '\t';
    if (semis >= commas && semis > 0) return ';';
    return ',';
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The separator a field's number is written with: '.', ',' or 0 when the
// field does not tell.
char decimalSeparatorOf(std::string_view field) {
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t'))
        field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    if (!field.empty() && (field.front() == '-' || field.front() == '+')) field.remove_prefix(1);
    std::string_view mantissa = field;
    const std::size_t e = field.find_first_of("eE");
    if (e != std::string_view::npos) {
        std::string_view exponent = field.substr(e + 1);
        if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
            exponent.remove_prefix(1);
        if (exponent.empty()) return 0;
        for (const char c : exponent)
            if (!isDigit(c)) return 0;
        mantissa = field.substr(0, e);
    }
    std::size_t points = 0, commas = 0, digits = 0;
    for (const char c : mantissa) {
        if (c == '.') {
            ++points;
        } else if (c == ',') {
            ++commas;
        } else if (isDigit(c)) {
            ++digits;
        } else {
            return 0;
        }
    }
    if (digits == 0 || points + commas == 0) return 0;
    const std::size_t last = mantissa.find_last_of(".,");
    const char sep = mantissa[last];
    // The decimal separator comes once, after every group separator.
    if ((sep == '.' ? points : commas) > 1) return 0;
    const std::string_view before = mantissa.substr(0, last);
    const std::string_view after = mantissa.substr(last + 1);
    if (after.empty() || after.find_first_of(".,") != std::string_view::npos) return 0;
    if (points > 0 && commas > 0) return sep;
    // 1,234 and 1.234: a group separator as well as a decimal one.
    const bool grouping = e == std::string_view::npos && after.size() == 3 && !before.empty() &&
                          before.size() <= 3 && before.front() != '0';
    return grouping ? 0 : sep;
}

}  // namespace

bool isDelimitedFile(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot);
    return sameName(ext, ".csv") || sameName(ext, ".tsv") || sameName(ext, ".txt");
}

std::optional<char> suggestDecimalSeparator(const std::vector<std::string>& fields) {
    std::size_t points = 0, commas = 0;
    for (const std::string& field : fields) {
        const char sep = decimalSeparatorOf(field);
        points += sep == '.' ? 1 : 0;
        commas += sep == ',' ? 1 : 0;
    }
    if (points == commas) return std::nullopt;
    return points > commas ? '.' : ',';
}

template <class Sink>
void BasicDelimitedReader<Sink>::feed(std::string_view chunk) {
    if (!started_) {
        pending_.append(chunk);
        // Skip a UTF-8 byte-order mark once three bytes are there.
        if (pending_.size() < 3 &&
            pending_.compare(0, pending_.size(), "\xEF\xBB\xBF", pending_.size()) == 0)
            return;
        if (pending_.compare(0, 3, "\xEF\xBB\xBF") == 0) pending_.erase(0, 3);
        started_ = true;
        if (delimiter_ != 0) {
            std::string data = std::move(pending_);
            pending_.clear();
            parse(data, false);
            return;
        }
    } else if (delimiter_ == 0) {
        pending_.append(chunk);
    } else {
        parse(chunk, false);
        return;
    }
    // Delimiter still unknown: wait for the first line break outside quotes.
    // The search goes on from where the last piece left it, so a long first
    // line is scanned once, not once per piece.
    std::size_t end = std::string::npos;
    for (std::size_t i = scanned_; i < pending_.size(); ++i) {
        if (pending_[i] == '"')
            scanQuoted_ = !scanQuoted_;
        else if (!scanQuoted_ && (pending_[i] == '\n' || pending_[i] == '\r')) {
            end = i;
            break;
        }
    }
    if (end == std::string::npos) {
        scanned_ = pending_.size();
        return;
    }
    delimiter_ = detectDelimiter(std::string_view(pending_).substr(0, end));
    std::string data = std::move(pending_);
    pending_.clear();
    parse(data, false);
}

template <class Sink>
void BasicDelimitedReader<Sink>::finish() {
    if (!started_ || delimiter_ == 0) {
        if (!started_ && pending_.compare(0, 3, "\xEF\xBB\xBF") == 0) pending_.erase(0, 3);
        started_ = true;
        if (delimiter_ == 0) delimiter_ = detectDelimiter(pending_);
        std::string data = std::move(pending_);
        pending_.clear();
        parse(data, true);
        return;
    }
    parse({}, true);
}

template <class Sink>
void BasicDelimitedReader<Sink>::endField(bool endOfLine) {
    sink_.field(field_, endOfLine);
    field_.clear();
    quoteSeen_ = false;
    afterQuote_ = false;
    lineHasContent_ = !endOfLine;
}

template <class Sink>
void BasicDelimitedReader<Sink>::parse(std::string_view data, bool last) {
    const char delim = delimiter_;
    // The bytes that end a run of plain field text.
    std::array<bool, 256> stops{};
    for (const char c : {delim, '"', '\n', '\r'}) stops[static_cast<unsigned char>(c)] = true;
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        if (pendingCR_) {
            pendingCR_ = false;
            if (data[i] == '\n') {
                ++i;
                continue;
            }
        }
        if (inQuotes_) {
            // Copy everything up to the next quote at once.
            const void* q = std::memchr(data.data() + i, '"', n - i);
            const std::size_t stop =
                q ? static_cast<std::size_t>(static_cast<const char*>(q) - data.data()) : n;
            for (std::size_t j = i; j < stop; ++j) line_ += data[j] == '\n';
            field_.append(data.data() + i, stop - i);
            i = stop;
            if (i < n) {
                inQuotes_ = false;
                afterQuote_ = true;
                ++i;
            }
            continue;
        }
        const char c = data[i];
        if (c == '"') {
            if (afterQuote_) {  // "" inside a quoted field stands for one quote
                field_ += '"';
                inQuotes_ = true;
                afterQuote_ = false;
            } else if (field_.empty() && !quoteSeen_) {
                inQuotes_ = true;
                quoteSeen_ = true;
            } else {
                field_ += c;  // a stray quote inside an unquoted field is kept
            }
            ++i;
            lineHasContent_ = true;
            continue;
        }
        afterQuote_ = false;
        if (c == delim) {
            endField(false);
            lineHasContent_ = true;
            ++i;
        } else if (c == '\n' || c == '\r') {
            if (lineHasContent_ || !field_.empty() || quoteSeen_) endField(true);
            // A blank line yields no fields at all.
            lineHasContent_ = false;
            ++line_;
            ++i;
            if (c == '\r') {
                if (i < n) {
                    if (data[i] == '\n') ++i;
                } else
                    pendingCR_ = true;
            }
        } else {
            // Plain run of field text.
            std::size_t j = i;
            while (j < n && !stops[static_cast<unsigned char>(data[j])]) ++j;
            lineHasContent_ = true;
            if (field_.empty() && !quoteSeen_ && j < n && data[j] != '"') {
                // The whole field lies in this piece: hand it over without copying.
                const bool endOfLine = data[j] != delim;
                sink_.field(data.substr(i, j - i), endOfLine);
                quoteSeen_ = false;
                afterQuote_ = false;
                if (endOfLine) {
                    lineHasContent_ = false;
                    ++line_;
                    ++j;
                    if (data[j - 1] == '\r') {
                        if (j < n) {
                            if (data[j] == '\n') ++j;
                        } else
                            pendingCR_ = true;
                    }
                } else {
                    ++j;  // past the delimiter; a field follows on this line
                }
                i = j;
                continue;
            }
            field_.append(data.data() + i, j - i);
            i = j;
        }
    }
    if (last && (lineHasContent_ || !field_.empty() || quoteSeen_ || inQuotes_)) {
        inQuotes_ = false;
        endField(true);
        lineHasContent_ = false;
    }
}

template class BasicDelimitedReader<FieldFunctionSink>;
template class BasicDelimitedReader<KeyedTableSink>;

void KeyedTableSink::field(std::string_view text, bool endOfLine) {
    if (makeKeys_ && builder_.lines() > 0 && builder_.fieldsInLine() > 0) {
        double x;
        rowKeys_.push_back(tryPlainDecimal(text, sep_, x) || tryTextToFloat(text, sep_, x)
                               ? orderedKey(x)
                               : CellKeys::kFromText);
    }
    builder_.field(text, endOfLine);
}

void KeyedTableSink::reserve(std::size_t textBytes, std::size_t cells) {
    builder_.reserve(textBytes, cells);
    if (makeKeys_) rowKeys_.reserve(cells);
}

TextTable KeyedTableSink::finish(CellKeys& keys) {
    keys = CellKeys();
    const std::int64_t width = builder_.width();
    const std::int64_t lines = builder_.lines();
    // A ragged table was fitted to its first line: its keys would not be
    // those of the fitted cells.
    if (makeKeys_ && builder_.raggedLine() < 0 && builder_.fieldsInLine() == 0 && lines > 1 &&
        width > 1 && static_cast<std::int64_t>(rowKeys_.size()) == (width - 1) * (lines - 1))
        keys = CellKeys::fromRows(static_cast<std::int32_t>(width - 1),
                                  static_cast<std::int32_t>(lines - 1), sep_, std::move(rowKeys_));
    rowKeys_ = {};
    return builder_.finish();
}

DelimitedTable readDelimited(std::string_view text, char delimiter) {
    DelimitedTable table;
    std::vector<std::string> row;
    DelimitedReader reader(
        [&](std::string_view field, bool endOfLine) {
            row.emplace_back(field);
            if (endOfLine) {
                table.rows.push_back(std::move(row));
                row.clear();
            }
        },
        delimiter);
    reader.feed(text);
    reader.finish();
    table.delimiter = reader.delimiter();
    return table;
}

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

DelimitedTable readDelimitedFile(const std::string& path, char delimiter) {
    std::unique_ptr<std::FILE, FileCloser> f(openFileUtf8(path, "rb"));
    if (!f) throw Error("Cannot open '" + path + "': " + std::strerror(errno));
    std::string data;
    char buf[1 << 16];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f.get())) > 0) data.append(buf, got);
    if (std::ferror(f.get())) throw Error("Cannot read '" + path + "'");
    if (data.find('\0') != std::string::npos)
        throw Error("'" + path + "' is not a text table (it holds binary data)");
    return readDelimited(data, delimiter);
}

}  // namespace rankora
