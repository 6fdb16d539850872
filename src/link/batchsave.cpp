#include "link/batchsave.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "core/names.h"
#include "link/columnwidths.h"
#include "link/conversions.h"

namespace rankora {

namespace {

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
    return inspectCells(link, link.currentWorksheet(), block,
                        earlierSummaryAt(link, block.firstCol, block.firstRow), dataRead,
                        link.currentWorkbook());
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

BlockFormat SummaryBlock::format(char sep) const {
    BlockFormat f(std::string("0") + sep + "000");
    const std::int32_t last = rows();
    const std::string p = pValueFormat(4, sep);
    f.parts = {
        {{2, 2, 2, 2}, "0"},      {{4, 4, 2, 2}, "0"},     // tables, failed
        {{6, 6, 2, 2}, "0.0###"},                          // alpha as written
        {{2, 3, 4, last}, "0"},   {{5, 6, 4, last}, "0"},  // k, b; df1, df2
        {{7, 7, 4, last}, p},     {{9, 9, 4, last}, p},    // p; p of chi-square
        {{11, 11, 4, last}, "0"}, {{12, 12, 4, last}, p},  // pairs different; p adjusted
    };
    return f;
}

std::string summaryOverwriteText(const SaveCover& cover) {
    return overwriteText(cover, "summary");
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
        throw Error("The summary of " + groupedNumber(block.rows() - 3) + " tables takes " +
                    groupedNumber(block.rows()) + " rows and " + groupedNumber(block.cols()) +
                    " columns, more than the sheet has from " +
                    cellAddress(request.col, request.row) +
                    "; save it higher up or further left, or on a new sheet");
    const CellRange at{request.col, static_cast<std::int32_t>(lastCol), request.row,
                       static_cast<std::int32_t>(lastRow)};
    try {
        const std::optional<SaveCover> cover = openSaveTarget(
            link, request, [&] { return inspectSummaryTarget(link, at, request.dataRead); },
            [](const SaveCover& c) { throw SummaryOverwriteRefusedError(c); });
        std::optional<CellRange> clearAfter;
        BlockFormat format = block.format(link.decimalSeparator());
        const bool fitted = !cover.has_value();  // a sheet the save made
        if (cover) {
            if (cover->earlierReport && cover->earlierReport->lastRow > at.lastRow)
                clearAfter =
                    CellRange{cover->earlierReport->firstCol, cover->earlierReport->lastCol,
                              at.lastRow + 1, cover->earlierReport->lastRow};
        }
        // On a sheet the save made, the columns as wide as their texts.
        if (fitted && link.backend().capabilities().formatsBlocks)
            format.columnWidths = fittedColumnWidths(block, format, link.decimalSeparator());
        link.writeRange(at.firstCol, at.lastCol, at.firstRow, at.lastRow, block, nullptr,
                        std::move(format));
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
