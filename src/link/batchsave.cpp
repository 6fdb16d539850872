#include "link/batchsave.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/names.h"
#include "link/conversions.h"

namespace rankora {

namespace {

std::string grouped(std::int64_t v) {
    std::string digits = std::to_string(v);
    for (std::size_t at = digits.size(); at > 3 && digits[at - 4] != '-'; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

// "Measurements", or "'My data'" when the name needs quotes in a reference.
std::string sheetRef(const std::string& sheet) {
    bool plain = !sheet.empty() && std::isdigit(static_cast<unsigned char>(sheet[0])) == 0;
    for (const char ch : sheet) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) == 0 && c != '_' && c != '.' && c < 0x80) plain = false;
    }
    if (plain) return sheet;
    std::string quoted = "'";
    for (const char c : sheet) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

bool contains(const CellRange& r, std::int32_t col, std::int32_t row) {
    return col >= r.firstCol && col <= r.lastCol && row >= r.firstRow && row <= r.lastRow;
}

CellValue numberOrEmpty(const std::optional<double>& v) {
    return v ? CellValue::makeNumber(*v) : CellValue::makeEmpty();
}

std::string adjustmentTitle(Adjustment a) {
    switch (a) {
        case Adjustment::Fdr:
            return "Benjamini-Hochberg (false discovery rate)";
        case Adjustment::Holm:
            return "Holm";
        case Adjustment::Bonferroni:
            return "Bonferroni";
        case Adjustment::None:
            break;
    }
    return "none";
}

class EmptyBlock final : public ValueBlock {
  public:
    EmptyBlock(std::int32_t rows, std::int32_t cols) : rows_(rows), cols_(cols) {}
    std::int32_t rows() const override { return rows_; }
    std::int32_t cols() const override { return cols_; }
    CellValue at(std::int32_t, std::int32_t) const override { return {}; }

  private:
    std::int32_t rows_;
    std::int32_t cols_;
};

// An earlier summary whose title is in the cell at (col, row): its rectangle,
// from the number of tables its second row gives.
std::optional<CellRange> earlierSummaryAt(SpreadsheetLink& link, std::int32_t col,
                                          std::int32_t row) {
    CellValue title, tables;
    link.readCells(
        {col, std::min(col + 1, kMaxSheetColumns), row, std::min(row + 1, kMaxSheetRows)},
        [&](std::int32_t r, std::int32_t c, const CellValue& v) {
            if (r == 1 && c == 1) title = v;
            if (r == 2 && c == 2) tables = v;
        });
    if (title.kind != CellValue::Kind::Text || title.text != kSummaryTitle || !tables.isNumeric() ||
        !(tables.number >= 0 && tables.number < kMaxSheetRows))
        return std::nullopt;
    const auto n = static_cast<std::int64_t>(tables.number);
    return CellRange{col,
                     static_cast<std::int32_t>(std::min<std::int64_t>(
                         std::int64_t{col} + kSummarySheetColumns - 1, kMaxSheetColumns)),
                     row,
                     static_cast<std::int32_t>(
                         std::min<std::int64_t>(std::int64_t{row} + n + 2, kMaxSheetRows))};
}

// What the block's rectangle holds, an earlier summary at its cell not counted.
SaveCover inspectSummaryTarget(SpreadsheetLink& link, const CellRange& block,
                               const std::optional<DataPlace>& dataRead) {
    SaveCover cover;
    cover.sheet = link.currentWorksheet();
    cover.block = block;
    cover.earlierReport = earlierSummaryAt(link, block.firstCol, block.firstRow);
    std::optional<CellRange> data;
    if (dataRead && sameName(dataRead->book, link.currentWorkbook()) &&
        sameName(dataRead->sheet, cover.sheet))
        data = dataRead->range;
    link.readCells(block, [&](std::int32_t r, std::int32_t c, const CellValue&) {
        const std::int32_t col = block.firstCol + c - 1;
        const std::int32_t row = block.firstRow + r - 1;
        if (cover.earlierReport && contains(*cover.earlierReport, col, row)) return;
        ++cover.filled;
        if (data && contains(*data, col, row)) ++cover.filledOfData;
    });
    if (cover.filledOfData > 0) {
        cover.data = data;
        cover.allOfData = contains(block, data->firstCol, data->firstRow) &&
                          contains(block, data->lastCol, data->lastRow);
    }
    return cover;
}

}  // namespace

SummaryBlock::SummaryBlock(std::vector<const TableSummary*> tables,
                           std::vector<std::optional<double>> adjusted, double alpha,
                           Adjustment adjustment, std::string date)
    : tables_(std::move(tables)),
      adjusted_(std::move(adjusted)),
      alpha_(alpha),
      adjustment_(adjustment),
      date_(std::move(date)) {
    adjusted_.resize(tables_.size());
    for (const TableSummary* t : tables_) failed_ += t->failed() ? 1 : 0;
}

CellValue SummaryBlock::at(std::int32_t row, std::int32_t col) const {
    const auto text = [](std::string s) { return CellValue::makeText(std::move(s)); };
    if (row == 1) {
        if (col == 1) return text(kSummaryTitle);
        if (col == 2) return text(date_);
        return {};
    }
    if (row == 2) {
        switch (col) {
            case 1:
                return text("tables");
            case 2:
                return CellValue::makeNumber(static_cast<double>(tables_.size()));
            case 3:
                return text("failed");
            case 4:
                return CellValue::makeNumber(static_cast<double>(failed_));
            case 5:
                return text("alpha");
            case 6:
                return CellValue::makeNumber(alpha_);
            case 7:
                return text("p adjusted across the tables");
            case 8:
                return text(adjustmentTitle(adjustment_));
            default:
                return {};
        }
    }
    if (row == 3) {
        if (col <= static_cast<std::int32_t>(std::size(kSummaryColumns)))
            return text(std::string(kSummaryColumns[col - 1]));
        return text(col == 12 ? "p_adjusted" : "error");
    }
    const auto i = static_cast<std::size_t>(row - 4);
    const TableSummary& s = *tables_[i];
    if (col == 1) return text(s.id);
    if (col == 13) return s.failed() ? text(s.error) : CellValue{};
    if (s.failed()) return {};
    switch (col) {
        case 2:
            return CellValue::makeInteger(s.groups);
        case 3:
            return CellValue::makeInteger(s.blocks);
        case 4:
            return numberOrEmpty(s.t2);
        case 5:
            return CellValue::makeNumber(static_cast<double>(s.df1));
        case 6:
            return CellValue::makeNumber(static_cast<double>(s.df2));
        case 7:
            return CellValue::makeNumber(s.p);
        case 8:
            return numberOrEmpty(s.chiSquare);
        case 9:
            return numberOrEmpty(s.chiSquareP);
        case 10:
            return numberOrEmpty(s.kendallW);
        case 11:
            return CellValue::makeNumber(static_cast<double>(s.pairsDifferent));
        case 12:
            return numberOrEmpty(adjusted_[i]);
        default:
            return {};
    }
}

std::string summaryOverwriteText(const SaveCover& cover) {
    std::string text = "The summary would overwrite " + grouped(cover.filled) + " filled " +
                       (cover.filled == 1 ? "cell" : "cells") + " in " + sheetRef(cover.sheet) +
                       "!" + rangeText(cover.block);
    if (cover.data)
        text += std::string(", among them ") + (cover.allOfData ? "the" : "part of the") +
                " data read from " + rangeText(*cover.data);
    return text + ".";
}

SummaryOverwriteRefusedError::SummaryOverwriteRefusedError(SaveCover cover)
    : Error(summaryOverwriteText(cover) +
            " Nothing was written: save on a new sheet, or choose to overwrite them."),
      cover_(std::move(cover)) {}

void saveSummary(SpreadsheetLink& link, const SummaryBlock& block, const SaveRequest& request) {
    if (request.col < 1 || request.row < 1)
        throw Error("The summary needs a top-left cell within the sheet");
    const std::int64_t lastCol = std::int64_t{request.col} + block.cols() - 1;
    const std::int64_t lastRow = std::int64_t{request.row} + block.rows() - 1;
    if (lastCol > kMaxSheetColumns || lastRow > kMaxSheetRows)
        throw Error("The summary of " + grouped(block.rows() - 3) + " tables takes " +
                    grouped(block.rows()) + " rows and " + grouped(block.cols()) +
                    " columns, more than the sheet has from " +
                    cellAddress(request.col, request.row) +
                    "; save it higher up or further left, or on a new sheet");
    const CellRange at{request.col, static_cast<std::int32_t>(lastCol), request.row,
                       static_cast<std::int32_t>(lastRow)};
    try {
        if (request.newBook) {
            link.addBook();
            if (request.onNewBook) request.onNewBook(link.backend().activeBook());
        } else {
            link.activateBook(request.book);
        }
        std::optional<CellRange> clearAfter;
        if (request.newSheet) {
            std::string name;
            link.addSheetLast("", name);
            link.attachActive();
        } else {
            std::string wasActive;
            try {
                wasActive = link.backend().activeSheet();
            } catch (const std::exception&) {
                // no book open: nothing to go back to
            }
            link.activateSheet(request.sheet);
            link.attachActive();
            const SaveCover cover = inspectSummaryTarget(link, at, request.dataRead);
            if (cover.filled > 0 && !request.overwrite) {
                if (!wasActive.empty() && !sameName(wasActive, link.currentWorksheet())) {
                    try {
                        link.activateSheet(wasActive);
                    } catch (const std::exception&) {
                        // the refusal is what the user needs to hear
                    }
                }
                throw SummaryOverwriteRefusedError(cover);
            }
            if (cover.earlierReport && cover.earlierReport->lastRow > at.lastRow)
                clearAfter = CellRange{cover.earlierReport->firstCol, cover.earlierReport->lastCol,
                                       at.lastRow + 1, cover.earlierReport->lastRow};
        }
        link.writeRange(at.firstCol, at.lastCol, at.firstRow, at.lastRow, block);
        if (clearAfter)
            link.writeRange(clearAfter->firstCol, clearAfter->lastCol, clearAfter->firstRow,
                            clearAfter->lastRow,
                            EmptyBlock(clearAfter->lastRow - clearAfter->firstRow + 1,
                                       clearAfter->lastCol - clearAfter->firstCol + 1));
    } catch (...) {
        if (request.newBook || request.newSheet) link.backend().dropUnwritten();
        throw;
    }
}

}  // namespace rankora
