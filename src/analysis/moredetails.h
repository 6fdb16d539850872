#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/descriptives.h"
#include "analysis/effectsize.h"
#include "analysis/exactp.h"
#include "analysis/incomplete.h"
#include "analysis/page.h"
#include "analysis/ranktest.h"
#include "analysis/values.h"

// The details beside Friedman's test that are computed only when asked for:
// the overall test chosen (Friedman's, Quade's, Page's, Skillings–Mack or
// Durbin's) with the line saying which and why, the permutation p of
// Friedman's statistic, Kendall's W with its bootstrap interval and the
// rank-biserial correlation of every pair, and the descriptives of every
// group. Each part is either its numbers or the reason it has none (a test
// the table cannot take), so that a page can show the reason in its place
// and the tool can end with it.
namespace rankora {

class AnalysisDetails;
class AnalysisModel;

// The table the details are computed from: its values (empty cells
// missing), their ranks within the blocks, and the identifiers.
struct TableData {
    ValueMatrix values;
    RankMatrix ranks;
    std::vector<std::string> groupIds;  // input order
    std::vector<std::string> blockIds;
    // The model's analysis of the empty cells it kept, when it made one.
    std::optional<IncompleteAnalysis> incomplete;
};

// The table of the model's last calculation; call it while the results are
// current (the input table as it was calculated).
TableData tableData(const AnalysisModel& model);

struct MoreDetailsOptions {
    // The overall test: none, or the one named (for a model that analysed
    // incomplete blocks, none means the test it made).
    std::optional<RankTest> test;
    // Page's order: the groups (from 0), lowest predicted first; empty for
    // the input order.
    std::vector<std::int32_t> pageOrder;
    bool exactP = false;
    PermutationOptions permutations;
    bool effectSizes = false;
    std::int64_t resamples = kDefaultResamples;
    double level = 0.95;
    bool descriptives = false;
};

// The overall test as the details report it.
struct TestReport {
    RankTest test = RankTest::Friedman;
    std::optional<double> statistic;  // none where the test has none (A1 = B1 and the like)
    std::optional<std::int64_t> df;   // a chi-square test's
    std::optional<std::int64_t> df1;  // an F test's
    std::optional<std::int64_t> df2;
    double p = 1;
    std::string why;  // which test, and why
    // Durbin's and Friedman's chi-square forms beside their F forms.
    std::optional<double> chiSquare;
    std::optional<double> chiSquareP;
    std::optional<PageResult> page;
    std::vector<std::int32_t> pageOrder;  // as used
    std::vector<std::int32_t> leftOut;    // blocks with fewer than two values
};

// A part of the details: its numbers, or why it has none.
template <class T>
struct DetailPart {
    std::optional<T> value;
    std::string error;
    bool asked = false;
};

class MoreDetails {
  public:
    // `friedman`: the details of the model's Friedman test (its T2 and p
    // are what a report of Friedman's test gives); null for a model that
    // analysed incomplete blocks.
    MoreDetails(TableData data, const AnalysisDetails* friedman, MoreDetailsOptions options);

    const TableData& data() const { return data_; }
    const MoreDetailsOptions& options() const { return options_; }
    const DetailPart<TestReport>& test() const { return test_; }
    const DetailPart<PermutationP>& exactP() const { return exactP_; }
    // Kendall's W (complete tables) and its interval.
    const DetailPart<BootstrapInterval>& kendallWInterval() const { return wInterval_; }
    std::optional<double> kendallW() const { return w_; }
    bool effectSizes() const { return options_.effectSizes; }
    // The rank-biserial correlation of groups i and j (none for i = j).
    std::optional<double> rankBiserial(std::int32_t i, std::int32_t j) const;
    const std::vector<GroupDescription>& descriptives() const { return descriptives_; }

    // A part made again, or made now, under other options (the page's
    // choices, its Compute button); the other parts stay.
    void chooseTest(std::optional<RankTest> test, std::vector<std::int32_t> pageOrder,
                    const AnalysisDetails* friedman);
    void computeExactP(const PermutationOptions& options);
    void computeEffectSizes(std::int64_t resamples, std::uint64_t seed, double level = 0.95);

  private:
    void reportTest(const AnalysisDetails* friedman);

    TableData data_;
    MoreDetailsOptions options_;
    DetailPart<TestReport> test_;
    DetailPart<PermutationP> exactP_;
    DetailPart<BootstrapInterval> wInterval_;
    std::optional<double> w_;
    std::vector<GroupDescription> descriptives_;
};

// The groups named in `text` ("low, mid, high", comma-separated, blanks
// around a name ignored) as indices into ids, for Page's order. Throws Error
// naming a name that is no group, a group named twice, or the groups left
// out.
std::vector<std::int32_t> groupOrderFromNames(const std::string& text,
                                              const std::vector<std::string>& ids);

}  // namespace rankora
