#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/adjustment.h"
#include "analysis/batch.h"
#include "cli/output.h"

// What a run over many tables prints: JSON Lines (each table's object as a
// run of one prints it, with its id first, on one line) or the summary, a
// line of numbers per table. A line is made in two parts, so that a p-value
// adjusted across the tables, known only once every table is done, can go
// between them.
namespace rankora::cli {

// A table's line, up to the place of the adjusted p and after it.
struct LineParts {
    std::string head;
    std::string tail;
};

// The summary's delimiter: ',' with the decimal point, ';' with the comma.
char summaryDelimiter(char decimalSeparator);

// The summary's first line: the columns of kSummaryColumns, then p_adjusted
// when the p-values are adjusted across the tables, then error.
std::string summaryHeader(char decimalSeparator, bool adjusted);

// A table's summary line: numbers as the shortest texts that read back as
// the same doubles (with the decimal separator), an undefined one empty;
// the failed table's error in the last field, the others empty.
LineParts summaryLine(const TableSummary& summary, char decimalSeparator);

// What goes between the parts: the adjusted p (empty for a failed table).
std::string summaryAdjusted(const std::optional<double>& p, char decimalSeparator);

// `"id":"…",`, the member a table's JSON object begins with.
std::string jsonIdMember(std::string_view id);
// A failed table's line: {"id":…,"error":…}.
LineParts jsonErrorLine(std::string_view id, std::string_view error);
// The parts of a table's JSON line as writeJson made it (ending in "}\n").
LineParts jsonLineParts(std::string line);
// `,"tables_adjustment":"bh","p_adjusted":…`.
std::string jsonAdjusted(const std::optional<double>& p, std::string_view method);

// The lines of a run kept on disk until the p-values across the tables are
// known (they need every table): the lines in one file, the lengths of their
// parts in another, both written and read once, front to back, in a folder
// for temporary files. Disk space: about the output's size; memory: none
// per line.
class LineSpill {
  public:
    LineSpill();
    ~LineSpill();
    LineSpill(const LineSpill&) = delete;
    LineSpill& operator=(const LineSpill&) = delete;

    // A line whose parts are known.
    void add(const LineParts& parts);
    // A line written piece by piece: begin(), then the head into sink(),
    // then endHead(), the tail into sink(), and endLine().
    Sink& sink() { return sink_; }
    void begin();
    void endHead();
    void endLine();

    std::int64_t lines() const { return lines_; }
    // Writes every line to `out` in order, `between(i)` between the parts
    // of line i (from 0).
    template <class Between>
    void replay(Sink& out, Between between);

  private:
    void readBack(std::uint64_t bytes, Sink& out);
    std::FILE* data_;
    std::FILE* lengths_;
    Sink sink_;
    std::uint64_t mark_ = 0;
    std::uint64_t head_ = 0;
    std::int64_t lines_ = 0;
};

template <class Between>
void LineSpill::replay(Sink& out, Between between) {
    sink_.flush();
    std::rewind(data_);
    std::rewind(lengths_);
    for (std::int64_t i = 0; i < lines_; ++i) {
        std::uint64_t parts[2];
        if (std::fread(parts, sizeof parts, 1, lengths_) != 1)
            throw Error("Cannot read back the lines kept in a temporary file");
        readBack(parts[0], out);
        out.put(between(i));
        readBack(parts[1], out);
    }
}

}  // namespace rankora::cli
