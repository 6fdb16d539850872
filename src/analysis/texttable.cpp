#include "analysis/texttable.h"

#include <algorithm>

#include "stats/error.h"

namespace rankora {

TextTable::TextTable(int cols, int rows, int fixedCols, int fixedRows)
    : cols_(cols), rows_(rows), fixedCols_(fixedCols), fixedRows_(fixedRows),
      cells_(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows)) {}

void TextTable::setSize(int cols, int rows) {
    cols = std::max(cols, 0);
    rows = std::max(rows, 0);
    if (cols == cols_ && rows == rows_) return;
    if (cols == cols_) {
        // Rows are stored one after the other: only the tail changes.
        cells_.resize(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
        rows_ = rows;
        return;
    }
    std::vector<std::string> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    const int keepCols = std::min(cols, cols_);
    const int keepRows = std::min(rows, rows_);
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepCols; ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                  static_cast<std::size_t>(c)] = std::move(at(c, r));
    cells_ = std::move(cells);
    cols_ = cols;
    rows_ = rows;
}

void TextTable::setFixedCols(int n) {
    if (n < 0 || (n > 0 && n >= cols_))
        throw Error("Fixed column count must be less than column count");
    fixedCols_ = n;
}

void TextTable::setFixedRows(int n) {
    if (n < 0 || (n > 0 && n >= rows_))
        throw Error("Fixed row count must be less than row count");
    fixedRows_ = n;
}

void TextTable::clear() {
    for (std::string& s : cells_) s.clear();
}

void cleargrid(TextTable& grid) { grid.clear(); }

}  // namespace rankora
