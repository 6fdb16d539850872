#include "analysis/moredetails.h"

#include <algorithm>
#include <numeric>

#include "analysis/details.h"
#include "analysis/model.h"
#include "analysis/numtext.h"
#include "analysis/quade.h"

namespace rankora {

TableData tableData(const AnalysisModel& model) {
    TableData d;
    d.values = tableValues(model.inputTable(), model.decimalSeparator());
    d.ranks = ranksWithinBlocks(d.values);
    const TextTable& in = model.inputTable();
    for (int r = 1; r <= model.groupCount(); ++r) d.groupIds.emplace_back(in.at(0, r));
    for (int c = 1; c <= model.blockCount(); ++c) d.blockIds.emplace_back(in.at(c, 0));
    if (model.results()) d.incomplete = model.results()->incomplete;
    return d;
}

namespace {

std::string orderText(const std::vector<std::int32_t>& order, const std::vector<std::string>& ids) {
    std::string s;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i) s += " < ";
        s += ids[static_cast<std::size_t>(order[i])];
    }
    return s;
}

TestReport fromIncomplete(const IncompleteAnalysis& a, const std::vector<std::string>& blockIds) {
    TestReport t;
    t.test = a.test;
    t.statistic = a.statistic;
    t.p = a.p;
    if (a.test == RankTest::Durbin) {
        t.df1 = a.df1;
        t.df2 = a.df2;
        t.chiSquare = a.durbin->t1;
        t.chiSquareP = a.durbin->t1P;
    } else {
        t.df = a.df1;
    }
    t.leftOut = a.design.droppedBlocks;
    t.why = incompleteWhy(a, blockIds);
    return t;
}

}  // namespace

MoreDetails::MoreDetails(TableData data, const AnalysisDetails* friedman,
                         MoreDetailsOptions options)
    : data_(std::move(data)), options_(std::move(options)) {
    if (options_.test || data_.incomplete) chooseTest(options_.test, options_.pageOrder, friedman);
    if (options_.exactP) computeExactP(options_.permutations);
    if (options_.effectSizes)
        computeEffectSizes(options_.resamples, options_.permutations.seed, options_.level);
    if (options_.descriptives) descriptives_ = describeGroups(data_.values, data_.ranks);
}

void MoreDetails::chooseTest(std::optional<RankTest> test, std::vector<std::int32_t> pageOrder,
                             const AnalysisDetails* friedman) {
    options_.test = test;
    options_.pageOrder = std::move(pageOrder);
    test_ = {};
    test_.asked = true;
    try {
        reportTest(friedman);
    } catch (const Error& e) {
        test_.error = e.what();
    }
}

void MoreDetails::computeExactP(const PermutationOptions& options) {
    options_.exactP = true;
    options_.permutations = options;
    exactP_ = {};
    exactP_.asked = true;
    try {
        exactP_.value = friedmanPermutationP(data_.ranks, options);
    } catch (const Error& e) {
        exactP_.error = isComplete(data_.ranks)
                            ? std::string(e.what())
                            : "The permutation p of Friedman's statistic needs complete blocks";
    }
}

void MoreDetails::computeEffectSizes(std::int64_t resamples, std::uint64_t seed, double level) {
    options_.effectSizes = true;
    options_.resamples = resamples;
    options_.level = level;
    wInterval_ = {};
    wInterval_.asked = true;
    w_.reset();
    try {
        w_ = rankora::kendallW(data_.ranks);
        if (w_)
            wInterval_.value = rankora::kendallWInterval(data_.ranks, resamples, seed, level);
        else
            wInterval_.error = "Every block is tied throughout: Kendall's W is not defined";
    } catch (const Error& e) {
        wInterval_.error = e.what();
    }
}

void MoreDetails::reportTest(const AnalysisDetails* friedman) {
    const RankTest chosen =
        options_.test.value_or(data_.incomplete ? data_.incomplete->test : RankTest::Friedman);
    TestReport t;
    t.test = chosen;
    const bool complete = isComplete(data_.ranks);
    const std::string needsComplete =
        std::string(rankTestTitle(chosen)) +
        " needs complete blocks: the table has empty cells (the Skillings\u2013Mack test takes "
        "them, or Durbin's test where the blocks form a balanced incomplete design)";
    switch (chosen) {
        case RankTest::Friedman: {
            if (!complete || friedman == nullptr) throw Error(needsComplete);
            t.statistic = friedman->t2();
            t.df1 = friedman->df1();
            t.df2 = friedman->df2();
            t.p = friedman->p();
            t.chiSquare = friedman->chiSquare();
            t.chiSquareP = friedman->chiSquareP();
            t.why = "Friedman's test in its F form (Conover, 1999), the program's test.";
            break;
        }
        case RankTest::Quade: {
            if (!complete) throw Error(needsComplete);
            const QuadeResult q = quadeTest(data_.values, data_.ranks);
            t.statistic = q.statistic;
            t.df1 = q.df1;
            t.df2 = q.df2;
            t.p = q.p;
            t.why =
                "Quade's test (Quade, 1979): the ranks within each block weighted by the rank "
                "of the block's range.";
            break;
        }
        case RankTest::Page: {
            if (!complete) throw Error(needsComplete);
            std::vector<std::int32_t> order = options_.pageOrder;
            if (order.empty()) {
                order.resize(static_cast<std::size_t>(data_.ranks.groups()));
                std::iota(order.begin(), order.end(), 0);
            }
            const PageResult r = pageTest(data_.ranks, order);
            t.statistic = r.l;
            t.p = r.p;
            t.page = r;
            t.pageOrder = order;
            t.why = "Page's trend test (Page, 1963) of the order " +
                    orderText(order, data_.groupIds) +
                    (r.method == PageMethod::Exact
                         ? ", one-sided; the p exact, from the distribution of L without ties."
                         : ", one-sided; the p from the normal approximation.");
            break;
        }
        case RankTest::SkillingsMack:
        case RankTest::Durbin: {
            if (data_.incomplete && data_.incomplete->test == chosen) {
                t = fromIncomplete(*data_.incomplete, data_.blockIds);
                break;
            }
            t = fromIncomplete(analyseIncompleteBlocks(data_.ranks, chosen), data_.blockIds);
            break;
        }
    }
    test_.value = std::move(t);
}

std::optional<double> MoreDetails::rankBiserial(std::int32_t i, std::int32_t j) const {
    if (i == j) return std::nullopt;
    return rankora::rankBiserial(data_.values, i, j);
}

std::vector<std::int32_t> groupOrderFromNames(const std::string& text,
                                              const std::vector<std::string>& ids) {
    std::vector<std::int32_t> order;
    std::vector<bool> named(ids.size(), false);
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        std::string name =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        while (!name.empty() && name.front() == ' ') name.erase(name.begin());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const auto found = std::find(ids.begin(), ids.end(), name);
        if (found == ids.end())
            throw Error("'" + fieldExcerpt(name) +
                        "' in the order of Page's test is no group of the table");
        const auto g = static_cast<std::size_t>(found - ids.begin());
        if (named[g])
            throw Error("The order of Page's test names '" + fieldExcerpt(name) + "' twice");
        named[g] = true;
        order.push_back(static_cast<std::int32_t>(g));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    if (order.size() != ids.size()) {
        std::string missing;
        for (std::size_t g = 0; g < ids.size(); ++g)
            if (!named[g]) missing += (missing.empty() ? "'" : ", '") + fieldExcerpt(ids[g]) + "'";
        throw Error("The order of Page's test must name every group; it leaves out " + missing);
    }
    return order;
}

}  // namespace rankora
