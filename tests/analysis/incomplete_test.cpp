// The tests of incomplete blocks against R 4.2.2 (Debian's r-base-core),
// which has neither test in its base packages (and PMCMRplus is not at hand):
// the references come from this script, which follows the papers'
// definitions and takes the generalized inverse from an eigendecomposition
// of the whole covariance (the code under test inverts t - 1 of it by
// Cholesky's method), printed with sprintf("%.17g"):
//
//   sm <- function(Y) {                      # groups in rows, NA empty
//     k <- nrow(Y); Y <- Y[, colSums(!is.na(Y)) >= 2, drop = FALSE]
//     A <- numeric(k); S <- matrix(0, k, k)
//     for (i in seq_len(ncol(Y))) {
//       o <- !is.na(Y[, i]); n <- sum(o)
//       r <- rep((n + 1)/2, k); r[o] <- rank(Y[o, i])
//       A <- A + sqrt(12/(n + 1)) * (r - (n + 1)/2)
//       S[o, o] <- S[o, o] - 1; diag(S)[o] <- diag(S)[o] + n
//     }
//     e <- eigen(S, symmetric = TRUE); pos <- e$values > 1e-9 * max(e$values)
//     Sp <- e$vectors[, pos] %*% diag(1/e$values[pos], sum(pos)) %*% t(e$vectors[, pos])
//     SM <- drop(t(A) %*% Sp %*% A); c(SM, pchisq(SM, k - 1, lower.tail = FALSE))
//   }
//   durbin <- function(Y) {                  # Conover (1999), section 5.9
//     t <- nrow(Y); b <- ncol(Y); k <- sum(!is.na(Y[, 1])); r <- sum(!is.na(Y[1, ]))
//     Rk <- apply(Y, 2, function(x) { o <- !is.na(x); y <- rep(NA, length(x))
//                                     y[o] <- rank(x[o]); y })
//     R <- rowSums(Rk, na.rm = TRUE); A <- sum(Rk^2, na.rm = TRUE); C <- b*k*(k + 1)^2/4
//     T1 <- (t - 1)*sum((R - r*(k + 1)/2)^2)/(A - C); df2 <- b*k - b - t + 1
//     T2 <- (T1/(t - 1))/((b*(k - 1) - T1)/df2)
//     s <- sqrt((A - C)*2*r/df2*(1 - T1/(b*(k - 1))))
//     pp <- apply(combn(t, 2), 2, function(ij) 2*pt(-abs(R[ij[1]] - R[ij[2]])/s, df2))
//     c(T1, pchisq(T1, t - 1, lower.tail = FALSE), T2, pf(T2, t - 1, df2, lower.tail = FALSE), s,
//     pp)
//   }
//
// The worked examples: Skillings and Mack (1981), Table 1 (four methods of
// assembling a product in nine blocks, four cells empty), whose SM = 15.49
// on 3 df the paper reports; Brady (1969) as Hollander and Wolfe (1999) give
// it for the Skillings–Mack test; and Conover (1999), section 5.9, example 1
// (seven ice creams, seven judges tasting three each), for which Conover
// reports T1 = 12 and T2 = 8.0 on 6 and 8 df.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "analysis/blockdesign.h"
#include "analysis/conover.h"
#include "analysis/details.h"
#include "analysis/durbin.h"
#include "analysis/friedman.h"
#include "analysis/skillingsmack.h"
#include "valuefixture.h"

namespace rankora {
namespace {

using testing::NA;
using testing::ranksOf;
using Table = std::vector<std::vector<double>>;

void expectNear(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

// Skillings & Mack (1981), Table 1: methods A–D in rows, blocks 1–9 in columns.
const Table kAssembly = {{3.2, 3.1, 4.3, 3.5, 3.6, 4.5, NA, 4.3, 3.5},
                         {4.1, 3.9, 3.5, 3.6, 4.2, 4.7, 4.2, 4.6, NA},
                         {3.8, 3.4, 4.6, 3.9, 3.7, 3.7, 3.4, 4.4, 3.7},
                         {4.2, 4.0, 4.8, 4.0, 3.9, NA, NA, 4.9, 3.9}};

// Conover (1999), p. 391: the rank each judge (column) gives the three ice creams tasted.
const Table kIceCream = {{2, NA, NA, NA, 3, NA, 3}, {3, 3, NA, NA, NA, 3, NA},
                         {NA, 1, 2, NA, NA, NA, 1}, {1, NA, 1, 1, NA, NA, NA},
                         {NA, 2, NA, 2, 1, NA, NA}, {NA, NA, 3, NA, 2, 1, NA},
                         {NA, NA, NA, 3, NA, 2, 2}};

// Four groups in blocks of three, every triple twice, with ties.
const Table kTriples = {{1, 3, 5, NA, 1, 7, 2, NA},
                        {2, 1, NA, 2, 1, 2, NA, 1},
                        {2, NA, 5, 4, 1, NA, 4, 3},
                        {NA, 2, 1, 3, NA, 3, 6, 2}};

const Table kCompleteWithTies = {{1, 2, 2, 4, 1}, {2, 2, 3, 1, 3}, {3, 1, 1, 2, 2}};

struct SkillingsMackCase {
    const char* name;
    Table table;
    double statistic;
    double p;
    std::vector<std::int32_t> dropped;
};

TEST(SkillingsMackTest, AgreesWithTheDefinitionAndThePaper) {
    const std::vector<SkillingsMackCase> cases = {
        // sm(sm81); the paper's SM = 15.49
        {"Skillings and Mack (1981), Table 1",
         kAssembly,
         15.493048797529271,
         0.0014402963024908592,
         {}},
        // sm(rbind(c(3,1,5,2,0,0,0,0), c(5,3,4,NA,2,2,3,2), c(15,18,21,6,17,10,8,13)))
        {"Brady (1969)",
         {{3, 1, 5, 2, 0, 0, 0, 0}, {5, 3, 4, NA, 2, 2, 3, 2}, {15, 18, 21, 6, 17, 10, 8, 13}},
         13.280951844580963,
         0.0013064053484354587,
         {}},
        // sm(rbind(c(1,2,NA,4,2,5), c(3,2,1,NA,2,NA), c(2,NA,3,1,1,NA), c(NA,5,2,3,2,NA)))
        {"unbalanced, ties, a block of one value left out",
         {{1, 2, NA, 4, 2, 5}, {3, 2, 1, NA, 2, NA}, {2, NA, 3, 1, 1, NA}, {NA, 5, 2, 3, 2, NA}},
         0.97499999999999987,
         0.80730090596491699,
         {5}},
        // sm(ice): Durbin's T1, for a design without ties
        {"Conover's ice creams", kIceCream, 12, 0.06196880441665896, {}},
        // sm(bib)
        {"balanced with ties", kTriples, 4.0312500000000036, 0.25810940656248249, {}},
        // sm(cpl) = 12/(bk(k+1)) sum R^2 - 3b(k+1): Friedman's without the tie correction
        {"complete with ties", kCompleteWithTies, 0.7, 0.70468808971871355, {}},
    };
    for (const SkillingsMackCase& c : cases) {
        const SkillingsMackResult r = skillingsMackTest(ranksOf(c.table));
        expectNear(r.statistic, c.statistic, c.name);
        expectNear(r.p, c.p, c.name);
        EXPECT_EQ(r.df, static_cast<std::int64_t>(c.table.size()) - 1) << c.name;
        EXPECT_EQ(r.design.droppedBlocks, c.dropped) << c.name;
    }
}

// On a complete table without ties SM is Friedman's T1, which the details
// compute by their own road; with ties it is T1 times (A1 - C1) over its
// value without ties, bk(k² - 1)/12.
TEST(SkillingsMackTest, IsFriedmansStatisticWithoutTheTieCorrectionOnACompleteTable) {
    for (const Table& table :
         {Table{{5, 1, 4, 2, 3}, {2, 3, 1, 5, 4}, {1, 2, 3, 4, 5}, {3, 5, 2, 1, 1.5}},
          kCompleteWithTies}) {
        const RankMatrix ranks = ranksOf(table);
        const FriedmanResult f = friedmanTest(ranks);
        DetailsInput in;
        in.blocks = f.blocks;
        in.rankSums = f.rankSums;
        const SquareSums sums = squareSums(ranks, f.rankSums);
        in.tieSum = sums.ties;
        in.withinSum = sums.within;
        in.t2 = f.t2;
        const AnalysisDetails details(in);
        const double k = f.groups;
        const double untied = f.blocks * k * (k * k - 1) / 12;
        expectNear(skillingsMackTest(ranks).statistic, *details.chiSquare() * sums.ties / untied,
                   "complete table");
    }
}

struct DurbinCase {
    const char* name;
    Table table;
    double t1, t1P, t2, p, scale;
    std::vector<double> pairwise;  // combn order
    std::int32_t perBlock, replications;
    std::int64_t concurrence, df2;
};

TEST(DurbinTest, AgreesWithConoversFormsAndHisExample) {
    const std::vector<DurbinCase> cases = {
        // durbin(ice); Conover: T1 = 12, T2 = 8.0
        {"Conover's ice creams",
         kIceCream,
         12,
         0.06196880441665896,
         8,
         0.0049044190770852238,
         1.2247448713915892,
         {0.43785162180451864,  0.011424554377833889, 0.003522020859034576, 0.039968523713957711,
          0.14111328125000006,  0.43785162180451864,  0.003522020859034576, 0.0011953106743925381,
          0.011424554377833889, 0.039968523713957711, 0.14111328125000006,  0.43785162180451864,
          0.43785162180451864,  0.14111328125000006,  0.039968523713957711, 0.14111328125000006,
          0.039968523713957711, 0.011424554377833889, 0.43785162180451864,  0.14111328125000006,
          0.43785162180451864},
         3,
         3,
         1,
         8},
        // durbin(bib)
        {"balanced with ties",
         kTriples,
         4.9615384615384617,
         0.17463524869666328,
         1.9477351916376309,
         0.17181148299658394,
         2.8772984123733418,
         {0.18781476729007127, 0.40067494794125413, 0.86471976511913284, 0.041703347381030299,
          0.24545059659667082, 0.3161152651961685},
         3,
         6,
         4,
         13},
        // durbin(cpl); friedman.test(t(cpl)) gives the same T1 and its p
        {"complete with ties",
         kCompleteWithTies,
         0.73684210526315785,
         0.69182582527051728,
         0.31818181818181818,
         0.73626857989119188,
         3.3166247903553998,
         {0.56319426436371156, 0.88390038949184069, 0.47258206172786588},
         3,
         5,
         5,
         8},
    };
    for (const DurbinCase& c : cases) {
        const DurbinResult r = durbinTest(ranksOf(c.table));
        ASSERT_TRUE(r.t1 && r.t2) << c.name;
        expectNear(*r.t1, c.t1, c.name);
        expectNear(*r.t1P, c.t1P, c.name);
        expectNear(*r.t2, c.t2, c.name);
        expectNear(r.p, c.p, c.name);
        expectNear(r.scale, c.scale, c.name);
        EXPECT_EQ(r.design.perBlock, c.perBlock) << c.name;
        EXPECT_EQ(r.design.replications, c.replications) << c.name;
        EXPECT_EQ(r.design.concurrence, c.concurrence) << c.name;
        EXPECT_EQ(r.df2, c.df2) << c.name;
        const auto t = static_cast<std::size_t>(r.rankSums.size());
        std::size_t pair = 0;
        for (std::size_t i = 0; i < t; ++i)
            for (std::size_t j = i + 1; j < t; ++j, ++pair)
                expectNear(
                    conoverP(r.rankSums[i] - r.rankSums[j], r.scale, static_cast<double>(r.df2)),
                    c.pairwise[pair], std::string(c.name) + ", pair " + std::to_string(pair));
    }
}

// A complete table is a balanced design: Durbin's T2, p and scale are
// Friedman's, which the program computes by another road.
TEST(DurbinTest, IsFriedmansTestOnACompleteTable) {
    for (const Table& table :
         {kCompleteWithTies, Table{{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 3, 2, 3}}}) {
        const RankMatrix ranks = ranksOf(table);
        const FriedmanResult f = friedmanTest(ranks);
        const DurbinResult d = durbinTest(ranks);
        ASSERT_TRUE(d.t2);
        expectNear(*d.t2, f.t2, "T2");
        EXPECT_EQ(d.df2, f.df2);
        const SquareSums sums = squareSums(ranks, f.rankSums);
        expectNear(d.scale, conoverScale(f.blocks, sums.within, static_cast<double>(f.df2)),
                   "the comparison's scale");
    }
}

TEST(BlockDesignTest, TellsABalancedDesignFromTheOthers) {
    struct Case {
        const char* name;
        Table table;
        bool balanced;
        bool complete;
    };
    const std::vector<Case> cases = {
        {"Conover's ice creams", kIceCream, true, false},
        {"complete", kCompleteWithTies, true, true},
        {"blocks of unequal size", kAssembly, false, false},
        // every block holds two groups and every group appears twice, but
        // pairs meet twice, once or never
        {"pairs meet unequally",
         {{1, 2, NA, NA}, {2, 1, NA, NA}, {NA, NA, 1, 2}, {NA, NA, 2, 1}},
         false,
         false},
        // a block of one value is left out, and what is left is balanced
        {"balanced after a block of one is left out",
         {{1, 2, NA, 5}, {2, NA, 1, NA}, {NA, 1, 2, NA}},
         true,
         false},
    };
    for (const Case& c : cases) {
        const BlockDesign d = blockDesign(ranksOf(c.table));
        EXPECT_EQ(d.balanced, c.balanced) << c.name;
        EXPECT_EQ(d.complete, c.complete) << c.name;
    }
}

TEST(IncompleteBlocksTest, RefuseWhatTheyCannotCompare) {
    // Durbin on an unbalanced design says which condition fails.
    try {
        (void)durbinTest(ranksOf(kAssembly));
        FAIL() << "an unbalanced design was taken";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("different numbers of groups"), std::string::npos)
            << e.what();
    }
    // A group whose only value stands alone in its block.
    try {
        (void)skillingsMackTest(ranksOf({{1, 2, NA}, {2, 1, NA}, {NA, NA, 7}}));
        FAIL() << "a group without a usable value was taken";
    } catch (const DesignError& e) {
        EXPECT_EQ(e.group(), 2);
        EXPECT_NE(std::string(e.what()).find("Group 3"), std::string::npos) << e.what();
    }
    // Groups 1 and 2 never meet 3 and 4.
    try {
        (void)skillingsMackTest(
            ranksOf({{1, 2, NA, NA}, {2, 1, NA, NA}, {NA, NA, 1, 2}, {NA, NA, 2, 1}}));
        FAIL() << "two unconnected sets of groups were compared";
    } catch (const DesignError& e) {
        EXPECT_EQ(e.group(), -1);
    }
}

// Every block tied throughout: no statistic, p = 1, in both tests.
TEST(IncompleteBlocksTest, BlocksTiedThroughoutGiveNoEvidence) {
    const RankMatrix ranks = ranksOf({{2, 5, NA}, {2, NA, 1}, {NA, 5, 1}});
    const DurbinResult d = durbinTest(ranks);
    EXPECT_TRUE(d.allTied);
    EXPECT_FALSE(d.t1);
    EXPECT_EQ(d.p, 1);
    const SkillingsMackResult s = skillingsMackTest(ranks);
    EXPECT_EQ(s.statistic, 0);
    EXPECT_EQ(s.p, 1);
}

}  // namespace
}  // namespace rankora
