#include <algorithm>
#include <cstdint>
#include <numeric>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "core/error.h"
#include "link/files/workbook.h"

namespace rankora::files {

namespace {
bool isTextKind(CellValue::Kind k) {
    return k == CellValue::Kind::Text || k == CellValue::Kind::Error;
}
}  // namespace

void SheetData::push(std::int32_t row, const Cell& cell) {
    if (cells_.size() >= kMaxCellsPerBook)
        throw Error("The sheet holds more than " + std::to_string(kMaxCellsPerBook) +
                    " cells, more than this program keeps in memory");
    if (cells_.size() == cells_.capacity()) {
        // Grown by half, never past the bound: doubling would need three
        // times the cells' memory at the moment of the last regrowth.
        const std::size_t grown = std::max<std::size_t>(1024, cells_.capacity() / 2 * 3);
        cells_.reserve(std::min(grown, kMaxCellsPerBook));
    }
    if (rows_.empty() || row > rows_.back().row) {
        rows_.push_back({row, static_cast<std::uint32_t>(cells_.size())});
    } else if (row < rows_.back().row || (rowEnd(rows_.size() - 1) > rows_.back().first &&
                                          cell.col() <= cells_.back().col())) {
        // Out of order: keep going and sort once at the end.
        sorted_ = false;
        rows_.push_back({row, static_cast<std::uint32_t>(cells_.size())});
    }
    cells_.push_back(cell);
}

void SheetData::add(std::int32_t row, std::int32_t col, CellValue::Kind kind, double number) {
    Cell c(col, kind);
    c.number = number;
    push(row, c);
}

void SheetData::addText(std::int32_t row, std::int32_t col, CellValue::Kind kind,
                        std::uint32_t textIndex) {
    Cell c(col, kind);
    c.text = textIndex;
    push(row, c);
}

std::uint32_t SheetData::pool(std::string text) {
    texts_.push_back(std::move(text));
    return static_cast<std::uint32_t>(texts_.size() - 1);
}

void SheetData::reserve(std::size_t cells) {
    cells_.reserve(std::min(cells, kMaxCellsPerBook));
#ifdef __linux__
    // Millions of cells are touched once each as they are read; in huge
    // pages that is a page fault per 2 MB instead of per 4 KB, which on
    // virtual machines costs more than the reading itself.
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(cells_.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto end =
        (reinterpret_cast<std::uintptr_t>(cells_.data() + cells_.capacity())) & ~(kHuge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

std::uint32_t SheetData::rowEnd(std::size_t rowIndex) const {
    return rowIndex + 1 < rows_.size() ? rows_[rowIndex + 1].first
                                       : static_cast<std::uint32_t>(cells_.size());
}

void SheetData::finish() {
    if (!sorted_) {
        struct Key {
            std::int32_t row;
            std::int32_t col;
            std::uint32_t index;
        };
        std::vector<Key> keys;
        keys.reserve(cells_.size());
        for (std::size_t r = 0; r < rows_.size(); ++r)
            for (std::uint32_t i = rows_[r].first; i < rowEnd(r); ++i)
                keys.push_back({rows_[r].row, cells_[i].col(), i});
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        std::vector<Row> rows;
        std::vector<Cell> cells;
        cells.reserve(keys.size());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            // Of several cells at one place the last one read counts.
            if (k + 1 < keys.size() && keys[k + 1].row == keys[k].row &&
                keys[k + 1].col == keys[k].col)
                continue;
            if (rows.empty() || rows.back().row != keys[k].row)
                rows.push_back({keys[k].row, static_cast<std::uint32_t>(cells.size())});
            cells.push_back(cells_[keys[k].index]);
        }
        rows_ = std::move(rows);
        cells_ = std::move(cells);
        sorted_ = true;
    }
    // Unused room at the end is given back only where it was touched: a
    // reservation's untouched tail costs no memory, but copying the cells to
    // give it back would touch all of theirs again.
    if (cells_.capacity() - cells_.size() > 1024 && cells_.capacity() < 2 * 1024 * 1024)
        cells_.shrink_to_fit();
    rows_.shrink_to_fit();
    computeUsed();
}

void SheetData::computeUsed() {
    used_ = CellRange{1, 0, 1, 0};
    if (rows_.empty()) return;
    std::int32_t minCol = kMaxSheetColumns + 1, maxCol = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const std::uint32_t end = rowEnd(r);
        if (end == rows_[r].first) continue;
        minCol = std::min(minCol, cells_[rows_[r].first].col());
        maxCol = std::max(maxCol, cells_[end - 1].col());
    }
    used_ = CellRange{minCol, maxCol, rows_.front().row, rows_.back().row};
}

CellValue SheetData::value(const Cell& c) const {
    CellValue v;
    v.kind = c.kind();
    if (isTextKind(c.kind()))
        v.text = texts_[c.text];
    else
        v.number = c.number;
    return v;
}

CellValue SheetData::at(std::int32_t row, std::int32_t col) const {
    const auto r = std::lower_bound(rows_.begin(), rows_.end(), row,
                                    [](const Row& x, std::int32_t v) { return x.row < v; });
    if (r == rows_.end() || r->row != row) return {};
    const auto first = cells_.begin() + r->first;
    const auto last = cells_.begin() + rowEnd(static_cast<std::size_t>(r - rows_.begin()));
    const auto c = std::lower_bound(first, last, col,
                                    [](const Cell& x, std::int32_t v) { return x.col() < v; });
    if (c == last || c->col() != col) return {};
    return value(*c);
}

DenseValueBlock SheetData::read(const CellRange& range) const {
    DenseValueBlock block(range.lastRow - range.firstRow + 1, range.lastCol - range.firstCol + 1);
    auto r = std::lower_bound(rows_.begin(), rows_.end(), range.firstRow,
                              [](const Row& x, std::int32_t v) { return x.row < v; });
    for (; r != rows_.end() && r->row <= range.lastRow; ++r) {
        const auto first = cells_.begin() + r->first;
        const auto last = cells_.begin() + rowEnd(static_cast<std::size_t>(r - rows_.begin()));
        auto c = std::lower_bound(first, last, range.firstCol,
                                  [](const Cell& x, std::int32_t v) { return x.col() < v; });
        for (; c != last && c->col() <= range.lastCol; ++c)
            block.set(r->row - range.firstRow + 1, c->col() - range.firstCol + 1, value(*c));
    }
    return block;
}

void SheetData::visit(
    const CellRange& range,
    const std::function<void(std::int32_t, std::int32_t, const CellValue&)>& each) const {
    CellValue v;
    auto r = std::lower_bound(rows_.begin(), rows_.end(), range.firstRow,
                              [](const Row& x, std::int32_t row) { return x.row < row; });
    for (; r != rows_.end() && r->row <= range.lastRow; ++r) {
        const auto first = cells_.begin() + r->first;
        const auto last = cells_.begin() + rowEnd(static_cast<std::size_t>(r - rows_.begin()));
        auto c = std::lower_bound(first, last, range.firstCol,
                                  [](const Cell& x, std::int32_t col) { return x.col() < col; });
        for (; c != last && c->col() <= range.lastCol; ++c) {
            v.kind = c->kind();
            if (isTextKind(c->kind())) {
                v.text = texts_[c->text];
                v.number = 0.0;
            } else {
                v.text.clear();
                v.number = c->number;
            }
            each(r->row - range.firstRow + 1, c->col() - range.firstCol + 1, v);
        }
    }
}

void SheetData::assign(const CellRange& range, const ValueBlock& values) {
    std::vector<Row> rows;
    std::vector<Cell> cells;
    cells.reserve(cells_.size());
    const auto startRow = [&](std::int32_t row) {
        if (rows.empty() || rows.back().row != row)
            rows.push_back({row, static_cast<std::uint32_t>(cells.size())});
    };
    const auto addNew = [&](std::int32_t row) {
        for (std::int32_t col = range.firstCol; col <= range.lastCol; ++col) {
            CellValue v = values.at(row - range.firstRow + 1, col - range.firstCol + 1);
            if (v.isEmpty()) continue;
            startRow(row);
            // A spreadsheet keeps every number as a double.
            Cell c(col, v.kind == CellValue::Kind::Integer ? CellValue::Kind::Number : v.kind);
            if (isTextKind(v.kind))
                c.text = pool(std::move(v.text));
            else
                c.number = v.number;
            cells.push_back(c);
        }
    };
    std::size_t r = 0;
    std::int32_t nextNew = range.firstRow;
    while (r < rows_.size() || nextNew <= range.lastRow) {
        const std::int32_t oldRow = r < rows_.size() ? rows_[r].row : kMaxSheetRows + 1;
        if (nextNew <= range.lastRow && nextNew < oldRow) {
            addNew(nextNew++);
            continue;
        }
        const bool inside = oldRow >= range.firstRow && oldRow <= range.lastRow;
        bool newDone = !inside;
        for (std::uint32_t i = rows_[r].first; i < rowEnd(r); ++i) {
            const Cell& c = cells_[i];
            if (inside && c.col() >= range.firstCol) {
                if (!newDone) {
                    addNew(oldRow);
                    newDone = true;
                }
                if (c.col() <= range.lastCol) continue;
            }
            startRow(oldRow);
            cells.push_back(c);
        }
        if (!newDone) addNew(oldRow);
        if (inside) nextNew = oldRow + 1;
        ++r;
    }
    rows_ = std::move(rows);
    cells_ = std::move(cells);
    computeUsed();
}

}  // namespace rankora::files
