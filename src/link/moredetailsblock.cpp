#include "link/moredetailsblock.h"

#include <limits>

namespace rankora {

namespace {

CellValue number(const std::optional<double>& value) {
    return value ? CellValue::makeNumber(*value) : CellValue::makeEmpty();
}

CellValue text(std::string s) {
    return CellValue::makeText(std::move(s));
}

CellValue integer(std::int64_t n) {
    if (n >= std::numeric_limits<std::int32_t>::min() &&
        n <= std::numeric_limits<std::int32_t>::max())
        return CellValue::makeInteger(static_cast<std::int32_t>(n));
    return CellValue::makeNumber(static_cast<double>(n));
}

using Line = std::vector<CellValue>;

}  // namespace

const char* permutationMethodName(PermutationMethod method) {
    return method == PermutationMethod::Exact ? "exact" : "monte carlo";
}

MoreDetailsCells::MoreDetailsCells(const MoreDetails& more) : more_(more) {
    auto line = [&](std::string label, std::vector<CellValue> values = {}) {
        Line l{text(std::move(label))};
        for (CellValue& v : values) l.push_back(std::move(v));
        head_.push_back(std::move(l));
    };
    head_.push_back({text("FURTHER DETAILS")});
    if (more.test().asked) {
        if (!more.test().value) {
            line("overall test:", {text(more.test().error)});
        } else {
            const TestReport& t = *more.test().value;
            line("overall test:", {text(std::string(rankTestTitle(t.test)))});
            line("which and why:", {text(t.why)});
            line(t.test == RankTest::Page ? "L:" : "statistic:", {number(t.statistic)});
            if (t.df) line("df:", {integer(*t.df)});
            if (t.df1) line("df1:", {integer(*t.df1)});
            if (t.df2) line("df2:", {integer(*t.df2)});
            line("p:", {CellValue::makeNumber(t.p)});
            if (t.chiSquare) {
                line("chi-square (T1):", {number(t.chiSquare)});
                line("p of chi-square:", {number(t.chiSquareP)});
            }
            if (t.page) line("z:", {CellValue::makeNumber(t.page->z)});
        }
    }
    if (more.exactP().asked) {
        line("");
        if (!more.exactP().value) {
            line("permutation p:", {text(more.exactP().error)});
        } else {
            const PermutationP& e = *more.exactP().value;
            line("permutation p:", {CellValue::makeNumber(e.p)});
            line("method:", {text(permutationMethodName(e.method))});
            line("permutations:", {CellValue::makeNumber(e.permutations)});
            line("99% interval:", {CellValue::makeNumber(e.lower), CellValue::makeNumber(e.upper)});
        }
    }
    if (more.effectSizes()) {
        line("");
        line("Kendall's W:", {number(more.kendallW())});
        if (more.kendallW()) line("size:", {text(std::string(kendallWWords(*more.kendallW())))});
        if (more.kendallWInterval().value) {
            const BootstrapInterval& in = *more.kendallWInterval().value;
            line("95% bootstrap interval:",
                 {CellValue::makeNumber(in.lower), CellValue::makeNumber(in.upper)});
            line("resamples:", {integer(in.resamples)});
        } else if (!more.kendallWInterval().error.empty()) {
            line("bootstrap interval:", {text(more.kendallWInterval().error)});
        }
    }
    rows_ = static_cast<std::int32_t>(head_.size());
    if (!more.descriptives().empty()) {
        descriptivesAt_ = rows_ + 3;  // a blank line, the heading
        rows_ = descriptivesAt_ + static_cast<std::int32_t>(more.descriptives().size()) - 1;
    }
}

CellValue MoreDetailsCells::at(std::int32_t row, std::int32_t col) const {
    if (row < 1 || row > rows_ || col < 1 || col > kColumns) return {};
    if (row <= static_cast<std::int32_t>(head_.size())) {
        const Line& l = head_[static_cast<std::size_t>(row - 1)];
        return static_cast<std::size_t>(col) <= l.size() ? l[static_cast<std::size_t>(col - 1)]
                                                         : CellValue{};
    }
    if (descriptivesAt_ == 0 || row < descriptivesAt_ - 1) return {};
    if (row == descriptivesAt_ - 1) {
        static const char* const kHeads[] = {"group", "n",   "median", "q1",
                                             "q3",    "min", "max",    "mean rank"};
        return text(kHeads[col - 1]);
    }
    const auto g = static_cast<std::size_t>(row - descriptivesAt_);
    const GroupDescription& d = more_.descriptives()[g];
    switch (col) {
        case 1:
            return text(more_.data().groupIds[g]);
        case 2:
            return CellValue::makeInteger(d.n);
        case 3:
            return number(d.median);
        case 4:
            return number(d.q1);
        case 5:
            return number(d.q3);
        case 6:
            return number(d.min);
        case 7:
            return number(d.max);
        default:
            return number(d.meanRank);
    }
}

}  // namespace rankora
