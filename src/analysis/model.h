#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/comparisongrid.h"
#include "analysis/numtext.h"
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
inline constexpr const char* kResultsOutOfDate =
    "The table has changed since this calculation: press calculate.";
inline constexpr const char* kCalculateFirst =
    "Calculate first: the results do not belong to the table as it is now.";
inline constexpr const char* kSameOrder = "all row have the same order";
inline constexpr const char* kComparisonMade = "Multiple Comparison of Rows:";
inline constexpr const char* kNoComparison = "No Multiple Comparison of Rows";
inline constexpr const char* kNoData = "no data";

class AnalysisModel {
public:
    // decimalSeparator: the user's, used for every number text in both directions.
    explicit AnalysisModel(char decimalSeparator = '.');

    char decimalSeparator() const { return sep_; }

    // --- tables -------------------------------------------------------------
    TextTable& inputgrid() { return inputgrid_; }
    const TextTable& inputgrid() const { return inputgrid_; }
    const TextTable& rankgrid() const { return rankgrid_; }
    const ComparisonGrid& multigrid() const { return multigrid_; }
    bool multigridVisible() const { return multigridVisible_; }

    // --- result fields --------------------------------------------------------
    const std::string& t2value() const { return t2value_; }
    const std::string& dfnr1() const { return dfnr1_; }
    const std::string& dfnr2() const { return dfnr2_; }
    const std::string& probfield() const { return probfield_; }
    const std::string& critdifflabel() const { return critdifflabel_; }
    const std::string& mulcomplabel() const { return mulcomplabel_; }

    // --- inputs ---------------------------------------------------------------
    // The alpha field starts with 0.05 in the user's notation.
    const std::string& inputalpha() const { return inputalpha_; }
    void setInputalpha(std::string text) { inputalpha_ = std::move(text); }
    const std::string& missvals() const { return missvals_; }
    void setMissvals(std::string text) { missvals_ = std::move(text); }
    // The selected item of the order radio group: 0 "keep input order",
    // 1 "sort by mean rank".
    int sortOrder() const { return sortOrder_; }
    void setSortOrder(int item) { sortOrder_ = item; }

    // --- numeric state --------------------------------------------------------
    std::int32_t ncols() const { return ncols_; }
    std::int32_t nrows() const { return nrows_; }
    double alpha() const { return alpha_; }
    // Rank of input cell [c, r], 1 <= c <= ncols, 1 <= r <= nrows.
    double rank(int c, int r) const;
    double ranksum(int r) const { return ranksums_[static_cast<std::size_t>(r)]; }
    double a1() const { return a1_; }
    double b1() const { return b1_; }
    // True when the last calculation made the comparison and nothing has
    // cleared the tables since: the comparison table holds the current data.
    bool comparisonCurrent() const { return comparisonCurrent_; }

    // --- whether the results belong to the data -------------------------------
    // The rank table and the result fields hold the results of a calculation
    // (none after a read, a new table or a paste of a whole table).
    bool hasResults() const { return hasResults_; }
    // The results are those of the input table and the alpha text as they are
    // now: no edit, paste, read or new table since, no other alpha text, and
    // the last calculation did not fail.
    bool resultsCurrent() const {
        return hasResults_ && resultsRevision_ == inputRevision_ && resultsAlpha_ == inputalpha_;
    }
    // Says that the input table was changed from outside the model (a cell
    // edited in the window): the results no longer belong to it.
    void markInputChanged() { ++inputRevision_; }

    // Cells whose source cell was empty and now hold the substitute of the
    // read or paste that filled the table; a cell stops counting as substituted
    // once it holds another text.
    bool isSubstituted(int col, int row) const;
    // How many data cells hold the substitute of the last read or paste.
    std::size_t substitutedCount() const { return substitutedCount_; }
    // How the substituted cells rank: below every other value of their
    // columns, among them, or not at all (a substitute that is not a number).
    enum class SubstituteRank { Lowest, AmongTheValues, NotANumber };
    SubstituteRank substituteRank() const;

    // Where a data cell lies, for the second line of an error: "row 'N high'
    // (3), column 'Farm 03' (4)", from the identifiers and the positions.
    std::string cellPlace(int col, int row) const;

    // Sets the data counts and sizes the working storage for them, as an
    // accepted read does.
    void setCounts(std::int32_t ncols, std::int32_t nrows);

    // --- commands -------------------------------------------------------------
    // The first activation of the window: counts to 0 and "no data" in the
    // input table's corner.
    void markEmpty();
    // Blanks the three tables and puts "-----" into the statistic, the two
    // degrees of freedom and p.
    void clearinterface();
    // The rank test on the input table (see model.cpp).
    void ranking();
    // Orders the comparison table by mean rank; nothing happens when it does
    // not hold a comparison of the current data.
    void SortMultiGrid();
    // The calculate command: alpha from the alpha field, the rank test, and the
    // ordering when "sort by mean rank" is selected. Throws rankora::Error. An
    // alpha that is not a number, or not between 0 and 1 (exclusive), is
    // refused (FieldError) before anything changes; a failure on an input
    // cell (CellConversionError) leaves every table and field as it was. A
    // failed calculation leaves the results out of date.
    void calculateClick();
    // The order radio group changed to item: 0 recalculates, 1 orders.
    void SortMultipleRGClick(int item);

    // Takes a block of texts as an accepted read of that range would: the
    // first line holds the column identifiers, the first field of each line
    // the row identifiers; with a substitute, a cell that is empty or blank
    // gets it (and it becomes the missing-values text); without one, cells are
    // taken as they are. Lines shorter than the longest are filled with empty
    // cells first. The block needs at least two lines and two columns; a
    // smaller one is refused before anything changes.
    void loadTable(TextTable block, std::optional<std::string> substitute);
    void loadTable(const std::vector<std::vector<std::string>>& block,
                   std::optional<std::string> substitute);
    // An empty table of dataRows × dataCols with identifiers R1 … Rk and
    // C1 … Cb, as a read of that size would leave it.
    void newTable(std::int32_t dataRows, std::int32_t dataCols);

private:
    char sep_;
    TextTable inputgrid_{2, 2, 1, 1};
    TextTable rankgrid_{2, 2, 1, 1};
    ComparisonGrid multigrid_;
    bool multigridVisible_ = true;

    std::string t2value_ = "-------------";
    std::string dfnr1_ = "------";
    std::string dfnr2_ = "------";
    std::string probfield_ = "----------";
    std::string critdifflabel_ = "-------------";
    std::string mulcomplabel_ = "multiple comparison of groups:";

    std::string inputalpha_;
    std::string missvals_;
    int sortOrder_ = 0;

    std::int32_t ncols_ = 0;
    std::int32_t nrows_ = 0;
    double alpha_ = 0.0;
    std::vector<double> ranks_;  // (ncols + 2) columns of (nrows + 1), column by column
    std::vector<double> ranksums_;
    double a1_ = 0.0;
    double b1_ = 0.0;
    bool comparisonCurrent_ = false;

    bool hasResults_ = false;
    std::uint64_t inputRevision_ = 0;
    std::uint64_t resultsRevision_ = 0;
    std::string resultsAlpha_;
    // One flag per cell of the input table, row by row; empty when no cell
    // was substituted.
    std::vector<bool> substituted_;
    int substitutedCols_ = 0;  // the table's width when the flags were set
    std::string substitute_;
    std::size_t substitutedCount_ = 0;

    // A new table in the input grid: no results, no substitutes.
    void startNewInput();
};

// True when a text is empty once leading and trailing blanks and control
// characters are stripped: such a cell gets the missing-value substitute.
bool isBlankText(std::string_view text);

}  // namespace rankora
