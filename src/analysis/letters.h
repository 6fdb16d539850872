#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Compact letter displays of pairwise decisions: every group gets a few
// letters, and two groups share a letter exactly when they are not found
// different. Journals print them beside the group means ("a", "ab", "b").
namespace rankora {

// The letters of rows 0 … k-1, given the rows in display order (order[0]
// gets "a": the group with the highest mean rank comes first) and the
// decision for a pair of different rows, which must be symmetric.
//
// The letters are the columns of Piepho's insert-and-absorb algorithm
// (H.-P. Piepho, An algorithm for a letter-based representation of
// all-pairwise comparisons, J. Comput. Graph. Statist. 13, 2004): starting
// from one column holding every row, each pair found different splits every
// column holding both into a copy without the one and a copy without the
// other, and columns contained in another are absorbed. What remains is the
// set of largest groups of rows no two of which differ. Columns are ordered
// by their first row in display order (then by their further rows) and named
// a … z, A … Z, then a1 … Z1, a2 …; a row's letters are the names of the
// columns that hold it, in that order.
//
// Decisions that come from a threshold on a distance along the display order
// (as every decision of the rank test does: the rows differ when their rank
// sums lie more than some amount apart) give columns that are runs of
// consecutive rows; those are found directly in O(k²) decisions, the general
// algorithm only runs for other patterns. Throws rankora::Error when a
// pattern needs more than 100,000 columns.
std::vector<std::string> compactLetters(
    std::span<const std::int32_t> order,
    const std::function<bool(std::int32_t, std::int32_t)>& differs);

// The letters when the rows that do not differ from the row at display
// position p are the positions from p's run start up to last[p], last being
// non-decreasing (decisions of a threshold on a distance along the order):
// the columns are the runs [p, last[p]] that reach beyond the run of p - 1.
// What compactLetters gives for such decisions, in O(k) beyond the letters.
std::vector<std::string> runLetters(std::span<const std::int32_t> order,
                                    std::span<const std::size_t> last);

// The same letters by the general algorithm whatever the pattern (for
// comparison; compactLetters gives the same result faster where it can).
std::vector<std::string> insertAndAbsorbLetters(
    std::span<const std::int32_t> order,
    const std::function<bool(std::int32_t, std::int32_t)>& differs);

// The largest sets of positions 0 … k-1 no two of which differ (the
// columns of the insert-and-absorb algorithm, ordered as the letters are),
// each as its positions in ascending order. Throws rankora::Error when the
// algorithm holds more than `most` sets on its way (100,000 at most).
std::vector<std::vector<std::size_t>> notDifferentSets(
    std::size_t k, const std::function<bool(std::size_t, std::size_t)>& differsAt,
    std::size_t most = 100000);

// The name of the column at index n: "a" … "z", "A" … "Z", "a1" …
std::string letterName(std::size_t n);

}  // namespace rankora
