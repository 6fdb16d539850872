#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plot/drawing.h"

// The two pictures of a rank test's result, laid out from plain numbers:
//
// - the critical-difference diagram: an axis of mean ranks, every group's
//   name on a line to its mean rank, and thick bars joining the maximal runs
//   of groups (in mean-rank order) of which no pair is marked different;
// - the mean-rank plot: one point per group at its mean rank with the
//   interval mean rank ± CD/2, so that two intervals miss each other exactly
//   when the two groups differ by more than the critical difference CD.
//
// Both follow the decisions they are given (the comparison table's marks, or
// adjusted decisions), and their captions say which.
namespace rankora::plot {

struct DrawingInput {
    std::vector<std::string> names;  // the groups, in input order
    std::vector<double> meanRanks;   // rank sum / number of blocks, same order
    int blocks = 0;                  // b, for the caption; 0 leaves it out
    double alpha = 0.05;
    // The comparison was made (the overall test was significant at alpha).
    // Without it there are no decisions and no critical difference.
    bool compared = false;
    // The critical difference of mean ranks, when one decides the pairs.
    std::optional<double> criticalDifference;
    // k × k, differs[i * k + j]: groups i and j (input order) are marked
    // significantly different. Symmetric; only i != j is read.
    std::vector<bool> differs;
    // How the decisions were made, for the captions:
    // "<method>, α = <alpha>, <adjustment>".
    std::string method = "Conover";
    std::string adjustment = "unadjusted";
    char decimalSeparator = '.';
    // Against a control (a group, input order): only the pairs of the
    // control with the other groups are decided, and the diagram marks the
    // control and its interval of ± CD.
    std::optional<int> control;

    int groups() const { return static_cast<int>(names.size()); }
    bool differ(int i, int j) const {
        return differs[static_cast<std::size_t>(i) * names.size() + static_cast<std::size_t>(j)];
    }
};

// The groups in mean-rank order, ascending; equal mean ranks keep input order.
std::vector<int> meanRankOrder(const DrawingInput& input);

// The bars of the critical-difference diagram: the maximal runs [first, last]
// of positions in `order` (first < last) of which no two groups are marked
// different. Without a comparison, one run over all groups (when k > 1).
std::vector<std::pair<int, int>> notDifferentRuns(const DrawingInput& input,
                                                  const std::vector<int>& order);

// The bars of the critical-difference diagram as they are drawn. Where the
// decisions form runs (every pair that does not differ lies in a run of
// positions no two of which differ), the maximal runs; where they do not
// (the Wilcoxon and sign tests can decide so), each largest set of groups no
// two of which differ, as its own bar, up to kMostSetBars of them among at
// most kMostSetGroups groups (beyond, the runs, and `truncated` says so). Against a control, the
// control with the groups not found different from it. Never a bar of two groups that differ.
struct NotDifferentBar {
    std::vector<int> positions;  // in `order`, ascending
    bool run = true;             // consecutive positions
};
struct NotDifferentBars {
    std::vector<NotDifferentBar> bars;
    bool sets = false;       // the decisions do not form runs
    bool truncated = false;  // more sets than are drawn: the runs instead
};
inline constexpr std::size_t kMostSetBars = 60;
inline constexpr int kMostSetGroups = 100;
NotDifferentBars notDifferentBars(const DrawingInput& input, const std::vector<int>& order);

// True when every decision is the one the critical difference gives (a pair
// differs exactly when its mean ranks lie more than CD apart; a pair within a
// rounding of CD may go either way). Adjusted decisions usually are not.
// Against a control only its pairs are looked at.
bool decisionsFollowCriticalDifference(const DrawingInput& input);

// Above this many groups the labels are thinned: every n-th group in
// mean-rank order is named, the others are marked without their name (which
// stays in their tooltip).
inline constexpr int kAllLabelsUpTo = 30;

// Throws rankora::Error when the input does not hold a picture: no groups,
// sizes that do not match, a mean rank or critical difference that is not a
// number.
void checkDrawingInput(const DrawingInput& input);

// Lays out the pictures; throws as checkDrawingInput does. Both take time in
// k² (every decision is read), some milliseconds for 200 groups.
Drawing layoutCdDiagram(const DrawingInput& input);
Drawing layoutMeanRankPlot(const DrawingInput& input);

// Which picture, for the places that offer both.
enum class Picture { CdDiagram, MeanRankPlot };
Drawing layoutPicture(Picture picture, const DrawingInput& input);

}  // namespace rankora::plot
