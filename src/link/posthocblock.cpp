#include "link/posthocblock.h"

#include "analysis/emptycells.h"
#include "analysis/posthoctexts.h"
#include "core/error.h"
#include "link/backend.h"
#include "link/detailsblock.h"

namespace rankora {

namespace {

CellValue number(const std::optional<double>& value) {
    return value ? CellValue::makeNumber(*value) : CellValue::makeEmpty();
}

CellValue text(std::string s) {
    return CellValue::makeText(std::move(s));
}

}  // namespace

PosthocDetailsBlock::PosthocDetailsBlock(const AnalysisDetails& details,
                                         const PosthocComparison& comparison,
                                         std::vector<std::string> ids, char sep)
    : d_(details), c_(comparison), ids_(std::move(ids)) {
    const PosthocDescription& what = c_.description();
    decided_ = std::string(what.name) + ", " + decisionWords(c_);
    const std::string said = emptyCellsSentence(d_.emptyCells());
    head_ = {
        {kDetailsTitle, {}},
        {"chi-square (T1):", number(d_.chiSquare())},
        {"df:", CellValue::makeInteger(d_.groups() - 1)},
        {"p of chi-square:", number(d_.chiSquareP())},
        {"Kendall's W:", number(d_.kendallW())},
        {"p, F form (unrounded):", number(d_.p())},
        {"alpha:", number(d_.alpha())},
        {"post hoc test:", text(std::string(what.name))},
        {"statistic:", text(std::string(what.statistic))},
        {"reference distribution:", text(std::string(what.reference))},
        {"source:", text(std::string(what.source))},
        {"adjustment:", text(std::string(adjustmentName(c_.adjustment())))},
        {"critical difference (mean ranks):", number(c_.criticalDifference())},
        {"control:", text(c_.control() ? ids_[static_cast<std::size_t>(*c_.control())]
                                       : std::string("none (every pair)"))},
        {"paragraph:", text(resultsParagraph(paragraphInput(d_, c_, ids_), {}, sep))},
        {"empty cells:", text(said.empty() ? "none" : said)},
    };
    for (const std::string& note : posthocNotes(c_)) head_.emplace_back("note:", text(note));
    // The letters now, so that a pattern without them leaves their cells
    // empty instead of stopping the save half-way.
    (void)c_.letters();
    lettersAt_ = static_cast<std::int32_t>(head_.size()) + 3;
    const std::int64_t pairsAt = std::int64_t{lettersAt_} + c_.groups() + 2;
    const std::int64_t rows = pairsAt + c_.comparisonCount() - 1;
    if (rows > kMaxSheetRows)
        throw Error("The details of " + std::to_string(c_.groups()) + " groups need " +
                    std::to_string(rows) + " rows, more than a sheet has (" +
                    std::to_string(kMaxSheetRows) + "): save the report without the details");
    pairsAt_ = static_cast<std::int32_t>(pairsAt);
    rows_ = static_cast<std::int32_t>(rows);
}

CellValue PosthocDetailsBlock::at(std::int32_t row, std::int32_t col) const {
    if (row <= static_cast<std::int32_t>(head_.size())) {
        if (col > 2) return {};
        const auto& [label, value] = head_[static_cast<std::size_t>(row - 1)];
        return col == 1 ? text(label) : value;
    }
    if (row < lettersAt_ - 1) return {};
    if (row == lettersAt_ - 1) {
        if (col == 1) return text("group");
        if (col == 2) return text("mean rank");
        if (col == 3) return text("letters (" + decided_ + ")");
        return {};
    }
    if (row < lettersAt_ + c_.groups()) {
        if (col > 3) return {};
        const std::int32_t g = c_.meanRankOrder()[static_cast<std::size_t>(row - lettersAt_)];
        if (col == 1) return text(ids_[static_cast<std::size_t>(g)]);
        if (col == 2) return CellValue::makeNumber(c_.meanRank(g));
        const auto& letters = c_.letters();
        return letters ? text((*letters)[static_cast<std::size_t>(g)]) : CellValue{};
    }
    if (row == pairsAt_ - 1) {
        switch (col) {
            case 1:
            case 2:
                return text("group");
            case 3:
                return text("difference of mean ranks");
            case 4:
                return text(std::string(c_.description().statistic));
            case 5:
                return text("p");
            case 6:
                return text("adjusted p");
            case 7:
                return text("decision (" + decided_ + ")");
            default:
                return text("mark in the report");
        }
    }
    if (row < pairsAt_) return {};
    const RowPair pair = c_.comparisonAt(row - pairsAt_);
    switch (col) {
        case 1:
            return text(ids_[static_cast<std::size_t>(pair.first)]);
        case 2:
            return text(ids_[static_cast<std::size_t>(pair.second)]);
        case 3:
            return CellValue::makeNumber(c_.meanRank(pair.first) - c_.meanRank(pair.second));
        case 4:
            return number(c_.pair(pair.first, pair.second).statistic);
        case 5:
            return number(c_.p(pair.first, pair.second));
        case 6:
            return number(c_.adjustedP(pair.first, pair.second));
        case 7:
            if (!c_.comparisonMade()) return text("not compared");
            return text(c_.differs(pair.first, pair.second) ? "different" : "not different");
        default:
            if (!d_.comparisonMade()) return {};
            return text(d_.marked(pair.first, pair.second) ? "*" : "N S");
    }
}

}  // namespace rankora
