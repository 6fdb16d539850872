// The critical-difference diagram of any comparison after Friedman's test:
// its bars against random decisions (a property of every pattern, whether or
// not the decisions form runs in mean-rank order), the control and its
// interval, and the input made from a comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "analysis/posthoc.h"
#include "pictureinputs.h"
#include "plot/posthocinput.h"
#include "plot/rankpictures.h"

namespace rankora::plot {
namespace {

using testing_inputs::byCriticalDifference;

// k groups with distinct mean ranks in a shuffled input order and decisions
// drawn at random (each pair different with probability `density`), or by a
// distance along the mean ranks (which always form runs).
DrawingInput randomDecisions(std::mt19937& random, int k, double density, bool byDistance) {
    std::vector<double> ranks(static_cast<std::size_t>(k));
    for (int g = 0; g < k; ++g) ranks[static_cast<std::size_t>(g)] = 1 + g * 0.37;
    std::shuffle(ranks.begin(), ranks.end(), random);
    std::uniform_real_distribution<double> u(0, 1);
    DrawingInput in = byCriticalDifference(ranks, u(random) * k * 0.4);
    if (!byDistance) {
        in.criticalDifference.reset();
        for (int i = 0; i < k; ++i)
            for (int j = i + 1; j < k; ++j) {
                const bool d = u(random) < density;
                in.differs[static_cast<std::size_t>(i * k + j)] = d;
                in.differs[static_cast<std::size_t>(j * k + i)] = d;
            }
    }
    return in;
}

// Whether the groups that do not differ from each other all lie in runs of
// the mean-rank order: every group's partners without a difference are the
// positions next to it, and their ends never move back.
bool formRuns(const DrawingInput& in, const std::vector<int>& order) {
    const int k = in.groups();
    int lastFirst = 0, lastEnd = 0;
    for (int p = 0; p < k; ++p) {
        int first = p, end = p, together = 1;
        for (int q = 0; q < k; ++q) {
            if (q == p ||
                in.differ(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(q)]))
                continue;
            first = std::min(first, q);
            end = std::max(end, q);
            ++together;
        }
        if (together != end - first + 1 || first < lastFirst || end < lastEnd) return false;
        lastFirst = first;
        lastEnd = end;
    }
    return true;
}

TEST(DiagramBars, NeverJoinGroupsThatDifferAndJoinEveryPairThatDoesNot) {
    std::mt19937 random(20240611);
    int runs = 0, sets = 0;
    for (int round = 0; round < 3000; ++round) {
        const int k = 2 + round % 9;
        const double density = (round / 9 % 5) * 0.2 + 0.1;
        const DrawingInput in = randomDecisions(random, k, density, round % 4 == 0);
        const std::vector<int> order = meanRankOrder(in);
        const NotDifferentBars found = notDifferentBars(in, order);
        const auto differ = [&](int p, int q) {
            return in.differ(order[static_cast<std::size_t>(p)],
                             order[static_cast<std::size_t>(q)]);
        };
        ASSERT_FALSE(found.truncated);
        EXPECT_EQ(found.sets, !formRuns(in, order)) << "round " << round;
        (found.sets ? sets : runs) += 1;
        std::set<std::vector<int>> seen;
        for (const NotDifferentBar& bar : found.bars) {
            const std::vector<int>& m = bar.positions;
            ASSERT_GE(m.size(), 2u);
            ASSERT_TRUE(std::is_sorted(m.begin(), m.end()));
            EXPECT_TRUE(seen.insert(m).second) << "a bar drawn twice";
            EXPECT_EQ(bar.run, m.back() - m.front() + 1 == static_cast<int>(m.size()));
            // Where the decisions form runs, every bar is one.
            if (!found.sets) {
                EXPECT_TRUE(bar.run) << "round " << round;
            }
            // No bar joins two groups found different.
            for (std::size_t a = 0; a < m.size(); ++a)
                for (std::size_t b = a + 1; b < m.size(); ++b)
                    EXPECT_FALSE(differ(m[a], m[b])) << "round " << round;
            // No group outside could join it: the bars are the largest sets.
            for (int p = 0; p < k; ++p) {
                if (std::binary_search(m.begin(), m.end(), p)) continue;
                const bool joins =
                    std::none_of(m.begin(), m.end(), [&](int q) { return differ(p, q); });
                EXPECT_FALSE(joins) << "round " << round << ": position " << p << " fits a bar";
            }
        }
        // Every pair that does not differ shares a bar.
        for (int p = 0; p < k; ++p)
            for (int q = p + 1; q < k; ++q) {
                if (differ(p, q)) continue;
                const bool shared = std::any_of(
                    found.bars.begin(), found.bars.end(), [&](const NotDifferentBar& b) {
                        return std::binary_search(b.positions.begin(), b.positions.end(), p) &&
                               std::binary_search(b.positions.begin(), b.positions.end(), q);
                    });
                EXPECT_TRUE(shared) << "round " << round << ": positions " << p << ", " << q;
            }
    }
    // Both kinds of pattern were met, many times.
    EXPECT_GT(runs, 500);
    EXPECT_GT(sets, 500);
}

// Bars of sets are drawn as a thin line with a dot at each of their groups,
// never at a group outside, and the caption says why.
TEST(DiagramBars, SetsAreDrawnWithADotAtEachGroup) {
    // a and c do not differ, b differs from both: no run joins a and c.
    DrawingInput in = byCriticalDifference({1, 2, 3}, 10);
    in.criticalDifference.reset();
    in.method = "Wilcoxon signed-rank";
    in.adjustment = "Holm-adjusted";
    in.differs = {false, true, false, true, false, true, false, true, false};
    const Drawing d = layoutCdDiagram(in);
    std::vector<double> dots;
    for (const Shape& s : d.shapes)
        if (const auto* c = std::get_if<Circle>(&s))
            if (c->tooltip.starts_with("not significantly different")) dots.push_back(c->centre.x);
    ASSERT_EQ(dots.size(), 2u);
    std::vector<double> lineX;  // the groups' lines from the axis, by mean rank
    for (const Shape& s : d.shapes)
        if (const auto* l = std::get_if<Line>(&s))
            if (l->from.x == l->to.x && l->tooltip.find(": mean rank") != std::string::npos &&
                l->to.y - l->from.y > 15)
                lineX.push_back(l->from.x);
    std::sort(lineX.begin(), lineX.end());
    ASSERT_EQ(lineX.size(), 3u);
    EXPECT_DOUBLE_EQ(dots[0], lineX[0]);
    EXPECT_DOUBLE_EQ(dots[1], lineX[2]);
    EXPECT_NE(d.description.find("do not form runs"), std::string::npos) << d.description;
    EXPECT_NE(d.description.find("Wilcoxon signed-rank"), std::string::npos);
}

TEST(DiagramControl, IntervalOfTheControlOrItsBar) {
    DrawingInput in = byCriticalDifference({1.2, 2.0, 2.9, 3.9}, 1.1);
    in.control = 1;  // mean rank 2.0: 2.9 lies within 1.1, 3.9 not
    in.method = "Dunn-type z";
    in.adjustment = "Bonferroni-adjusted";
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != 1 && j != 1) in.differs[static_cast<std::size_t>(i * 4 + j)] = false;
    EXPECT_TRUE(decisionsFollowCriticalDifference(in));
    Drawing d = layoutCdDiagram(in);
    EXPECT_NE(d.description.find("interval of the control G2"), std::string::npos) << d.description;
    bool interval = false, boldControl = false;
    for (const Shape& s : d.shapes) {
        if (const auto* l = std::get_if<Line>(&s))
            interval = interval || l->tooltip.starts_with("G2 (control)");
        if (const auto* t = std::get_if<Text>(&s))
            boldControl = boldControl || (t->bold && t->text == "G2");
    }
    EXPECT_TRUE(interval);
    EXPECT_TRUE(boldControl);
    // Without a critical difference: one bar of the control and the groups
    // not different from it, here G1 and G3 around it.
    in.criticalDifference.reset();
    const NotDifferentBars found = notDifferentBars(in, meanRankOrder(in));
    ASSERT_EQ(found.bars.size(), 1u);
    EXPECT_EQ(found.bars[0].positions, (std::vector<int>{0, 1, 2}));
    d = layoutCdDiagram(in);
    EXPECT_NE(d.description.find("The bar joins the control G2"), std::string::npos);
}

TEST(PosthocInput, CarriesTheDecisionsTheNameAndTheControl) {
    AnalysisModel model;
    model.loadTable(std::vector<std::vector<std::string>>{{"id", "a", "b", "c", "d", "e", "f"},
                                                          {"A", "1", "2", "1", "1", "1", "2"},
                                                          {"B", "2", "1", "3", "2", "3", "3"},
                                                          {"C", "3", "3", "2", "3", "2", "1"},
                                                          {"D", "4", "4", "4", "4", "4", "4"}},
                    std::nullopt);
    model.calculate();
    ASSERT_TRUE(model.results()->compared);
    const PosthocComparison c(detailsInput(model),
                              {PosthocTest::Nemenyi, Adjustment::None, std::int32_t{3}});
    const DrawingInput in = drawingInputFrom(c, groupNames(model), ',');
    EXPECT_EQ(in.names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(in.method, "Nemenyi");
    EXPECT_EQ(in.adjustment, "family-wise");
    EXPECT_EQ(in.control, 3);
    EXPECT_EQ(in.criticalDifference, c.criticalDifference());
    EXPECT_EQ(in.decimalSeparator, ',');
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(in.differ(i, j), c.differs(i, j));
    EXPECT_THROW(drawingInputFrom(c, {"A"}, '.'), Error);
}

}  // namespace
}  // namespace rankora::plot
