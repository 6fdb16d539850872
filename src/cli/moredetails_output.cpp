#include "cli/moredetails_output.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

#include "link/moredetailsblock.h"

namespace rankora::cli {

void addMoreOptions(CLI::App& app, MoreOptions& options) {
    CLI::Option* details = app.get_option("--details");
    std::vector<std::string> names;
    for (const RankTest t : kRankTests) names.emplace_back(rankTestName(t));
    app.add_option("--test", options.test,
                   "With --details: the overall test the details report, as \"test\": friedman, "
                   "quade, page, skillings-mack or durbin (with --incomplete on a table with "
                   "empty cells: the test the design calls for)")
        ->check(CLI::IsMember(names))
        ->needs(details);
    app.add_option("--page-order", options.pageOrder,
                   "With --test page: the groups in the order predicted, lowest first, by their "
                   "identifiers separated by commas (default: input order)")
        ->needs(app.get_option("--test"));
    auto* exact = app.add_flag("--exact-p", options.exactP,
                               "With --details: the permutation p of Friedman's statistic, exact "
                               "where the arrangements allow, else Monte Carlo")
                      ->needs(details);
    app.add_option("--permutations", options.permutations,
                   "With --exact-p: the tables drawn when the p is Monte Carlo (default 100000)")
        ->check(CLI::PositiveNumber)
        ->needs(exact);
    auto* effects = app.add_flag("--effect-sizes", options.effectSizes,
                                 "With --details: Kendall's W with a bootstrap interval, and the "
                                 "rank-biserial correlation of every pair")
                        ->needs(details);
    app.add_option("--resamples", options.resamples,
                   "With --effect-sizes: the bootstrap resamples of W's interval (default 2000)")
        ->check(CLI::PositiveNumber)
        ->needs(effects);
    app.add_option("--seed", options.seed,
                   "The seed of the Monte Carlo p and the bootstrap (default " +
                       std::to_string(kDefaultSeed) + "): the same seed, the same numbers")
        ->needs(details);
    app.add_flag("--descriptives", options.descriptives,
                 "With --details: each group's n, median, quartiles (R's type 7), minimum, "
                 "maximum and mean rank")
        ->needs(details);
    app.add_flag("--incomplete", options.incomplete,
                 "Analyse empty cells as they are: Durbin's test where the blocks form a "
                 "balanced incomplete design, else the Skillings-Mack test; the report block, "
                 "made for complete tables, gives way to the details")
        ->excludes(app.get_option("--missing"))
        ->excludes(app.get_option("--drop-incomplete"));
}

bool wantsMore(const MoreOptions& o) {
    return !o.test.empty() || o.exactP || o.effectSizes || o.descriptives;
}

MoreDetailsOptions moreDetailsOptions(const MoreOptions& o, const std::vector<std::string>& ids) {
    MoreDetailsOptions m;
    if (!o.test.empty()) m.test = rankTestFromName(o.test);
    if (!o.pageOrder.empty()) {
        if (m.test != RankTest::Page)
            throw Error("--page-order is the order of Page's test: give --test page");
        m.pageOrder = groupOrderFromNames(o.pageOrder, ids);
    }
    m.exactP = o.exactP;
    m.permutations.permutations = o.permutations;
    m.permutations.seed = o.seed;
    m.effectSizes = o.effectSizes;
    m.resamples = o.resamples;
    m.descriptives = o.descriptives;
    return m;
}

void requireMoreDetails(const MoreDetails& more) {
    if (more.test().asked && !more.test().value) throw Error(more.test().error);
    if (more.exactP().asked && !more.exactP().value) throw Error(more.exactP().error);
}

namespace {

std::string num(double value, char sep = '.') {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string s(buffer, end);
    if (sep != '.')
        for (char& c : s)
            if (c == '.') c = sep;
    return s;
}

// JSON: null where undefined.
std::string num(const std::optional<double>& value) {
    return value ? num(*value) : std::string("null");
}

// A report's field: empty where undefined.
std::string num(const std::optional<double>& value, char sep) {
    return value ? num(*value, sep) : std::string();
}

std::string integer(std::int64_t n) {
    return std::to_string(n);
}

// A count held as a double: its digits while it is a whole number below
// 2^53, the shortest double text beyond.
std::string count(double n, char sep = '.') {
    if (n >= 0 && n < 9007199254740992.0 && n == std::floor(n))
        return integer(static_cast<std::int64_t>(n));
    return num(n, sep);
}

// The rank-biserial correlations of every pair for a writer of the whole
// matrix: r(j, i) is -r(i, j), so each pair is worked out once and kept,
// while the pairs fit in 64 MB; beyond that each cell is worked out as it
// is written.
class RankBiserialMatrix {
  public:
    explicit RankBiserialMatrix(const MoreDetails& more)
        : more_(more), k_(static_cast<std::int32_t>(more.data().groupIds.size())) {
        const auto k = static_cast<std::size_t>(k_);
        if (k * k / 2 > (std::size_t{64} << 20) / sizeof(double)) return;
        upper_.resize(k * (k - 1) / 2 + 1);
        std::size_t at = 0;
        for (std::int32_t i = 0; i < k_; ++i)
            for (std::int32_t j = i + 1; j < k_; ++j)
                upper_[at++] = more.rankBiserial(i, j).value_or(kMissing);
    }
    std::optional<double> at(std::int32_t i, std::int32_t j) const {
        if (i == j) return std::nullopt;
        if (upper_.empty()) return more_.rankBiserial(i, j);
        const bool swapped = i > j;
        if (swapped) std::swap(i, j);
        const auto ii = static_cast<std::size_t>(i);
        const auto index = ii * (2 * static_cast<std::size_t>(k_) - ii - 1) / 2 +
                           static_cast<std::size_t>(j - i - 1);
        const double r = upper_[index];
        if (isMissing(r)) return std::nullopt;
        return swapped ? -r : r;
    }

  private:
    const MoreDetails& more_;
    std::int32_t k_;
    std::vector<double> upper_;
};

}  // namespace

void writeMoreDetailsJson(const MoreDetails& more, Sink& out) {
    requireMoreDetails(more);
    const std::vector<std::string>& ids = more.data().groupIds;
    if (more.test().value) {
        const TestReport& t = *more.test().value;
        out.put(",\n\"test\":{\"name\":\"");
        out.put(rankTestName(t.test));
        out.put("\",\"statistic\":" + num(t.statistic));
        if (t.df) out.put(",\"df\":" + integer(*t.df));
        if (t.df1) out.put(",\"df1\":" + integer(*t.df1));
        if (t.df2) out.put(",\"df2\":" + integer(*t.df2));
        out.put(",\"p\":" + num(t.p) + "},\n\"test_about\":{\"why\":");
        out.put(jsonString(t.why));
        if (t.chiSquare)
            out.put(",\"chi_square\":" + num(t.chiSquare) + ",\"chi_square_df\":" +
                    integer(*t.df1) + ",\"chi_square_p\":" + num(t.chiSquareP));
        if (t.page) {
            out.put(",\"order\":[");
            for (std::size_t i = 0; i < t.pageOrder.size(); ++i) {
                if (i) out.put(',');
                out.put(jsonString(ids[static_cast<std::size_t>(t.pageOrder[i])]));
            }
            out.put(std::string("],\"method\":\"") +
                    (t.page->method == PageMethod::Exact ? "exact" : "normal") +
                    "\",\"z\":" + num(t.page->z));
        }
        if (!t.leftOut.empty()) {
            out.put(",\"blocks_left_out\":[");
            for (std::size_t i = 0; i < t.leftOut.size(); ++i) {
                if (i) out.put(',');
                out.put(jsonString(more.data().blockIds[static_cast<std::size_t>(t.leftOut[i])]));
            }
            out.put("]");
        }
        out.put("}");
    }
    if (more.exactP().value) {
        const PermutationP& e = *more.exactP().value;
        out.put(",\n\"exact_p\":{\"p\":" + num(e.p) + ",\"method\":\"" +
                permutationMethodName(e.method) + "\",\"permutations\":" + count(e.permutations) +
                ",\"interval\":[" + num(e.lower) + "," + num(e.upper) + "]}");
    }
    if (!more.descriptives().empty()) {
        out.put(",\n\"descriptives\":[");
        for (std::size_t g = 0; g < more.descriptives().size(); ++g) {
            const GroupDescription& d = more.descriptives()[g];
            out.put(g ? ",\n{\"group\":" : "\n{\"group\":");
            out.put(jsonString(ids[g]));
            out.put(",\"n\":" + integer(d.n) + ",\"median\":" + num(d.median) +
                    ",\"q1\":" + num(d.q1) + ",\"q3\":" + num(d.q3) + ",\"min\":" + num(d.min) +
                    ",\"max\":" + num(d.max) + ",\"mean_rank\":" + num(d.meanRank) + "}");
        }
        out.put("]");
    }
    if (more.effectSizes()) {
        out.put(",\n\"effect_sizes\":{\"kendall_w\":" + num(more.kendallW()) +
                ",\"kendall_w_interval\":");
        if (more.kendallWInterval().value)
            out.put("[" + num(more.kendallWInterval().value->lower) + "," +
                    num(more.kendallWInterval().value->upper) + "]");
        else
            out.put("null");
        out.put(",\n\"rank_biserial\":[");
        const auto k = static_cast<std::int32_t>(ids.size());
        const RankBiserialMatrix matrix(more);
        std::string line;
        for (std::int32_t i = 0; i < k; ++i) {
            line = i ? ",\n[" : "\n[";
            for (std::int32_t j = 0; j < k; ++j) {
                if (j) line += ',';
                line += num(matrix.at(i, j));
            }
            line += ']';
            out.put(line);
        }
        out.put("]}");
    }
}

void writeMoreDetailsReport(const MoreDetails& more, const std::vector<std::string>& ids, char sep,
                            Sink& out) {
    requireMoreDetails(more);
    auto field = [&](const std::string& key, const std::vector<std::string>& values) {
        std::string line = key;
        for (const std::string& v : values) line += "\t" + v;
        out.put(line + "\n");
    };
    if (more.test().value) {
        const TestReport& t = *more.test().value;
        field("test", {std::string(rankTestName(t.test))});
        field("test_why", {t.why});
        field("test_statistic", {num(t.statistic, sep)});
        if (t.df) field("test_df", {integer(*t.df)});
        if (t.df1) field("test_df1", {integer(*t.df1)});
        if (t.df2) field("test_df2", {integer(*t.df2)});
        field("test_p", {num(t.p, sep)});
        if (t.chiSquare) {
            field("test_chi_square", {num(t.chiSquare, sep)});
            field("test_chi_square_p", {num(t.chiSquareP, sep)});
        }
        if (t.page) {
            std::vector<std::string> order;
            for (const std::int32_t g : t.pageOrder)
                order.push_back(ids[static_cast<std::size_t>(g)]);
            field("test_order", order);
            field("test_method", {t.page->method == PageMethod::Exact ? "exact" : "normal"});
        }
    }
    if (more.exactP().value) {
        const PermutationP& e = *more.exactP().value;
        field("exact_p", {num(e.p, sep)});
        field("exact_p_method", {permutationMethodName(e.method)});
        field("exact_p_permutations", {count(e.permutations, sep)});
        field("exact_p_interval", {num(e.lower, sep), num(e.upper, sep)});
    }
    if (!more.descriptives().empty()) {
        field("descriptives", {"n", "median", "q1", "q3", "min", "max", "mean_rank"});
        for (std::size_t g = 0; g < more.descriptives().size(); ++g) {
            const GroupDescription& d = more.descriptives()[g];
            field(ids[g], {integer(d.n), num(d.median, sep), num(d.q1, sep), num(d.q3, sep),
                           num(d.min, sep), num(d.max, sep), num(d.meanRank, sep)});
        }
    }
    if (more.effectSizes()) {
        field("kendall_w", {num(more.kendallW(), sep)});
        if (more.kendallWInterval().value)
            field("kendall_w_interval", {num(more.kendallWInterval().value->lower, sep),
                                         num(more.kendallWInterval().value->upper, sep)});
        field("rank_biserial", ids);
        const auto k = static_cast<std::int32_t>(ids.size());
        const RankBiserialMatrix matrix(more);
        for (std::int32_t i = 0; i < k; ++i) {
            std::vector<std::string> row;
            for (std::int32_t j = 0; j < k; ++j) row.push_back(num(matrix.at(i, j), sep));
            field(ids[static_cast<std::size_t>(i)], row);
        }
    }
}

}  // namespace rankora::cli
