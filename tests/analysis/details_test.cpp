// The details of an analysis against R.
//
// Each fixture is a table (groups in rows, blocks in columns) with what R
// 4.2.2 (Debian's r-base-core) computes for it, printed with
// sprintf("%.17g"). The script, with Y the table as a matrix:
//
//   details <- function(name, Y) {
//     k <- nrow(Y); b <- ncol(Y)
//     r <- apply(Y, 2, rank)                  # midranks within each block
//     R <- rowSums(r)
//     A1 <- sum(r^2); B1 <- sum(R^2)/b; C1 <- b*k*(k+1)^2/4
//     ft <- friedman.test(t(Y))               # T1 with the tie correction
//     T1 <- unname(ft$statistic)
//     T2 <- (b-1)*(B1-C1)/(A1-B1)
//     s <- sqrt(2*b*(A1-B1)/((b-1)*(k-1)))
//     pr <- combn(k, 2)
//     pp <- apply(pr, 2, function(ij) 2*pt(-abs(R[ij[1]]-R[ij[2]])/s, (b-1)*(k-1)))
//     # T1, ft$p.value, T1/(b*(k-1)), T2, pf(T2, k-1, (b-1)*(k-1), lower.tail=FALSE),
//     # pp, p.adjust(pp, "holm"), p.adjust(pp, "bonferroni"), p.adjust(pp, "BH")
//   }
//   details("three groups, four blocks", rbind(c(1,2,1,1), c(2,1,3,2), c(3,3,2,3)))
//   details("RoundingTimes, groups in rows", t(RoundingTimes))   # from ?friedman.test
//   set.seed(11); details("six groups, eight blocks, many ties",
//                         matrix(sample(1:4, 6*8, replace = TRUE), nrow = 6))
//   set.seed(12); details("five groups, twelve blocks, strong effect",
//       matrix(round(rnorm(5*12, mean = rep(c(0, 0.4, 1, 1.6, 2.2), 12)), 1), nrow = 5))
//   set.seed(13); details("seven groups, three blocks", matrix(round(runif(7*3), 2), nrow = 7))

#include "analysis/details.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/letters.h"
#include "analysis/model.h"

namespace rankora {
namespace {

struct FromR {
    std::string name;
    std::vector<std::vector<std::string>> data;
    double t1, chiSquareP, kendallW, t2, p;
    std::vector<double> pairwise, holm, bonferroni, bh;  // pairs in combn order
};

const std::vector<FromR> kFromR = {
    {"three groups, four blocks",
     {{"1", "2", "1", "1"}, {"2", "1", "3", "2"}, {"3", "3", "2", "3"}},
     4.5,
     0.10539922456186433,
     0.5625,
     3.8571428571428572,
     0.083740234375,
     {0.21427131195109367, 0.032104492187499993, 0.21427131195109367},
     {0.42854262390218734, 0.096313476562499972, 0.42854262390218734},
     {0.64281393585328095, 0.096313476562499972, 0.64281393585328095},
     {0.21427131195109367, 0.096313476562499972, 0.21427131195109367}},
    {"RoundingTimes, groups in rows",
     {{"5.40", "5.85", "5.20", "5.55", "5.90", "5.45", "5.40", "5.45", "5.25", "5.85", "5.25",
       "5.65", "5.60", "5.05", "5.50", "5.45", "5.55", "5.45", "5.50", "5.65", "5.70", "6.30"},
      {"5.50", "5.70", "5.60", "5.50", "5.85", "5.55", "5.40", "5.50", "5.15", "5.80", "5.20",
       "5.55", "5.35", "5.00", "5.50", "5.55", "5.55", "5.50", "5.45", "5.60", "5.65", "6.30"},
      {"5.55", "5.75", "5.50", "5.40", "5.70", "5.60", "5.35", "5.35", "5.00", "5.70", "5.10",
       "5.45", "5.45", "4.95", "5.40", "5.50", "5.35", "5.55", "5.25", "5.40", "5.55", "6.25"}},
     11.142857142857142,
     0.003805040775511363,
     0.25324675324675322,
     7.121739130434773,
     0.0021712983876075397,
     {0.30120902143937039, 0.00069145347608536543, 0.012282857347898943},
     {0.30120902143937039, 0.0020743604282560963, 0.024565714695797887},
     {0.90362706431811124, 0.0020743604282560963, 0.036848572043696834},
     {0.30120902143937039, 0.0020743604282560963, 0.018424286021848417}},
    {"six groups, eight blocks, many ties",
     {{"2", "1", "2", "1", "3", "3", "2", "2"},
      {"2", "4", "2", "3", "4", "3", "3", "1"},
      {"4", "2", "3", "3", "3", "3", "2", "4"},
      {"1", "4", "2", "1", "3", "2", "4", "4"},
      {"4", "1", "1", "2", "2", "4", "2", "3"},
      {"1", "2", "3", "1", "2", "1", "3", "4"}},
     5.5081300813008136,
     0.35705521151508501,
     0.13770325203252035,
     1.1178550383028873,
     0.36887983762051085,
     {0.12316260417571466, 0.070300901626417764, 0.32165735088605424, 0.72172812263845065,
      0.72172812263845065, 0.77563333025675152, 0.56933664365876957, 0.23035671266561622,
      0.23035671266561622, 0.39473077084707542, 0.14054575902172153, 0.14054575902172153,
      0.52232790798855722, 0.52232790798855722, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     {0.52704659633145579, 0.52704659633145579, 0.68926575189868766, 0.83103571098937656,
      0.83103571098937656, 0.83103571098937656, 0.77636815044377661, 0.57589178166404054,
      0.57589178166404054, 0.74012019533826645, 0.52704659633145579, 0.52704659633145579,
      0.77636815044377661, 0.77636815044377661, 1}},
    {"five groups, twelve blocks, strong effect",
     {{"-1.5", "-0.3", "-0.8", "-0.7", "0.2", "-0.3", "0.7", "-0.5", "0.1", "0.4", "0.0", "0.7"},
      {"2.0", "0.1", "-0.9", "1.6", "2.4", "0.2", "2.5", "0.7", "-0.8", "-0.6", "0.3", "0.9"},
      {"0.0", "0.4", "0.2", "1.3", "2.0", "1.1", "0.5", "0.5", "1.6", "1.2", "1.5", "-0.3"},
      {"0.7", "1.5", "1.6", "2.1", "1.3", "1.7", "0.5", "2.4", "0.0", "2.3", "3.6", "1.3"},
      {"0.2", "2.6", "2.0", "1.9", "1.2", "2.6", "1.8", "1.2", "1.9", "1.7", "1.1", "2.5"}},
     19.732217573221757,
     0.00056399784529094401,
     0.41108786610878661,
     7.678507992895204,
     8.770308416224168e-05,
     {0.028846783744789325, 0.034734538030246551, 6.0013531983310874e-05, 1.6213765222686786e-05,
      0.9360453209461489, 0.034734538030246551, 0.013214333575717611, 0.028846783744789325,
      0.010773905644272863, 0.68852928441937777},
     {0.17308070246873594, 0.17308070246873594, 0.00054012178784979784, 0.00016213765222686786, 1,
      0.17308070246873594, 0.092500335030023279, 0.17308070246873594, 0.086191245154182902, 1},
     {0.28846783744789323, 0.34734538030246553, 0.00060013531983310869, 0.00016213765222686786, 1,
      0.34734538030246553, 0.1321433357571761, 0.28846783744789323, 0.10773905644272863, 1},
     {0.043418172537808192, 0.043418172537808192, 0.00030006765991655434, 0.00016213765222686786,
      0.9360453209461489, 0.043418172537808192, 0.033035833939294025, 0.043418172537808192,
      0.033035833939294025, 0.76503253824375317}},
    {"seven groups, three blocks",
     {{"0.71", "0.76", "0.59"},
      {"0.25", "0.87", "0.36"},
      {"0.39", "0.04", "0.36"},
      {"0.09", "0.66", "0.59"},
      {"0.96", "0.88", "0.87"},
      {"0.01", "0.89", "0.68"},
      {"0.57", "0.57", "0.14"}},
     8.6024096385542173,
     0.19720360539405837,
     0.47791164658634538,
     1.8307692307692325,
     0.17545892742044794,
     {0.40699362234011549,  0.15847775756696245, 0.3038705847396983,  0.26025586172723963,
      0.91623302481261881,  0.18788070097689236, 0.53137648706268437, 0.83350405991530474,
      0.063886256974518149, 0.46659158088412489, 0.60102512867236269, 0.6750506005721788,
      0.019836749881027179, 0.18788070097689236, 0.91623302481261881, 0.043542492899078862,
      0.35274707379842618,  0.75280692873896515, 0.22169022619558762, 0.024186071429846624,
      0.22169022619558762},
     {1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      0.41657174750157078,
      1,
      1,
      0.82730736508249836,
      1,
      1,
      1,
      0.48372142859693246,
      1},
     {1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      1,
      0.41657174750157078,
      1,
      1,
      0.91439235088065607,
      1,
      1,
      1,
      0.50790750002677909,
      1},
     {0.65745123608787892, 0.5172771944563711,  0.58011657086669677, 0.54653730962720326,
      0.91623302481261881, 0.5172771944563711,  0.74392708188775802, 0.91623302481261881,
      0.33540284911622026, 0.69988737132618728, 0.78884548138247601, 0.83388603600092681,
      0.25395375001338955, 0.5172771944563711,  0.91623302481261881, 0.30479745029355204,
      0.61730737914724587, 0.87827475019545942, 0.5172771944563711,  0.25395375001338955,
      0.5172771944563711}}};

constexpr double kRelative = 1e-11;

void expectClose(double got, double want, const std::string& what) {
    EXPECT_LE(std::fabs(got - want), kRelative * std::fabs(want))
        << what << ": got " << got << ", R " << want;
}

// The table as a read would give it, calculated at alpha.
AnalysisModel calculated(const std::vector<std::vector<std::string>>& data, const char* alpha) {
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>{"id"});
    for (std::size_t c = 0; c < data[0].size(); ++c)
        lines[0].push_back("b" + std::to_string(c + 1));
    for (std::size_t r = 0; r < data.size(); ++r) {
        lines.push_back({"g" + std::to_string(r + 1)});
        lines.back().insert(lines.back().end(), data[r].begin(), data[r].end());
    }
    AnalysisModel model;
    model.loadTable(lines, std::nullopt);
    model.setAlphaText(alpha);
    model.calculate();
    return model;
}

TEST(DetailsAgainstR, OverallTestChiSquareAndKendallsW) {
    for (const FromR& f : kFromR) {
        const AnalysisDetails d(detailsInput(calculated(f.data, "0.05")));
        ASSERT_TRUE(d.chiSquare() && d.chiSquareP() && d.kendallW() && d.t2()) << f.name;
        expectClose(*d.chiSquare(), f.t1, f.name + ": T1");
        expectClose(*d.chiSquareP(), f.chiSquareP, f.name + ": p of T1");
        expectClose(*d.kendallW(), f.kendallW, f.name + ": W");
        expectClose(*d.t2(), f.t2, f.name + ": T2");
        expectClose(d.p(), f.p, f.name + ": p of T2");
    }
}

TEST(DetailsAgainstR, PairwisePAndEveryAdjustment) {
    for (const FromR& f : kFromR) {
        const AnalysisModel model = calculated(f.data, "0.05");
        for (const auto& [adjustment, want] :
             {std::pair{Adjustment::None, &f.pairwise}, std::pair{Adjustment::Holm, &f.holm},
              std::pair{Adjustment::Bonferroni, &f.bonferroni},
              std::pair{Adjustment::Fdr, &f.bh}}) {
            const AnalysisDetails d(detailsInput(model), adjustment);
            const std::string what = f.name + ", " + std::string(adjustmentName(adjustment));
            ASSERT_EQ(d.pairCount(), static_cast<std::int64_t>(want->size())) << what;
            for (std::int64_t n = 0; n < d.pairCount(); ++n) {
                const RowPair pair = d.pairAt(n);
                const std::string at = what + ", pair " + std::to_string(pair.first + 1) + "-" +
                                       std::to_string(pair.second + 1);
                expectClose(*d.pairwiseP(pair.first, pair.second),
                            f.pairwise[static_cast<std::size_t>(n)], at);
                expectClose(*d.adjustedP(pair.second, pair.first),
                            (*want)[static_cast<std::size_t>(n)], at);
            }
        }
    }
}

// The writers' road through the distinct differences gives the very values
// the pair accessors give.
TEST(Details, WholeRowsMatchThePairAccessors) {
    for (const FromR& f : kFromR) {
        for (const Adjustment a :
             {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr}) {
            const AnalysisDetails single(detailsInput(calculated(f.data, "0.05")), a);
            const AnalysisDetails whole(detailsInput(calculated(f.data, "0.05")), a);
            const auto p = whole.distinctP();
            const auto adjusted = whole.distinctAdjustedP();
            std::vector<std::int32_t> index(static_cast<std::size_t>(whole.groups()));
            for (std::int32_t i = 0; i < whole.groups(); ++i) {
                whole.rowDifferences(i, index);
                for (std::int32_t j = 0; j < whole.groups(); ++j) {
                    const auto at = index[static_cast<std::size_t>(j)];
                    if (i == j) {
                        EXPECT_EQ(at, -1);
                        continue;
                    }
                    EXPECT_EQ(p[static_cast<std::size_t>(at)], *single.pairwiseP(i, j)) << f.name;
                    EXPECT_EQ(adjusted[static_cast<std::size_t>(at)], *single.adjustedP(i, j))
                        << f.name;
                }
            }
        }
    }
}

TEST(Details, PairIndexRoundTrip) {
    for (std::int32_t k = 0; k <= 40; ++k) {
        DetailsInput in;
        in.blocks = 2;
        in.rankSums.assign(static_cast<std::size_t>(k), 3.0);
        const AnalysisDetails d(in);
        ASSERT_EQ(d.pairCount(), static_cast<std::int64_t>(k) * (k - 1) / 2);
        std::int64_t n = 0;
        for (std::int32_t i = 0; i < k; ++i)
            for (std::int32_t j = i + 1; j < k; ++j, ++n) {
                const RowPair p = d.pairAt(n);
                ASSERT_EQ(p.first, i) << "k " << k << ", pair " << n;
                ASSERT_EQ(p.second, j) << "k " << k << ", pair " << n;
                ASSERT_EQ(d.pairIndex(j, i), n);
            }
    }
}

// The cases where quantities are undefined, and the decisions there.
TEST(Details, TiedThroughoutAndSameOrder) {
    // Every block tied throughout: A1 = C1. T1, its p and W are undefined,
    // so are the pairwise p-values; the overall p is 1 and every row "a".
    {
        DetailsInput in;
        in.blocks = 6;
        in.rankSums = {9, 9};
        in.tieSum = 0;
        in.withinSum = 0;
        in.comparisonMade = true;  // as the table's rule made it before the fix of that case
        const AnalysisDetails d(in, Adjustment::Holm);
        EXPECT_FALSE(d.chiSquare());
        EXPECT_FALSE(d.chiSquareP());
        EXPECT_FALSE(d.kendallW());
        EXPECT_EQ(d.p(), 1);
        EXPECT_FALSE(d.pairwiseP(0, 1));
        EXPECT_FALSE(d.adjustedP(0, 1));
        EXPECT_EQ(d.letters(), (std::vector<std::string>{"a", "a"}));
    }
    // Every block ranks the rows alike: 3 rows, 6 blocks, row 1 lowest.
    const AnalysisModel model = calculated({{"1", "1", "1", "1", "1", "1"},
                                            {"2", "2", "2", "2", "2", "2"},
                                            {"3", "3", "3", "3", "3", "3"}},
                                           "0.05");
    for (const Adjustment a : {Adjustment::None, Adjustment::Holm, Adjustment::Fdr}) {
        const AnalysisDetails d(detailsInput(model), a);
        EXPECT_TRUE(d.sameOrder());
        EXPECT_FALSE(d.t2());
        EXPECT_NEAR(d.p(), std::pow(1.0 / 6, 5), 1e-14 * std::pow(1.0 / 6, 5));
        EXPECT_DOUBLE_EQ(*d.kendallW(), 1);
        EXPECT_FALSE(d.pairwiseP(0, 2));
        EXPECT_FALSE(d.conoverT(0, 2));
        // Conover's statistic is infinite for unequal rank sums: every pair
        // differs, as the marks say.
        EXPECT_TRUE(d.differs(0, 1));
        EXPECT_EQ(d.letters(), (std::vector<std::string>{"c", "b", "a"}));
    }
    // The same order with ties, every block "1, 1, 2": 3 distinct
    // arrangements of a block, p = (1/3)^2.
    const AnalysisModel tied =
        calculated({{"1", "1", "1"}, {"1", "1", "1"}, {"2", "2", "2"}}, "0.05");
    const AnalysisDetails t(detailsInput(tied));
    EXPECT_TRUE(t.sameOrder());
    EXPECT_NEAR(t.p(), 1.0 / 9, 1e-15);
    EXPECT_FALSE(t.comparisonMade());
}

// Decisions: with none the comparison table's marks, otherwise the adjusted
// p below alpha, and nothing differs without a comparison.
TEST(Details, DecisionsFollowTheMarksOrTheAdjustedP) {
    const FromR& f = kFromR[3];  // five groups, twelve blocks, strong effect
    const AnalysisModel model = calculated(f.data, "0.05");
    ASSERT_TRUE(model.comparisonCurrent());
    const AnalysisDetails none(detailsInput(model));
    const AnalysisDetails holm(detailsInput(model), Adjustment::Holm);
    for (std::int64_t n = 0; n < none.pairCount(); ++n) {
        const RowPair p = none.pairAt(n);
        EXPECT_EQ(none.differs(p.first, p.second),
                  model.comparisonTable().markOfRows(p.first, p.second) == kMarkSignificant);
        EXPECT_EQ(holm.differs(p.first, p.second), f.holm[static_cast<std::size_t>(n)] < 0.05);
    }
    // Mean ranks g5 4.08, g4 3.88, g2 2.75, g3 2.71, g1 1.58. Unadjusted,
    // R's p is below 0.05 for every pair but g2-g3 and g4-g5: three letters.
    // Holm's adjusted p is below 0.05 for g1-g4 and g1-g5 only: the groups
    // without a difference are {g5, g4, g2, g3} and {g2, g3, g1}.
    EXPECT_EQ(none.letters(), (std::vector<std::string>{"c", "b", "b", "a", "a"}));
    EXPECT_EQ(holm.letters(), (std::vector<std::string>{"b", "ab", "ab", "a", "a"}));

    const AnalysisModel notSignificant = calculated(kFromR[2].data, "0.05");
    ASSERT_FALSE(notSignificant.comparisonCurrent());
    const AnalysisDetails d(detailsInput(notSignificant), Adjustment::None);
    EXPECT_FALSE(d.differs(0, 1));
    EXPECT_EQ(d.letters(), std::vector<std::string>(6, "a"));
}

// The letters and the count of differing pairs go by the threshold the
// decisions form; they must be those of the decisions themselves.
TEST(Details, ThresholdRoadGivesTheDecisionsOwnLettersAndCounts) {
    std::mt19937 rng(99);
    int compared = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const std::size_t k = 2 + rng() % 11;
        const std::size_t b = 2 + rng() % 9;
        std::vector<std::vector<std::string>> data(k, std::vector<std::string>(b));
        for (std::size_t r = 0; r < k; ++r)
            for (std::size_t c = 0; c < b; ++c)
                data[r][c] =
                    std::to_string(rng() % 5 + (r * static_cast<std::size_t>(trial % 3)) / 2);
        const AnalysisModel model = calculated(data, trial % 2 ? "0.2" : "0.05");
        for (const Adjustment a :
             {Adjustment::None, Adjustment::Holm, Adjustment::Bonferroni, Adjustment::Fdr}) {
            const AnalysisDetails d(detailsInput(model), a);
            std::int64_t differing = 0;
            for (std::int32_t i = 0; i < d.groups(); ++i)
                for (std::int32_t j = i + 1; j < d.groups(); ++j) differing += d.differs(i, j);
            ASSERT_EQ(d.differingPairs(), differing) << "trial " << trial;
            ASSERT_EQ(d.letters(), compactLetters(d.meanRankOrder(),
                                                  [&](std::int32_t i, std::int32_t j) {
                                                      return d.differs(i, j);
                                                  }))
                << "trial " << trial << ", " << adjustmentName(a);
            compared += differing > 0;
        }
    }
    EXPECT_GT(compared, 100);  // the decisions were not all "no difference"
}

// The comparison agrees with its own pairwise p-values: a pair is marked
// exactly when its unadjusted p is below alpha. In this table R2 and R5
// differ by 0.8888889 in mean ranks, just above the critical difference
// 0.8888858 (R: qt(0.9, 32) * sqrt(2*9*(A1 - B1)/32)/9), and their p is
// 0.1999985 (R: 2*pt(-|R2 - R5|/sqrt(2*9*(A1 - B1)/32), 32)).
TEST(MarksAndPairwiseP, ThePairAtTheBoundaryIsMarkedAsItsPSays) {
    const AnalysisModel model =
        calculated({{"735", "207", "146", "943", "263", "224", "270", "523", "426"},
                    {"801", "636", "855", "432", "844", "697", "636", "987", "800"},
                    {"593", "365", "723", "259", "375", "329", "905", "547", "31"},
                    {"924", "135", "830", "803", "158", "111", "42", "501", "19"},
                    {"367", "718", "764", "769", "935", "447", "250", "652", "254"}},
                   "0.2");
    ASSERT_TRUE(model.comparisonCurrent());
    const AnalysisDetails d(detailsInput(model));
    EXPECT_NEAR(*d.pairwiseP(1, 4), 0.19999848627790417, 1e-14);
    EXPECT_NEAR(model.results()->criticalDifferenceOfMeanRanks(), 0.88888581919671239, 1e-15);
    EXPECT_EQ(model.comparisonTable().markOfRows(1, 4), kMarkSignificant);
    EXPECT_EQ(model.criticalDifferenceText(), "0.8889");
}

// The same over random tables, with alpha anywhere and also exactly at a
// pair's p and at the doubles on either side of it, where the critical
// difference and the p meet.
TEST(MarksAndPairwiseP, EveryPairIsMarkedExactlyWhenItsPIsBelowAlpha) {
    std::mt19937 rng(2024);
    auto text = [](double x) {
        char buffer[32];
        return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
    };
    int pairs = 0;
    int atTheBoundary = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t k = 2 + rng() % 6;
        const std::size_t b = 2 + rng() % 9;
        const unsigned spread = trial % 2 ? 6 : 1000;  // many ties, or few
        std::vector<std::vector<std::string>> data(k, std::vector<std::string>(b));
        for (std::size_t r = 0; r < k; ++r)
            for (std::size_t c = 0; c < b; ++c)
                data[r][c] =
                    std::to_string(rng() % spread + r * static_cast<std::size_t>(trial % 4));
        const AnalysisModel first = calculated(data, "0.5");
        const AnalysisDetails pFirst(detailsInput(first));
        if (!pFirst.pairwiseDefined()) continue;
        std::vector<double> alphas = {0.01, 0.05, 0.2, 0.5, 0.9};
        const RowPair some = pFirst.pairAt(static_cast<std::int64_t>(rng()) % pFirst.pairCount());
        const double p = *pFirst.pairwiseP(some.first, some.second);
        if (p > 0 && p < 1)
            for (const double a : {p, std::nextafter(p, 0.0), std::nextafter(p, 1.0)})
                alphas.push_back(a);
        for (const double alpha : alphas) {
            const AnalysisModel model = calculated(data, text(alpha).c_str());
            ASSERT_EQ(model.alpha(), alpha);
            const AnalysisDetails d(detailsInput(model));
            for (std::int64_t n = 0; n < d.pairCount(); ++n) {
                const RowPair pair = d.pairAt(n);
                const bool marked =
                    model.comparisonCurrent() &&
                    model.comparisonTable().markOfRows(pair.first, pair.second) == kMarkSignificant;
                const double pairP = *d.pairwiseP(pair.first, pair.second);
                ASSERT_EQ(marked, model.comparisonCurrent() && pairP < alpha)
                    << "trial " << trial << ", alpha " << text(alpha) << ", pair " << pair.first
                    << "-" << pair.second << ", p " << text(pairP);
                ASSERT_EQ(d.differs(pair.first, pair.second), marked);
                ++pairs;
                atTheBoundary += model.comparisonCurrent() && pairP == alpha;
            }
        }
    }
    EXPECT_GT(pairs, 5000);
    EXPECT_GT(atTheBoundary, 20);  // pairs whose p is alpha itself were met
}

}  // namespace
}  // namespace rankora
