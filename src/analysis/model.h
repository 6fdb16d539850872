#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/cellkeys.h"
#include "analysis/comparisongrid.h"
#include "analysis/conover.h"
#include "analysis/emptycells.h"
#include "analysis/friedman.h"
#include "analysis/incomplete.h"
#include "analysis/numtext.h"
#include "analysis/ranks.h"
#include "analysis/ranktable.h"
#include "analysis/texttable.h"

// The analysis behind the main window: the input, rank and comparison tables,
// the result fields, the numeric state and the commands that fill them. Plain
// data in, plain texts out; the window shows it, the command-line tool prints it.
namespace rankora {

// A data cell of the input table that is not a number. The text is the usual
// conversion message; col and row are the cell's table indices (from 1).
class CellConversionError : public ConversionError {
  public:
    CellConversionError(const std::string& message, int col, int row)
        : ConversionError(message), col_(col), row_(row) {}
    int col() const { return col_; }
    int row() const { return row_; }

  private:
    int col_;
    int row_;
};

// A data cell of the input table that is empty (or blank): the message names
// the cell by its identifiers and says how to go on.
class EmptyCellError : public CellConversionError {
  public:
    using CellConversionError::CellConversionError;
};

// A field of the window that holds a text the command cannot use. The text
// is the message shown; field() names the field ("alpha").
class FieldError : public Error {
  public:
    FieldError(const std::string& message, std::string field)
        : Error(message), field_(std::move(field)) {}
    const std::string& field() const { return field_; }

  private:
    std::string field_;
};

inline constexpr const char* kDashes = "-----";
inline constexpr const char* kCriticalDifferenceDashes = "-------------";
inline constexpr const char* kCalculateFirst =
    "Calculate first: the results do not belong to the table as it is now.";
inline constexpr const char* kCalculateFirstAlpha =
    "Calculate first: alpha has changed since this calculation.";
inline constexpr const char* kCalculateFirstTableAndAlpha =
    "Calculate first: the table and alpha have changed since this calculation.";
inline constexpr const char* kSameOrder = "all row have the same order";
inline constexpr const char* kComparisonMade = "Multiple Comparison of Rows:";
inline constexpr const char* kNoComparison = "No Multiple Comparison of Rows";
inline constexpr const char* kNoData = "no data";
inline constexpr const char* kTooSmallForTheTest =
    "A rank test needs at least two groups and one block.";

// The order in which the comparison table shows the rows.
enum class ComparisonOrder { Input, MeanRank };

// The numbers of a calculation: the test, the comparison of rows when it
// was made, and what they were made from. The texts of the result fields are
// views of them (AnalysisModel::statisticText() and the others).
struct Results : FriedmanResult, ConoverComparison {
    double alpha = 0.0;
    // The rows were compared (p < alpha): the numbers of ConoverComparison
    // hold the critical t, the critical difference of two rank sums and the
    // bound the marks use (the critical difference, moved where a rounding
    // would set it against a pair's own p: see conoverMarkBound()).
    bool compared = false;
    // The results belong to the input table and the alpha text as they are now.
    bool current = false;
    // What was done about empty cells before the ranking.
    EmptyCellHandling emptyCells;
    // The empty cells analysed as they are (setIncompleteBlocks): the test
    // made instead of Friedman's. The numbers of FriedmanResult are then
    // that test's: the rank sums over the cells each group has, t2 its
    // statistic (Durbin's T2 or SM), df2 0 for the Skillings–Mack test, p its
    // p; a1 and b1 are 0.
    std::optional<IncompleteAnalysis> incomplete;

    double criticalDifferenceOfMeanRanks() const { return criticalDifference / blocks; }
    // The decision for two groups (input rows from 0): marked different when
    // the rows were compared and their rank sums differ by more than the
    // critical difference (exactly when the pair's p is below alpha).
    bool differ(std::int32_t a, std::int32_t b) const {
        if (!compared || a == b) return false;
        const double d =
            rankSums[static_cast<std::size_t>(a)] - rankSums[static_cast<std::size_t>(b)];
        return (d < 0 ? -d : d) > markBound;
    }
};

// Where a data cell lies: its row's and column's identifiers, quoted as a
// message quotes a field (fieldExcerpt), and its data position.
struct CellPlace {
    std::string row;     // 'N high'
    std::string column;  // 'Farm 03'
    int dataRow = 0;
    int dataColumn = 0;

    // "row 'N high', column 'Farm 03'"
    std::string names() const { return "row " + row + ", column " + column; }
    // "row 'N high' (3), column 'Farm 03' (4)": the window's line under an error
    std::string withPositions() const {
        return "row " + row + " (" + std::to_string(dataRow) + "), column " + column + " (" +
               std::to_string(dataColumn) + ")";
    }
    // "data row 3, data column 4"
    std::string positions() const {
        return "data row " + std::to_string(dataRow) + ", data column " +
               std::to_string(dataColumn);
    }
};

class AnalysisModel {
  public:
    // decimalSeparator: the user's, used for every number text in both directions.
    explicit AnalysisModel(char decimalSeparator = '.');

    char decimalSeparator() const { return sep_; }
    // The notation of every number text from now on, as a table written in
    // another one brings it (a text table with decimal commas). The results,
    // made in the old notation, go (the ranked and comparison tables and the
    // result fields); the input table stays. An alpha text that reads as a
    // number in the old notation is written in the new one (0.05 becomes
    // 0,05).
    void setDecimalSeparator(char decimalSeparator);

    // --- tables -------------------------------------------------------------
    // The data: column identifiers in the first row, row (group) identifiers
    // in the first column. A change made through this reference must be
    // announced with markInputChanged().
    TextTable& inputTable() { return input_; }
    const TextTable& inputTable() const { return input_; }
    // The ranks, rank sums and mean ranks of the last calculation.
    const RankTable& rankTable() const { return ranked_; }
    // The comparison of rows, shown only when the last calculation made it.
    const ComparisonGrid& comparisonTable() const { return comparison_; }
    bool comparisonShown() const { return comparisonShown_; }

    // --- the texts of the result fields -----------------------------------------
    const std::string& statisticText() const { return statisticText_; }
    const std::string& df1Text() const { return df1Text_; }
    const std::string& df2Text() const { return df2Text_; }
    const std::string& pText() const { return pText_; }
    // On the mean-rank scale; dashes unless the comparison table belongs to
    // the last results.
    const std::string& criticalDifferenceText() const { return criticalDifferenceText_; }
    const std::string& comparisonHeading() const { return comparisonHeading_; }

    // --- inputs ---------------------------------------------------------------
    // The alpha text starts as 0.05 in the user's notation.
    const std::string& alphaText() const { return alphaText_; }
    void setAlphaText(std::string text) {
        alphaText_ = std::move(text);
        refreshCurrency();
    }
    // The text that replaced empty cells in the last read (the missing-values field).
    const std::string& missingText() const { return missingText_; }
    void setMissingText(std::string text) { missingText_ = std::move(text); }
    ComparisonOrder comparisonOrder() const { return order_; }
    void setComparisonOrder(ComparisonOrder order) { order_ = order; }

    // --- numeric state --------------------------------------------------------
    std::int32_t blockCount() const { return blocks_; }
    std::int32_t groupCount() const { return groups_; }
    double alpha() const { return alpha_; }
    // Rank of input cell [c, r] in the last calculation that ranked the
    // table, 1 <= c <= blocks, 1 <= r <= groups.
    double rank(int c, int r) const { return ranked_.ranks().at(c - 1, r - 1); }
    // Rank sum of row r, 1 <= r <= groups.
    double ranksum(int r) const { return rankSums_[static_cast<std::size_t>(r - 1)]; }
    // The sums of squares of the last calculation's ranks (rankora::squareSums()).
    using SquareSums = rankora::SquareSums;
    SquareSums squareSums() const { return rankora::squareSums(ranked_.ranks(), rankSums_); }
    double a1() const { return results_ ? results_->a1 : 0.0; }
    double b1() const { return results_ ? results_->b1 : 0.0; }
    // True when the last calculation made the comparison and nothing has
    // cleared the tables since: the comparison table holds the current data.
    bool comparisonCurrent() const { return comparisonCurrent_; }

    // --- the results and whether they belong to the data -------------------------
    // The numbers of the last calculation; none after a read, a new table or
    // a paste of a whole table, or before any calculation.
    const std::optional<Results>& results() const { return results_; }
    // The rank table and the result fields hold the results of a calculation.
    bool hasResults() const { return results_.has_value(); }
    // The results are those of the input table and the alpha text as they are
    // now: no edit, paste, read or new table since, no other alpha text, and
    // the last calculation did not fail.
    bool resultsCurrent() const { return results_ && results_->current; }
    // What has changed since the calculation of the results: the input
    // table, the alpha text, or both; neither while they are current. A
    // calculation that failed counts as a change of the table.
    struct Changes {
        bool table = false;
        bool alpha = false;
    };
    Changes changesSinceResults() const;
    // Why a command that needs current results refuses (kCalculateFirst,
    // kCalculateFirstAlpha, kCalculateFirstTableAndAlpha): without results,
    // or with results of another table, the table's reason.
    const char* calculateFirstText() const;
    // Says that the input table was changed from outside the model (a cell
    // edited in the window): the results no longer belong to it.
    void markInputChanged() {
        ++inputRevision_;
        keys_ = CellKeys();
        refreshCurrency();
    }

    // Cells whose source cell was empty and now hold the substitute of the
    // read or paste that filled the table; a cell stops counting as substituted
    // once it holds another text.
    bool isSubstituted(int col, int row) const;
    // How many data cells hold the substitute of the last read or paste.
    std::size_t substitutedCount() const { return substitutedCount_; }
    // What was done about the empty cells of the table as it is now: the data
    // cells still holding the substitute, and the blocks the read left out.
    EmptyCellHandling emptyCellHandling() const;
    // How the substituted cells rank: below every other value of their
    // columns, among them, or not at all (a substitute that is not a number).
    using SubstituteRank = rankora::SubstituteRank;
    SubstituteRank substituteRank() const;

    // Where a data cell lies, as every message names it.
    CellPlace cellPlace(int col, int row) const;

    // Whether empty data cells are analysed as they are, by Durbin's test
    // when the blocks form a balanced incomplete design and else by the
    // Skillings–Mack test (the read's answer "analyse the incomplete
    // blocks"), instead of stopping the calculation. A new table (a read,
    // a paste of a whole table, New table) clears it; a table without empty
    // cells is calculated as ever.
    void setIncompleteBlocks(bool analyse) { incompleteBlocks_ = analyse; }
    bool incompleteBlocks() const { return incompleteBlocks_; }

    // Sets the data counts and sizes the rank sums for them, as an accepted
    // read does; the rank table keeps the last calculation's ranks.
    void setCounts(std::int32_t blocks, std::int32_t groups);

    // --- commands -------------------------------------------------------------
    // The first activation of the window: counts to 0 and "no data" in the
    // input table's corner.
    void markEmpty();
    // Blanks the three tables and puts "-----" into the statistic, the two
    // degrees of freedom and p: no results.
    void clearTables();
    // The calculation: alpha from the alpha text, the rank test, and the
    // ordering by mean rank when that order is chosen. Throws rankora::Error.
    // A table of fewer than two groups or no block (kTooSmallForTheTest), and
    // an alpha that is not a number, or not between 0 and 1 (exclusive;
    // FieldError), are refused before anything changes; a failure on an input
    // cell (CellConversionError) leaves every table and field as it was. A
    // failed calculation leaves the results out of date.
    void calculate();
    // Orders the comparison table by mean rank; nothing happens when it does
    // not hold a comparison of the current data.
    void sortByMeanRank();
    // The user chose the order of the comparison table: the input order comes
    // back through a full calculation; the mean-rank order sorts the table.
    void orderComparison(ComparisonOrder order);

    // Takes a block of texts as an accepted read of that range would: the
    // first line holds the column identifiers, the first field of each line
    // the row identifiers; with a substitute, a cell that is empty or blank
    // gets it (and it becomes the missing-values text), the identifiers'
    // corner excepted; without one, cells are taken as they are. Lines
    // shorter than the longest are filled with empty cells first. The block
    // needs at least two lines and two columns; a smaller one is refused
    // before anything changes. droppedBlocks: how many blocks with empty
    // cells the read left out, for the results to say so. keys: the data
    // cells' keys, made where the block was read, which the calculation then
    // takes instead of parsing the texts again (they are kept until the
    // table changes, and taken only for a block of their size and the
    // model's decimal separator).
    void loadTable(TextTable block, std::optional<std::string> substitute,
                   std::int64_t droppedBlocks = 0, CellKeys keys = {});
    void loadTable(const std::vector<std::vector<std::string>>& block,
                   std::optional<std::string> substitute, std::int64_t droppedBlocks = 0);
    // An empty table of dataRows × dataCols with identifiers R1 … Rk and
    // C1 … Cb, as a read of that size would leave it.
    void newTable(std::int32_t dataRows, std::int32_t dataCols);
    // Pastes lines of fields into the input table with their first field at
    // data cell [col, row] (both from 1): the table grows to take them, and
    // the columns and rows it gains get identifiers as in a new table
    // (C<n>, R<n>). A paste that would make a table of more than maxCells
    // data cells is refused before anything changes. The results are then
    // out of date.
    void pasteData(const std::vector<std::vector<std::string>>& lines, std::int32_t col,
                   std::int32_t row, std::int64_t maxCells);

  private:
    // The steps of the calculation, in order: the numbers come from
    // friedmanTest() and conoverComparison(), the steps make their texts.
    RankMatrix rankColumns() const;
    void fillRankTable(RankMatrix ranks);
    void showRankSums(const FriedmanResult& test);
    void showOverallTest(const FriedmanResult& test);
    void compareRows(Results& r);
    void showComparison(const Results& r);
    // The calculation of a table with empty cells kept (incomplete.cpp's
    // tests, analysis/model_incomplete.cpp): as calculate(), with r the
    // results begun there.
    bool hasEmptyDataCell() const;
    void calculateIncomplete(Results r);
    // Keeps the shown results' `current` in step with the inputs.
    void refreshCurrency();
    // A new table in the input grid: no results, no substitutes.
    void startNewInput();
    // The rank and comparison tables blanked, dashes in the result fields.
    void clearResults();

    char sep_;
    TextTable input_{2, 2, 1, 1};
    CellKeys keys_;             // of input_'s data cells as loaded,
    std::uint64_t keysOf_ = 0;  // when input_.changes() was this
    RankTable ranked_;
    ComparisonGrid comparison_;
    bool comparisonShown_ = true;

    std::string statisticText_ = "-------------";
    std::string df1Text_ = "------";
    std::string df2Text_ = "------";
    std::string pText_ = "----------";
    std::string criticalDifferenceText_ = kCriticalDifferenceDashes;
    std::string comparisonHeading_ = "multiple comparison of groups:";

    std::string alphaText_;
    std::string missingText_;
    ComparisonOrder order_ = ComparisonOrder::Input;

    std::int32_t blocks_ = 0;
    std::int32_t groups_ = 0;
    double alpha_ = 0.0;
    std::vector<double> rankSums_;  // of each row, input order
    bool comparisonCurrent_ = false;

    // The results the tables and fields show.
    std::optional<Results> results_;
    std::uint64_t inputRevision_ = 0;
    std::uint64_t resultsRevision_ = 0;
    std::string resultsAlpha_;
    // One flag per cell of the input table, row by row; empty when no cell
    // was substituted.
    std::vector<bool> substituted_;
    int substitutedCols_ = 0;  // the table's width when the flags were set
    std::string substitute_;
    std::size_t substitutedCount_ = 0;
    std::int64_t droppedBlocks_ = 0;  // left out by the read of this table
    bool incompleteBlocks_ = false;   // empty cells analysed as they are
};

// True when a text is empty once leading and trailing blanks and control
// characters are stripped: such a cell gets the missing-value substitute.
bool isBlankText(std::string_view text);

}  // namespace rankora
