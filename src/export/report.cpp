#include "export/report.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <numeric>

#include "analysis/details.h"
#include "analysis/moredetails.h"
#include "analysis/numtext.h"
#include "analysis/posthoc.h"
#include "analysis/posthoctexts.h"
#include "plot/svgwriter.h"

namespace rankora::exports {

namespace {

constexpr const char* kNotDefined = "\u2014";
// The paragraph names the groups with their letters and medians up to this
// many groups; the tables have them beyond.
constexpr std::int32_t kParagraphGroups = 20;

std::int32_t groupCount(const ReportInput& in) {
    return static_cast<std::int32_t>(in.design.groups.size());
}

const std::string& group(const ReportInput& in, std::int32_t g) {
    return in.design.groups[static_cast<std::size_t>(g)];
}

// Highest mean rank first; equal mean ranks in input order.
std::vector<std::int32_t> byMeanRank(const ReportInput& in) {
    std::vector<std::int32_t> order(static_cast<std::size_t>(groupCount(in)));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
        return in.meanRanks[static_cast<std::size_t>(a)] >
               in.meanRanks[static_cast<std::size_t>(b)];
    });
    return order;
}

// p in a table cell: ".084", "< .001".
std::string pCell(const std::optional<double>& p, char sep) {
    if (!p) return kNotDefined;
    const std::string s = apaP(*p, sep);
    return s.starts_with("= ") ? s.substr(2) : s;
}

std::string number(const std::optional<double>& v, int decimals, char sep) {
    return v ? apaNumber(*v, decimals, sep) : kNotDefined;
}

// A value as the data have it (apaValue), or a dash.
std::string dataValue(const std::optional<double>& v, char sep) {
    return v ? apaValue(*v, sep) : kNotDefined;
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

RichText plain(std::string_view text) {
    RichText r;
    appendRun(r, text);
    return r;
}

RichText italic(std::string_view text) {
    RichText r;
    appendRun(r, text, true);
    return r;
}

// A statistic's symbol with the 2 of χ² raised.
void appendSymbol(RichText& r, std::string_view symbol) {
    constexpr std::string_view kSquared = "\u00b2";
    if (symbol.size() > kSquared.size() && symbol.ends_with(kSquared)) {
        appendRun(r, symbol.substr(0, symbol.size() - kSquared.size()), true);
        appendRun(r, "2", false, true);
    } else {
        appendRun(r, symbol, true);
    }
}

std::string decisionWords(const Comparison& c) {
    return c.decisionWords.empty() ? std::string(adjustedWords(c.adjustment)) : c.decisionWords;
}

// "(Conover, α = .05, Holm-adjusted)"
RichText comparisonWords(const ReportInput& in) {
    RichText r = plain("(" + in.comparison.method + ", ");
    appendRun(r, "\u03b1", true);
    appendRun(r, " = " + apaAlpha(in.alpha, in.decimalSeparator) + ", " +
                     decisionWords(in.comparison) + ")");
    return r;
}

std::string dfText(std::span<const double> df, char sep) {
    std::string s;
    for (const double d : df) {
        if (!s.empty()) s += sep == ',' ? "; " : ", ";
        s += formatGeneral(d, sep);
    }
    return s;
}

class Numbering {
  public:
    std::string table() { return "Table " + std::to_string(++tables_); }
    std::string figure() { return "Figure " + std::to_string(++figures_); }

  private:
    int tables_ = 0;
    int figures_ = 0;
};

Table designTable(const ReportInput& in, Numbering& n) {
    Table t;
    t.id = "design";
    t.label = n.table();
    t.title = plain("Design");
    t.head = {plain("Item"), plain("Value")};
    t.align = {Align::Left, Align::Left};
    const std::string empty =
        emptyCellsSentence(in.design.emptyCells, in.words.block, in.words.blocks);
    std::string cells = empty.empty() ? "none" : empty;
    if (in.incomplete) cells = keptCellsSentence(*in.incomplete);
    t.rows = {{capitalised(in.words.groups) + " compared (k)", formatInteger(groupCount(in))},
              {capitalised(in.words.blocks) + " (b)", formatInteger(in.design.blocks)},
              {"Empty cells", cells}};
    if (!in.testWhy.empty()) t.rows.push_back({"Overall test", in.testWhy});
    return t;
}

Table descriptivesTable(const ReportInput& in, Numbering& n) {
    const char sep = in.decimalSeparator;
    Table t;
    t.id = "descriptives";
    t.label = n.table();
    t.title = plain("Descriptive statistics of the " + in.words.groups);
    t.head = {plain(capitalised(in.words.group)),
              italic("n"),
              italic("Mdn"),
              italic("Q"),
              italic("Q"),
              plain("Min"),
              plain("Max"),
              plain("Mean rank")};
    appendRun(t.head[3], "1");
    appendRun(t.head[4], "3");
    t.align.assign(t.head.size(), Align::Right);
    t.align[0] = Align::Left;
    for (std::int32_t g = 0; g < groupCount(in); ++g) {
        const GroupDescriptives& d = in.descriptives[static_cast<std::size_t>(g)];
        t.rows.push_back({group(in, g), formatInteger(d.n), dataValue(d.median, sep),
                          dataValue(d.q1, sep), dataValue(d.q3, sep), dataValue(d.min, sep),
                          dataValue(d.max, sep), number(d.meanRank, 2, sep)});
    }
    t.note = plain("Q1 and Q3 are the first and third quartiles (R's type 7).");
    if (in.incomplete)
        appendRun(t.note, " The mean rank is over the " + in.words.blocks + " where the " +
                              in.words.group + " has a value.");
    return t;
}

Table overallTable(const ReportInput& in, Numbering& n) {
    const char sep = in.decimalSeparator;
    Table t;
    t.id = "overall";
    t.label = n.table();
    t.title = plain("Overall test");
    t.head = {plain("Test"), plain("Statistic"), plain("Value"), italic("df"), italic("p")};
    t.align = {Align::Left, Align::Left, Align::Right, Align::Right, Align::Right};
    if (in.incomplete) {
        const IncompleteAnalysis& a = *in.incomplete;
        const double df[] = {static_cast<double>(a.df1), static_cast<double>(a.df2)};
        if (a.test == RankTest::Durbin) {
            t.rows.push_back({"Durbin, F form (Conover, 1999)", "F (T2)",
                              number(a.statistic, 2, sep), dfText(df, sep), pCell(a.p, sep)});
            if (a.durbin)
                t.rows.push_back({"Durbin, chi-square form", "\u03c7\u00b2 (T1)",
                                  number(a.durbin->t1, 2, sep), dfText(std::span(df, 1), sep),
                                  pCell(a.durbin->t1P, sep)});
        } else {
            t.rows.push_back({"Skillings\u2013Mack (Skillings and Mack, 1981)", "SM",
                              number(a.statistic, 2, sep), dfText(std::span(df, 1), sep),
                              pCell(a.p, sep)});
        }
        RichText note = plain("The test of the " + in.words.blocks + " as they are, ");
        appendRun(note, "\u03b1", true);
        appendRun(note, " = " + apaAlpha(in.alpha, sep) + ".");
        t.note = std::move(note);
    }
    if (in.chosenTest) {
        const TestStatement& c = *in.chosenTest;
        t.rows.push_back({c.label.empty() ? c.name : c.label, c.statistic,
                          apaNumber(c.value, 2, sep), dfText(c.df, sep), pCell(c.p, sep)});
    }
    if (in.friedman) {
        const FriedmanNumbers& f = *in.friedman;
        const double df[] = {static_cast<double>(f.df1), static_cast<double>(f.df2)};
        t.rows.push_back({"Friedman, F form (Conover, 1999)", "F (T2)", number(f.t2, 2, sep),
                          dfText(df, sep), pCell(f.p, sep)});
        t.rows.push_back({"Friedman, chi-square form", "\u03c7\u00b2 (T1)",
                          number(f.chiSquare, 2, sep), dfText(std::span(df, 1), sep),
                          pCell(f.chiSquareP, sep)});
        RichText note =
            plain("The F form decides whether the " + in.words.groups + " are compared (");
        appendRun(note, "\u03b1", true);
        appendRun(note, " = " + apaAlpha(in.alpha, sep) + ").");
        if (f.allTied)
            appendRun(note, " Within every " + in.words.block + " all values were tied.");
        else if (!f.t2)
            appendRun(note, " Every " + in.words.block + " ranked the " + in.words.groups +
                                " in the same order: T2 is not defined, and p is the chance "
                                "of one order in every " +
                                in.words.block + ".");
        t.note = std::move(note);
    }
    return t;
}

Table pairsTable(const ReportInput& in, Numbering& n) {
    const char sep = in.decimalSeparator;
    const Comparison& c = in.comparison;
    const bool adjusted = c.adjustment != Adjustment::None;
    const bool rankBiserial = std::any_of(c.pairs.begin(), c.pairs.end(), [](const PairResult& p) {
        return p.rankBiserial.has_value();
    });
    Table t;
    t.id = "pairs";
    t.label = n.table();
    t.title = plain(c.control ? "Comparisons with the control " + group(in, *c.control) + " "
                              : std::string("Pairwise comparisons "));
    for (const TextRun& run : comparisonWords(in))
        appendRun(t.title, run.text, run.italic, run.superscript);
    t.head = {plain(capitalised(in.words.group)), plain(capitalised(in.words.group)),
              plain("Difference of mean ranks")};
    RichText statistic;
    appendSymbol(statistic, c.statistic);
    t.head.push_back(statistic);
    t.head.push_back(italic("p"));
    if (adjusted) {
        RichText head = plain("Adjusted ");
        appendRun(head, "p", true);
        t.head.push_back(head);
    }
    // The note says what r is: a narrower head keeps the table in a page's width.
    if (rankBiserial) t.head.push_back(italic("r"));
    t.head.push_back(plain("Decision"));
    t.align.assign(t.head.size(), Align::Right);
    t.align[0] = t.align[1] = t.align.back() = Align::Left;
    for (const PairResult& p : c.pairs) {
        std::vector<std::string> row = {group(in, p.first), group(in, p.second),
                                        apaNumber(p.meanRankDifference, 2, sep),
                                        number(p.statistic, 2, sep), pCell(p.p, sep)};
        if (adjusted) row.push_back(pCell(p.adjustedP, sep));
        if (rankBiserial)
            row.push_back(p.rankBiserial ? apaProportion(*p.rankBiserial, 2, sep) : kNotDefined);
        row.emplace_back(p.differs ? "different" : "not different");
        t.rows.push_back(std::move(row));
    }
    t.note = plain(formatInteger(c.differingPairs) + " of the " + formatInteger(c.pairCount) +
                   (c.control ? " comparisons differ." : " pairs differ."));
    if (rankBiserial)
        if (rankBiserial) {
            appendRun(t.note, " ");
            appendRun(t.note, "r", true);
            appendRun(t.note, " is the matched-pairs rank-biserial correlation of the first " +
                                  in.words.group + " against the second.");
        }
    for (const std::string& note : c.notes) appendRun(t.note, " " + note);
    if (!c.pairs.empty() && !c.pairs.front().p && in.friedman)
        appendRun(t.note, " Every " + in.words.block + " orders the " + in.words.groups +
                              " alike, so the pairs have no p; the critical difference "
                              "decides.");
    return t;
}

Table lettersTable(const ReportInput& in, Numbering& n) {
    Table t;
    t.id = "letters";
    t.label = n.table();
    t.title = plain("Compact letter display ");
    for (const TextRun& run : comparisonWords(in))
        appendRun(t.title, run.text, run.italic, run.superscript);
    t.head = {plain(capitalised(in.words.group)), plain("Mean rank"), plain("Letters")};
    t.align = {Align::Left, Align::Right, Align::Left};
    for (const std::int32_t g : byMeanRank(in))
        t.rows.push_back(
            {group(in, g),
             apaNumber(in.meanRanks[static_cast<std::size_t>(g)], 2, in.decimalSeparator),
             in.comparison.letters[static_cast<std::size_t>(g)]});
    t.note = plain(capitalised(in.words.groups) + " that share a letter do not differ.");
    return t;
}

Table effectsTable(const ReportInput& in, Numbering& n) {
    const char sep = in.decimalSeparator;
    Table t;
    t.id = "effects";
    t.label = n.table();
    t.title = plain("Effect size");
    t.head = {plain("Effect size"), plain("Value")};
    std::vector<std::string> row = {"Kendall\u2019s W", apaProportion(*in.kendallW, 2, sep)};
    if (in.kendallWInterval) {
        const LevelInterval& ci = *in.kendallWInterval;
        t.head.push_back(plain(formatGeneral(ci.level * 100, sep) + "% CI"));
        row.push_back("[" + apaProportion(ci.lower, 2, sep) + (sep == ',' ? "; " : ", ") +
                      apaProportion(ci.upper, 2, sep) + "]");
    }
    if (!in.kendallWWords.empty()) {
        t.head.push_back(plain("Size"));
        row.push_back(in.kendallWWords);
    }
    t.align.assign(t.head.size(), Align::Right);
    t.align[0] = Align::Left;
    if (!in.kendallWWords.empty()) t.align.back() = Align::Left;
    t.rows.push_back(std::move(row));
    t.note = plain("Kendall\u2019s W is the agreement of the " + in.words.blocks +
                   " on the order of the " + in.words.groups + " (0: none, 1: complete).");
    if (!in.kendallWIntervalMethod.empty())
        appendRun(t.note, " The interval: " + in.kendallWIntervalMethod + ".");
    return t;
}

Figure diagramFigure(const Diagram& diagram, Numbering& n) {
    Figure f;
    f.id = "diagram";
    f.label = n.figure();
    f.title = plain("Critical-difference diagram");
    f.description = diagram.drawing.description;
    f.svg = plot::toSvg(diagram.drawing);
    f.png = diagram.png;
    f.width = diagram.drawing.width;
    f.height = diagram.drawing.height;
    return f;
}

Paragraph notListed(const std::string& what) {
    return Paragraph{plain(what)};
}

}  // namespace

ReportInput reportInput(const AnalysisDetails& d, const std::vector<std::string>& ids, char sep) {
    ReportInput in;
    in.design.groups = ids;
    in.design.blocks = d.blocks();
    in.design.emptyCells = d.emptyCells();
    in.alpha = d.alpha();
    in.decimalSeparator = sep;
    for (std::int32_t g = 0; g < d.groups(); ++g) in.meanRanks.push_back(d.meanRank(g));

    if (d.incomplete()) {
        in.incomplete = d.incomplete();
        in.testWhy = incompleteWhy(*in.incomplete);
    } else {
        FriedmanNumbers f;
        f.t2 = d.t2();
        f.df1 = d.df1();
        f.df2 = d.df2();
        f.p = d.p();
        f.chiSquare = d.chiSquare();
        f.chiSquareP = d.chiSquareP();
        f.allTied = d.allTied();
        in.friedman = f;
        in.kendallW = d.kendallW();
    }

    Comparison& c = in.comparison;
    // Without pairwise p-values (every block ranks the groups alike) the
    // decisions are the comparison table's marks, whatever the adjustment.
    c.adjustment = d.pairwiseDefined() ? d.adjustment() : Adjustment::None;
    // The Skillings–Mack test has no comparison of pairs of its own.
    c.made =
        d.comparisonMade() && !(d.incomplete() && d.incomplete()->test == RankTest::SkillingsMack);
    c.pairCount = d.pairCount();
    if (!c.made) return in;
    c.differingPairs = d.differingPairs();
    if (c.adjustment == Adjustment::None) c.criticalDifference = d.criticalDifferenceOfMeanRanks();
    if (c.pairCount <= kListedPairs) {
        for (std::int64_t i = 0; i < c.pairCount; ++i) {
            const RowPair pair = d.pairAt(i);
            PairResult p;
            p.first = pair.first;
            p.second = pair.second;
            p.meanRankDifference = d.meanRankDifference(pair.first, pair.second);
            p.statistic = d.conoverT(pair.first, pair.second);
            p.p = d.pairwiseP(pair.first, pair.second);
            if (c.adjustment != Adjustment::None)
                p.adjustedP = d.adjustedP(pair.first, pair.second);
            p.differs = d.differs(pair.first, pair.second);
            c.pairs.push_back(p);
        }
    }
    const auto k = static_cast<std::size_t>(d.groups());
    c.differs.assign(k * k, false);
    for (std::int32_t i = 0; i < d.groups(); ++i)
        for (std::int32_t j = i + 1; j < d.groups(); ++j)
            if (d.differs(i, j)) {
                const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                c.differs[a * k + b] = true;
                c.differs[b * k + a] = true;
            }
    try {
        c.letters = d.letters();
    } catch (const std::exception&) {
        // A pattern of decisions too tangled to letter: the report goes without.
    }
    return in;
}

namespace {

// The chosen test as the paragraph and the table of tests tell it.
TestStatement testStatement(const TestReport& t) {
    TestStatement s;
    s.value = t.statistic.value_or(0);
    s.p = t.p;
    const auto df = [](std::optional<std::int64_t> d) {
        return static_cast<double>(d.value_or(0));
    };
    switch (t.test) {
        case RankTest::Friedman:
            break;
        case RankTest::Quade:
            s = {"A Quade test", "Quade, 1979", "F",           {df(t.df1), df(t.df2)},
                 s.value,        s.p,           "Quade (1979)"};
            break;
        case RankTest::Page:
            s = {"Page's trend test",
                 "Page, 1963",
                 "L",
                 {},
                 s.value,
                 s.p,
                 "Page's trend test (1963), one-sided"};
            break;
        case RankTest::SkillingsMack:
            s = {"A Skillings\u2013Mack test",
                 "Skillings and Mack, 1981",
                 "\u03c7\u00b2",
                 {df(t.df)},
                 s.value,
                 s.p,
                 "Skillings\u2013Mack (1981)"};
            break;
        case RankTest::Durbin:
            s = {"Durbin's test",
                 "Durbin, 1951",
                 "F",
                 {df(t.df1), df(t.df2)},
                 s.value,
                 s.p,
                 "Durbin, F form (Conover, 1999)"};
            break;
    }
    return s;
}

}  // namespace

void addMoreDetails(ReportInput& in, const MoreDetails& more) {
    if (const auto& t = more.test().value) {
        // An analysis of incomplete blocks tells its own test; a complete
        // table tells the test chosen instead of Friedman's.
        if (!in.incomplete && t->test != RankTest::Friedman && t->statistic)
            in.chosenTest = testStatement(*t);
        if (t->test != RankTest::Friedman && (!in.incomplete || t->test == in.incomplete->test))
            in.testWhy = t->why;
    }
    const std::vector<GroupDescription>& groups = more.descriptives();
    if (groups.size() == in.design.groups.size()) {
        in.descriptives.clear();
        for (const GroupDescription& g : groups)
            in.descriptives.push_back({g.n, g.median, g.q1, g.q3, g.min, g.max, g.meanRank});
    }
    if (more.effectSizes()) {
        if (more.kendallW()) {
            in.kendallW = more.kendallW();
            in.kendallWWords = std::string(kendallWWords(*more.kendallW()));
        }
        if (const auto& ci = more.kendallWInterval().value) {
            in.kendallWInterval = LevelInterval{ci->lower, ci->upper, more.options().level};
            in.kendallWIntervalMethod = "percentile bootstrap over the " + in.words.blocks + ", " +
                                        formatInteger(ci->resamples) + " resamples (seed " +
                                        std::to_string(more.options().permutations.seed) + ")";
            if (ci->used < ci->resamples)
                in.kendallWIntervalMethod += ", " + formatInteger(ci->used) + " of them with a W";
        }
        for (PairResult& p : in.comparison.pairs)
            p.rankBiserial = more.rankBiserial(p.first, p.second);
    }
}

void useComparison(ReportInput& in, const PosthocComparison& posthoc) {
    Comparison c;
    const PosthocDescription& about = posthoc.description();
    c.method = std::string(about.name);
    c.source = std::string(about.source);
    c.statistic = std::string(about.statistic);
    c.adjustment = posthoc.adjustment();
    c.decisionWords = decisionWords(posthoc);
    c.control = posthoc.control();
    c.made = posthoc.comparisonMade();
    c.pairCount = posthoc.comparisonCount();
    const auto k = static_cast<std::size_t>(posthoc.groups());
    if (c.made) {
        c.differingPairs = posthoc.differingComparisons();
        c.criticalDifference = posthoc.criticalDifference();
        c.notes = posthocNotes(posthoc, in.words);
        if (c.pairCount <= kListedPairs) {
            posthoc.computeAll();
            for (std::int64_t n = 0; n < c.pairCount; ++n) {
                const RowPair pair = posthoc.comparisonAt(n);
                const PosthocPair o = posthoc.pair(pair.first, pair.second);
                PairResult p;
                p.first = pair.first;
                p.second = pair.second;
                p.meanRankDifference = posthoc.meanRank(pair.first) - posthoc.meanRank(pair.second);
                p.statistic = o.statistic;
                p.p = o.p;
                if (c.adjustment != Adjustment::None) p.adjustedP = o.adjustedP;
                p.differs = o.different;
                c.pairs.push_back(p);
            }
        }
        c.differs.assign(k * k, false);
        for (std::int32_t i = 0; i < posthoc.groups(); ++i)
            for (std::int32_t j = i + 1; j < posthoc.groups(); ++j)
                if (posthoc.differs(i, j)) {
                    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                    c.differs[a * k + b] = true;
                    c.differs[b * k + a] = true;
                }
        if (posthoc.letters()) c.letters = *posthoc.letters();
    }
    in.comparison = std::move(c);
}

ParagraphInput paragraphInput(const ReportInput& in) {
    ParagraphInput p;
    p.groups = groupCount(in);
    p.blocks = in.design.blocks;
    p.emptyCells = in.design.emptyCells;
    p.alpha = in.alpha;
    if (in.friedman) {
        const FriedmanNumbers& f = *in.friedman;
        p.t2 = f.t2;
        p.df1 = f.df1;
        p.df2 = f.df2;
        p.p = f.p;
        p.allTied = f.allTied;
        p.chiSquare = f.chiSquare;
        p.chiSquareP = f.chiSquareP;
    }
    p.incomplete = in.incomplete;
    p.test = in.chosenTest;
    p.kendallW = in.kendallW;
    p.kendallWInterval = in.kendallWInterval;
    p.kendallWWords = in.kendallWWords;
    const Comparison& c = in.comparison;
    p.method = c.method;
    p.comparisonMade = c.made;
    p.adjustment = c.adjustment;
    p.pairs = c.pairCount;
    p.differingPairs = c.differingPairs;
    p.adjustedText = c.decisionWords;
    if (c.made) p.notes = c.notes;
    if (c.control) {
        p.control = group(in, *c.control);
        if (c.made)
            for (const PairResult& pair : c.pairs)
                if (pair.differs)
                    p.differentFromControl.push_back(
                        group(in, pair.first == *c.control ? pair.second : pair.first));
    }
    if (p.groups > kParagraphGroups) return p;
    if (c.made && !c.control && c.letters.size() == in.design.groups.size())
        for (const std::int32_t g : byMeanRank(in))
            p.letters.emplace_back(group(in, g), c.letters[static_cast<std::size_t>(g)]);
    if (in.descriptives.size() == in.design.groups.size())
        for (std::int32_t g = 0; g < p.groups; ++g) {
            const GroupDescriptives& d = in.descriptives[static_cast<std::size_t>(g)];
            if (d.median && d.q1 && d.q3)
                p.medians.push_back({group(in, g), *d.median, *d.q1, *d.q3});
        }
    return p;
}

plot::DrawingInput diagramInput(const ReportInput& in) {
    plot::DrawingInput d;
    d.names = in.design.groups;
    d.meanRanks = in.meanRanks;
    d.blocks = in.design.blocks;
    d.alpha = in.alpha;
    d.decimalSeparator = in.decimalSeparator;
    d.method = in.comparison.method;
    d.adjustment = decisionWords(in.comparison);
    d.control = in.comparison.control;
    d.compared = in.comparison.made;
    if (d.compared) {
        d.criticalDifference = in.comparison.criticalDifference;
        d.differs = in.comparison.differs;
    }
    return d;
}

Document reportDocument(const ReportInput& in, const Diagram* diagram) {
    Document doc;
    doc.title = in.source.empty() ? "Rankora report" : "Rankora report: " + in.source;
    for (const std::string* part : {&in.source, &in.program, &in.date}) {
        if (part->empty()) continue;
        if (!doc.byline.empty()) doc.byline += ", ";
        doc.byline += *part;
    }
    Numbering n;
    const std::int32_t k = groupCount(in);
    const bool listGroups = k <= kListedGroups;
    doc.blocks.emplace_back(
        Paragraph{resultsParagraphApa(paragraphInput(in), in.words, in.decimalSeparator)});
    doc.blocks.emplace_back(designTable(in, n));
    if (in.descriptives.size() == static_cast<std::size_t>(k) && k > 0 && listGroups)
        doc.blocks.emplace_back(descriptivesTable(in, n));
    doc.blocks.emplace_back(overallTable(in, n));
    const Comparison& c = in.comparison;
    if (c.made) {
        if (!c.pairs.empty())
            doc.blocks.emplace_back(pairsTable(in, n));
        else
            doc.blocks.emplace_back(notListed(
                "The " + formatInteger(c.pairCount) + " pairs of the " + formatInteger(k) + " " +
                in.words.groups + " are too many to list here; " + formatInteger(c.differingPairs) +
                " of them differ."));
        if (!c.control && c.letters.size() == static_cast<std::size_t>(k) && listGroups)
            doc.blocks.emplace_back(lettersTable(in, n));
    }
    if (!listGroups)
        doc.blocks.emplace_back(notListed("The " + formatInteger(k) + " " + in.words.groups +
                                          " are too many for tables of the groups."));
    if (in.kendallW) doc.blocks.emplace_back(effectsTable(in, n));
    if (diagram != nullptr) doc.blocks.emplace_back(diagramFigure(*diagram, n));
    if (in.incomplete && !in.kendallW && diagram == nullptr)
        doc.blocks.emplace_back(
            notListed("Kendall’s W and the critical-difference diagram are made of complete "
                      "blocks: the analysis of the " +
                      in.words.blocks + " as they are has neither."));
    return doc;
}

}  // namespace rankora::exports
