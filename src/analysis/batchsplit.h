#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tableshape.h"
#include "analysis/texttable.h"

// A long table of many tables, one after another, told apart by a column
// (a gene, a protein, a dataset): its lines are split into one long table per
// value of that column, as they come, so a file of any length is read in the
// memory of its largest table.
namespace rankora {

// The lines of one value of the column: a long table of its own.
struct SplitTable {
    std::string id;  // the value
    // The header line and the table's lines, with the column that names the
    // tables and the columns kept (the long table's block, group and value).
    TextTable lines{1, 1, 0, 0};
    // How messages name its lines: line r of `lines` is places.first + r.
    LinePlaces places;
    // Why these lines cannot be analysed; empty when they can.
    std::string error;
};

// Takes the fields of a long table line by line, the header line first, and
// hands over each table as soon as its last line is seen: when a line names
// another table, or at finish().
//
// A table's lines must come together: a value that comes back after other
// values is handed over with an error saying so (the table given before
// holds only its earlier lines). To know, the splitter keeps a 64-bit hash of
// every value seen (8 to 16 bytes a table); two values of the same hash
// would be taken as one coming back, which among a million tables happens
// with odds of about 3 in 100 million.
//
// Lines blank throughout stay with the table before them, where the long
// table's reading skips them. A line whose field count differs from the
// header's is taken fitted (cut, or filled with empty fields) and its table
// handed over with an error naming it; a line without a value in the column
// is handed over as an error of its own, with an empty id.
class TableSplitter {
  public:
    using TableFn = std::function<void(SplitTable&&)>;

    // byColumn: the header name of the column that names the tables; keep:
    // the header names of the columns each table keeps besides it. Names
    // are compared without leading and trailing blanks. places: the number
    // of the header line and the word for a line ("line", or "row" in a sheet).
    TableSplitter(std::string byColumn, std::vector<std::string> keep, TableFn onTable,
                  LinePlaces places = {});

    // Throws rankora::Error when the header line has no column named
    // byColumn or one of keep, or names one of them twice.
    void field(std::string_view text, bool endOfLine);
    // The last table; call once, after the last field.
    void finish();

    // Tables handed over so far.
    std::int64_t tables() const { return tables_; }

  private:
    void header();
    void endLine();
    void handOver();
    // Whether the value was seen before; records it as seen.
    bool seenBefore(std::string_view value);

    std::string byColumn_;
    std::vector<std::string> keep_;
    TableFn onTable_;
    LinePlaces places_;

    std::vector<std::string> line_;     // the fields of the line being read
    std::size_t fields_ = 0;            // of the line being read
    bool blankLine_ = true;             // the line being read is blank so far
    std::int64_t lineNo_ = 0;           // lines read, the header included
    std::size_t width_ = 0;             // the header's field count
    std::vector<std::size_t> columns_;  // the fields kept: byColumn first, then keep
    std::vector<std::string> headerNames_;

    TextTable::Builder current_;
    bool open_ = false;  // a table is being gathered
    std::string currentId_;
    std::string currentError_;
    std::int64_t currentFirst_ = 0;  // the number of its first line
    std::int64_t tables_ = 0;

    std::vector<std::uint64_t> seen_;  // open addressing; 0 marks a free slot
    std::size_t seenCount_ = 0;
};

}  // namespace rankora
