#pragma once

#include <string>
#include <vector>

// Tables of text cells addressed [column, row], both counted from 0, with a
// number of fixed (heading) columns and rows: the four tables of the analysis.
namespace rankora {

// What a table shows: its size, its fixed counts and the text of every cell.
// The window's table models read tables through this view only.
class GridView {
public:
    virtual ~GridView() = default;
    virtual int colCount() const = 0;
    virtual int rowCount() const = 0;
    virtual int fixedCols() const = 0;
    virtual int fixedRows() const = 0;
    // The text of cell [col, row]; col < colCount(), row < rowCount().
    virtual std::string cell(int col, int row) const = 0;
};

// A table that holds its texts. Changing its size keeps the texts of the cells
// that remain and gives new cells the empty text.
class TextTable final : public GridView {
public:
    TextTable(int cols, int rows, int fixedCols, int fixedRows);

    int colCount() const override { return cols_; }
    int rowCount() const override { return rows_; }
    int fixedCols() const override { return fixedCols_; }
    int fixedRows() const override { return fixedRows_; }
    std::string cell(int col, int row) const override { return at(col, row); }

    const std::string& at(int col, int row) const {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                      static_cast<std::size_t>(col)];
    }
    std::string& at(int col, int row) {
        return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_) +
                      static_cast<std::size_t>(col)];
    }
    void setCell(int col, int row, std::string text) { at(col, row) = std::move(text); }

    void setColCount(int cols) { setSize(cols, rows_); }
    void setRowCount(int rows) { setSize(cols_, rows); }
    void setSize(int cols, int rows);
    // A table keeps at least one scrolling column and row: the fixed counts
    // must stay below the sizes (throws rankora::Error otherwise).
    void setFixedCols(int n);
    void setFixedRows(int n);

    // Every cell to the empty text; sizes and fixed counts stay.
    void clear();

private:
    int cols_;
    int rows_;
    int fixedCols_;
    int fixedRows_;
    std::vector<std::string> cells_;  // row by row
};

void cleargrid(TextTable& grid);

}  // namespace rankora
