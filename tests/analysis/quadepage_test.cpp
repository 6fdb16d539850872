// Quade's test against R 4.2.2's stats::quade.test and Page's test against
// scipy 1.10.1's scipy.stats.page_trend_test (Debian's python3-scipy). The
// tables are written with groups in rows and blocks in columns; both R and
// scipy take blocks in rows, hence the t() and .T. Each case names its call.
// R's values are printed with sprintf("%.17g"), scipy's with repr().
//
//   q <- function(Y) { r <- quade.test(t(Y)); c(r$statistic, r$parameter, r$p.value) }
//
//   def page(Y, order=None):      # order: the groups (from 0), lowest predicted first
//       pr = None
//       if order: pr = [order.index(g) + 1 for g in range(len(Y))]
//       return page_trend_test(np.array(Y, dtype=float).T, predicted_ranks=pr)

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "analysis/friedman.h"
#include "analysis/page.h"
#include "analysis/quade.h"
#include "valuefixture.h"

namespace rankora {
namespace {

using testing::NA;
using testing::ranksOf;
using testing::valuesOf;
using Table = std::vector<std::vector<double>>;

void expectNear(double actual, double expected, const std::string& what, double rel = 1e-12) {
    EXPECT_NEAR(actual, expected, rel * std::max(1.0, std::fabs(expected))) << what;
}

struct QuadeCase {
    const char* name;
    Table table;
    std::optional<double> f;
    std::int64_t df1, df2;
    double p;
};

TEST(QuadeTest, AgreesWithR) {
    const std::vector<QuadeCase> cases = {
        // quade.test(dataFreq), the stores of ?quade.test (Conover 1999, section 5.8)
        {"Conover's stores",
         {{5, 1, 16, 5, 10, 19, 10},
          {4, 3, 12, 4, 9, 18, 7},
          {7, 1, 22, 3, 7, 28, 6},
          {10, 0, 22, 5, 13, 37, 8},
          {12, 2, 35, 4, 10, 58, 7}},
         3.8292515841753727,
         4,
         24,
         0.015189020073274592},
        // q(rbind(c(1,2,1,1), c(2,1,3,2), c(3,3,2,3))): equal ranges, so Friedman's T2
        {"equal ranges",
         {{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 3, 2, 3}},
         3.8571428571428572,
         2,
         6,
         0.083740234375},
        // q(rbind(c(1,4,2,2,7), c(1,6,2,5,3), c(3,5,2,4,3), c(2,4,0,4,5)))
        {"ties in the values and the ranges",
         {{1, 4, 2, 2, 7}, {1, 6, 2, 5, 3}, {3, 5, 2, 4, 3}, {2, 4, 0, 4, 5}},
         0.046997389033942558,
         3,
         12,
         0.98582300690882096},
        // q(rbind(c(1.5,3), c(2.5,1), c(0.5,2)))
        {"two blocks", {{1.5, 3}, {2.5, 1}, {0.5, 2}}, 0.33333333333333331, 2, 2, 0.75},
        // q(rbind(c(1,2,3), c(4,5,6), c(7,8,9))): A = B, no F, p = (3!)^(1 - 3)
        {"the same order in every block",
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         std::nullopt,
         2,
         4,
         0.027777777777777776},
        // set.seed(31); Y <- matrix(round(rnorm(6*10, mean = rep(c(0,.3,.6,.9,1.2,1.5), 10)), 1),
        // nrow = 6); q(Y)
        {"six groups, ten blocks",
         {{0.1, 0.4, 0.2, 0.0, -0.1, -1.3, -1.5, -1.8, 0.5, -0.0},
          {0.1, 1.2, -0.7, -0.6, 0.4, 1.1, -0.8, 0.7, 0.2, -0.6},
          {2.2, -0.7, -0.4, -1.0, 2.9, 1.3, -0.0, -0.2, 2.0, 0.5},
          {1.9, 0.2, -0.0, 0.7, 0.9, -0.1, -0.6, 0.9, 2.3, 1.7},
          {2.7, 0.1, 1.2, 1.8, 1.0, 1.3, 1.1, 1.0, 0.3, -0.2},
          {1.1, 1.2, 2.4, 2.3, 1.5, 1.4, 1.8, -1.0, 3.1, 0.8}},
         5.3953485602686548,
         5,
         45,
         0.00057052103475502074},
    };
    for (const QuadeCase& c : cases) {
        const ValueMatrix values = valuesOf(c.table);
        const QuadeResult r = quadeTest(values, ranksWithinBlocks(values));
        ASSERT_EQ(r.statistic.has_value(), c.f.has_value()) << c.name;
        if (c.f) expectNear(*r.statistic, *c.f, c.name);
        EXPECT_EQ(r.df1, c.df1) << c.name;
        EXPECT_EQ(r.df2, c.df2) << c.name;
        expectNear(r.p, c.p, c.name);
    }
}

TEST(QuadeTest, EdgesOfTheTable) {
    // Tied throughout: R says (k!)^(1 - b); here, as for Friedman's test, 1.
    const ValueMatrix tied = valuesOf({{2, 5, 1}, {2, 5, 1}, {2, 5, 1}});
    const QuadeResult r = quadeTest(tied, ranksWithinBlocks(tied));
    EXPECT_FALSE(r.statistic);
    EXPECT_EQ(r.p, 1);
    // One block: no F, p = 1.
    const ValueMatrix one = valuesOf({{1}, {3}, {2}});
    EXPECT_EQ(quadeTest(one, ranksWithinBlocks(one)).p, 1);
    const ValueMatrix holes = valuesOf({{1, 2}, {NA, 1}, {3, 3}});
    EXPECT_THROW((void)quadeTest(holes, ranksWithinBlocks(holes)), Error);
}

struct PageCase {
    const char* name;
    Table table;
    std::vector<std::int32_t> order;  // empty: input order
    double l;
    double p;
    PageMethod method;
};

TEST(PageTest, AgreesWithScipy) {
    const std::vector<PageCase> cases = {
        // page([[1,2,1,1],[2,1,3,2],[3,3,2,3]])
        {"three by four",
         {{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 3, 2, 3}},
         {},
         54,
         0.02546296296296296,
         PageMethod::Exact},
        // page(..., order=[2,1,0])
        {"three by four, the order reversed",
         {{1, 2, 1, 1}, {2, 1, 3, 2}, {3, 3, 2, 3}},
         {2, 1, 0},
         42,
         0.9930555555555555,
         PageMethod::Exact},
        // page([[1,2,2,3,1],[2,2,1,3,2],[3,1,3,3,4],[4,5,4,1,3]]): L = 136.5, p of L >= 136
        {"ties: L a half",
         {{1, 2, 2, 3, 1}, {2, 2, 1, 3, 2}, {3, 1, 3, 3, 4}, {4, 5, 4, 1, 3}},
         {},
         136.5,
         0.052384113578639396,
         PageMethod::Exact},
        // rng = np.random.default_rng(5)
        // Y = np.round(rng.normal(size=(5, 12)) + np.arange(5)[:, None] * 0.3, 1); page(Y)
        {"five by twelve",
         {{-0.8, -1.3, -0.2, 0.4, 1.1, 0.1, -0.6, -0.8, 0.7, 1.6, 0.3, -1.2},
          {-0.7, 1.9, 0.5, -1.4, 0.2, -0.9, -0.3, -0.2, -0.4, 0.9, 0.2, -0.3},
          {1.0, 1.4, -1.0, 0.3, -0.4, 0.4, -0.7, 0.6, 0.6, 0.3, -0.4, 0.2},
          {-0.2, -0.5, 1.1, -0.2, 2.1, 1.6, -1.1, 1.2, -0.2, 0.9, 0.9, -1.1},
          {1.0, 0.9, 2.2, 0.0, 1.9, 0.1, 0.9, 0.4, 2.6, 1.8, 3.6, 1.8}},
         {},
         588,
         0.002659914444978956,
         PageMethod::Exact},
        // then Y9 = np.round(rng.normal(size=(9, 6)) + np.arange(9)[:, None] * 0.2, 1)
        // page(Y9, order=[0,2,1,3,4,5,6,8,7]): nine groups, the normal approximation
        {"nine by six",
         {{0.8, 0.8, -0.6, -0.1, 1.4, -0.4},
          {0.4, 0.2, 0.8, -0.2, 0.0, 0.4},
          {0.5, -0.5, 1.3, -0.9, -0.8, -0.9},
          {1.6, 0.2, -0.4, -0.5, 1.0, -0.5},
          {-0.5, 1.4, -0.4, 0.5, 0.8, 0.4},
          {0.9, 2.3, 0.5, -0.3, -0.8, 0.8},
          {0.8, 1.5, 0.7, 0.7, 0.5, 0.7},
          {1.6, 1.0, 1.5, 3.3, 1.9, -0.2},
          {3.3, 1.9, 0.7, 2.5, 1.6, 1.0}},
         {0, 2, 1, 3, 4, 5, 6, 8, 7},
         1553,
         4.677547558946137e-05,
         PageMethod::Normal},
    };
    for (const PageCase& c : cases) {
        const RankMatrix ranks = ranksOf(c.table);
        std::vector<std::int32_t> order = c.order;
        if (order.empty()) {
            order.resize(c.table.size());
            std::iota(order.begin(), order.end(), 0);
        }
        const PageResult r = pageTest(ranks, order);
        EXPECT_EQ(r.l, c.l) << c.name;
        expectNear(r.p, c.p, c.name, 1e-11);
        EXPECT_EQ(r.method, c.method) << c.name;
    }
}

// scipy's choice between the methods, at its edges.
TEST(PageTest, ChoosesTheExactPWhereScipyDoes) {
    EXPECT_EQ(pageMethod(12, 8), PageMethod::Exact);
    EXPECT_EQ(pageMethod(13, 4), PageMethod::Normal);
    EXPECT_EQ(pageMethod(20, 3), PageMethod::Exact);
    EXPECT_EQ(pageMethod(21, 3), PageMethod::Normal);
    EXPECT_EQ(pageMethod(2, 9), PageMethod::Normal);
}

TEST(PageTest, RefusesWhatScipyRefuses) {
    const RankMatrix ranks = ranksOf({{1, 2}, {2, 1}, {3, 3}});
    EXPECT_THROW((void)pageTest(ranks, std::vector<std::int32_t>{0, 1}),
                 Error);  // two groups named
    EXPECT_THROW((void)pageTest(ranks, std::vector<std::int32_t>{0, 1, 1}), Error);  // one twice
    EXPECT_THROW((void)pageTest(ranksOf({{1}, {2}, {3}}), std::vector<std::int32_t>{0, 1, 2}),
                 Error);  // one block
    EXPECT_THROW((void)pageTest(ranksOf({{1, 2}, {2, 1}}), std::vector<std::int32_t>{0, 1}),
                 Error);  // two groups
}

}  // namespace
}  // namespace rankora
