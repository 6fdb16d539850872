#include "link/report.h"

#include <algorithm>

#include "analysis/numtext.h"
#include "link/conversions.h"

namespace rankora {

ReportBlock::ReportBlock(const AnalysisModel& model, std::string dateText, std::string version)
    : model_(model),
      rows_(model.groupCount() + 15),
      cols_(std::max(model.groupCount() + 2, 4)),
      significant_(false) {
    const char sep = model.decimalSeparator();
    lines_[0][0] = kReportTitle;
    lines_[0][3] = "version:" + version;
    lines_[1][0] = kReportHeading;
    lines_[1][3] = "test date:" + dateText;
    lines_[3][0] = "T2: " + model.statisticText();
    lines_[4][0] = "df1: " + model.df1Text();
    lines_[5][0] = "df2: " + model.df2Text();
    lines_[6][0] = "p: " + model.pText();
    // Without results the p field holds dashes, which are not a number.
    if (!model.results()) throw ConversionError(notAFloatMessage(model.pText()));
    // p as displayed decides, so a p shown as equal to alpha is not
    // significant; and only a comparison that was made is written.
    const Results& results = *model.results();
    significant_ = results.compared && roundedFixed(results.p, 6, 4) < results.alpha;
    if (!significant_) {
        lines_[8][0] = kReportNoComparison;
        return;
    }
    lines_[8][0] = kReportComparison;
    lines_[9][0] = "* = significant at p<" + formatFixed(results.alpha, 6, 4, sep);
    lines_[10][0] = "critical difference: " + model.criticalDifferenceText();
}

std::string ReportBlock::text(std::int32_t row, std::int32_t col) const {
    if (row < 11) return col < 4 ? lines_[row][col] : std::string();
    if (!significant_) return {};
    const GridView& grid = model_.comparisonTable();
    const std::int32_t r = row - 11;
    if (r >= grid.rowCount() || col >= grid.colCount()) return {};
    return grid.cell(col, r);
}

CellValue ReportBlock::at(std::int32_t row, std::int32_t col) const {
    const std::string t = text(row - 1, col - 1);
    if (row - 1 < 11) return t.empty() ? CellValue{} : CellValue::makeText(t);
    if (t.empty()) return {};
    // A mean rank is written as its exact value: the cell's three-decimal
    // format shows 1.625, where the two-decimal text would read 1.630.
    const std::int32_t r = row - 12;  // grid row of the comparison table
    const std::int32_t c = col - 1;
    const int shown = r == 1 && c >= 2 ? c - 2 : (c == 1 && r >= 2 ? r - 2 : -1);
    const ComparisonGrid& grid = model_.comparisonTable();
    if (shown >= 0 && shown < grid.dataRows() && model_.blockCount() > 0) {
        const auto input = static_cast<std::size_t>(grid.order()[static_cast<std::size_t>(shown)]);
        return CellValue::makeNumber(grid.rankSums()[input] / model_.blockCount());
    }
    return typedCellValue(t, model_.decimalSeparator());
}

}  // namespace rankora
