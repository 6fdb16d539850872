#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Delimited text tables (.csv, .tsv, .txt): comma, semicolon or tab, detected
// from the first line; fields may be quoted with '"' (a doubled quote inside
// stands for one), and quoted fields may hold delimiters and line breaks; lines
// end in LF or CRLF, the last one possibly without; a leading UTF-8 byte-order
// mark is skipped.
namespace rankora {

// The delimiter of a table: the one of comma, semicolon and tab that occurs
// most often outside quotes in its first line (tab, then semicolon, then comma
// on a tie; comma when none occurs).
char detectDelimiter(std::string_view firstLine);

// A file read as a text table by its name: one ending in .csv, .tsv or .txt
// (in either case).
bool isDelimitedFile(std::string_view path);

// The decimal separator a text table's numbers are written with, as its
// fields tell: ',' when more fields read as numbers such as 2,92 or
// 1.234,5 (the last separator of a number is its decimal one) than as 2.92
// or 1,234.5, '.' the other way round; none when no field tells, or as many
// each way. A field such as 1,234 or 1.234 tells nothing (a thousand written
// with a group separator, or a number with three decimals), nor does a
// number without a separator or a field that is not a number.
std::optional<char> suggestDecimalSeparator(const std::vector<std::string>& fields);

// A streaming reader: feed it the text in pieces of any size; it calls back
// once per field with the field's text and whether the field ends its line.
class DelimitedReader {
  public:
    using FieldFn = std::function<void(std::string_view field, bool endOfLine)>;

    // delimiter 0: detect it from the first line.
    explicit DelimitedReader(FieldFn onField, char delimiter = 0);
    void feed(std::string_view chunk);
    void finish();
    char delimiter() const { return delimiter_; }
    // 1-based number of the line being read (counting line breaks inside quotes too).
    std::size_t line() const { return line_; }

  private:
    void parse(std::string_view data, bool last);
    void endField(bool endOfLine);

    FieldFn onField_;
    char delimiter_;
    std::string pending_;  // text kept until the delimiter is known, or a field cut by a chunk
    std::string field_;
    std::size_t scanned_ = 0;  // bytes of pending_ searched for the first line break
    bool scanQuoted_ = false;  // the search stands inside quotes
    bool started_ = false;     // first bytes seen (BOM handled)
    bool inQuotes_ = false;
    bool quoteSeen_ = false;   // field began with a quote
    bool afterQuote_ = false;  // a closing quote was just read in a quoted field
    bool pendingCR_ = false;
    bool lineHasContent_ = false;
    std::size_t line_ = 1;
};

struct DelimitedTable {
    char delimiter = ',';
    std::vector<std::vector<std::string>> rows;
};

// Whole tables, for callers that want them in memory. Throw rankora::Error
// with a clear text for a file that cannot be read or is not text.
DelimitedTable readDelimited(std::string_view text, char delimiter = 0);
DelimitedTable readDelimitedFile(const std::string& path, char delimiter = 0);

}  // namespace rankora
