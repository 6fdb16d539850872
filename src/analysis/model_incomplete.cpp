// The calculation of a table whose empty cells are kept: the ranks within
// each block over the cells it has, Durbin's or the Skillings–Mack test in
// place of Friedman's, and Durbin's comparison of pairs when its p is below
// alpha. The tables and fields take the same shape as a complete table's:
// an empty cell has no rank, a group's mean rank is over the blocks that
// hold it, df2 is dashes for the Skillings–Mack test (a chi-square test).

#include <algorithm>
#include <string>

#include "analysis/conover.h"
#include "analysis/model.h"
#include "analysis/values.h"
#include "stats/distributions.h"
#include "stats/fpcheck.h"

namespace rankora {

bool AnalysisModel::hasEmptyDataCell() const {
    for (int c = 1; c <= blocks_; ++c)
        for (int r = 1; r <= groups_; ++r)
            if (isBlankText(input_.at(c, r))) return true;
    return false;
}

void AnalysisModel::calculateIncomplete(Results r) {
    // Everything is computed before anything is written: a cell that is no
    // number, or a pattern of cells no test takes, changes nothing.
    RankMatrix ranks = ranksWithinBlocks(tableValues(input_, sep_));
    IncompleteAnalysis analysis;
    try {
        analysis = analyseIncompleteBlocks(ranks);
    } catch (const DesignError& e) {
        if (e.group() < 0) throw;
        throw DesignError("Group '" + fieldExcerpt(input_.at(0, e.group() + 1)) +
                              "' has no value in a block that holds two or more values: the "
                              "incomplete blocks cannot place it",
                          e.group());
    }
    const std::int32_t b = blocks_;
    const std::int32_t k = groups_;
    const auto kk = static_cast<std::size_t>(k);
    std::vector<double> sums(kk, 0);
    std::vector<std::int32_t> held(kk, 0);
    for (std::int32_t c = 0; c < b; ++c)
        for (std::size_t g = 0; g < kk; ++g) {
            const double x = ranks.at(c, static_cast<std::int32_t>(g));
            if (isMissing(x) || isDropped(analysis.design, c)) continue;
            sums[g] += x;
            ++held[g];
        }
    ConoverComparison comparison;
    const bool compare = analysis.pairScale > 0 && analysis.p < alpha_;
    if (compare) {
        const auto df2 = static_cast<double>(analysis.df2);
        comparison.t = stats::studentTwoSidedQuantile(alpha_, df2);
        FpCheck fp;
        comparison.criticalDifference = comparison.t * analysis.pairScale;
        comparison.markBound =
            conoverMarkBound(comparison.criticalDifference, analysis.pairScale, df2, alpha_);
        fp.check();
    }

    resultsRevision_ = inputRevision_ - 1;
    rankSums_ = sums;
    ranked_.show(std::move(ranks), input_, input_.rowCount(), sep_);
    for (int row = 1; row <= k; ++row) {
        const auto g = static_cast<std::size_t>(row - 1);
        ranked_.setSums(row, formatFixed(sums[g], 8, 1, sep_),
                        held[g] > 0 ? formatFixed(sums[g] / held[g], 8, 2, sep_) : std::string());
    }
    df1Text_ = formatInteger(analysis.df1);
    df2Text_ = analysis.test == RankTest::Durbin ? formatInteger(analysis.df2) : kDashes;
    statisticText_ =
        analysis.statistic ? formatFixed(*analysis.statistic, 8, 3, sep_) : std::string(kSameOrder);
    pText_ = formatFixed(analysis.p, 6, 4, sep_);

    static_cast<FriedmanResult&>(r) = FriedmanResult{};
    r.groups = k;
    r.blocks = b;
    r.rankSums = sums;
    r.df1 = analysis.df1;
    r.df2 = analysis.df2;
    r.sameOrder = !analysis.statistic;
    r.t2 = analysis.statistic.value_or(0);
    r.p = analysis.p;
    r.alpha = alpha_;
    r.compared = compare;
    r.emptyCells = emptyCellHandling();
    if (compare) {
        static_cast<ConoverComparison&>(r) = comparison;
        comparisonHeading_ = kComparisonMade;
        comparisonShown_ = true;
        std::vector<std::string> ids(kk);
        std::vector<std::string> means(kk);
        for (int row = 1; row <= k; ++row) {
            ids[static_cast<std::size_t>(row - 1)] = ranked_.at(0, row);
            means[static_cast<std::size_t>(row - 1)] = ranked_.at(b + 2, row);
        }
        // Durbin's groups each appear in r blocks: the critical difference
        // of mean ranks is the rank sums' over r.
        criticalDifferenceText_ =
            formatFixed(comparison.criticalDifference / analysis.design.replications, 6, 4, sep_);
        comparison_.fill(std::move(ids), std::move(means), sums, comparison.criticalDifference,
                         comparison.markBound);
        comparisonCurrent_ = true;
        if (order_ == ComparisonOrder::MeanRank) sortByMeanRank();
    } else {
        comparisonHeading_ = kNoComparison;
        comparisonShown_ = false;
        comparisonCurrent_ = false;
        criticalDifferenceText_ = kCriticalDifferenceDashes;
    }
    r.incomplete = std::move(analysis);
    resultsRevision_ = inputRevision_;
    resultsAlpha_ = alphaText_;
    results_ = std::move(r);
    refreshCurrency();
}

}  // namespace rankora
