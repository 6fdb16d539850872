#include "analysis/paragraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/model.h"

namespace rankora {
namespace {

AnalysisModel example(const char* alpha, char sep = '.') {
    AnalysisModel m(sep);
    m.loadTable(std::vector<std::vector<std::string>>{{"id", "a", "b", "c", "d"},
                                                      {"R1", "1", "2", "1", "1"},
                                                      {"R2", "2", "1", "3", "2"},
                                                      {"R3", "3", "3", "2", "3"}},
                std::nullopt);
    m.setAlphaText(alpha);
    m.calculate();
    return m;
}

const std::vector<std::string> kIds{"R1", "R2", "R3"};

// The paragraph of a paper with its no-break spaces as spaces.
std::string spaced(const RichText& text) {
    std::string s = plainText(text);
    for (std::size_t at = s.find("\u00a0"); at != std::string::npos; at = s.find("\u00a0"))
        s.replace(at, 2, " ");
    return s;
}

// T2 3.857, F(2, 6), p 0.0837, W = 4.5/8 = 0.5625; at alpha 0.1 only R1 and
// R3 differ, so R3 and R2 share "a", R2 and R1 share "b".
TEST(ResultsParagraph, SignificantWithLetters) {
    const AnalysisDetails d(detailsInput(example("0.1")));
    EXPECT_EQ(resultsParagraph(paragraphInput(d, kIds)),
              "A Friedman test in its F form (Conover, 1999) found that the 3 groups differed "
              "across the 4 blocks, T2 = 3.857, F(2, 6), p = 0.0837, Kendall's W = 0.56. "
              "Pairwise comparisons (Conover, \u03b1 = 0.1, unadjusted) found 1 of the 3 pairs "
              "different; groups that share a letter do not differ: R3 (a), R2 (ab), R1 (b).");
    // Holm: R1-R3 adjusted to 0.0963, below 0.1; the letters left out past two groups.
    const AnalysisDetails comma(detailsInput(example("0,1", ',')), Adjustment::Holm);
    ParagraphWords words{"treatment", "treatments", "farm", "farms"};
    const std::string s = resultsParagraph(paragraphInput(comma, kIds, 2), words, ',');
    EXPECT_EQ(
        s,
        "A Friedman test in its F form (Conover, 1999) found that the 3 treatments differed "
        "across the 4 farms, T2 = 3,857, F(2, 6), p = 0,0837, Kendall's W = 0,56. Pairwise "
        "comparisons (Conover, \u03b1 = 0,1, Holm-adjusted) found 1 of the 3 pairs different.");
}

TEST(ResultsParagraph, NotSignificantSameOrderAndTied) {
    const AnalysisDetails d(detailsInput(example("0.05")));
    EXPECT_EQ(resultsParagraph(paragraphInput(d, kIds)),
              "A Friedman test in its F form (Conover, 1999) found no significant difference "
              "between the 3 groups across the 4 blocks, T2 = 3.857, F(2, 6), p = 0.0837, "
              "Kendall's W = 0.56. No pairwise comparisons were made (p \u2265 \u03b1 = 0.05).");

    ParagraphInput same;
    same.groups = 3;
    same.blocks = 6;
    same.p = 1.0 / 7776;
    same.kendallW = 1;
    same.comparisonMade = true;
    same.pairs = 3;
    same.differingPairs = 3;
    EXPECT_EQ(resultsParagraph(same),
              "A Friedman test in its F form (Conover, 1999) found that every one of the 6 blocks "
              "ranked the 3 groups in the same order, p = 0.0001, Kendall's W = 1.00. Pairwise "
              "comparisons (Conover, \u03b1 = 0.05, unadjusted) found 3 of the 3 pairs different.");

    ParagraphInput tied;
    tied.groups = 2;
    tied.blocks = 1;
    tied.allTied = true;
    EXPECT_EQ(resultsParagraph(tied),
              "A Friedman test in its F form (Conover, 1999) could not compare the 2 groups across "
              "the 1 block: within every block all values were tied, p = 1.0000. No pairwise "
              "comparisons were made.");
}

// What was done about empty cells closes the paragraph, in every form of it.
TEST(ResultsParagraph, SaysWhatWasDoneAboutEmptyCells) {
    AnalysisModel m;
    m.loadTable(std::vector<std::vector<std::string>>{{"id", "a", "b", "c", "d"},
                                                      {"R1", "", "2", "1", "1"},
                                                      {"R2", "2", "1", "3", "2"},
                                                      {"R3", "3", "3", "", "3"}},
                std::string("-99"));
    m.setAlphaText("0.05");
    m.calculate();
    const std::string read =
        resultsParagraph(paragraphInput(AnalysisDetails(detailsInput(m)), kIds));
    EXPECT_TRUE(
        read.ends_with("were made (p \u2265 \u03b1 = 0.05). 2 empty cells were replaced by "
                       "-99 before ranking."))
        << read;

    ParagraphInput tied;
    tied.groups = 2;
    tied.blocks = 1;
    tied.allTied = true;
    tied.emptyCells = {0, "-99", 3};
    const ParagraphWords farms{"treatment", "treatments", "farm", "farms"};
    EXPECT_TRUE(resultsParagraph(tied, farms)
                    .ends_with("No pairwise comparisons were made. 3 farms with empty cells were "
                               "left out."))
        << resultsParagraph(tied, farms);
    tied.emptyCells = {};
    EXPECT_TRUE(resultsParagraph(tied).ends_with("No pairwise comparisons were made."));
}

// The paragraph as a paper sets it: statistics in italics, the chi-square
// form beside the F form, p and W without their leading zeros.
TEST(ResultsParagraphApa, ItalicStatisticsAndBothForms) {
    const AnalysisDetails d(detailsInput(example("0.1")));
    const RichText text = resultsParagraphApa(paragraphInput(d, kIds));
    EXPECT_EQ(
        spaced(text),
        "A Friedman test in its F form (Conover, 1999) found that the 3 groups differed "
        "across the 4 blocks, F(2, 6) = 3.86, p = .084 (chi-square form: \u03c7\u00b2(2) = "
        "4.50, p = .105), Kendall\u2019s W = .56. Pairwise comparisons (Conover, \u03b1 = .10, "
        "unadjusted) found 1 of the 3 pairs different; groups that share a letter do not "
        "differ: R3 (a), R2 (ab), R1 (b).");
    std::string italic, raised;
    for (const TextRun& run : text) {
        if (run.italic) italic += run.text + " ";
        if (run.superscript) raised += run.text;
    }
    EXPECT_EQ(italic, "F p \u03c7 p W \u03b1 ");
    // A statistic and its value stay on one line.
    EXPECT_NE(plainText(text).find("W\u00a0=\u00a0.56"), std::string::npos);
    EXPECT_NE(plainText(text).find("p\u00a0=\u00a0.084"), std::string::npos);
    EXPECT_EQ(raised, "2");

    // Not significant, with what was done about empty cells: the same order
    // of sentences as the plain paragraph.
    const AnalysisDetails not05(detailsInput(example("0.05")));
    EXPECT_TRUE(
        spaced(resultsParagraphApa(paragraphInput(not05, kIds)))
            .ends_with("Kendall\u2019s W = .56. No pairwise comparisons were made (p \u2265 "
                       "\u03b1 = .05)."));
}

// What other analyses tell, when they have it: the test chosen instead of
// Friedman's, the comparison's name, an interval and words for W, the medians.
TEST(ResultsParagraph, TellsTheChosenTestIntervalAndMedians) {
    ParagraphInput in;
    in.groups = 3;
    in.blocks = 8;
    in.p = 0.01;
    in.alpha = 0.05;
    in.kendallW = 0.4;
    in.comparisonMade = true;
    in.pairs = 3;
    in.differingPairs = 2;
    in.test = TestStatement{"A Quade test", "Quade, 1979", "F", {2, 14}, 6.5, 0.0102, "Quade"};
    in.method = "Nemenyi";
    in.kendallWInterval = LevelInterval{0.125, 0.75, 0.95};
    in.kendallWWords = "moderate agreement";
    in.medians = {{"A", 2.5, 1.75, 3}, {"B", 0.0125, -1, 4}};
    EXPECT_EQ(resultsParagraph(in, {}, ','),
              "A Quade test (Quade, 1979) found that the 3 groups differed across the 8 blocks, "
              "F(2, 14) = 6,500, p = 0,0102, Kendall's W = 0,40, 95% CI [0,13; 0,75] (moderate "
              "agreement). Pairwise comparisons (Nemenyi, \u03b1 = 0,05, unadjusted) found 2 of "
              "the 3 pairs different. Medians (first and third quartiles): A 2,50 (1,75; 3,00); B "
              "0,0125 (-1,00; 4,00).");
    EXPECT_EQ(spaced(resultsParagraphApa(in)),
              "A Quade test (Quade, 1979) found that the 3 groups differed across the 8 blocks, "
              "F(2, 14) = 6.50, p = .010, Kendall\u2019s W = .40, 95% CI [.13, .75] (moderate "
              "agreement). Pairwise comparisons (Nemenyi, \u03b1 = .05, unadjusted) found 2 of "
              "the 3 pairs different. Medians (first and third quartiles): A 2.50 (1.75, 3.00); B "
              "0.0125 (-1.00, 4.00).");
}

TEST(ApaNumbers, FormsOfAPaper) {
    struct Case {
        std::string got, want;
    };
    const Case cases[] = {
        {apaP(0.0837, '.'), "= .084"},      {apaP(0.0837, ','), "= ,084"},
        {apaP(0.00104, '.'), "= .001"},     {apaP(0.000999, '.'), "< .001"},
        {apaP(1, '.'), "= 1.000"},          {apaProportion(-0.204, 2, '.'), "-.20"},
        {apaProportion(1, 2, '.'), "1.00"}, {apaNumber(13.1609, 2, '.'), "13.16"},
        {apaValue(0.0012, '.'), "0.00120"}, {apaValue(1234.5, '.'), "1234.50"},
        {apaValue(0, '.'), "0.00"},         {apaValue(-0.5, ','), "-0,500"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_EQ(plainText({{"\u03c7", true, false}, {"2", false, true}, {"(3)", false, false}}),
              "\u03c7\u00b2(3)");
}

}  // namespace
}  // namespace rankora
