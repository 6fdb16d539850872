#include "analysis/incomplete.h"

#include <algorithm>
#include <array>

#include "analysis/numtext.h"
#include "analysis/values.h"

namespace rankora {

namespace {

constexpr std::array<std::string_view, 5> kNames = {"friedman", "quade", "page", "skillings-mack",
                                                    "durbin"};
constexpr std::array<std::string_view, 5> kTitles = {"Friedman's test (F form)", "Quade's test",
                                                     "Page's trend test",
                                                     "Skillings\u2013Mack test", "Durbin's test"};

std::string count(std::int64_t n, const char* one, const char* many) {
    return formatInteger(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string_view rankTestName(RankTest test) {
    return kNames[static_cast<std::size_t>(test)];
}

std::optional<RankTest> rankTestFromName(std::string_view name) {
    for (const RankTest test : kRankTests)
        if (rankTestName(test) == name) return test;
    return std::nullopt;
}

std::string_view rankTestTitle(RankTest test) {
    return kTitles[static_cast<std::size_t>(test)];
}

IncompleteAnalysis analyseIncompleteBlocks(const RankMatrix& ranks) {
    return analyseIncompleteBlocks(
        ranks, blockDesign(ranks).balanced ? RankTest::Durbin : RankTest::SkillingsMack);
}

IncompleteAnalysis analyseIncompleteBlocks(const RankMatrix& ranks, RankTest test) {
    IncompleteAnalysis a;
    a.test = test;
    for (std::int32_t c = 0; c < ranks.blocks(); ++c)
        a.emptyCells += ranks.groups() - observedIn(ranks, c);
    if (test == RankTest::Durbin) {
        DurbinResult d = durbinTest(ranks);
        a.design = d.design;
        a.statistic = d.t2;
        a.df1 = d.df1;
        a.df2 = d.df2;
        a.p = d.p;
        a.pairScale = d.scale;
        a.durbin = std::move(d);
    } else {
        SkillingsMackResult s = skillingsMackTest(ranks);
        a.design = s.design;
        a.test = RankTest::SkillingsMack;
        a.statistic = s.statistic;
        a.df1 = s.df;
        a.p = s.p;
        a.skillingsMack = std::move(s);
    }
    return a;
}

std::string keptCellsSentence(const IncompleteAnalysis& a) {
    const bool one = a.emptyCells == 1;
    return formatInteger(a.emptyCells) +
           (one ? " empty cell was kept as it is and the incomplete blocks analysed by "
                : " empty cells were kept as they are and the incomplete blocks analysed by ") +
           (a.test == RankTest::Durbin ? "Durbin's test." : "the Skillings\u2013Mack test.");
}

std::string incompleteWhy(const IncompleteAnalysis& a, const std::vector<std::string>& blockIds) {
    const BlockDesign& d = a.design;
    std::string s;
    if (d.complete) {
        s = a.test == RankTest::Durbin
                ? "Durbin's test (Durbin, 1951) on complete blocks, where it is Friedman's test."
                : "The Skillings\u2013Mack test (Skillings and Mack, 1981) on complete blocks, "
                  "where it is Friedman's chi-square without the correction for ties.";
    } else if (a.test == RankTest::Durbin) {
        s = "Durbin's test (Durbin, 1951): the blocks form a balanced incomplete block design of " +
            count(d.groups, "group", "groups") + " in blocks of " + formatInteger(d.perBlock) +
            ", each group in " + count(d.replications, "block", "blocks") +
            ", each pair of groups together in " + formatInteger(d.concurrence) + ".";
    } else {
        s = "The Skillings\u2013Mack test (Skillings and Mack, 1981): the blocks do not form a "
            "balanced incomplete block design, which Durbin's test needs.";
    }
    if (!d.droppedBlocks.empty()) {
        const auto n = static_cast<std::int64_t>(d.droppedBlocks.size());
        s += " " + count(n, "block", "blocks") +
             (n == 1 ? " with fewer than two values was left out"
                     : " with fewer than two values were left out");
        if (!blockIds.empty()) {
            s += " (";
            const std::size_t shown = std::min<std::size_t>(d.droppedBlocks.size(), 5);
            for (std::size_t i = 0; i < shown; ++i) {
                const auto c = static_cast<std::size_t>(d.droppedBlocks[i]);
                if (i) s += ", ";
                s += "'" + fieldExcerpt(c < blockIds.size() ? blockIds[c] : std::to_string(c + 1)) +
                     "'";
            }
            if (shown < d.droppedBlocks.size())
                s += " and " + formatInteger(n - static_cast<std::int64_t>(shown)) + " more";
            s += ")";
        }
        s += ".";
    }
    return s;
}

}  // namespace rankora
