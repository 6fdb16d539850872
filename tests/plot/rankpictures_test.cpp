#include "plot/rankpictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "analysis/model.h"
#include "pictureinputs.h"
#include "plot/modelinput.h"
#include "plot/textmetrics.h"

namespace rankora::plot {
namespace {

using Runs = std::vector<std::pair<int, int>>;
using testing_inputs::byCriticalDifference;
using testing_inputs::manyGroups;

// ---- which groups a bar joins ------------------------------------------------

struct RunCase {
    const char* what;
    std::vector<double> meanRanks;
    double cd;
    Runs runs;  // positions in mean-rank order
};

class BarRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(BarRuns, AreTheMaximalRunsOfGroupsThatDoNotDiffer) {
    const RunCase& c = GetParam();
    const DrawingInput in = byCriticalDifference(c.meanRanks, c.cd);
    EXPECT_EQ(notDifferentRuns(in, meanRankOrder(in)), c.runs) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarRuns,
    ::testing::Values(
        // 1.25, 2.00, 2.75 with CD 1.0494: only the outer pair differs.
        RunCase{"two overlapping runs", {1.25, 2.00, 2.75}, 1.0494, {{0, 1}, {1, 2}}},
        RunCase{"every pair differs", {1, 2, 3, 4}, 0.5, {}},
        RunCase{"no pair differs", {1, 2, 3, 4}, 3, {{0, 3}}},
        RunCase{"two apart", {1, 1.5, 2, 4, 4.5}, 1.2, {{0, 2}, {3, 4}}},
        // Input order is not mean-rank order: positions count in the latter.
        RunCase{"unsorted input", {4.5, 1, 4, 2, 1.5}, 1.2, {{0, 2}, {3, 4}}},
        // A gap exactly the critical difference does not differ.
        RunCase{"gap equal to cd", {1, 2, 3}, 1, {{0, 1}, {1, 2}}},
        RunCase{"a run inside a longer one is not a bar", {1, 1.1, 1.2, 3}, 0.5, {{0, 2}}},
        RunCase{"one group", {1}, 1, {}}),
    [](const ::testing::TestParamInfo<RunCase>& param) {
        return "case" + std::to_string(param.index);
    });

TEST(BarRunsDecisions, FollowTheDecisionsNotTheDistances) {
    // Adjusted decisions need not grow with the distance: here the inner pair
    // b, c differs while the outer a, c does not. A bar joins only groups of
    // which no pair differs, so c stands alone.
    DrawingInput in = byCriticalDifference({1, 2, 3}, 10);
    const int k = 3;
    in.differs.assign(9, false);
    in.differs[1 * k + 2] = in.differs[2 * k + 1] = true;
    EXPECT_EQ(notDifferentRuns(in, meanRankOrder(in)), (Runs{{0, 1}}));
    EXPECT_FALSE(decisionsFollowCriticalDifference(in));
}

TEST(BarRunsDecisions, WithoutComparisonOneRunJoinsAll) {
    DrawingInput in = byCriticalDifference({3, 1, 2, 4}, 0);
    in.compared = false;
    in.criticalDifference.reset();
    in.differs.clear();
    EXPECT_EQ(notDifferentRuns(in, meanRankOrder(in)), (Runs{{0, 3}}));
}

TEST(MeanRankOrder, EqualMeanRanksKeepInputOrder) {
    const DrawingInput in = byCriticalDifference({2, 2, 1, 2}, 1);
    EXPECT_EQ(meanRankOrder(in), (std::vector<int>{2, 0, 1, 3}));
}

// ---- reading a drawing back ----------------------------------------------------

// A caption with its no-break spaces as plain ones.
std::string plain(std::string text) {
    for (std::size_t at; (at = text.find("\xC2\xA0")) != std::string::npos;)
        text.replace(at, 2, " ");
    return text;
}

std::vector<Text> texts(const Drawing& d) {
    std::vector<Text> out;
    for (const Shape& s : d.shapes)
        if (const auto* t = std::get_if<Text>(&s)) out.push_back(*t);
    return out;
}

// The bars of a critical-difference diagram: the lines with their tooltip.
std::vector<Line> bars(const Drawing& d) {
    std::vector<Line> out;
    for (const Shape& s : d.shapes)
        if (const auto* l = std::get_if<Line>(&s))
            if (l->tooltip.starts_with("not significantly different")) out.push_back(*l);
    return out;
}

struct Box {
    double left, right, top, bottom;
};

Box boxOf(const Text& t) {
    const double w = textWidth(t.text, t.size, t.bold);
    const double left = t.at.x - (t.anchor == Anchor::Start    ? 0
                                  : t.anchor == Anchor::Middle ? w / 2
                                                               : w);
    // Ascent and descent of DejaVu Sans: about 0.76 and 0.24 of the size.
    return {left, left + w, t.at.y - 0.76 * t.size, t.at.y + 0.24 * t.size};
}

// Every text lies inside the picture and no two texts overlap: the picture
// can be read.
void expectLegible(const Drawing& d, const std::string& what) {
    const std::vector<Text> all = texts(d);
    for (const Text& t : all) {
        const Box b = boxOf(t);
        EXPECT_GE(b.left, 0) << what << ": '" << t.text << "' sticks out on the left";
        EXPECT_LE(b.right, d.width) << what << ": '" << t.text << "' sticks out on the right";
        EXPECT_GE(b.top, 0) << what << ": '" << t.text << "'";
        EXPECT_LE(b.bottom, d.height) << what << ": '" << t.text << "'";
        EXPECT_GE(t.size, 9) << what << ": '" << t.text << "' is too small to read";
    }
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const Box a = boxOf(all[i]), b = boxOf(all[j]);
            const bool apart =
                a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            EXPECT_TRUE(apart) << what << ": '" << all[i].text << "' overlaps '" << all[j].text
                               << "'";
        }
}

// The names as labelled (their lines joined by blanks), by the name their
// tooltip holds.
std::map<std::string, std::string> nameLabels(const Drawing& d) {
    std::map<std::string, std::string> labels;
    for (const Text& t : texts(d)) {
        if (t.size != 11) continue;  // the names' size; ticks, ranks and captions are smaller
        std::string& label = labels[t.tooltip.substr(0, t.tooltip.find(": mean rank"))];
        label += (label.empty() ? "" : " ") + t.text;
    }
    return labels;
}

bool shownAsLabel(const Drawing& d, const std::string& name) {
    const std::vector<Text> all = texts(d);
    return std::any_of(all.begin(), all.end(), [&](const Text& t) { return t.text == name; });
}

bool inSomeTooltip(const Drawing& d, const std::string& name) {
    return std::any_of(d.shapes.begin(), d.shapes.end(), [&](const Shape& s) {
        return std::visit([&](const auto& shape) { return shape.tooltip.starts_with(name + ":"); },
                          s);
    });
}

// ---- the critical-difference diagram --------------------------------------------

TEST(CdDiagram, DrawsOneBarPerRunAcrossItsGroups) {
    const DrawingInput in = byCriticalDifference({1.0, 1.5, 2.0, 4.0, 4.5, 7.5, 8.0}, 1.2);
    const Drawing d = layoutCdDiagram(in);
    const std::vector<Line> drawn = bars(d);
    const Runs runs = notDifferentRuns(in, meanRankOrder(in));
    ASSERT_EQ(drawn.size(), runs.size());
    ASSERT_EQ(runs.size(), 3u);
    // A bar covers the lines of its first and last group, and no other group.
    std::vector<double> axisX;  // the vertical lines' x, in mean-rank order
    for (const Shape& s : d.shapes)
        if (const auto* l = std::get_if<Line>(&s))
            if (l->from.x == l->to.x && !l->tooltip.empty() && l->to.y - l->from.y > 15)
                axisX.push_back(l->from.x);
    std::sort(axisX.begin(), axisX.end());
    ASSERT_EQ(axisX.size(), in.names.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Line& bar = drawn[r];
        for (std::size_t p = 0; p < axisX.size(); ++p) {
            const bool member =
                static_cast<int>(p) >= runs[r].first && static_cast<int>(p) <= runs[r].second;
            EXPECT_EQ(axisX[p] >= bar.from.x && axisX[p] <= bar.to.x, member)
                << "bar " << r << ", group " << p;
        }
    }
    // Bars that share a lane do not touch.
    for (std::size_t a = 0; a < drawn.size(); ++a)
        for (std::size_t b = a + 1; b < drawn.size(); ++b)
            if (drawn[a].from.y == drawn[b].from.y) {
                EXPECT_TRUE(drawn[a].to.x < drawn[b].from.x || drawn[b].to.x < drawn[a].from.x);
            }
    expectLegible(d, "runs");
}

TEST(CdDiagram, CaptionNamesTheDecisionsAndTheCriticalDifference) {
    DrawingInput in = byCriticalDifference({1.25, 2.00, 2.75}, 1.0494);
    in.blocks = 4;
    in.alpha = 0.1;
    Drawing d = layoutCdDiagram(in);
    EXPECT_NE(plain(d.description).find("Conover, \xCE\xB1 = 0.1, unadjusted"), std::string::npos)
        << d.description;
    EXPECT_NE(plain(d.description).find("CD = 1.0494"), std::string::npos) << d.description;
    EXPECT_NE(plain(d.description).find("k = 3 groups, b = 4 blocks"), std::string::npos)
        << d.description;
    EXPECT_TRUE(shownAsLabel(d, "CD = 1.05"));

    // Adjusted decisions that the critical difference does not give: the
    // caption says so, and no CD scale claims otherwise.
    in.adjustment = "Holm-adjusted";
    in.differs.assign(9, true);
    d = layoutCdDiagram(in);
    EXPECT_NE(plain(d.description).find("Conover, \xCE\xB1 = 0.1, Holm-adjusted"),
              std::string::npos);
    EXPECT_EQ(plain(d.description).find("CD ="), std::string::npos) << d.description;
    EXPECT_FALSE(shownAsLabel(d, "CD = 1.05"));
    EXPECT_TRUE(bars(d).empty());
}

TEST(CdDiagram, WithoutComparisonOneBarJoinsAllAndTheCaptionSaysWhy) {
    DrawingInput in = byCriticalDifference({2.2, 1.3, 3.1, 3.4}, 0);
    in.compared = false;
    in.criticalDifference.reset();
    in.differs.clear();
    in.decimalSeparator = ',';
    const Drawing d = layoutCdDiagram(in);
    const std::vector<Line> drawn = bars(d);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(plain(d.description).find("not significant at \xCE\xB1 = 0,05"), std::string::npos)
        << d.description;
    EXPECT_TRUE(shownAsLabel(d, "1,30")) << "mean ranks with the user's separator";
    expectLegible(d, "no comparison");
}

TEST(CdDiagram, LongNamesTakeTwoLinesAndAreShortenedInTheMiddle) {
    DrawingInput in = byCriticalDifference({1.4, 2.1, 2.9, 3.6}, 1);
    const std::string a = "Gradient boosting with early stopping, tuned on the validation split A";
    const std::string b = "Gradient boosting with early stopping, tuned on the validation split B";
    const std::string cjk = "名前の長いグループ名前の長いグループ名前の長いグループ";
    in.names = {a, b, "short", cjk};
    const Drawing d = layoutCdDiagram(in);
    const auto labels = nameLabels(d);
    ASSERT_EQ(labels.size(), 4u);
    const std::string ellipsis = "\xE2\x80\xA6";
    EXPECT_EQ(labels.at("short"), "short");
    for (const std::string& name : {a, b, cjk}) {
        EXPECT_NE(labels.at(name).find(ellipsis), std::string::npos) << labels.at(name);
        EXPECT_TRUE(inSomeTooltip(d, name)) << name;
    }
    EXPECT_TRUE(labels.at(a).starts_with("Gradient boosting")) << labels.at(a);
    EXPECT_TRUE(labels.at(a).ends_with("split A")) << labels.at(a);
    EXPECT_TRUE(labels.at(b).ends_with("split B")) << labels.at(b);
    // The names with blanks take two lines, the one without keeps one.
    int lines = 0;
    for (const Text& t : texts(d)) lines += t.size == 11;
    EXPECT_EQ(lines, 2 + 2 + 1 + 1);
    expectLegible(d, "long names");
}

TEST(CdDiagram, ThirtyGroupsAreAllNamedAndLegible) {
    const DrawingInput in = manyGroups(30, true);
    const Drawing d = layoutCdDiagram(in);
    for (const std::string& name : in.names) EXPECT_TRUE(inSomeTooltip(d, name)) << name;
    EXPECT_EQ(nameLabels(d).size(), 30u);
    expectLegible(d, "30 groups");
    EXPECT_LT(d.height, 700) << "a page holds it";
}

TEST(CdDiagram, TwoHundredGroupsThinTheNames) {
    const DrawingInput in = manyGroups(200, false);
    const Drawing d = layoutCdDiagram(in);
    const std::size_t named = nameLabels(d).size();
    EXPECT_GE(named, 25u);
    EXPECT_LE(named, 31u);
    // Every group still has its mark with its name.
    for (const std::string& name : in.names) EXPECT_TRUE(inSomeTooltip(d, name)) << name;
    EXPECT_NE(plain(d.description).find("Every 7th group"), std::string::npos) << d.description;
    expectLegible(d, "200 groups");
    EXPECT_EQ(bars(d).size(), notDifferentRuns(in, meanRankOrder(in)).size());
}

TEST(CdDiagram, FewGroups) {
    for (const std::vector<double>& ranks :
         {std::vector<double>{1}, std::vector<double>{1.5, 1.5}}) {
        DrawingInput in = byCriticalDifference(ranks, 0);
        const Drawing d = layoutCdDiagram(in);
        EXPECT_GT(d.height, 0);
        expectLegible(d, std::to_string(ranks.size()) + " groups");
    }
}

// ---- the mean-rank plot ------------------------------------------------------------

// The intervals of the plot by group name: from, to.
std::map<std::string, std::pair<double, double>> intervals(const Drawing& d) {
    std::map<std::string, std::pair<double, double>> out;
    for (const Shape& s : d.shapes)
        if (const auto* l = std::get_if<Line>(&s))
            if (l->from.y == l->to.y && !l->tooltip.empty())
                out[l->tooltip.substr(0, l->tooltip.find(": mean rank"))] = {l->from.x, l->to.x};
    return out;
}

TEST(MeanRankPlot, IntervalsMissEachOtherExactlyForPairsThatDiffer) {
    const DrawingInput in = manyGroups(30, false);
    ASSERT_TRUE(decisionsFollowCriticalDifference(in));
    const Drawing d = layoutMeanRankPlot(in);
    const auto spans = intervals(d);
    ASSERT_EQ(spans.size(), 30u);
    int differing = 0;
    for (int i = 0; i < 30; ++i)
        for (int j = i + 1; j < 30; ++j) {
            const auto& [a0, a1] = spans.at(in.names[static_cast<std::size_t>(i)]);
            const auto& [b0, b1] = spans.at(in.names[static_cast<std::size_t>(j)]);
            EXPECT_EQ(a1 < b0 || b1 < a0, in.differ(i, j))
                << in.names[static_cast<std::size_t>(i)] << " / "
                << in.names[static_cast<std::size_t>(j)];
            differing += in.differ(i, j);
        }
    EXPECT_GT(differing, 0);
    EXPECT_LT(differing, 30 * 29 / 2);
    EXPECT_NE(plain(d.description).find("do not overlap differ significantly"), std::string::npos);
    expectLegible(d, "mean-rank plot");
}

TEST(MeanRankPlot, WithoutComparisonOnlyPoints) {
    DrawingInput in = byCriticalDifference({2.5, 1.5}, 0);
    in.compared = false;
    in.criticalDifference.reset();
    in.differs.clear();
    const Drawing d = layoutMeanRankPlot(in);
    EXPECT_TRUE(intervals(d).empty());
    EXPECT_EQ(std::count_if(d.shapes.begin(), d.shapes.end(),
                            [](const Shape& s) { return std::holds_alternative<Circle>(s); }),
              2);
    EXPECT_NE(plain(d.description).find("not significant at \xCE\xB1 = 0.05"), std::string::npos);
    expectLegible(d, "no comparison");
}

TEST(MeanRankPlot, AdjustedDecisionsAreNotPassedOffAsTheIntervals) {
    DrawingInput in = byCriticalDifference({1, 2, 3}, 1.5);
    in.adjustment = "Holm-adjusted";
    in.differs[0 * 3 + 1] = in.differs[1 * 3 + 0] = true;
    const Drawing d = layoutMeanRankPlot(in);
    EXPECT_NE(plain(d.description).find("need not follow the intervals"), std::string::npos)
        << d.description;
    EXPECT_NE(plain(d.description).find("Holm-adjusted"), std::string::npos);
}

TEST(MeanRankPlot, TwoHundredGroupsThinTheNames) {
    const DrawingInput in = manyGroups(200, true);
    const Drawing d = layoutMeanRankPlot(in);
    EXPECT_EQ(std::count_if(d.shapes.begin(), d.shapes.end(),
                            [](const Shape& s) { return std::holds_alternative<Circle>(s); }),
              200);
    for (const std::string& name : in.names) EXPECT_TRUE(inSomeTooltip(d, name)) << name;
    expectLegible(d, "200 groups");
}

// ---- input that holds no picture --------------------------------------------------------

TEST(DrawingInputCheck, RefusesWhatCannotBeDrawn) {
    const DrawingInput good = byCriticalDifference({1, 2, 3}, 1);
    std::vector<std::pair<const char*, DrawingInput>> bad;
    DrawingInput in = good;
    in.names.clear();
    in.meanRanks.clear();
    bad.emplace_back("no groups", in);
    in = good;
    in.meanRanks.pop_back();
    bad.emplace_back("sizes", in);
    in = good;
    in.meanRanks[1] = std::nan("");
    bad.emplace_back("not a number", in);
    in = good;
    in.differs.pop_back();
    bad.emplace_back("decisions", in);
    for (const auto& [what, input] : bad) {
        EXPECT_THROW(layoutCdDiagram(input), Error) << what;
        EXPECT_THROW(layoutMeanRankPlot(input), Error) << what;
    }
}

// ---- from the analysis model ---------------------------------------------------------------

AnalysisModel calculated(const std::string& alpha, int sortOrder) {
    AnalysisModel m;
    m.loadTable({{"", "a", "b", "c", "d"},
                 {"R1", "1", "2", "1", "1"},
                 {"R2", "2", "1", "3", "2"},
                 {"R3", "3", "3", "2", "3"}},
                std::nullopt);
    m.setAlphaText(alpha);
    m.setComparisonOrder(sortOrder == 1 ? ComparisonOrder::MeanRank : ComparisonOrder::Input);
    m.calculate();
    return m;
}

TEST(ModelInput, TakesTheMarksOfTheComparisonByInputRow) {
    // Ordered by mean rank or not, the pairs are those of the input rows.
    for (int sortOrder : {0, 1}) {
        const AnalysisModel m = calculated("0.1", sortOrder);
        const DrawingInput in = drawingInputFrom(m);
        EXPECT_EQ(in.names, (std::vector<std::string>{"R1", "R2", "R3"}));
        ASSERT_EQ(in.meanRanks.size(), 3u);
        EXPECT_DOUBLE_EQ(in.meanRanks[0], 1.25);
        EXPECT_DOUBLE_EQ(in.meanRanks[2], 2.75);
        EXPECT_EQ(in.blocks, 4);
        EXPECT_DOUBLE_EQ(in.alpha, 0.1);
        ASSERT_TRUE(in.compared);
        ASSERT_TRUE(in.criticalDifference);
        EXPECT_NEAR(*in.criticalDifference, 1.0494, 5e-5);
        EXPECT_TRUE(in.differ(0, 2) && in.differ(2, 0));
        EXPECT_FALSE(in.differ(0, 1) || in.differ(1, 2) || in.differ(2, 1));
        EXPECT_TRUE(decisionsFollowCriticalDifference(in));
    }
}

TEST(ModelInput, NoComparisonAndNoCalculation) {
    const DrawingInput in = drawingInputFrom(calculated("0.05", 0));
    EXPECT_FALSE(in.compared);
    EXPECT_FALSE(in.criticalDifference);
    EXPECT_TRUE(in.differs.empty());

    AnalysisModel fresh;
    EXPECT_THROW(drawingInputFrom(fresh), Error);
    fresh.newTable(3, 4);
    EXPECT_THROW(drawingInputFrom(fresh), Error);
}

}  // namespace
}  // namespace rankora::plot
