#include "link/detailsblock.h"

#include "analysis/emptycells.h"
#include "analysis/paragraph.h"
#include "core/error.h"
#include "link/backend.h"
#include "link/columnwidths.h"
#include "link/namechoice.h"

namespace rankora {

namespace {

// Rows of the head before the paragraph: title, six numbers, adjustment.
constexpr std::int32_t kParagraphRow = 9;
// The paragraph's area ends before this width from column A, in digits of
// the standard font: what LibreOffice prints across an A4 or Letter page,
// upright, inside the book's margins (its font is a little wider than
// Excel's), with room to spare.
constexpr double kPageWidth = 70.0;

CellValue number(const std::optional<double>& value) {
    return value ? CellValue::makeNumber(*value) : CellValue::makeEmpty();
}

CellValue text(std::string s) {
    return CellValue::makeText(std::move(s));
}

// The lines a text takes wrapped at `width` digits, word by word.
std::int32_t wrappedLines(const std::string& text, double width) {
    std::int32_t lines = 1;
    double line = 0;
    const double space = textWidth(" ");
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const double word = textWidth(std::string_view(text).substr(at, end - at));
        if (line > 0 && line + space + word > width) {
            ++lines;
            line = word;
        } else {
            line += (line > 0 ? space : 0) + word;
        }
        at = end + 1;
    }
    return lines;
}

}  // namespace

std::string pValueFormat(int decimals, char sep) {
    return "[<0.0001]\"< 0" + std::string(1, sep) + "0001\";0." +
           std::string(static_cast<std::size_t>(decimals), '0');
}

DetailsBlock::DetailsBlock(const AnalysisDetails& details, std::vector<std::string> ids,
                           char decimalSeparator, const MoreDetails* more)
    : d_(details), ids_(std::move(ids)), sep_(decimalSeparator), moreDetails_(more) {
    if (more != nullptr) {
        more_.emplace(*more);
        cols_ = MoreDetailsCells::kFirstColumn + MoreDetailsCells::kColumns - 1;
    }
    paragraph_ = resultsParagraph(paragraphInput(d_, ids_), {}, decimalSeparator);
    // The letters are made now, so that a pattern needing too many of them
    // leaves their cells empty instead of stopping the save half-way.
    try {
        (void)d_.letters();
    } catch (const std::exception&) {
        lettered_ = false;
    }
    // The widths do not depend on the paragraph's rows (its cells need
    // none): measured with one, then the paragraph's area is made as wide
    // as a page allows and as high as its lines.
    placeRows(1);
    formatParts(cols());
    const std::vector<double> widths = fittedColumnWidths(*this, format_, sep_);
    const auto widthOf = [&](std::int32_t col) {
        const double w = widths[static_cast<std::size_t>(col - 1)];
        return w > 0 ? w : kStandardColumnWidth;
    };
    double area = widthOf(2);
    std::int32_t last = 2;
    while (last < cols() && widthOf(1) + area + widthOf(last + 1) <= kPageWidth)
        area += widthOf(++last);
    placeRows(wrappedLines(paragraph_, area - 1.0));
    formatParts(last);
    format_.columnWidths = widths;
}

void DetailsBlock::placeRows(std::int32_t paragraphRows) {
    paragraphRows_ = paragraphRows;
    // After the paragraph: what was done about empty cells, a blank row; a
    // heading line, then one line a group; a blank line; a heading line,
    // then one line a pair.
    const std::int64_t lettersAt = std::int64_t{kParagraphRow} + paragraphRows_ + 3;
    const std::int64_t pairsAt = lettersAt + d_.groups() + 2;
    const std::int64_t rows = pairsAt + d_.pairCount() - 1;
    if (rows > kMaxSheetRows)
        throw Error("The details of " + std::to_string(d_.groups()) + " groups need " +
                    std::to_string(rows) + " rows, more than a sheet has (" +
                    std::to_string(kMaxSheetRows) + "): save the report without the details");
    lettersAt_ = static_cast<std::int32_t>(lettersAt);
    pairsAt_ = static_cast<std::int32_t>(pairsAt);
    rows_ = static_cast<std::int32_t>(rows);
}

void DetailsBlock::formatParts(std::int32_t areaLastCol) {
    const std::string p = pValueFormat(4, sep_);
    format_.parts = {
        {{2, 2, 3, 3}, "0"},                    // df
        {{2, 2, 4, 4}, p},                      // p of chi-square
        {{2, 2, 6, 6}, pValueFormat(6, sep_)},  // the F form's p, unrounded
        {{2, 2, 7, 7}, "0.0###"},               // alpha as written
    };
    if (pairsAt_ <= rows_) format_.parts.push_back({{5, 6, pairsAt_, rows_}, p});
    format_.wrapped = {{2, areaLastCol, kParagraphRow, kParagraphRow + paragraphRows_ - 1}};
}

std::string DetailsBlock::adjusted() const {
    // Where the p-values are not defined the marks decide, unadjusted.
    return std::string(adjustedWords(d_.pairwiseDefined() ? d_.adjustment() : Adjustment::None));
}

CellValue DetailsBlock::at(std::int32_t row, std::int32_t col) const {
    if (more_) {
        if (col >= MoreDetailsCells::kFirstColumn)
            return more_->at(row, col - MoreDetailsCells::kFirstColumn + 1);
        if (col == 9 && moreDetails_->effectSizes() && row >= pairsAt_ - 1 && row <= rows_) {
            if (row == pairsAt_ - 1) return text("rank-biserial r");
            const RowPair pair = d_.pairAt(row - pairsAt_);
            return number(moreDetails_->rankBiserial(pair.first, pair.second));
        }
        if (col > 8 || row > rows_) return {};
    }
    if (row < lettersAt_ - 1) {
        if (col > 2) return {};
        const bool label = col == 1;
        const std::int32_t emptyCellsRow = kParagraphRow + paragraphRows_;
        if (row == emptyCellsRow) {
            if (label) return text("empty cells:");
            std::string said = emptyCellsSentence(d_.emptyCells());
            if (d_.incomplete())
                said += (said.empty() ? "" : " ") + keptCellsSentence(*d_.incomplete());
            return text(said.empty() ? "none" : said);
        }
        if (row > kParagraphRow) return {};  // the paragraph's area, a blank row
        switch (row) {
            case 1:
                return label ? text(kDetailsTitle) : CellValue{};
            case 2:
                return label ? text("chi-square (T1):") : number(d_.chiSquare());
            case 3:
                return label ? text("df:") : CellValue::makeInteger(d_.groups() - 1);
            case 4:
                return label ? text("p of chi-square:") : number(d_.chiSquareP());
            case 5:
                return label ? text("Kendall's W:") : number(d_.kendallW());
            case 6:
                if (d_.incomplete() && label)
                    return text("p, " + std::string(rankTestTitle(d_.incomplete()->test)) + ":");
                return label ? text("p, F form (unrounded):") : number(d_.p());
            case 7:
                return label ? text("alpha:") : number(d_.alpha());
            case 8:
                return label ? text("adjustment:")
                             : text(std::string(adjustmentName(d_.adjustment())));
            case kParagraphRow:
                return label ? text("paragraph:") : text(paragraph_);
            default:
                return {};
        }
    }
    if (row == lettersAt_ - 1) {
        static const char* const kHeads[] = {"group", "mean rank"};
        if (col == 3) return text("letters (" + adjusted() + ")");
        return col <= 2 ? text(kHeads[col - 1]) : CellValue{};
    }
    if (row < lettersAt_ + d_.groups()) {
        if (col > 3) return {};
        const std::int32_t g = d_.meanRankOrder()[static_cast<std::size_t>(row - lettersAt_)];
        if (col == 1) return text(ids_[static_cast<std::size_t>(g)]);
        if (col == 2) return CellValue::makeNumber(d_.meanRank(g));
        return lettered_ ? text(d_.letters()[static_cast<std::size_t>(g)]) : CellValue{};
    }
    if (row == pairsAt_ - 1) {
        static const char* const kHeads[] = {"group", "group", "difference of mean ranks",
                                             "t",     "p",     "adjusted p"};
        if (col == 7) return text("decision (" + adjusted() + ")");
        if (col == 8) return text("mark in the report");
        return text(kHeads[col - 1]);
    }
    if (row < pairsAt_) return {};
    const RowPair pair = d_.pairAt(row - pairsAt_);
    switch (col) {
        case 1:
            return text(ids_[static_cast<std::size_t>(pair.first)]);
        case 2:
            return text(ids_[static_cast<std::size_t>(pair.second)]);
        case 3:
            return CellValue::makeNumber(d_.meanRankDifference(pair.first, pair.second));
        case 4:
            return number(d_.conoverT(pair.first, pair.second));
        case 5:
            return number(d_.pairwiseP(pair.first, pair.second));
        case 6:
            return number(d_.adjustedP(pair.first, pair.second));
        case 7:
            if (!d_.comparisonMade()) return text("not compared");
            return text(d_.differs(pair.first, pair.second) ? "different" : "not different");
        default:
            // The comparison table's mark without its padding; none without
            // a comparison table.
            if (!d_.comparisonMade()) return {};
            return text(d_.marked(pair.first, pair.second) ? "*" : "N S");
    }
}

std::string detailsSheetName(const std::string& reportSheet,
                             const std::vector<std::string>& sheets) {
    constexpr std::size_t kLongest = 31;
    auto taken = [&](const std::string& name) {
        for (const std::string& s : sheets)
            if (sameName(s, name)) return true;
        return false;
    };
    for (int n = 1;; ++n) {
        const std::string suffix = n == 1 ? " details" : " details " + std::to_string(n);
        std::string base = reportSheet;
        if (base.size() + suffix.size() > kLongest) {
            base.resize(kLongest - suffix.size());
            // Not in the middle of a character of several bytes.
            while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
                base.pop_back();
            if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0xC0)
                base.pop_back();
        }
        const std::string name = base + suffix;
        if (!taken(name)) return name;
    }
}

}  // namespace rankora
