#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/emptycells.h"
#include "analysis/incomplete.h"

// The details of an analysis beside its specified results: the chi-square
// form of Friedman's statistic with its p, Kendall's W, the overall p as a
// number, the pairwise p-values of Conover's comparison with an adjustment
// for their number, and a compact letter display of the pairwise decisions.
//
// All come from the same ranks as the specified results. The O(k²) parts are
// never held as k × k tables: a pair's values are computed when asked for,
// and since a pair's p depends only on |R_i - R_j|, which is a multiple of
// 1/2, every distinct difference is computed once.
namespace rankora {

class AnalysisModel;

// The numbers of one calculation that the details are computed from.
struct DetailsInput {
    std::int32_t blocks = 0;       // b
    std::vector<double> rankSums;  // R of every group (row), input order; k = size
    // A1 - C1, the sum over all cells of (rank - (k + 1)/2)²: 0 when every
    // block is tied throughout.
    double tieSum = 0;
    // A1 - B1, the sum over all cells of (rank - R/b)², R the rank sum of the
    // cell's row: 0 when every block ranks the groups alike.
    double withinSum = 0;
    // T2 as the overall test computed it (so the statistic reads as on the
    // output page); none when the test found A1 = B1.
    std::optional<double> t2;
    double alpha = 0.05;
    // Whether the comparison of rows was made (the overall p below alpha),
    // its critical difference of rank sums, and the bound of its marks
    // (conoverMarkBound(); the critical difference when not given).
    bool comparisonMade = false;
    double criticalDifference = 0;
    std::optional<double> markBound;
    // What was done about empty cells before the ranking.
    EmptyCellHandling emptyCells;
    // Empty cells analysed as they are: the test made instead of Friedman's
    // (its p is the overall p, Durbin's comparison gives the pairwise
    // p-values; the chi-square form and W are not defined) and the number
    // of cells each group has, over which its mean rank is taken.
    std::optional<IncompleteAnalysis> incomplete;
    std::vector<std::int32_t> observed;
};

// The numbers of the model's last calculation. Call it after a calculation
// that succeeded, before the input changes.
DetailsInput detailsInput(const AnalysisModel& model);

// Two rows (groups), first < second, from 0 in input order.
struct RowPair {
    std::int32_t first;
    std::int32_t second;
};

// The pairs of k rows in order (0, 1), (0, 2), …, (1, 2), …: the pair at an
// index, and the index of a pair (either order).
RowPair pairOfIndex(std::int64_t index, std::int32_t k);
std::int64_t indexOfPair(std::int32_t i, std::int32_t j, std::int32_t k);

// Not thread-safe: values are computed and kept as they are first asked for.
class AnalysisDetails {
  public:
    explicit AnalysisDetails(DetailsInput input, Adjustment adjustment = Adjustment::None);

    std::int32_t groups() const { return k_; }
    std::int32_t blocks() const { return b_; }
    double alpha() const { return in_.alpha; }
    const EmptyCellHandling& emptyCells() const { return in_.emptyCells; }
    double rankSum(std::int32_t row) const { return in_.rankSums[static_cast<std::size_t>(row)]; }
    double meanRank(std::int32_t row) const { return rankSum(row) / cellsOf(row); }
    const std::optional<IncompleteAnalysis>& incomplete() const { return in_.incomplete; }
    // The rows by mean rank, highest first; rows with equal mean ranks in
    // input order. The letters' order.
    const std::vector<std::int32_t>& meanRankOrder() const { return byMeanRank_; }

    // --- the overall test -------------------------------------------------
    std::int64_t df1() const { return df1_; }
    std::int64_t df2() const { return df2_; }
    std::optional<double> t2() const { return in_.t2; }
    // The p of the F form at full precision: P(F >= T2); 1 when every block is
    // tied throughout or all rank sums are equal; (1/m)^(b-1) when every
    // block ranks the groups alike (A1 = B1), m = k!/(t1! t2! ...) the
    // distinct orders of a block with the ties t of that common order.
    double p() const { return p_; }
    // True when every block is tied throughout (A1 = C1).
    bool allTied() const { return in_.tieSum == 0; }
    // True when every block ranks the groups alike (A1 = B1).
    bool sameOrder() const { return in_.withinSum == 0; }
    // Friedman's T1 = (k - 1) sum (R - b(k + 1)/2)² / (A1 - C1), its p from
    // chi-square(k - 1), and Kendall's W = T1 / (b(k - 1)); none when A1 = C1.
    std::optional<double> chiSquare() const { return chiSquare_; }
    std::optional<double> chiSquareP() const { return chiSquareP_; }
    std::optional<double> kendallW() const { return kendallW_; }
    bool comparisonMade() const { return in_.comparisonMade; }
    // The comparison's critical difference of mean ranks (0 without it).
    double criticalDifferenceOfMeanRanks() const {
        return in_.comparisonMade && b_ > 0 ? in_.criticalDifference / cellsOf(0) : 0;
    }

    // --- pairs ------------------------------------------------------------
    Adjustment adjustment() const { return adjustment_; }
    void setAdjustment(Adjustment adjustment);

    // k(k - 1)/2, and the pairs in the order (0,1), (0,2) … (0,k-1), (1,2) …
    std::int64_t pairCount() const;
    RowPair pairAt(std::int64_t index) const;
    std::int64_t pairIndex(std::int32_t i, std::int32_t j) const;

    // Whether the pairwise p-values are defined: not when A1 = B1 (df2 = 0
    // included), where Conover's statistic has no scale.
    bool pairwiseDefined() const { return scale_ > 0; }
    // Mean rank of i less that of j.
    double meanRankDifference(std::int32_t i, std::int32_t j) const;
    // |R_i - R_j| / sqrt(2b(A1 - B1) / ((b - 1)(k - 1))), 0 for i = j.
    std::optional<double> conoverT(std::int32_t i, std::int32_t j) const;
    // Two-sided p of Conover's t from Student's t with (b - 1)(k - 1)
    // degrees of freedom; 1 for i = j.
    std::optional<double> pairwiseP(std::int32_t i, std::int32_t j) const;
    // The p adjusted over all k(k - 1)/2 pairs; 1 for i = j. Holm's and the
    // fdr adjustment look at every pair once, the first time one is asked for.
    std::optional<double> adjustedP(std::int32_t i, std::int32_t j) const;
    // The decision for rows i and j (false for i = j): with adjustment none
    // the comparison table's mark; otherwise the adjusted p below alpha. False
    // whenever the comparison was not made. Where the p-values are not defined
    // (A1 = B1) every adjustment decides as the marks do: Conover's statistic
    // is then infinite for unequal rank sums.
    bool differs(std::int32_t i, std::int32_t j) const;
    // The comparison table's mark for rows i and j: marked different (false
    // for i = j, and whenever the comparison was not made).
    bool marked(std::int32_t i, std::int32_t j) const;
    // The number of pairs that differ.
    std::int64_t differingPairs() const;
    // The compact letters of the rows in input order ("a" for every row when
    // no comparison was made). The decisions being a threshold on |R_i - R_j|
    // (they are, unless rounding makes the p-values of two differences fall
    // out of order), this takes O(k log k) and the distinct differences once.
    const std::vector<std::string>& letters() const;

    // --- for writers of the whole matrices --------------------------------
    // Every distinct |R_i - R_j| over the pairs i < j, ascending, with its p
    // and adjusted p; rowDifferences gives for each j the index of the pair
    // (i, j) among them (-1 for j = i). Built at the first call.
    std::span<const double> distinctP() const;
    std::span<const double> distinctAdjustedP() const;
    // How many pairs i < j have each of those differences.
    std::span<const std::int64_t> distinctCounts() const;
    void rowDifferences(std::int32_t i, std::span<std::int32_t> out) const;

  private:
    struct Distinct {
        std::vector<std::int64_t> keys;  // 2|R_i - R_j|, ascending
        std::vector<std::int64_t> counts;
        std::vector<double> p;
        std::vector<double> adjusted;
        Adjustment adjustedFor = Adjustment::None;
        bool adjustedValid = false;
        std::vector<std::int32_t> dense;  // key -> index when the keys span a small range
    };

    double markBound() const { return in_.markBound.value_or(in_.criticalDifference); }
    // The cells of a row: b, or those it has in an analysis of incomplete blocks.
    double cellsOf(std::int32_t row) const {
        return in_.observed.empty() ? b_ : in_.observed[static_cast<std::size_t>(row)];
    }
    std::int64_t key(std::int32_t i, std::int32_t j) const;
    double pOfKey(std::int64_t key) const;
    const Distinct& distinct() const;
    const Distinct& adjustedDistinct() const;
    std::int32_t indexOfKey(std::int64_t key) const;
    // The decisions as a threshold: pairs differ exactly when 2|R_i - R_j| is
    // above it. None when they do not have that form.
    std::optional<std::int64_t> thresholdKey() const;
    // For each position p of the mean-rank order, the last position q whose
    // row does not differ from p's under that threshold.
    std::vector<std::size_t> runEnds(std::int64_t threshold) const;

    DetailsInput in_;
    Adjustment adjustment_;
    std::int32_t k_;
    std::int32_t b_;
    std::int64_t df1_;
    std::int64_t df2_;
    double p_ = 1;
    std::optional<double> chiSquare_;
    std::optional<double> chiSquareP_;
    std::optional<double> kendallW_;
    double scale_ = 0;  // the denominator of Conover's t
    std::vector<std::int32_t> byMeanRank_;
    std::vector<std::int64_t> twiceRankSums_;

    mutable std::unordered_map<std::int64_t, double> pCache_;
    mutable std::optional<Distinct> distinct_;
    mutable std::optional<std::vector<std::string>> letters_;
};

}  // namespace rankora
