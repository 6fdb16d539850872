#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/cellkeys.h"
#include "analysis/texttable.h"

// The shapes a table can come in, brought to the one the analysis reads: the
// groups compared in the rows and the blocks in the columns, the first row
// holding the block identifiers and the first column the group identifiers.
// Each function takes the cells as they were read (no fixed rows or columns)
// and gives such a block, for AnalysisModel::loadTable.
namespace rankora {

// Cells a table brought to the analysis's layout may hold, its identifiers
// included: as many as one range read gives, so that a long table whose wide
// form would be larger is refused before that is built.
inline constexpr std::int64_t kMaxShapedCells = 20'000'000;

// Where the groups compared are in the table as read.
enum class GroupsIn {
    Rows,     // the analysis's own layout
    Columns,  // a subjects × conditions sheet: taken transposed
};

// The header names of the three columns of a long table.
struct LongColumns {
    std::string block;
    std::string group;
    std::string value;
};

struct TableShape {
    GroupsIn groups = GroupsIn::Rows;
    // A long table: one observation per line under a header line (any other
    // columns are ignored). Where the groups are then follows from the names.
    std::optional<LongColumns> longColumns;
    // Leave out every block with an empty (or blank) data cell, as R's
    // friedman.test does, instead of giving its cells the substitute.
    bool dropIncomplete = false;
};

// What was done that the user should be told of.
struct ShapeReport {
    static constexpr std::size_t kNamesShown = 5;
    std::int64_t droppedBlocks = 0;
    std::vector<std::string> droppedNames;  // the identifiers of the first few
    // "2 incomplete blocks dropped: 'd3', 'd7'" ("… and 4 more" past the
    // first few); empty when none were dropped.
    std::string message() const;
};

// How the lines of a block are named in messages: the number of its first
// line and the word for a line ("line" in a text file, "row" in a sheet).
struct LinePlaces {
    std::int64_t first = 1;
    std::string word = "line";
};

// The block with its rows and columns exchanged.
TextTable transposeTable(const TextTable& block);

// A long table as the wide one: groups (rows) and blocks (columns) in the
// order they are first seen, a (block, group) pair that never appears an
// empty cell; the corner holds the group column's name. Lines blank
// throughout are skipped. Throws rankora::Error when a name is not in the
// header line or names two columns, when a line has no block or group
// identifier, when a (block, group) pair appears twice (naming both lines),
// and when the wide table would hold more than kMaxShapedCells cells.
TextTable longToWide(const TextTable& block, const LongColumns& columns,
                     const LinePlaces& places = {});

// The block without its incomplete blocks (data columns with an empty or
// blank data cell); report says which. Throws rankora::Error when blocks
// were dropped and fewer than two are left. keys, when given, are the data
// cells' keys (CellKeys) of the block, and become those of the result.
TextTable dropIncompleteBlocks(TextTable block, ShapeReport& report, CellKeys* keys = nullptr);

// All of the above in order: a long table or the orientation, then the
// dropping of incomplete blocks. keys, when given, are the data cells' keys
// of the block as read, and become those of the result (none for a long
// table, whose wide form's cells are read from their texts).
TextTable shapeTable(TextTable block, const TableShape& shape, ShapeReport& report,
                     const LinePlaces& places = {}, CellKeys* keys = nullptr);

}  // namespace rankora
