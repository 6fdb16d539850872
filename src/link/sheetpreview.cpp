#include "link/sheetpreview.h"

#include <algorithm>

#include "analysis/model.h"
#include "analysis/numtext.h"
#include "link/conversions.h"
#include "link/limits.h"
#include "link/spreadsheetlink.h"

namespace rankora {

namespace {

// A cell's text is kept up to this many bytes: a preview shows a line of it.
constexpr std::size_t kShownTextBytes = 1000;
// A table past the cells shown is followed in bands of this many rows.
constexpr std::int32_t kFollowRows = 16384;

std::int64_t cellCount(const CellRange& r) {
    return r.empty() ? 0
                     : (std::int64_t{r.lastCol} - r.firstCol + 1) *
                           (std::int64_t{r.lastRow} - r.firstRow + 1);
}

// The first bytes of a long text, not cutting a UTF-8 sequence.
std::string shownText(std::string text) {
    if (text.size() <= kShownTextBytes) return text;
    std::size_t cut = kShownTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text + "…";
}

// Numbers, and texts that read as numbers in either notation (a text
// table's cells), stand right as in a spreadsheet.
bool looksNumeric(const CellValue& value, const std::string& text) {
    if (value.isNumeric()) return true;
    if (value.kind != CellValue::Kind::Text) return false;
    double ignored = 0.0;
    return tryTextToFloat(text, '.', ignored) || tryTextToFloat(text, ',', ignored);
}

// Thrown by a visitor to end a visit early.
struct StopVisit {};

}  // namespace

SheetPreview::SheetPreview()
    : index_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_), -1) {}

SheetPreview SheetPreview::read(SpreadsheetLink& link, const TextConventions& conventions,
                                bool findTable) {
    SheetPreview preview;
    link.inspect([&](SpreadsheetBackend& backend) {
        const CellRange used = backend.usedRange();
        if (!used.empty()) preview.used_ = used;
        preview.rows_ = std::clamp(used.empty() ? 0 : used.lastRow + kPreviewMarginRows,
                                   kPreviewMinRows, kPreviewMaxRows);
        preview.cols_ = std::clamp(used.empty() ? 0 : used.lastCol + kPreviewMarginCols,
                                   kPreviewMinCols, kPreviewMaxCols);
        preview.index_.assign(
            static_cast<std::size_t>(preview.rows_) * static_cast<std::size_t>(preview.cols_), -1);
        if (used.empty()) return;
        const CellRange shown{used.firstCol, std::min(used.lastCol, preview.cols_), used.firstRow,
                              std::min(used.lastRow, preview.rows_)};
        if (!shown.empty())
            backend.readCells(shown, [&](std::int32_t r, std::int32_t c, const CellValue& value) {
                const std::int32_t col = shown.firstCol + c - 1;
                const std::int32_t row = shown.firstRow + r - 1;
                std::string text = value.kind == CellValue::Kind::Error
                                       ? value.text
                                       : cellText(value, conventions, col, row);
                const bool numeric = looksNumeric(value, text);
                preview.place(col, row, Cell{shownText(std::move(text)), numeric});
            });
        if (!findTable) return;
        std::optional<CellRange> region = preview.largestRegion();
        if (!region) {
            // Nothing filled among the cells shown: the table lies further on.
            preview.table_ = preview.used_;
            return;
        }
        const CellRange table =
            preview.followedBeyond(preview.withoutTitleRows(preview.grownRegion(*region)), backend);
        // A title or a note alone is no table: a table has identifiers and data.
        if (table.lastCol > table.firstCol && table.lastRow > table.firstRow)
            preview.table_ = table;
    });
    return preview;
}

void SheetPreview::place(std::int32_t col, std::int32_t row, Cell cell) {
    if (col < 1 || row < 1 || col > cols_ || row > rows_) return;
    const std::size_t at = static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) +
                           static_cast<std::size_t>(col - 1);
    if (index_[at] < 0) {
        index_[at] = static_cast<std::int32_t>(cells_.size());
        cells_.push_back(std::move(cell));
    } else {
        cells_[static_cast<std::size_t>(index_[at])] = std::move(cell);
    }
}

const SheetPreview::Cell* SheetPreview::cellAt(std::int32_t col, std::int32_t row) const {
    if (col < 1 || row < 1 || col > cols_ || row > rows_) return nullptr;
    const std::int32_t i =
        index_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(col - 1)];
    return i < 0 ? nullptr : &cells_[static_cast<std::size_t>(i)];
}

const std::string& SheetPreview::text(std::int32_t col, std::int32_t row) const {
    static const std::string none;
    const Cell* cell = cellAt(col, row);
    return cell == nullptr ? none : cell->text;
}

bool SheetPreview::numeric(std::int32_t col, std::int32_t row) const {
    const Cell* cell = cellAt(col, row);
    return cell != nullptr && cell->numeric;
}

std::vector<std::string> SheetPreview::texts() const {
    std::vector<std::string> out;
    out.reserve(cells_.size());
    for (const std::int32_t i : index_)
        if (i >= 0) out.push_back(cells_[static_cast<std::size_t>(i)].text);
    return out;
}

// The filled cells shown fall into groups that touch by a side or a corner;
// the group of the most cells is the table's seed.
std::optional<CellRange> SheetPreview::largestRegion() const {
    std::vector<bool> seen(index_.size(), false);
    std::vector<std::size_t> todo;
    std::optional<CellRange> best;
    std::size_t bestCells = 0;
    const auto cols = static_cast<std::size_t>(cols_);
    const auto rows = static_cast<std::size_t>(rows_);
    for (std::size_t start = 0; start < index_.size(); ++start) {
        if (index_[start] < 0 || seen[start]) continue;
        seen[start] = true;
        todo.assign(1, start);
        std::size_t count = 0;
        CellRange box{static_cast<std::int32_t>(start % cols) + 1,
                      static_cast<std::int32_t>(start % cols) + 1,
                      static_cast<std::int32_t>(start / cols) + 1,
                      static_cast<std::int32_t>(start / cols) + 1};
        while (!todo.empty()) {
            const std::size_t at = todo.back();
            todo.pop_back();
            ++count;
            const std::size_t r = at / cols, c = at % cols;
            box.firstCol = std::min(box.firstCol, static_cast<std::int32_t>(c) + 1);
            box.lastCol = std::max(box.lastCol, static_cast<std::int32_t>(c) + 1);
            box.firstRow = std::min(box.firstRow, static_cast<std::int32_t>(r) + 1);
            box.lastRow = std::max(box.lastRow, static_cast<std::int32_t>(r) + 1);
            for (std::size_t nr = r == 0 ? 0 : r - 1; nr <= r + 1 && nr < rows; ++nr)
                for (std::size_t nc = c == 0 ? 0 : c - 1; nc <= c + 1 && nc < cols; ++nc) {
                    const std::size_t next = nr * cols + nc;
                    if (index_[next] >= 0 && !seen[next]) {
                        seen[next] = true;
                        todo.push_back(next);
                    }
                }
        }
        if (count > bestCells) {
            bestCells = count;
            best = box;
        }
    }
    return best;
}

// The spreadsheet's current region: the rectangle takes in every filled cell
// that touches it, until none does.
CellRange SheetPreview::grownRegion(CellRange region) const {
    const auto anyFilled = [this](std::int32_t c1, std::int32_t c2, std::int32_t r1,
                                  std::int32_t r2) {
        for (std::int32_t r = std::max(r1, 1); r <= std::min(r2, rows_); ++r)
            for (std::int32_t c = std::max(c1, 1); c <= std::min(c2, cols_); ++c)
                if (filled(c, r)) return true;
        return false;
    };
    for (bool grew = true; grew;) {
        grew = false;
        const CellRange ring{region.firstCol - 1, region.lastCol + 1, region.firstRow - 1,
                             region.lastRow + 1};
        if (anyFilled(ring.firstCol, ring.lastCol, ring.firstRow, ring.firstRow)) {
            --region.firstRow;
            grew = true;
        }
        if (anyFilled(ring.firstCol, ring.lastCol, ring.lastRow, ring.lastRow)) {
            ++region.lastRow;
            grew = true;
        }
        if (anyFilled(ring.firstCol, ring.firstCol, ring.firstRow, ring.lastRow)) {
            --region.firstCol;
            grew = true;
        }
        if (anyFilled(ring.lastCol, ring.lastCol, ring.firstRow, ring.lastRow)) {
            ++region.lastCol;
            grew = true;
        }
    }
    return region;
}

// A title written right above a table (often in a cell merged across it)
// belongs to the current region but is no header row: a header row names
// the blocks, a title line is one cell. Lines of a single filled cell above
// the first line of several go, and the rectangle closes in on the cells
// left.
CellRange SheetPreview::withoutTitleRows(CellRange region) const {
    const auto filledIn = [&](std::int32_t row) {
        std::int32_t n = 0;
        for (std::int32_t c = region.firstCol; c <= region.lastCol; ++c)
            n += filled(c, row) ? 1 : 0;
        return n;
    };
    if (region.lastCol - region.firstCol < 2) return region;
    std::int32_t header = region.firstRow;
    while (header < region.lastRow && filledIn(header) == 1) ++header;
    if (header == region.firstRow || header == region.lastRow || filledIn(header) < 2)
        return region;
    CellRange tight{region.lastCol, region.firstCol, region.lastRow, header};
    for (std::int32_t r = header; r <= region.lastRow; ++r)
        for (std::int32_t c = region.firstCol; c <= region.lastCol; ++c)
            if (filled(c, r)) {
                tight.firstCol = std::min(tight.firstCol, c);
                tight.lastCol = std::max(tight.lastCol, c);
                tight.firstRow = std::min(tight.firstRow, r);
                tight.lastRow = std::max(tight.lastRow, r);
            }
    return tight;
}

// A region that reaches the last row (or column) read runs on in the sheet:
// it goes on to the first row (column) without a filled cell in its columns
// (rows) and the one beside them on each side. Beyond the cells shown it
// keeps its width (height): a table does not widen past its first hundred
// rows. A band larger than a read takes is not followed: the used range
// ends the table there.
CellRange SheetPreview::followedBeyond(CellRange region, SpreadsheetBackend& backend) const {
    const std::int32_t lastRowRead = std::min(used_.lastRow, rows_);
    if (cutRows() && region.lastRow == lastRowRead) {
        const std::int32_t c1 = std::max(region.firstCol - 1, used_.firstCol);
        const std::int32_t c2 = std::min(region.lastCol + 1, used_.lastCol);
        std::int32_t last = lastRowRead;  // the last row known to hold a cell of the table
        if (cellCount({c1, c2, lastRowRead + 1, used_.lastRow}) > kMaxReadCells) {
            last = used_.lastRow;
        } else {
            for (std::int32_t from = lastRowRead + 1; from <= used_.lastRow; from += kFollowRows) {
                const std::int32_t to = static_cast<std::int32_t>(
                    std::min<std::int64_t>(used_.lastRow, std::int64_t{from} + kFollowRows - 1));
                try {
                    backend.readCells({c1, c2, from, to},
                                      [&](std::int32_t r, std::int32_t, const CellValue&) {
                                          const std::int32_t row = from + r - 1;
                                          if (row > last + 1) throw StopVisit{};
                                          last = row;
                                      });
                } catch (const StopVisit&) {
                    break;
                }
                if (last < to) break;
            }
        }
        region.lastRow = last;
    }
    const std::int32_t lastColRead = std::min(used_.lastCol, cols_);
    if (cutCols() && region.lastCol == lastColRead) {
        const std::int32_t r1 = std::max(region.firstRow - 1, used_.firstRow);
        const std::int32_t r2 = std::min(region.lastRow + 1, used_.lastRow);
        const CellRange band{lastColRead + 1, used_.lastCol, r1, r2};
        std::int32_t last = lastColRead;
        if (cellCount(band) > kMaxReadCells) {
            last = used_.lastCol;
        } else {
            std::vector<bool> holds(static_cast<std::size_t>(band.lastCol - band.firstCol + 1),
                                    false);
            backend.readCells(band, [&](std::int32_t, std::int32_t c, const CellValue&) {
                holds[static_cast<std::size_t>(c - 1)] = true;
            });
            while (last < band.lastCol && holds[static_cast<std::size_t>(last - lastColRead)])
                ++last;
        }
        region.lastCol = last;
    }
    return region;
}

// ---- the range fields ---------------------------------------------------------------

RangeFields rangeFields(const CellRange& range) {
    return {columnLetters(range.firstCol), columnLetters(range.lastCol),
            std::to_string(range.firstRow), std::to_string(range.lastRow)};
}

std::optional<CellRange> rangeOfFields(const RangeFields& fields) {
    CellRange range;
    const auto row = [](const std::string& text, std::int32_t& value) {
        return tryTextToInt32(text, value) && value >= 1 && value <= kMaxSheetRows;
    };
    if (!tryColumnNumber(fields.startCol, range.firstCol) ||
        !tryColumnNumber(fields.stopCol, range.lastCol) || !row(fields.startRow, range.firstRow) ||
        !row(fields.stopRow, range.lastRow))
        return std::nullopt;
    if (range.lastCol < range.firstCol) std::swap(range.firstCol, range.lastCol);
    if (range.lastRow < range.firstRow) std::swap(range.firstRow, range.lastRow);
    return range;
}

// ---- roles ----------------------------------------------------------------------------

ReadRole readRole(const SheetPreview& preview, const CellRange& range, bool longTable,
                  std::int32_t col, std::int32_t row) {
    if (!contains(range, col, row)) return ReadRole::Outside;
    const bool top = row == range.firstRow;
    const bool left = col == range.firstCol && !longTable;
    if (top && left) return ReadRole::Corner;
    if (top) return ReadRole::ColumnIdentifier;
    if (left) return ReadRole::RowIdentifier;
    // A long table's empty cells are pairs not given, not cells to fill.
    if (!longTable && isBlankText(preview.text(col, row))) return ReadRole::EmptyData;
    return ReadRole::Data;
}

std::int64_t emptyDataCellsShown(const SheetPreview& preview, const CellRange& range,
                                 bool longTable) {
    if (longTable) return 0;
    std::int64_t empty = 0;
    for (std::int32_t r = range.firstRow + 1; r <= std::min(range.lastRow, preview.rows()); ++r)
        for (std::int32_t c = range.firstCol + 1; c <= std::min(range.lastCol, preview.cols()); ++c)
            empty += isBlankText(preview.text(c, r)) ? 1 : 0;
    return empty;
}

SaveRole saveRole(const SheetPreview& preview, const SaveCover& cover, std::int32_t col,
                  std::int32_t row) {
    const bool inBlock = contains(cover.block, col, row);
    if (cover.earlierReport && contains(*cover.earlierReport, col, row) && preview.filled(col, row))
        return SaveRole::EarlierReport;
    if (!inBlock) return SaveRole::Outside;
    return preview.filled(col, row) ? SaveRole::Overwritten : SaveRole::Report;
}

}  // namespace rankora
