#include "analysis/paragraph.h"

#include "analysis/details.h"
#include "analysis/numtext.h"

namespace rankora {

namespace {

std::string pText(double p, char sep) {
    if (p < 0.0001) return "p < " + formatFixed(0.0001, 6, 4, sep);
    return "p = " + formatFixed(p, 6, 4, sep);
}

std::string count(std::int64_t n, const std::string& one, const std::string& many) {
    return formatInteger(n) + " " + (n == 1 ? one : many);
}

// The first sentence for a test of incomplete blocks.
std::string incompleteSentence(const IncompleteAnalysis& a, const std::string& groups,
                               const std::string& blocks, double alpha, char sep) {
    const bool durbin = a.test == RankTest::Durbin;
    std::string s = durbin ? "Durbin's test for a balanced incomplete block design (Conover, 1999) "
                           : "A Skillings\u2013Mack test (Skillings and Mack, 1981) ";
    s += a.p < alpha
             ? "found that the " + groups + " differed across the " + blocks
             : "found no significant difference between the " + groups + " across the " + blocks;
    if (durbin && a.statistic) {
        s += ", T2 = " + formatFixed(*a.statistic, 8, 3, sep) + ", F(" + formatInteger(a.df1) +
             ", " + formatInteger(a.df2) + "), " + pText(a.p, sep);
    } else if (!durbin) {
        s += ", SM = " + formatFixed(a.statistic.value_or(0), 8, 3, sep) + ", \u03c7\u00b2(" +
             formatInteger(a.df1) + "), " + pText(a.p, sep);
    } else {
        s += ", " + pText(a.p, sep);
    }
    return s + ".";
}

// The paragraph of the test and the comparison.
std::string testParagraph(const ParagraphInput& in, const ParagraphWords& w, char sep) {
    const std::string groups = count(in.groups, w.group, w.groups);
    const std::string blocks = count(in.blocks, w.block, w.blocks);
    const std::string alpha = "\u03b1 = " + formatGeneral(in.alpha, sep);
    std::string s = "A Friedman test in its F form (Conover, 1999) ";
    if (in.incomplete) {
        s = incompleteSentence(*in.incomplete, groups, blocks, in.alpha, sep);
        if (in.incomplete->test == RankTest::SkillingsMack) return s;
        if (!in.comparisonMade) {
            s += " No pairwise comparisons were made";
            s += in.incomplete->p < in.alpha ? "." : " (p \u2265 " + alpha + ").";
            return s;
        }
    } else if (in.allTied) {
        s += "could not compare the " + groups + " across the " + blocks + ": within every " +
             w.block + " all values were tied, " + pText(in.p, sep) +
             ". No pairwise comparisons were made.";
        return s;
    }
    if (in.incomplete) {
        // the first sentence is made
    } else if (!in.t2) {
        s += "found that every one of the " + blocks + " ranked the " + groups +
             " in the same order, " + pText(in.p, sep);
    } else {
        s += in.comparisonMade ? "found that the " + groups + " differed across the " + blocks
                               : "found no significant difference between the " + groups +
                                     " across the " + blocks;
        s += ", T2 = " + formatFixed(*in.t2, 8, 3, sep) + ", F(" + formatInteger(in.df1) + ", " +
             formatInteger(in.df2) + "), " + pText(in.p, sep);
    }
    if (!in.incomplete) {
        if (in.kendallW) s += ", Kendall's W = " + formatFixed(*in.kendallW, 6, 2, sep);
        s += ".";
    }
    if (!in.comparisonMade) {
        s += " No pairwise comparisons were made (p \u2265 " + alpha + ").";
        return s;
    }
    const std::string adjusted =
        in.adjustedText.empty() ? std::string(adjustedWords(in.adjustment)) : in.adjustedText;
    if (in.control) {
        s += " Comparisons with the control " + *in.control + " (" + in.method + ", " + alpha +
             ", " + adjusted + ") found ";
        const auto names = [](const std::vector<std::string>& ids) {
            std::string list;
            for (std::size_t i = 0; i < ids.size(); ++i)
                list += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + ids[i];
            return list;
        };
        if (in.differentFromControl.empty())
            s += "no " + w.group + " different from it.";
        else if (in.pairs == 1)
            s += names(in.differentFromControl) + " different from it.";
        else
            s += formatInteger(static_cast<std::int64_t>(in.differentFromControl.size())) +
                 " of the " + count(in.pairs, w.group, w.groups) +
                 " different from it: " + names(in.differentFromControl) + ".";
    } else {
        s += " Pairwise comparisons (" + in.method + ", " + alpha + ", " + adjusted + ") ";
        if (in.pairs == 1)
            s += in.differingPairs == 1 ? "found the two " + w.groups + " different"
                                        : "found no difference between the two " + w.groups;
        else
            s += "found " + formatInteger(in.differingPairs) + " of the " +
                 formatInteger(in.pairs) + " pairs different";
        if (!in.letters.empty()) {
            s += "; " + w.groups + " that share a letter do not differ: ";
            for (std::size_t i = 0; i < in.letters.size(); ++i) {
                if (i) s += ", ";
                s += in.letters[i].first + " (" + in.letters[i].second + ")";
            }
        }
        s += ".";
    }
    for (const std::string& note : in.notes) s += " " + note;
    return s;
}

}  // namespace

std::string resultsParagraph(const ParagraphInput& in, const ParagraphWords& w, char sep) {
    std::string s = testParagraph(in, w, sep);
    const std::string empty = emptyCellsSentence(in.emptyCells, w.block, w.blocks);
    if (!empty.empty()) s += " " + empty;
    if (in.incomplete) s += " " + keptCellsSentence(*in.incomplete);
    return s;
}

ParagraphInput paragraphInput(const AnalysisDetails& d, std::span<const std::string> groupIds,
                              std::int32_t maxLetterGroups) {
    ParagraphInput in;
    in.groups = d.groups();
    in.blocks = d.blocks();
    in.t2 = d.t2();
    in.df1 = d.df1();
    in.df2 = d.df2();
    in.p = d.p();
    in.kendallW = d.kendallW();
    in.allTied = d.allTied();
    in.alpha = d.alpha();
    in.comparisonMade = d.comparisonMade();
    // Without pairwise p-values (every block ranks the groups alike) the
    // decisions are the comparison table's marks, whatever the adjustment.
    in.adjustment = d.pairwiseDefined() ? d.adjustment() : Adjustment::None;
    in.pairs = d.pairCount();
    in.emptyCells = d.emptyCells();
    in.incomplete = d.incomplete();
    if (in.comparisonMade) {
        in.differingPairs = d.differingPairs();
        if (d.groups() <= maxLetterGroups) {
            const std::vector<std::string>& letters = d.letters();
            for (const std::int32_t row : d.meanRankOrder())
                in.letters.emplace_back(groupIds[static_cast<std::size_t>(row)],
                                        letters[static_cast<std::size_t>(row)]);
        }
    }
    return in;
}

}  // namespace rankora
