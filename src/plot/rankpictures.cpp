#include "plot/rankpictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "analysis/letters.h"
#include "core/error.h"
#include "plot/textmetrics.h"

namespace rankora::plot {

namespace {

// ---- measures shared by both pictures (units, see drawing.h) ----------------

constexpr double kWidth = 640;
constexpr double kMargin = 12;
constexpr double kFont = 11;      // group names
constexpr double kSmall = 9.5;    // ticks, mean ranks, captions
constexpr double kRowPitch = 15;  // one named group per row
constexpr double kThinLine = 0.8;
constexpr Color kInk{0x20, 0x20, 0x20};
constexpr Color kMuted{0x55, 0x55, 0x55};
constexpr Color kGrid{0xE3, 0xE3, 0xE3};
constexpr const char* kAlphaSign = "\xCE\xB1";  // α
constexpr const char* kEnDash = "\xE2\x80\x93";
// " = " that a caption never breaks.
constexpr const char* kIs = "\xC2\xA0=\xC2\xA0";
constexpr const char* kNoBreak = "\xC2\xA0";

std::string fixed(double value, int decimals, char separator) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string text(buf);
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

// alpha as the user wrote it, in its shortest form (0.05, 0.1, 1e-05).
std::string shortest(double value, char separator) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    std::string text(buf, end);
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

std::string alphaText(const DrawingInput& in) {
    return std::string(kAlphaSign) + kIs + shortest(in.alpha, in.decimalSeparator);
}

std::string decisionText(const DrawingInput& in) {
    std::string text = in.method.empty() ? alphaText(in) : in.method + ", " + alphaText(in);
    if (!in.adjustment.empty()) text += ", " + in.adjustment;
    return text;
}

bool decided(const DrawingInput& in, int i, int j) {
    return i != j && (!in.control || i == *in.control || j == *in.control);
}

std::string sizesText(const DrawingInput& in) {
    std::string text = "k" + std::string(kIs) + std::to_string(in.groups()) + kNoBreak + "groups";
    if (in.blocks > 0)
        text += ", b" + std::string(kIs) + std::to_string(in.blocks) + kNoBreak + "blocks";
    return text;
}

std::string ordinal(int n) {
    const int lastTwo = n % 100;
    const char* suffix = "th";
    if (lastTwo < 11 || lastTwo > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

void validate(const DrawingInput& in) {
    const std::size_t k = in.names.size();
    if (k == 0) throw Error("Nothing to draw: the results hold no groups");
    if (in.meanRanks.size() != k)
        throw Error("Cannot draw the results: " + std::to_string(k) + " group names but " +
                    std::to_string(in.meanRanks.size()) + " mean ranks");
    for (double m : in.meanRanks)
        if (!std::isfinite(m)) throw Error("Cannot draw the results: a mean rank is not a number");
    if (in.compared && in.differs.size() != k * k)
        throw Error("Cannot draw the results: the decisions do not cover every pair of groups");
    if (in.criticalDifference &&
        !(std::isfinite(*in.criticalDifference) && *in.criticalDifference >= 0))
        throw Error("Cannot draw the results: the critical difference is not a number");
    if (in.control && (*in.control < 0 || static_cast<std::size_t>(*in.control) >= k))
        throw Error("Cannot draw the results: the control is not one of the groups");
}

// Which positions (in mean-rank order) carry their name: all up to
// kAllLabelsUpTo groups, beyond that every stride-th and the last.
struct Labels {
    int stride = 1;
    std::vector<int> positions;
};

Labels thinnedLabels(int k, int stride) {
    Labels labels;
    labels.stride = std::max(1, stride);
    for (int p = 0; p < k; p += labels.stride) labels.positions.push_back(p);
    // The last group is named too, in place of the one before when that is
    // nearer than the stride.
    if (labels.positions.back() != k - 1) {
        if (labels.positions.size() > 1) labels.positions.pop_back();
        labels.positions.push_back(k - 1);
    }
    return labels;
}

double widest(const std::vector<std::string>& texts, double size) {
    double w = 0;
    for (const std::string& t : texts) w = std::max(w, textWidth(t, size));
    return w;
}

// Integer tick steps of 1, 2, 5, 10, … at least minGap units apart.
int tickStep(double unitsPerRank, double minGap) {
    for (int magnitude = 1;; magnitude *= 10)
        for (int m : {1, 2, 5})
            if (m * magnitude * unitsPerRank >= minGap || m * magnitude > 1000000)
                return m * magnitude;
}

// The labelled ticks of an axis from lo to hi (unitsPerRank units a rank):
// the multiples of a step of 1, 2, 5, 10, … that keeps them kTickGap apart
// and, with `withEnds`, the rank 1 and the end of the axis, before which a
// multiple too near gives way.
constexpr double kTickGap = 22;

std::vector<int> tickValues(double lo, double hi, double unitsPerRank, bool withEnds) {
    const int step = tickStep(unitsPerRank, kTickGap);
    const int first = static_cast<int>(std::ceil(lo - 1e-9));
    const int last = static_cast<int>(std::floor(hi + 1e-9));
    const auto near = [&](int a, int b) { return std::abs(a - b) * unitsPerRank < kTickGap; };
    std::vector<int> fixedTicks;
    if (withEnds && first <= 1 && 1 <= last) fixedTicks.push_back(1);
    if (withEnds && last != 1) fixedTicks.push_back(last);
    std::vector<int> ticks = fixedTicks;
    for (int r = (first + step - 1) / step * step; r <= last; r += step) {
        if (r < first || r < 1) continue;  // no rank below 1
        if (std::none_of(fixedTicks.begin(), fixedTicks.end(),
                         [&](int f) { return f == r || near(f, r); }))
            ticks.push_back(r);
    }
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// A name with its mean rank, for tooltips.
std::string groupTooltip(const DrawingInput& in, int g) {
    return in.names[static_cast<std::size_t>(g)] + ": mean rank " +
           fixed(in.meanRanks[static_cast<std::size_t>(g)], 2, in.decimalSeparator);
}

// The caption as lines of text from `y` down; returns the y below them.
double addCaption(Drawing& d, const std::string& caption, double y) {
    const double lineHeight = kSmall * 1.4;
    for (const std::string& line : wrapWords(caption, kSmall, d.width - 2 * kMargin)) {
        y += lineHeight;
        d.shapes.push_back(
            Text{{kMargin, y}, line, kSmall, Anchor::Start, false, false, kMuted, {}});
    }
    d.description = caption;
    return y;
}

void addLine(Drawing& d, Point a, Point b, double width, Color color, std::string tooltip = {}) {
    d.shapes.push_back(Line{a, b, width, color, std::move(tooltip)});
}

void addText(Drawing& d, Point at, std::string text, double size, Anchor anchor, Color color,
             std::string tooltip = {}) {
    d.shapes.push_back(
        Text{at, std::move(text), size, anchor, false, false, color, std::move(tooltip)});
}

constexpr double kLineHeight = 12.5;  // of a name on two lines

// The lines of a name's label: the name when it fits into maxWidth; else its
// words on up to maxLines lines, the last shortened in the middle when the
// rest does not fit (so names that differ at their end stay apart). The
// tooltip of every line holds the name in full.
std::vector<std::string> labelLines(const std::string& name, double maxWidth, int maxLines) {
    if (textWidth(name, kFont) <= maxWidth || maxLines <= 1)
        return {elideMiddle(name, kFont, false, maxWidth)};
    const std::vector<std::string> wrapped = wrapWords(name, kFont, maxWidth);
    std::vector<std::string> lines;
    std::string rest;
    for (const std::string& line : wrapped) {
        if (lines.size() + 1 < static_cast<std::size_t>(maxLines))
            lines.push_back(elideMiddle(line, kFont, false, maxWidth));
        else
            rest += (rest.empty() ? "" : " ") + line;
    }
    if (!rest.empty()) lines.push_back(elideMiddle(rest, kFont, false, maxWidth));
    if (lines.empty()) lines.emplace_back();
    return lines;
}

// A label's lines, centred on the baseline of a one-line label at y.
void addLabel(Drawing& d, const std::vector<std::string>& lines, double x, double y, Anchor anchor,
              const std::string& tooltip, bool bold = false) {
    const double first = y - (static_cast<double>(lines.size()) - 1) / 2 * kLineHeight;
    for (std::size_t i = 0; i < lines.size(); ++i)
        d.shapes.push_back(Text{{x, first + static_cast<double>(i) * kLineHeight},
                                lines[i],
                                kFont,
                                anchor,
                                bold,
                                false,
                                kBlack,
                                tooltip});
}

}  // namespace

void checkDrawingInput(const DrawingInput& input) {
    validate(input);
}

std::vector<int> meanRankOrder(const DrawingInput& in) {
    std::vector<int> order(in.names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return in.meanRanks[static_cast<std::size_t>(a)] <
               in.meanRanks[static_cast<std::size_t>(b)];
    });
    return order;
}

std::vector<std::pair<int, int>> notDifferentRuns(const DrawingInput& in,
                                                  const std::vector<int>& order) {
    const int k = static_cast<int>(order.size());
    std::vector<std::pair<int, int>> runs;
    if (k < 2) return runs;
    if (!in.compared) {
        runs.emplace_back(0, k - 1);
        return runs;
    }
    // reach: the last position j such that no two groups of [i, j] differ. It
    // never falls as i grows (a run stays a run without its first group), so
    // one sweep finds every run, each new group checked against the run so far.
    int previous = -1;
    for (int i = 0, j = 0; i < k; ++i) {
        j = std::max(j, i);
        for (; j + 1 < k; ++j) {
            bool joins = true;
            for (int m = i; m <= j && joins; ++m)
                joins = !in.differ(order[static_cast<std::size_t>(m)],
                                   order[static_cast<std::size_t>(j + 1)]);
            if (!joins) break;
        }
        if (j > i && j > previous) runs.emplace_back(i, j);
        previous = j;
    }
    return runs;
}

NotDifferentBars notDifferentBars(const DrawingInput& in, const std::vector<int>& order) {
    NotDifferentBars out;
    const int k = static_cast<int>(order.size());
    const auto asBar = [](std::vector<int> positions) {
        NotDifferentBar bar;
        bar.run = positions.back() - positions.front() + 1 == static_cast<int>(positions.size());
        bar.positions = std::move(positions);
        return bar;
    };
    if (k < 2) return out;
    if (in.compared && in.control) {
        std::vector<int> with;
        for (int p = 0; p < k; ++p) {
            const int g = order[static_cast<std::size_t>(p)];
            if (g == *in.control || !in.differ(*in.control, g)) with.push_back(p);
        }
        if (with.size() > 1) out.bars.push_back(asBar(std::move(with)));
        out.sets = !out.bars.empty() && !out.bars.front().run;
        return out;
    }
    const std::vector<std::pair<int, int>> runs = notDifferentRuns(in, order);
    const auto runBars = [&] {
        std::vector<NotDifferentBar> bars;
        for (const auto& [first, last] : runs) {
            NotDifferentBar bar;
            for (int p = first; p <= last; ++p) bar.positions.push_back(p);
            bars.push_back(std::move(bar));
        }
        return bars;
    };
    out.bars = runBars();
    if (!in.compared) return out;
    // Do the runs hold every pair that does not differ? Then they are the
    // largest sets too. (A run stays a run without its ends, and the runs
    // come in order of their first position with growing last ones.)
    std::vector<int> reach(static_cast<std::size_t>(k), -1);  // the furthest run end from p
    for (const auto& [first, last] : runs)
        for (int p = first; p <= last; ++p)
            reach[static_cast<std::size_t>(p)] = std::max(reach[static_cast<std::size_t>(p)], last);
    bool held = true;
    for (int p = 0; p < k && held; ++p)
        for (int q = p + 1; q < k && held; ++q)
            if (!in.differ(order[static_cast<std::size_t>(p)], order[static_cast<std::size_t>(q)]))
                held = q <= reach[static_cast<std::size_t>(p)];
    if (held) return out;
    out.sets = true;
    try {
        // The general algorithm's work grows with the sets it holds on its
        // way: many groups, or many sets, get the runs instead.
        if (k > kMostSetGroups) throw Error("too many groups for sets");
        const auto sets = notDifferentSets(
            static_cast<std::size_t>(k),
            [&](std::size_t p, std::size_t q) { return in.differ(order[p], order[q]); }, 2000);
        std::vector<NotDifferentBar> bars;
        for (const auto& set : sets) {
            if (set.size() < 2) continue;
            bars.push_back(asBar(std::vector<int>(set.begin(), set.end())));
        }
        if (bars.size() <= kMostSetBars) {
            out.bars = std::move(bars);
            return out;
        }
    } catch (const Error&) {
        // More sets than letters: the runs below.
    }
    out.truncated = true;
    return out;
}

bool decisionsFollowCriticalDifference(const DrawingInput& in) {
    if (!in.compared || !in.criticalDifference) return false;
    const double cd = *in.criticalDifference;
    const double tolerance = 1e-9 * std::max(1.0, cd);
    const int k = in.groups();
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j) {
            if (!decided(in, i, j)) continue;
            const double gap = std::fabs(in.meanRanks[static_cast<std::size_t>(i)] -
                                         in.meanRanks[static_cast<std::size_t>(j)]);
            if (in.differ(i, j) != (gap > cd) && std::fabs(gap - cd) > tolerance) return false;
        }
    return true;
}

// ---- the critical-difference diagram ----------------------------------------

namespace {

// The horizontal measures of the diagram: a column of names and mean ranks on
// each side, the axis between them.
struct CdColumns {
    double width = kWidth;         // of the whole diagram
    double nameWidth[2] = {0, 0};  // left, right
    double rankWidth[2] = {0, 0};
    double lineEnd[2] = {0, 0};  // where the lines from the axis end
    double axisFrom = 0, axisTo = 0;
    double axisMax = 2;  // the highest rank on the axis
    double x(double meanRank) const {
        return axisFrom + (meanRank - 1) / (axisMax - 1) * (axisTo - axisFrom);
    }
};

constexpr double kNameColumnMax = 150;
// The axis gets this much room a rank, between its least and its most; long
// names widen the diagram up to kCdWidthMax to give it that.
constexpr double kAxisPerRank = 11, kAxisLeast = 220, kAxisMost = 360, kCdWidthMax = 760;
constexpr double kGap = 6;         // between a name and its mean rank
constexpr double kLineLead = 4;    // between a mean rank and its line
constexpr double kAxisInset = 16;  // the shortest line reaching the axis
constexpr double kBarWidth = 3.5;
constexpr double kBarOverhang = 2.5;
constexpr double kLanePitch = 7;

CdColumns cdColumns(const DrawingInput& in, const std::vector<int> (&side)[2],
                    const std::vector<std::vector<std::string>>& labels,
                    const std::vector<std::string>& rankTexts) {
    CdColumns c;
    for (int s = 0; s < 2; ++s) {
        std::vector<std::string> lines, ranks;
        for (int g : side[s]) {
            const auto& label = labels[static_cast<std::size_t>(g)];
            lines.insert(lines.end(), label.begin(), label.end());
            ranks.push_back(rankTexts[static_cast<std::size_t>(g)]);
        }
        c.nameWidth[s] = widest(lines, kFont);
        c.rankWidth[s] = widest(ranks, kSmall);
        // The control's name is bold.
        for (int g : side[s])
            if (in.control && *in.control == g)
                for (const std::string& line : labels[static_cast<std::size_t>(g)])
                    c.nameWidth[s] = std::max(c.nameWidth[s], textWidth(line, kFont, true));
    }
    c.axisMax = std::max(2, in.groups());
    const double axis = std::clamp(kAxisPerRank * (c.axisMax - 1), kAxisLeast, kAxisMost);
    double sides = 2 * kAxisInset;
    for (int s = 0; s < 2; ++s)
        sides += kMargin + c.nameWidth[s] + kGap + c.rankWidth[s] + kLineLead;
    c.width = std::clamp(std::ceil(sides + axis), kWidth, kCdWidthMax);
    c.lineEnd[0] = kMargin + c.nameWidth[0] + kGap + c.rankWidth[0] + kLineLead;
    c.lineEnd[1] = c.width - kMargin - c.nameWidth[1] - kGap - c.rankWidth[1] - kLineLead;
    c.axisFrom = c.lineEnd[0] + kAxisInset;
    c.axisTo = c.lineEnd[1] - kAxisInset;
    return c;
}

// The scale above the axis: "CD" over a bracket as long as the critical
// difference, and the axis title. Returns the y below it.
double addCdScale(Drawing& d, const DrawingInput& in, const CdColumns& c, bool withCd, double y) {
    const double baseline = y + kSmall;
    addText(d, {c.axisTo, baseline}, "mean rank", kSmall, Anchor::End, kMuted);
    if (!withCd) return baseline + 6;
    const double cd = *in.criticalDifference;
    const double to = std::min(c.axisTo, c.x(1 + cd));
    const double barY = baseline + 6;
    const std::string label = "CD = " + fixed(cd, 2, in.decimalSeparator);
    addText(d, {(c.axisFrom + to) / 2, baseline}, label, kSmall, Anchor::Middle, kInk,
            "critical difference of mean ranks: " + fixed(cd, 4, in.decimalSeparator));
    addLine(d, {c.axisFrom, barY}, {to, barY}, 1.2, kInk);
    addLine(d, {c.axisFrom, barY - 3}, {c.axisFrom, barY + 3}, 1, kInk);
    addLine(d, {to, barY - 3}, {to, barY + 3}, 1, kInk);
    return barY + 8;
}

// The axis with its ticks and their labels above it. Returns the axis's y.
double addCdAxis(Drawing& d, const CdColumns& c, double y) {
    const double unit = (c.axisTo - c.axisFrom) / (c.axisMax - 1);
    const int top = static_cast<int>(c.axisMax);
    const std::vector<int> labelled = tickValues(1, top, unit, true);
    const double labelBaseline = y + kSmall;
    const double axisY = labelBaseline + 3 + 5;
    for (int r : labelled) {
        addLine(d, {c.x(r), axisY - 5}, {c.x(r), axisY}, kThinLine, kInk);
        addText(d, {c.x(r), labelBaseline}, std::to_string(r), kSmall, Anchor::Middle, kInk);
    }
    // Every rank gets a short tick where there is room for it, and so do the
    // half ranks when every rank is labelled and the axis is wide.
    if (unit >= 4)
        for (int r = 1; r <= top; ++r)
            if (!std::binary_search(labelled.begin(), labelled.end(), r))
                addLine(d, {c.x(r), axisY - 3}, {c.x(r), axisY}, kThinLine, kInk);
    if (unit >= 24)
        for (int r = 1; r < top; ++r)
            addLine(d, {c.x(r + 0.5), axisY - 2.5}, {c.x(r + 0.5), axisY}, kThinLine, kInk);
    addLine(d, {c.axisFrom, axisY}, {c.axisTo, axisY}, 1, kInk);
    return axisY;
}

// The bars, packed into as few lanes below the axis as they allow; many
// lanes (of many groups) are packed closer, so the bars take at most
// kBarsHeight. Returns the y below the lowest.
constexpr double kBarsHeight = 84;

std::string barTooltip(const DrawingInput& in, const std::vector<int>& order,
                       const std::vector<int>& positions) {
    std::string tooltip = "not significantly different:";
    const std::size_t shown = std::min<std::size_t>(positions.size(), 8);
    for (std::size_t i = 0; i < shown; ++i)
        tooltip +=
            (i == 0 ? " " : ", ") +
            in.names[static_cast<std::size_t>(order[static_cast<std::size_t>(positions[i])])];
    if (positions.size() > shown)
        tooltip += " and " + std::to_string(positions.size() - shown) + " more";
    return tooltip;
}

// The bars, packed into as few lanes below the axis as they allow; many
// lanes (of many groups) are packed closer, so the bars take at most
// kBarsHeight. A bar of groups that are not consecutive is a thin line
// with a dot at each of its groups. Against a control with a critical
// difference, its interval of ± CD instead. Returns the y below the lowest.
double addCdBars(Drawing& d, const DrawingInput& in, const CdColumns& c,
                 const std::vector<int>& order, double axisY, bool withCd) {
    const auto xAt = [&](int position) {
        return c.x(
            in.meanRanks[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])]);
    };
    const double top = axisY + 9;
    if (in.compared && in.control && withCd) {
        const double m = in.meanRanks[static_cast<std::size_t>(*in.control)];
        const double cd = *in.criticalDifference;
        const double from = c.x(std::max(1.0, m - cd)), to = c.x(std::min(c.axisMax, m + cd));
        const std::string tooltip = in.names[static_cast<std::size_t>(*in.control)] +
                                    " (control) \xC2\xB1 CD: mean ranks " +
                                    fixed(m - cd, 2, in.decimalSeparator) + kEnDash +
                                    fixed(m + cd, 2, in.decimalSeparator);
        addLine(d, {from, top}, {to, top}, kBarWidth, kBlack, tooltip);
        addLine(d, {from, top - 4}, {from, top + 4}, 1, kBlack);
        addLine(d, {to, top - 4}, {to, top + 4}, 1, kBlack);
        d.shapes.push_back(Circle{{c.x(m), top}, 3.2, kWhite, tooltip});
        d.shapes.push_back(Circle{{c.x(m), top}, 2.2, kBlack, tooltip});
        return top + 4;
    }
    const NotDifferentBars found = notDifferentBars(in, order);
    std::vector<double> laneEnd;
    std::vector<std::size_t> lanes;
    for (const NotDifferentBar& bar : found.bars) {
        const double from = xAt(bar.positions.front()) - kBarOverhang;
        std::size_t lane = 0;
        while (lane < laneEnd.size() && laneEnd[lane] + 4 >= from) ++lane;
        if (lane == laneEnd.size()) laneEnd.push_back(0);
        laneEnd[lane] = xAt(bar.positions.back()) + kBarOverhang;
        lanes.push_back(lane);
    }
    const double pitch = std::min(
        kLanePitch, kBarsHeight / static_cast<double>(std::max<std::size_t>(laneEnd.size(), 1)));
    const double width = std::clamp(pitch * 0.6, 0.3, kBarWidth);
    double bottom = axisY;
    for (std::size_t r = 0; r < found.bars.size(); ++r) {
        const NotDifferentBar& bar = found.bars[r];
        const double y = top + static_cast<double>(lanes[r]) * pitch;
        const std::string tooltip = barTooltip(in, order, bar.positions);
        const double from = xAt(bar.positions.front()), to = xAt(bar.positions.back());
        if (bar.run) {
            addLine(d, {from - kBarOverhang, y}, {to + kBarOverhang, y}, width, kBlack, tooltip);
        } else {
            addLine(d, {from, y}, {to, y}, std::min(width, 0.9), kBlack, tooltip);
            for (const int p : bar.positions)
                d.shapes.push_back(
                    Circle{{xAt(p), y}, std::max(width * 0.8, 1.0), kBlack, tooltip});
        }
        bottom = std::max(bottom, y + width / 2);
    }
    return bottom;
}

std::string cdCaption(const DrawingInput& in, bool withCd, const Labels& labels,
                      const NotDifferentBars& bars) {
    std::string text;
    const std::string cdText = withCd ? "; CD" + std::string(kIs) +
                                            fixed(*in.criticalDifference, 4, in.decimalSeparator) +
                                            " in mean ranks"
                                      : std::string();
    if (in.groups() == 1) {
        text = "One group: nothing to compare (" + sizesText(in) + ").";
    } else if (in.compared && in.control) {
        const std::string& name = in.names[static_cast<std::size_t>(*in.control)];
        if (withCd)
            text = "Groups outside the interval of the control " + name +
                   " (its mean rank \xC2\xB1" + std::string(kNoBreak) +
                   "CD, the dot) differ significantly from it (";
        else
            text = "The bar joins the control " + name +
                   " with the groups not found different from it (";
        text += decisionText(in) + cdText + "; " + sizesText(in) + ").";
        if (!withCd && bars.sets) text += " A dot marks each group of the bar.";
    } else if (!in.compared) {
        text = "The overall test was not significant at " + alphaText(in) +
               ": no pair of groups was compared, and one bar joins them all (" + sizesText(in) +
               ").";
    } else {
        text = "Groups joined by a bar do not differ significantly (" + decisionText(in) + cdText +
               "; " + sizesText(in) + ").";
        if (bars.sets && !bars.truncated)
            text +=
                " The decisions do not form runs in mean-rank order: each largest set of "
                "groups no two of which differ is a bar of its own, a thin line with a dot at "
                "each of its groups.";
        if (bars.truncated)
            text += " The decisions do not form runs in mean-rank order and make more than " +
                    std::to_string(kMostSetBars) +
                    " sets of groups that do not differ: the bars join only runs of such "
                    "groups, and pairs not joined by a bar may not differ either.";
    }
    if (labels.stride > 1)
        text += " Every " + ordinal(labels.stride) +
                " group in mean-rank order is named; a tick on the axis marks each of the others.";
    return text;
}

}  // namespace

Drawing layoutCdDiagram(const DrawingInput& in) {
    validate(in);
    const int k = in.groups();
    const std::vector<int> order = meanRankOrder(in);
    const Labels labels = thinnedLabels(k, (k + kAllLabelsUpTo - 1) / kAllLabelsUpTo);
    // The lower half of the named groups on the left, the upper on the right.
    const std::size_t leftCount = (labels.positions.size() + 1) / 2;
    std::vector<int> side[2];
    for (std::size_t i = 0; i < labels.positions.size(); ++i)
        side[i < leftCount ? 0 : 1].push_back(order[static_cast<std::size_t>(labels.positions[i])]);
    std::vector<std::string> rankTexts;
    for (double m : in.meanRanks) rankTexts.push_back(fixed(m, 2, in.decimalSeparator));
    // Names too long for their column take two lines, and then every row
    // has room for two.
    std::vector<std::vector<std::string>> labelText(static_cast<std::size_t>(k));
    bool twoLines = false;
    for (const auto& names : side)
        for (int g : names) {
            auto& lines = labelText[static_cast<std::size_t>(g)];
            lines = labelLines(in.names[static_cast<std::size_t>(g)], kNameColumnMax, 2);
            twoLines = twoLines || lines.size() > 1;
        }
    const double pitch = twoLines ? kRowPitch + kLineHeight : kRowPitch;

    Drawing d;
    d.title = "Critical-difference diagram";
    const CdColumns c = cdColumns(in, side, labelText, rankTexts);
    d.width = c.width;
    const bool withCd = decisionsFollowCriticalDifference(in);

    double y = addCdScale(d, in, c, withCd, kMargin);
    const double axisY = addCdAxis(d, c, y);

    // The lines from the axis to the names: drawn first, so the bars lie on them.
    // The groups nearest the ends of the axis have the shortest lines.
    const std::size_t barsAt = d.shapes.size();
    const double barsBottom = addCdBars(d, in, c, order, axisY, withCd);
    std::vector<Shape> bars(d.shapes.begin() + static_cast<std::ptrdiff_t>(barsAt), d.shapes.end());
    d.shapes.resize(barsAt);

    const double rowsFrom = std::max(axisY + 20, barsBottom + 12);
    double lowest = rowsFrom;
    for (int s = 0; s < 2; ++s) {
        const std::size_t n = side[s].size();
        for (std::size_t i = 0; i < n; ++i) {
            const int g = side[s][i];
            const double row = rowsFrom + pitch * static_cast<double>(s == 0 ? i : n - 1 - i);
            lowest = std::max(lowest, row);
            const double x = c.x(in.meanRanks[static_cast<std::size_t>(g)]);
            const bool control = in.control && *in.control == g;
            const std::string tooltip = groupTooltip(in, g) + (control ? " (control)" : "");
            addLine(d, {x, axisY}, {x, row}, kThinLine, kInk, tooltip);
            addLine(d, {x, row}, {c.lineEnd[s], row}, kThinLine, kInk, tooltip);
            const double baseline = row + kFont * 0.35;
            const auto& label = labelText[static_cast<std::size_t>(g)];
            const std::string& rank = rankTexts[static_cast<std::size_t>(g)];
            if (s == 0) {
                addText(d, {c.lineEnd[0] - kLineLead, baseline}, rank, kSmall, Anchor::End, kMuted,
                        tooltip);
                addLabel(d, label, kMargin + c.nameWidth[0], baseline, Anchor::End, tooltip,
                         control);
            } else {
                addText(d, {c.lineEnd[1] + kLineLead, baseline}, rank, kSmall, Anchor::Start,
                        kMuted, tooltip);
                addLabel(d, label, c.width - kMargin - c.nameWidth[1], baseline, Anchor::Start,
                         tooltip, control);
            }
        }
    }
    // Groups without a name of their own: a tick below the axis.
    if (labels.stride > 1) {
        std::vector<bool> named(static_cast<std::size_t>(k), false);
        for (int p : labels.positions) named[static_cast<std::size_t>(p)] = true;
        for (int p = 0; p < k; ++p) {
            if (named[static_cast<std::size_t>(p)]) continue;
            const int g = order[static_cast<std::size_t>(p)];
            const double x = c.x(in.meanRanks[static_cast<std::size_t>(g)]);
            addLine(d, {x, axisY}, {x, axisY + 5}, kThinLine, kInk, groupTooltip(in, g));
        }
    }
    d.shapes.insert(d.shapes.end(), bars.begin(), bars.end());

    const NotDifferentBars found = notDifferentBars(in, order);
    const double bottom =
        addCaption(d, cdCaption(in, withCd, labels, found), lowest + pitch / 2 + kRowPitch * 0.2);
    d.height = std::ceil(bottom + kMargin);
    return d;
}

// ---- the mean-rank plot -------------------------------------------------------

namespace {

constexpr double kPlotNameMax = 190;
constexpr double kLabelHeight = 13;  // the least pitch between two named rows
constexpr double kPlotMostHeight = 900;

std::string meanPlotCaption(const DrawingInput& in, bool intervals, bool follow,
                            const Labels& labels) {
    std::string text;
    if (!in.compared) {
        text = "The overall test was not significant at " + alphaText(in) +
               ": no pair of groups was compared, so no intervals are drawn (" + sizesText(in) +
               ").";
    } else if (!intervals) {
        text = "Mean ranks (" + decisionText(in) + "; " + sizesText(in) + ").";
    } else {
        const std::string cd = fixed(*in.criticalDifference, 4, in.decimalSeparator);
        text = "Each interval is the mean rank \xC2\xB1" + std::string(kNoBreak) + "CD/2 (CD" +
               kIs + cd + ")";
        if (follow)
            text += ": groups whose intervals do not overlap differ significantly (" +
                    decisionText(in) + "; " + sizesText(in) + ").";
        else
            text += ", the critical difference without adjustment; the decisions (" +
                    decisionText(in) + ") need not follow the intervals (" + sizesText(in) + ").";
    }
    if (labels.stride > 1)
        text += " Every " + ordinal(labels.stride) + " group in mean-rank order is named.";
    return text;
}

}  // namespace

Drawing layoutMeanRankPlot(const DrawingInput& in) {
    validate(in);
    const int k = in.groups();
    const std::vector<int> order = meanRankOrder(in);
    // One row a group: full rows up to kAllLabelsUpTo groups, then closer,
    // down to 3 units a row, and beyond 300 groups all in kPlotMostHeight.
    const double pitch = k <= kAllLabelsUpTo ? kRowPitch
                                             : std::max(kRowPitch * kAllLabelsUpTo / k,
                                                        std::min(3.0, kPlotMostHeight / k));
    const Labels labels =
        thinnedLabels(k, static_cast<int>(std::ceil(kLabelHeight / pitch - 1e-9)));
    const bool intervals = in.compared && in.criticalDifference.has_value();
    const double half = intervals ? *in.criticalDifference / 2 : 0.0;

    std::vector<std::string> names, ranks(static_cast<std::size_t>(k));
    for (int p : labels.positions)
        names.push_back(in.names[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])]);
    for (int g = 0; g < k; ++g)
        ranks[static_cast<std::size_t>(g)] =
            fixed(in.meanRanks[static_cast<std::size_t>(g)], 2, in.decimalSeparator);
    const double nameWidth = std::min(kPlotNameMax, widest(names, kFont));
    const double rankWidth = widest(ranks, kSmall);
    const double left = kMargin + nameWidth + 10;
    const double right = kWidth - kMargin - rankWidth - 10;

    // The scale holds every interval and the ranks 1 … k.
    double lo = 1, hi = std::max(1, k);
    for (double m : in.meanRanks) {
        lo = std::min(lo, m - half);
        hi = std::max(hi, m + half);
    }
    if (hi - lo < 1) {
        lo -= 0.5;
        hi += 0.5;
    }
    const double pad = (hi - lo) * 0.03;
    lo -= pad;
    hi += pad;
    const auto x = [&](double r) { return left + (r - lo) / (hi - lo) * (right - left); };

    Drawing d;
    d.width = kWidth;
    d.title = "Mean-rank plot";
    const double top = kMargin + 2;
    const double bottom = top + pitch * k;
    const auto rowY = [&](int p) { return top + pitch * (p + 0.5); };

    // Grid and axis.
    const double tickBaseline = bottom + 5 + kSmall + 1;
    for (int r : tickValues(lo, hi, (right - left) / (hi - lo), false)) {
        addLine(d, {x(r), top}, {x(r), bottom}, kThinLine, kGrid);
        addLine(d, {x(r), bottom}, {x(r), bottom + 4}, kThinLine, kInk);
        addText(d, {x(r), tickBaseline}, std::to_string(r), kSmall, Anchor::Middle, kInk);
    }
    for (int p : labels.positions) addLine(d, {left, rowY(p)}, {right, rowY(p)}, 0.6, kGrid);
    addLine(d, {left, bottom}, {right, bottom}, 1, kInk);
    addLine(d, {left, top}, {left, bottom}, 1, kInk);
    addText(d, {(left + right) / 2, tickBaseline + kSmall + 5}, "mean rank", kSmall, Anchor::Middle,
            kMuted);

    // The groups.
    const double radius = std::clamp(pitch * 0.36, 0.6, 3.2);
    const double cap = std::min(3.5, pitch * 0.3);
    std::vector<bool> named(static_cast<std::size_t>(k), false);
    for (int p : labels.positions) named[static_cast<std::size_t>(p)] = true;
    for (int p = 0; p < k; ++p) {
        const int g = order[static_cast<std::size_t>(p)];
        const double m = in.meanRanks[static_cast<std::size_t>(g)];
        const double y = rowY(p);
        std::string tooltip = groupTooltip(in, g);
        if (intervals) {
            tooltip += ", interval " + fixed(m - half, 2, in.decimalSeparator) + kEnDash +
                       fixed(m + half, 2, in.decimalSeparator);
            addLine(d, {x(m - half), y}, {x(m + half), y}, 1.4, kMuted, tooltip);
            addLine(d, {x(m - half), y - cap}, {x(m - half), y + cap}, 1, kMuted);
            addLine(d, {x(m + half), y - cap}, {x(m + half), y + cap}, 1, kMuted);
        }
        d.shapes.push_back(Circle{{x(m), y}, radius, kBlack, tooltip});
        if (!named[static_cast<std::size_t>(p)]) continue;
        const double baseline = y + kFont * 0.35;
        addLabel(d, labelLines(in.names[static_cast<std::size_t>(g)], nameWidth, 1), left - 8,
                 baseline, Anchor::End, tooltip);
        addText(d, {right + 8, baseline}, ranks[static_cast<std::size_t>(g)], kSmall, Anchor::Start,
                kMuted);
    }

    const bool follow = intervals && decisionsFollowCriticalDifference(in);
    const double end =
        addCaption(d, meanPlotCaption(in, intervals, follow, labels), tickBaseline + kSmall + 10);
    d.height = std::ceil(end + kMargin);
    return d;
}

Drawing layoutPicture(Picture picture, const DrawingInput& input) {
    return picture == Picture::CdDiagram ? layoutCdDiagram(input) : layoutMeanRankPlot(input);
}

}  // namespace rankora::plot
