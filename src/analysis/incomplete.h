#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/blockdesign.h"
#include "analysis/durbin.h"
#include "analysis/ranks.h"
#include "analysis/ranktest.h"
#include "analysis/skillingsmack.h"

// Empty cells analysed as they are: Durbin's test where the blocks form a
// balanced incomplete block design, else the Skillings–Mack test, which takes
// any pattern. This is what a calculation makes of a table whose empty cells
// the read chose to keep (AnalysisModel::setIncompleteBlocks).
namespace rankora {

struct IncompleteAnalysis {
    RankTest test = RankTest::SkillingsMack;  // Durbin or SkillingsMack
    BlockDesign design;
    std::int64_t emptyCells = 0;
    // Durbin's T2 (none where it is not defined) or SM.
    std::optional<double> statistic;
    std::int64_t df1 = 0;  // t - 1
    std::int64_t df2 = 0;  // Durbin's bk - b - t + 1; 0 for Skillings–Mack
    double p = 1;
    // The standard error of a difference of rank sums in Durbin's comparison
    // of pairs (analysis/conover.h takes it); 0 without one.
    double pairScale = 0;
    std::optional<DurbinResult> durbin;
    std::optional<SkillingsMackResult> skillingsMack;
};

// The test of the ranks within blocks (missing cells NaN) that the design
// calls for. Throws what the test throws (DesignError for a pattern neither
// can take).
IncompleteAnalysis analyseIncompleteBlocks(const RankMatrix& ranks);

// The analysis as the chosen test (Durbin or Skillings–Mack) would make it,
// for a caller that names the test. Durbin's test throws on a design that is
// not balanced.
IncompleteAnalysis analyseIncompleteBlocks(const RankMatrix& ranks, RankTest test);

// The line saying which test and why: "Durbin's test (Durbin, 1951): the
// blocks form a balanced incomplete block design of 7 groups in blocks of
// 3, each group in 3 blocks, each pair of groups together in 1." or "The
// Skillings–Mack test (Skillings and Mack, 1981): the blocks do not form a
// balanced design (9 blocks of 2 to 4 groups); 1 block with fewer than two
// values was left out." `blockIds` names the blocks left out (the first few).
std::string incompleteWhy(const IncompleteAnalysis& analysis,
                          const std::vector<std::string>& blockIds = {});

// "4 empty cells were kept as they are and the incomplete blocks analysed
// by the Skillings–Mack test." (or "by Durbin's test").
std::string keptCellsSentence(const IncompleteAnalysis& analysis);

}  // namespace rankora
