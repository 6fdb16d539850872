#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/emptycells.h"
#include "analysis/incomplete.h"
#include "analysis/paragraph.h"
#include "export/document.h"
#include "plot/drawing.h"
#include "plot/rankpictures.h"

namespace rankora {
class AnalysisDetails;
class MoreDetails;
class PosthocComparison;
}  // namespace rankora

// The report to hand in: what an analysis found, as numbers (ReportInput),
// and the document made of them (reportDocument). Every part of the report
// but the design and the overall test is optional: a part is written when
// its numbers are there, so a result that an analysis does not give (yet)
// leaves its table out instead of showing a gap.
namespace rankora::exports {

// The table: k groups compared across b blocks, and what was done about
// empty cells before the ranking.
struct Design {
    std::vector<std::string> groups;  // the identifiers, input order; k = size
    std::int32_t blocks = 0;
    EmptyCellHandling emptyCells;
};

// Friedman's test in its F form (T2, Conover's) and its chi-square form (T1).
struct FriedmanNumbers {
    std::optional<double> t2;  // none when every block ranks the groups alike
    std::int64_t df1 = 0;
    std::int64_t df2 = 0;
    double p = 1;
    std::optional<double> chiSquare;  // none when every block is tied throughout
    std::optional<double> chiSquareP;
    bool allTied = false;
};

// One group's descriptive statistics over its blocks.
// None where the group has no values (every cell of it empty).
struct GroupDescriptives {
    std::int64_t n = 0;
    std::optional<double> median;
    std::optional<double> q1;  // first and third quartiles
    std::optional<double> q3;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> meanRank;
};

// Two groups compared by the post hoc test.
struct PairResult {
    std::int32_t first = 0;  // groups in input order, first < second
    std::int32_t second = 0;
    double meanRankDifference = 0;       // first's less second's
    std::optional<double> statistic;     // none where the test has none
    std::optional<double> p;             // unadjusted
    std::optional<double> adjustedP;     // under the comparison's adjustment
    bool differs = false;                // the decision
    std::optional<double> rankBiserial;  // the matched-pairs rank-biserial correlation
};

// The pairwise comparison after the overall test.
struct Comparison {
    std::string method = "Conover";  // as the paragraph and the captions name it
    std::string source = "Conover, 1999";
    std::string statistic = "t";  // the symbol of a pair's statistic
    Adjustment adjustment = Adjustment::None;
    bool made = false;  // the overall test was significant, so pairs were compared
    std::int64_t pairCount = 0;
    std::int64_t differingPairs = 0;
    // Every pair in the order (1, 2), (1, 3) … (2, 3) …; empty when there are
    // more than kListedPairs (the document then says where they are).
    std::vector<PairResult> pairs;
    // k × k, differs[i * k + j]: the decision for groups i and j; for the
    // diagram, and empty when the comparison was not made.
    std::vector<bool> differs;
    // The compact letters of the groups in input order; empty when none.
    std::vector<std::string> letters;
    // The critical difference of mean ranks, when it alone decides the pairs.
    std::optional<double> criticalDifference;
    // How the decisions were made, in words; empty: the adjustment's words.
    std::string decisionWords;
    // Against a control (a group, input order): pairs holds its k - 1
    // comparisons, and there are no letters.
    std::optional<std::int32_t> control;
    // What a reader must know about the comparison, each a sentence.
    std::vector<std::string> notes;
};

// Pairs listed in the report: 50 groups' worth.
inline constexpr std::int64_t kListedPairs = 1225;
// Groups listed in the tables of groups.
inline constexpr std::int32_t kListedGroups = 1000;

struct ReportInput {
    Design design;
    std::vector<double> meanRanks;  // input order
    double alpha = 0.05;
    char decimalSeparator = '.';
    ParagraphWords words;

    // Where the report comes from, for its byline: the table's file, the
    // program and the date. Each may be empty.
    std::string source;
    std::string program;
    std::string date;

    // The overall test of today's analysis; none for an analysis that has
    // another test only.
    std::optional<FriedmanNumbers> friedman;
    // Empty cells analysed as they are: Durbin's or the Skillings–Mack test,
    // in place of Friedman's.
    std::optional<IncompleteAnalysis> incomplete;
    // Which overall test the report gives, and why ("Quade's test (Quade,
    // 1979): the ranks within each block weighted …"); empty for Friedman's.
    std::string testWhy;
    // The test chosen instead, when one is: told by the paragraph and first
    // in the table of tests.
    std::optional<TestStatement> chosenTest;

    // The pairwise comparison (Conover's, or the post hoc test chosen).
    Comparison comparison;

    // Effect sizes: Kendall's W, and when known an interval of it with the
    // way it was found ("percentile bootstrap over blocks, 2,000 resamples")
    // and words for its size.
    std::optional<double> kendallW;
    std::optional<LevelInterval> kendallWInterval;
    std::string kendallWIntervalMethod;
    std::string kendallWWords;

    // Descriptives per group, input order (n, median, quartiles, min, max,
    // mean rank); empty when not known. The pairs' rank-biserial
    // correlations go into Comparison::pairs.
    std::vector<GroupDescriptives> descriptives;
};

// Today's results: the design, Friedman's test in both forms, Kendall's W,
// and Conover's comparison under the details' adjustment with its letters.
ReportInput reportInput(const AnalysisDetails& details, const std::vector<std::string>& groupIds,
                        char decimalSeparator);

// The further details in the report: the test they chose (told instead of
// Friedman's, which the table of tests keeps), the descriptives, Kendall's W
// with its bootstrap interval and words, the pairs' rank-biserial
// correlations. A part the details lack (not asked, or refused by the
// table) stays as it was.
void addMoreDetails(ReportInput& input, const MoreDetails& more);

// The comparison after the test made by `posthoc` (its test, adjustment,
// decisions, letters or control, notes) in place of Conover's; before
// addMoreDetails, which gives its pairs their correlations.
void useComparison(ReportInput& input, const PosthocComparison& posthoc);

// What the paragraph tells, from the same numbers.
ParagraphInput paragraphInput(const ReportInput& input);

// The critical-difference diagram of the comparison's decisions.
plot::DrawingInput diagramInput(const ReportInput& input);

// The diagram as a picture of the report: its drawing, and its PNG when the
// caller could paint one (empty: the formats that need one leave it out).
struct Diagram {
    plot::Drawing drawing;
    std::string png;
};

// The document: the paragraph, the design, the descriptives (when known),
// the overall test, the pairs and the letters (when compared), the effect
// sizes (when known) and the diagram (when given).
Document reportDocument(const ReportInput& input, const Diagram* diagram);

}  // namespace rankora::exports
