#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/cellkeys.h"
#include "analysis/texttable.h"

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

// A streaming reader: feed it the text in pieces of any size; it hands each
// field to its sink, sink.field(text, endOfLine), with the field's text and
// whether the field ends its line. The sink is a template parameter, so a
// reader that builds a table calls it directly for every field;
// DelimitedReader takes a function.
template <class Sink>
class BasicDelimitedReader {
  public:
    // delimiter 0: detect it from the first line.
    explicit BasicDelimitedReader(Sink sink, char delimiter = 0)
        : sink_(std::move(sink)), delimiter_(delimiter) {}
    void feed(std::string_view chunk);
    void finish();
    char delimiter() const { return delimiter_; }
    // 1-based number of the line being read (counting line breaks inside quotes too).
    std::size_t line() const { return line_; }
    Sink& sink() { return sink_; }

  private:
    void parse(std::string_view data, bool last);
    void endField(bool endOfLine);

    Sink sink_;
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

// A sink that calls a function for every field.
struct FieldFunctionSink {
    std::function<void(std::string_view field, bool endOfLine)> onField;
    void field(std::string_view text, bool endOfLine) { onField(text, endOfLine); }
};

class DelimitedReader : public BasicDelimitedReader<FieldFunctionSink> {
  public:
    using FieldFn = std::function<void(std::string_view field, bool endOfLine)>;
    explicit DelimitedReader(FieldFn onField, char delimiter = 0)
        : BasicDelimitedReader(FieldFunctionSink{std::move(onField)}, delimiter) {}
};

// A sink that builds the table of the fields, line by line (TextTable::Builder),
// and makes the keys of its data cells (all but the first line and the first
// field of each line) as they pass: a field that is a plain number of the
// separator's notation gets its key, any other CellKeys::kFromText. Made
// with makeKeys false, it builds the table alone.
class KeyedTableSink {
  public:
    explicit KeyedTableSink(char decimalSeparator, bool makeKeys = true)
        : sep_(decimalSeparator), makeKeys_(makeKeys) {}
    void field(std::string_view text, bool endOfLine);
    TextTable::Builder& builder() { return builder_; }
    // Room for about this much text and this many cells.
    void reserve(std::size_t textBytes, std::size_t cells);
    // The table, and its keys when every line had the first line's width
    // (else none: the table was fitted, see TextTable::Builder).
    TextTable finish(CellKeys& keys);

  private:
    TextTable::Builder builder_;
    char sep_;
    std::vector<std::uint64_t> rowKeys_;  // data row by data row
    bool makeKeys_;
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
