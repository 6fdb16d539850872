#include "analysis/posthoctexts.h"

#include "analysis/numtext.h"

namespace rankora {

std::string decisionWords(const PosthocComparison& c) {
    if (c.test() == PosthocTest::Nemenyi) return "family-wise";
    return std::string(adjustedWords(c.adjustment()));
}

std::vector<std::string> posthocNotes(const PosthocComparison& c, const ParagraphWords& w) {
    std::vector<std::string> notes;
    if (c.tiesIgnored())
        notes.push_back("The exact p-values assume no ties; the data have ties within " + w.blocks +
                        ".");
    if (c.manyGroups())
        notes.push_back("With more " + w.groups + " than " + w.blocks + " (k = " +
                        formatInteger(c.groups()) + ", b = " + formatInteger(c.blocks()) +
                        "), a comparison of two mean ranks depends on which other " + w.groups +
                        " are in the pool (Benavoli, Corani and Mangili, 2016); the Wilcoxon "
                        "signed-rank or sign test compares each pair on its own.");
    if (const std::int64_t n = c.undefinedComparisons(); n > 0) {
        if (c.test() == PosthocTest::Conover)
            notes.push_back("Every " + w.block + " orders the " + w.groups +
                            " alike: Conover's statistic has no scale, and the decisions are "
                            "the comparison table's marks.");
        else
            notes.push_back(formatInteger(n) + (n == 1 ? " comparison has" : " comparisons have") +
                            " no p-value: its two " + w.groups + " are equal in every " + w.block +
                            ".");
    }
    return notes;
}

ParagraphInput paragraphInput(const AnalysisDetails& d, const PosthocComparison& c,
                              std::span<const std::string> ids, std::int32_t maxLetterGroups,
                              const ParagraphWords& words) {
    ParagraphInput in = paragraphInput(d, ids, 0);
    in.method = std::string(c.description().name);
    in.adjustment = c.adjustment();
    in.adjustedText = decisionWords(c);
    in.pairs = c.comparisonCount();
    in.differingPairs = 0;
    in.letters.clear();
    if (c.control()) in.control = ids[static_cast<std::size_t>(*c.control())];
    if (in.comparisonMade) {
        in.differingPairs = c.differingComparisons();
        if (c.control()) {
            for (std::int64_t n = 0; n < c.comparisonCount(); ++n) {
                const RowPair pr = c.comparisonAt(n);
                if (c.differs(pr.first, pr.second))
                    in.differentFromControl.push_back(ids[static_cast<std::size_t>(pr.second)]);
            }
        } else if (c.groups() <= maxLetterGroups && c.letters()) {
            for (const std::int32_t row : c.meanRankOrder())
                in.letters.emplace_back(ids[static_cast<std::size_t>(row)],
                                        (*c.letters())[static_cast<std::size_t>(row)]);
        }
        in.notes = posthocNotes(c, words);
    }
    return in;
}

}  // namespace rankora
