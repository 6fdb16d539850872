#include "analysis/paragraph.h"

#include <span>
#include <string_view>

#include "analysis/details.h"
#include "analysis/numtext.h"

namespace rankora {

namespace {

enum class Style { Plain, Apa };

// Appends the paragraph's pieces in one of its two styles.
class Writer {
  public:
    Writer(Style style, char sep) : style_(style), sep_(sep) {}

    bool apa() const { return style_ == Style::Apa; }
    char sep() const { return sep_; }
    RichText take() { return std::move(out_); }

    Writer& operator<<(std::string_view text) {
        appendRun(out_, text);
        return *this;
    }
    // A statistic's symbol: in italics in a paper, the 2 of χ² raised.
    Writer& symbol(std::string_view s) {
        if (!apa()) return *this << s;
        constexpr std::string_view kSquared = "\u00b2";
        const bool squared = s.size() > kSquared.size() && s.ends_with(kSquared);
        appendRun(out_, squared ? s.substr(0, s.size() - kSquared.size()) : s, true);
        if (squared) appendRun(out_, "2", false, true);
        return *this;
    }
    // " = " between a statistic and its value; in a paper with spaces that
    // do not break, so that "W = .57" stays on one line.
    const char* equals() const { return apa() ? "\u00a0=\u00a0" : " = "; }
    // "p = 0.0837", "p < 0.0001" as the output page writes p; "p = .084",
    // "p < .001" in a paper.
    Writer& p(double p) {
        if (apa()) {
            std::string relation = apaP(p, sep_);
            relation.replace(relation.find(' '), 1, "\u00a0");
            symbol("p") << "\u00a0";
            return *this << relation;
        }
        symbol("p") << " ";
        if (p < 0.0001) return *this << "< " + formatFixed(0.0001, 6, 4, sep_);
        return *this << "= " + formatFixed(p, 6, 4, sep_);
    }
    Writer& alpha(double alpha) {
        symbol("\u03b1") << equals();
        return *this << (apa() ? apaAlpha(alpha, sep_) : formatGeneral(alpha, sep_));
    }
    // A statistic's value: three decimals as on the output page, two in a paper.
    Writer& value(double v) {
        return *this << (apa() ? apaNumber(v, 2, sep_) : formatFixed(v, 8, 3, sep_));
    }
    // A value that cannot pass 1 (W).
    Writer& proportion(double v) {
        return *this << (apa() ? apaProportion(v, 2, sep_) : formatFixed(v, 6, 2, sep_));
    }
    // Two numbers in brackets or parentheses, split by "; " where the
    // decimal separator is the comma.
    Writer& pair(const std::string& a, const std::string& b, const char* open = "(",
                 const char* close = ")") {
        return *this << open << a << (sep_ == ',' ? "; " : ", ") << b << close;
    }
    // "(4, 44)" for degrees of freedom.
    Writer& df(std::span<const double> df) {
        bool fractional = false;
        for (const double d : df)
            fractional = fractional || d != static_cast<double>(static_cast<std::int64_t>(d));
        *this << "(";
        for (std::size_t i = 0; i < df.size(); ++i) {
            if (i) *this << (fractional && sep_ == ',' ? "; " : ", ");
            *this << formatGeneral(df[i], sep_);
        }
        return *this << ")";
    }

  private:
    Style style_;
    char sep_;
    RichText out_;
};

std::string count(std::int64_t n, const std::string& one, const std::string& many) {
    return formatInteger(n) + " " + (n == 1 ? one : many);
}

// ", Kendall's W = 0.56" with its interval and words when known.
void kendallW(Writer& w, const ParagraphInput& in) {
    if (!in.kendallW) return;
    // A paper sets the apostrophe as a typesetter does.
    w << (w.apa() ? ", Kendall\u2019s " : ", Kendall's ");
    w.symbol("W") << w.equals();
    w.proportion(*in.kendallW);
    if (in.kendallWInterval) {
        const LevelInterval& ci = *in.kendallWInterval;
        const auto bound = [&](double v) {
            return w.apa() ? apaProportion(v, 2, w.sep()) : formatFixed(v, 6, 2, w.sep());
        };
        w << ", " << formatGeneral(ci.level * 100, w.sep()) << "% CI ";
        w.pair(bound(ci.lower), bound(ci.upper), "[", "]");
    }
    if (!in.kendallWWords.empty()) w << " (" << in.kendallWWords << ")";
}

// The test of incomplete blocks: Durbin's in its F form, or Skillings and
// Mack's SM against the chi-square.
void incompleteSentence(Writer& w, const ParagraphInput& in, const std::string& differed,
                        const std::string& noDifference) {
    const IncompleteAnalysis& a = *in.incomplete;
    const bool durbin = a.test == RankTest::Durbin;
    w << (durbin ? "Durbin's test for a balanced incomplete block design (Conover, 1999) "
                 : "A Skillings\u2013Mack test (Skillings and Mack, 1981) ");
    w << (a.p < in.alpha ? differed : noDifference) << ", ";
    if (durbin && a.statistic) {
        const double df[] = {static_cast<double>(a.df1), static_cast<double>(a.df2)};
        if (w.apa()) {
            w.symbol("F").df(df) << w.equals();
            w.value(*a.statistic) << ", ";
        } else {
            w << "T2 = ";
            w.value(*a.statistic) << ", F";
            w.df(df) << ", ";
        }
    } else if (!durbin) {
        const double df[] = {static_cast<double>(a.df1)};
        w.symbol("SM") << w.equals();
        w.value(a.statistic.value_or(0)) << ", ";
        w.symbol("\u03c7\u00b2").df(df) << ", ";
    }
    w.p(a.p);
    // An interval of W over the blocks as they are, when one was made.
    if (w.apa()) kendallW(w, in);
    w << ".";
}

// The overall test: Friedman's in its F form, the test of the incomplete
// blocks, or the test chosen instead.
void testSentence(Writer& w, const ParagraphInput& in, const ParagraphWords& words) {
    const std::string groups = count(in.groups, words.group, words.groups);
    const std::string blocks = count(in.blocks, words.block, words.blocks);
    const std::string differed = "found that the " + groups + " differed across the " + blocks;
    const std::string noDifference =
        "found no significant difference between the " + groups + " across the " + blocks;
    if (in.incomplete) {
        incompleteSentence(w, in, differed, noDifference);
        return;
    }
    if (in.test) {
        const TestStatement& t = *in.test;
        w << t.name << " (" << t.source << ") " << (t.p < in.alpha ? differed : noDifference)
          << ", ";
        w.symbol(t.statistic);
        if (!t.df.empty()) w.df(t.df);
        w << w.equals();
        w.value(t.value) << ", ";
        w.p(t.p);
        kendallW(w, in);
        w << ".";
        return;
    }
    w << "A Friedman test in its F form (Conover, 1999) ";
    if (in.allTied) {
        w << "could not compare the " << groups << " across the " << blocks << ": within every "
          << words.block << " all values were tied, ";
        w.p(in.p) << ".";
        return;
    }
    if (!in.t2) {
        w << "found that every one of the " << blocks << " ranked the " << groups
          << " in the same order, ";
        w.p(in.p);
    } else {
        w << (in.comparisonMade ? differed : noDifference) << ", ";
        const double df[] = {static_cast<double>(in.df1), static_cast<double>(in.df2)};
        if (w.apa()) {
            w.symbol("F").df(df) << w.equals();
            w.value(*in.t2) << ", ";
        } else {
            w << "T2 = ";
            w.value(*in.t2) << ", F";
            w.df(df) << ", ";
        }
        w.p(in.p);
    }
    if (w.apa() && in.chiSquare && in.chiSquareP) {
        const double df[] = {static_cast<double>(in.df1)};
        w << " (chi-square form: ";
        w.symbol("\u03c7\u00b2").df(df) << w.equals();
        w.value(*in.chiSquare) << ", ";
        w.p(*in.chiSquareP) << ")";
    }
    kendallW(w, in);
    w << ".";
}

std::string nameList(const std::vector<std::string>& ids) {
    std::string list;
    for (std::size_t i = 0; i < ids.size(); ++i)
        list += (i == 0 ? "" : i + 1 == ids.size() ? " and " : ", ") + ids[i];
    return list;
}

// The comparison of pairs (or with a control) after the test, or that none
// was made, and what a reader must know about it.
void comparisonSentence(Writer& w, const ParagraphInput& in, const ParagraphWords& words) {
    if (in.incomplete) {
        // The Skillings–Mack test has no comparison of its own.
        if (in.incomplete->test == RankTest::SkillingsMack) return;
        if (!in.comparisonMade) {
            w << " No pairwise comparisons were made";
            if (in.incomplete->p < in.alpha) {
                w << ".";
            } else {
                w << " (";
                w.symbol("p") << " \u2265 ";
                w.alpha(in.alpha) << ").";
            }
            return;
        }
    } else if (in.allTied && !in.test) {
        w << " No pairwise comparisons were made.";
        return;
    }
    if (!in.comparisonMade) {
        w << " No pairwise comparisons were made (";
        w.symbol("p") << " \u2265 ";
        w.alpha(in.alpha) << ").";
        return;
    }
    const std::string adjusted =
        in.adjustedText.empty() ? std::string(adjustedWords(in.adjustment)) : in.adjustedText;
    if (in.control) {
        w << " Comparisons with the control " << *in.control << " (" << in.method << ", ";
        w.alpha(in.alpha) << ", " << adjusted << ") found ";
        if (in.differentFromControl.empty())
            w << "no " + words.group + " different from it.";
        else if (in.pairs == 1)
            w << nameList(in.differentFromControl) + " different from it.";
        else
            w << formatInteger(static_cast<std::int64_t>(in.differentFromControl.size())) +
                     " of the " + count(in.pairs, words.group, words.groups) +
                     " different from it: " + nameList(in.differentFromControl) + ".";
    } else {
        w << " Pairwise comparisons (" << in.method << ", ";
        w.alpha(in.alpha) << ", " << adjusted << ") ";
        if (in.pairs == 1)
            w << (in.differingPairs == 1 ? "found the two " + words.groups + " different"
                                         : "found no difference between the two " + words.groups);
        else
            w << "found " + formatInteger(in.differingPairs) + " of the " +
                     formatInteger(in.pairs) + " pairs different";
        if (!in.letters.empty()) {
            w << "; " << words.groups << " that share a letter do not differ: ";
            for (std::size_t i = 0; i < in.letters.size(); ++i) {
                if (i) w << ", ";
                w << in.letters[i].first << " (" << in.letters[i].second << ")";
            }
        }
        w << ".";
    }
    for (const std::string& note : in.notes) w << " " << note;
}

void mediansSentence(Writer& w, const ParagraphInput& in) {
    if (in.medians.empty()) return;
    w << " Medians (first and third quartiles): ";
    for (std::size_t i = 0; i < in.medians.size(); ++i) {
        const GroupSpread& g = in.medians[i];
        if (i) w << "; ";
        w << g.group << " " << apaValue(g.median, w.sep()) << " ";
        w.pair(apaValue(g.q1, w.sep()), apaValue(g.q3, w.sep()));
    }
    w << ".";
}

RichText paragraph(const ParagraphInput& in, const ParagraphWords& words, Style style, char sep) {
    Writer w(style, sep);
    testSentence(w, in, words);
    comparisonSentence(w, in, words);
    mediansSentence(w, in);
    const std::string empty = emptyCellsSentence(in.emptyCells, words.block, words.blocks);
    if (!empty.empty()) w << " " << empty;
    if (in.incomplete) w << " " << keptCellsSentence(*in.incomplete);
    return w.take();
}

}  // namespace

std::string resultsParagraph(const ParagraphInput& in, const ParagraphWords& words, char sep) {
    return plainText(paragraph(in, words, Style::Plain, sep));
}

RichText resultsParagraphApa(const ParagraphInput& in, const ParagraphWords& words, char sep) {
    return paragraph(in, words, Style::Apa, sep);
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
    in.chiSquare = d.chiSquare();
    in.chiSquareP = d.chiSquareP();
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
