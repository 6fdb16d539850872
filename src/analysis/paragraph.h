#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/apa.h"
#include "analysis/emptycells.h"
#include "analysis/incomplete.h"

// A results paragraph ready for a paper, made from the numbers of an
// analysis and nothing else: as plain text (the details page, the details
// block) and as styled text in the style of the APA (the exported report).
namespace rankora {

class AnalysisDetails;

// What the groups and blocks are called in the paragraph.
struct ParagraphWords {
    std::string group = "group";
    std::string groups = "groups";
    std::string block = "block";
    std::string blocks = "blocks";
};

// An interval of an estimate, such as a 95% confidence interval.
struct LevelInterval {
    double lower = 0;
    double upper = 0;
    double level = 0.95;
};

// An overall test reported instead of Friedman's, when another was chosen.
struct TestStatement {
    std::string name;        // as the sentence begins: "A Quade test"
    std::string source;      // "Quade, 1979"
    std::string statistic;   // its symbol: "F", "χ²", "L"
    std::vector<double> df;  // none, one, or the two of an F
    double value = 0;
    double p = 1;
    std::string label;  // in a table of tests: "Quade (1979)"
};

// The median and quartiles of one group.
struct GroupSpread {
    std::string group;
    double median = 0;
    double q1 = 0;
    double q3 = 0;
};

struct ParagraphInput {
    std::int32_t groups = 0;
    std::int32_t blocks = 0;
    std::optional<double> t2;  // none when every block ranks the groups alike
    std::int64_t df1 = 0;
    std::int64_t df2 = 0;
    double p = 1;
    std::optional<double> kendallW;
    bool allTied = false;  // every block tied throughout
    double alpha = 0.05;
    bool comparisonMade = false;
    Adjustment adjustment = Adjustment::None;
    std::int64_t pairs = 0;
    std::int64_t differingPairs = 0;
    // Group identifiers with their letters, highest mean rank first; empty
    // to leave the letters out (many groups).
    std::vector<std::pair<std::string, std::string>> letters;
    // What was done about empty cells: said last, when anything was.
    EmptyCellHandling emptyCells;
    // The chi-square form of Friedman's statistic (T1) with its p; the
    // paragraph in the style of a paper gives both forms.
    std::optional<double> chiSquare;
    std::optional<double> chiSquareP;

    // What the analyses tell when they have it; nothing said otherwise.
    // The test reported instead of Friedman's F form.
    std::optional<TestStatement> test;
    // An interval of Kendall's W, and words for its size ("strong agreement").
    std::optional<LevelInterval> kendallWInterval;
    std::string kendallWWords;
    // The groups' medians and quartiles, in the order they are to be told.
    std::vector<GroupSpread> medians;
    // The comparison's name and how its p-values were adjusted, in words;
    // empty words: those of `adjustment`.
    std::string method = "Conover";
    std::string adjustedText;
    // Against a control: its identifier and those of the groups found
    // different from it (input order). Then `pairs` counts the comparisons
    // and the letters are left out.
    std::optional<std::string> control;
    std::vector<std::string> differentFromControl;
    // Sentences said after the comparisons (what a reader must know about them).
    std::vector<std::string> notes;
    // Empty cells analysed as they are: the test made, said instead of
    // Friedman's ("A Skillings–Mack test (Skillings and Mack, 1981) found
    // that the 4 groups differed across the 9 blocks, SM = 15.493, χ²(3),
    // p = 0.0014."), and the cells kept said last.
    std::optional<IncompleteAnalysis> incomplete;
};

// For example: "A Friedman test in its F form (Conover, 1999) found that the
// 5 treatments differed across the 12 farms, T2 = 13.232, F(4, 44),
// p < 0.0001, Kendall's W = 0.55. Pairwise comparisons (Conover, α = 0.05,
// unadjusted) found 6 of the 10 pairs different; treatments that share a
// letter do not differ: C (a), A (ab), B (b), D (c), E (c)." Numbers are
// written as the output page writes them (T2 with 3 decimals, p with 4 or as
// "< 0.0001"), with the given decimal separator.
std::string resultsParagraph(const ParagraphInput& input, const ParagraphWords& words = {},
                             char decimalSeparator = '.');

// The same paragraph as a paper sets it: statistics in italics, numbers in
// the APA's forms (F(4, 44) = 13.16, p < .001, W = .55), the chi-square form
// beside the F form. For example: "A Friedman test in its F form (Conover,
// 1999) found that the 3 groups differed across the 4 blocks, F(2, 6) = 3.86,
// p = .084 (chi-square form: χ²(2) = 4.50, p = .105), Kendall's W = .56."
RichText resultsParagraphApa(const ParagraphInput& input, const ParagraphWords& words = {},
                             char decimalSeparator = '.');

// The numbers of the details; the letters go with the identifiers (input
// order) when there are at most maxLetterGroups groups.
ParagraphInput paragraphInput(const AnalysisDetails& details, std::span<const std::string> groupIds,
                              std::int32_t maxLetterGroups = 20);

}  // namespace rankora
