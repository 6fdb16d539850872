#include "analysis/model.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <utility>

#include "analysis/midranks.h"

namespace rankora {

namespace {

// An identifier as a message quotes it; a long one is cut, at a character's start.

}  // namespace

bool isBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

AnalysisModel::AnalysisModel(char decimalSeparator)
    : sep_(decimalSeparator), alphaText_(formatGeneral(0.05, decimalSeparator)) {}

void AnalysisModel::setDecimalSeparator(char decimalSeparator) {
    if (decimalSeparator == sep_) return;
    double alpha = 0.0;
    if (tryTextToFloat(alphaText_, sep_, alpha))
        std::replace(alphaText_.begin(), alphaText_.end(), sep_, decimalSeparator);
    sep_ = decimalSeparator;
    clearResults();
}

void AnalysisModel::setCounts(std::int32_t blocks, std::int32_t groups) {
    blocks_ = blocks;
    groups_ = groups;
    rankSums_.assign(static_cast<std::size_t>(groups), 0.0);
}

void AnalysisModel::markEmpty() {
    blocks_ = 0;
    groups_ = 0;
    input_.setCell(0, 0, kNoData);
}

void AnalysisModel::clearTables() {
    clearTable(input_);
    keys_ = CellKeys();
    clearResults();
}

void AnalysisModel::clearResults() {
    ranked_.clear();
    clearTable(comparison_);
    comparisonCurrent_ = false;
    results_.reset();
    // The critical difference belongs to the comparison table it was found for.
    criticalDifferenceText_ = kCriticalDifferenceDashes;
    statisticText_ = kDashes;
    df1Text_ = kDashes;
    df2Text_ = kDashes;
    pText_ = kDashes;
}

AnalysisModel::Changes AnalysisModel::changesSinceResults() const {
    return {resultsRevision_ != inputRevision_, resultsAlpha_ != alphaText_};
}

const char* AnalysisModel::calculateFirstText() const {
    if (!results_ || resultsAlpha_ == alphaText_) return kCalculateFirst;
    return resultsRevision_ == inputRevision_ ? kCalculateFirstAlpha : kCalculateFirstTableAndAlpha;
}

void AnalysisModel::refreshCurrency() {
    if (!results_) return;
    const Changes changes = changesSinceResults();
    results_->current = !changes.table && !changes.alpha;
}

// 1. Ranks within each column. Every cell is converted once, column by column
// and row by row, so the first cell that is not a number is the one named; no
// table or field is written before all cells have been read. Keys made
// where the table was read stand for their cells' texts; only the cells
// without one are read from their texts here.
RankMatrix AnalysisModel::rankColumns() const {
    const std::int32_t b = blocks_;
    const std::int32_t k = groups_;
    const auto kk = static_cast<std::size_t>(k);
    RankMatrix ranks(b, k);
    // Keys stand for the texts only while the table is as it was loaded.
    const bool keyed = !keys_.empty() && keys_.inBlocks() && keysOf_ == input_.changes() &&
                       keys_.blocks() == b && keys_.groups() == k &&
                       keys_.decimalSeparator() == sep_;
    std::vector<std::uint64_t> column(kk);
    MidrankScratch scratch;
    const auto fromText = [&](int c, int r) {
        const std::string_view text = input_.at(c, r);
        double x;
        if (!tryTextToFloat(text, sep_, x)) {
            if (isBlankText(text))
                throw EmptyCellError("Cell (" + cellPlace(c, r).names() +
                                         ") is empty: type a value, or read the table again "
                                         "choosing how empty cells are handled",
                                     c, r);
            throw CellConversionError(notAFloatMessage(text), c, r);
        }
        return orderedKey(x);
    };
    for (int c = 1; c <= b; ++c) {
        if (keyed) {
            const std::span<const std::uint64_t> made = keys_.block(c - 1);
            for (std::size_t g = 0; g < kk; ++g)
                column[g] =
                    made[g] != CellKeys::kFromText ? made[g] : fromText(c, static_cast<int>(g) + 1);
        } else {
            for (int r = 1; r <= k; ++r) column[static_cast<std::size_t>(r - 1)] = fromText(c, r);
        }
        midranks(column, ranks.block(c - 1), scratch);
    }
    return ranks;
}

// 2. The rank table: identifiers, and the ranks (whose texts the table
// looks up from the ranks themselves).
void AnalysisModel::fillRankTable(RankMatrix ranks) {
    ranked_.show(std::move(ranks), input_, input_.rowCount(), sep_);
}

// 3. The rank sums and mean ranks into the rank table.
void AnalysisModel::showRankSums(const FriedmanResult& test) {
    const std::int32_t b = blocks_;
    rankSums_ = test.rankSums;
    for (int row = 1; row <= groups_; ++row) {
        const double sum = ranksum(row);
        ranked_.setSums(row, formatFixed(sum, 8, 1, sep_), formatFixed(sum / b, 8, 2, sep_));
    }
}

// 4 and 5. Degrees of freedom and the overall test.
void AnalysisModel::showOverallTest(const FriedmanResult& test) {
    df1Text_ = formatInteger(test.df1);
    df2Text_ = formatInteger(test.df2);
    statisticText_ = test.sameOrder ? std::string(kSameOrder) : formatFixed(test.t2, 8, 3, sep_);
    pText_ = formatFixed(test.p, 6, 4, sep_);
}

// 6. The comparison of rows, only when p is below alpha. Should it fail, the
// comparison table and its fields are as they were.
void AnalysisModel::compareRows(Results& r) {
    r.alpha = alpha_;
    r.compared = r.p < alpha_;
    if (!r.compared) {
        comparisonHeading_ = kNoComparison;
        comparisonShown_ = false;
        comparisonCurrent_ = false;
        criticalDifferenceText_ = kCriticalDifferenceDashes;
        return;
    }
    static_cast<ConoverComparison&>(r) = conoverComparison(ranked_.ranks(), r, alpha_);
    showComparison(r);
}

void AnalysisModel::showComparison(const Results& r) {
    const std::int32_t b = blocks_;
    const auto kk = static_cast<std::size_t>(groups_);
    comparisonHeading_ = kComparisonMade;
    comparisonShown_ = true;
    std::vector<std::string> ids(kk);
    std::vector<std::string> means(kk);
    for (int row = 1; row <= groups_; ++row) {
        ids[static_cast<std::size_t>(row - 1)] = ranked_.at(0, row);
        means[static_cast<std::size_t>(row - 1)] = ranked_.at(b + 2, row);
    }
    criticalDifferenceText_ = formatFixed(r.criticalDifferenceOfMeanRanks(), 6, 4, sep_);
    comparison_.fill(std::move(ids), std::move(means), r.rankSums, r.criticalDifference,
                     r.markBound);
    comparisonCurrent_ = true;
}

void AnalysisModel::sortByMeanRank() {
    if (!comparisonCurrent_) return;
    comparison_.sortByMeanRank(sep_);
}

void AnalysisModel::calculate() {
    // A table the test cannot rank, and then an alpha it cannot use, change nothing.
    if (groups_ < 2 || blocks_ < 1) throw Error(kTooSmallForTheTest);
    double alpha;
    if (!tryTextToFloat(alphaText_, sep_, alpha))
        throw FieldError(notAFloatMessage(alphaText_), "alpha");
    if (!(alpha > 0.0 && alpha < 1.0))
        throw FieldError("alpha must lie between 0 and 1 (exclusive), not " + alphaText_, "alpha");
    alpha_ = alpha;
    Results r;
    r.groups = groups_;
    r.blocks = blocks_;
    if (incompleteBlocks_ && hasEmptyDataCell()) {
        calculateIncomplete(std::move(r));
        return;
    }
    if (!keys_.empty()) keys_.toBlocks();
    RankMatrix ranks = rankColumns();  // a cell that is not a number stops here: nothing written
    r.emptyCells = emptyCellHandling();
    // From here on the tables and fields are written step by step; should a
    // step fail, the results written before it stay, out of date.
    resultsRevision_ = inputRevision_ - 1;
    try {
        fillRankTable(std::move(ranks));
        static_cast<FriedmanResult&>(r) = friedmanTest(ranked_.ranks());
        showRankSums(r);
        showOverallTest(r);
        compareRows(r);
        if (order_ == ComparisonOrder::MeanRank) sortByMeanRank();
    } catch (...) {
        results_ = std::move(r);
        refreshCurrency();
        throw;
    }
    resultsRevision_ = inputRevision_;
    resultsAlpha_ = alphaText_;
    results_ = std::move(r);
    refreshCurrency();
}

void AnalysisModel::orderComparison(ComparisonOrder order) {
    order_ = order;
    if (order == ComparisonOrder::Input)
        calculate();
    else
        sortByMeanRank();
}

void AnalysisModel::startNewInput() {
    ++inputRevision_;
    results_.reset();
    substituted_.clear();
    substitutedCount_ = 0;
    droppedBlocks_ = 0;
    incompleteBlocks_ = false;
}

bool AnalysisModel::isSubstituted(int col, int row) const {
    if (substituted_.empty() || col < 1 || row < 1 || col >= substitutedCols_ ||
        row >= input_.rowCount() || col >= input_.colCount())
        return false;
    const std::size_t i =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(substitutedCols_) +
        static_cast<std::size_t>(col);
    return i < substituted_.size() && substituted_[i] && input_.at(col, row) == substitute_;
}

AnalysisModel::SubstituteRank AnalysisModel::substituteRank() const {
    double value;
    if (!tryTextToFloat(substitute_, sep_, value)) return SubstituteRank::NotANumber;
    for (int c = 1; c <= blocks_; ++c) {
        bool substituted = false;
        bool below = true;
        for (int r = 1; r <= groups_; ++r) {
            if (isSubstituted(c, r)) {
                substituted = true;
                continue;
            }
            double x;
            if (tryTextToFloat(input_.at(c, r), sep_, x) && !(value < x)) below = false;
        }
        if (substituted && !below) return SubstituteRank::AmongTheValues;
    }
    return SubstituteRank::Lowest;
}

EmptyCellHandling AnalysisModel::emptyCellHandling() const {
    EmptyCellHandling handled;
    handled.substitute = substitute_;
    handled.droppedBlocks = droppedBlocks_;
    if (!substituted_.empty())
        for (int r = 1; r <= groups_; ++r)
            for (int c = 1; c <= blocks_; ++c) handled.replacedCells += isSubstituted(c, r);
    return handled;
}

CellPlace AnalysisModel::cellPlace(int col, int row) const {
    return {"'" + fieldExcerpt(input_.at(0, row)) + "'",
            "'" + fieldExcerpt(input_.at(col, 0)) + "'", row, col};
}

void AnalysisModel::loadTable(TextTable block, std::optional<std::string> substitute,
                              std::int64_t droppedBlocks, CellKeys keys) {
    const int cols = block.colCount();
    const int rows = block.rowCount();
    if (rows < 2 || cols < 2)
        throw Error(
            "A table needs at least two rows and two columns: the first row holds the "
            "column identifiers and the first column the row identifiers");
    clearTables();
    startNewInput();
    if (substitute) {
        missingText_ = *substitute;
        substitute_ = *substitute;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if ((r > 0 || c > 0) && isBlankText(block.at(c, r))) {
                    block.setCell(c, r, missingText_);
                    if (r == 0 || c == 0) continue;  // identifiers are not ranked
                    if (substituted_.empty())
                        substituted_.assign(
                            static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), false);
                    substituted_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) +
                                 static_cast<std::size_t>(c)] = true;
                    ++substitutedCount_;
                }
        substitutedCols_ = cols;
    }
    block.setFixedCols(1);
    block.setFixedRows(1);
    input_ = std::move(block);
    setCounts(cols - 1, rows - 1);
    droppedBlocks_ = droppedBlocks;
    keys_ = std::move(keys);
    keysOf_ = input_.changes();
}

void AnalysisModel::loadTable(const std::vector<std::vector<std::string>>& block,
                              std::optional<std::string> substitute, std::int64_t droppedBlocks) {
    std::size_t width = 0;
    for (const auto& line : block) width = std::max(width, line.size());
    if (block.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1) ||
        width > static_cast<std::size_t>(std::numeric_limits<int>::max() - 1))
        throw Error("The table is too large");
    TextTable::Builder builder;
    for (const auto& line : block)
        for (std::size_t c = 0; c < width; ++c)
            builder.field(c < line.size() ? std::string_view(line[c]) : std::string_view(),
                          c + 1 == width);
    loadTable(builder.finish(), std::move(substitute), droppedBlocks);
}

void AnalysisModel::pasteData(const std::vector<std::vector<std::string>>& lines, std::int32_t col,
                              std::int32_t row, std::int64_t maxCells) {
    std::size_t width = 0;
    for (const auto& line : lines) width = std::max(width, line.size());
    const auto height = lines.size();
    const std::int64_t needCols = std::int64_t{col} + static_cast<std::int64_t>(width);
    const std::int64_t needRows = std::int64_t{row} + static_cast<std::int64_t>(height);
    if (needCols > INT32_MAX || needRows > INT32_MAX || (needCols - 1) * (needRows - 1) > maxCells)
        throw Error("The pasted text needs a table larger than the program can hold.");

    const std::int32_t oldCols = blocks_;
    const std::int32_t oldRows = groups_;
    const auto newCols = static_cast<std::int32_t>(std::max<std::int64_t>(oldCols, needCols - 1));
    const auto newRows = static_cast<std::int32_t>(std::max<std::int64_t>(oldRows, needRows - 1));
    if (newCols + 1 > input_.colCount() || newRows + 1 > input_.rowCount())
        input_.setSize(std::max(input_.colCount(), newCols + 1),
                       std::max(input_.rowCount(), newRows + 1));
    // Lines that the block adds get identifiers, as in a new table.
    for (std::int32_t c = oldCols + 1; c <= newCols; ++c)
        if (input_.at(c, 0).empty()) input_.setCell(c, 0, "C" + std::to_string(c));
    for (std::int32_t r = oldRows + 1; r <= newRows; ++r)
        if (input_.at(0, r).empty()) input_.setCell(0, r, "R" + std::to_string(r));
    if (newCols != oldCols || newRows != oldRows) setCounts(newCols, newRows);

    for (std::size_t i = 0; i < height; ++i)
        for (std::size_t j = 0; j < lines[i].size(); ++j)
            input_.setCell(col + static_cast<int>(j), row + static_cast<int>(i), lines[i][j]);
    markInputChanged();
}

void AnalysisModel::newTable(std::int32_t dataRows, std::int32_t dataCols) {
    if (dataRows < 1 || dataCols < 1)
        throw Error("A table needs at least one data row and one data column");
    clearTables();
    startNewInput();
    input_.setSize(dataCols + 1, dataRows + 1);
    for (int c = 1; c <= dataCols; ++c) input_.setCell(c, 0, "C" + std::to_string(c));
    for (int r = 1; r <= dataRows; ++r) input_.setCell(0, r, "R" + std::to_string(r));
    input_.setFixedCols(1);
    input_.setFixedRows(1);
    setCounts(dataCols, dataRows);
}

}  // namespace rankora
