#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/adjustment.h"
#include "analysis/details.h"

// The comparisons of groups after Friedman's test that researchers look for,
// each named as every output names it, with its statistic, its reference
// distribution and its source. For k groups in b blocks with rank sums R_i and
// mean ranks R̄_i = R_i / b (input order, from 0), a pair (i, j):
//
// - Conover: t = |R_i - R_j| / sqrt(2b(A1 - B1) / ((b - 1)(k - 1))), Student's
//   t with (b - 1)(k - 1) degrees of freedom (Conover 1999, 5.8): the
//   comparison of the report, exactly as AnalysisDetails has it.
// - Nemenyi: q = |R̄_i - R̄_j| / sqrt(k(k + 1)/(6b)), p from the studentized
//   range of k means with infinite degrees of freedom at q sqrt(2)
//   (Nemenyi 1963; Demšar 2006): a single-step family-wise p, adjusted no
//   further.
// - Dunn-type z: z = |R̄_i - R̄_j| / sqrt(k(k + 1)/(6b)), two-sided normal p
//   (Dunn 1964, as SPSS and Prism report "Friedman + Dunn").
// - Exact rank-sum difference: |R_i - R_j| against its exact distribution
//   under the null without ties (Eisinga et al. 2017).
// - Wilcoxon signed-rank: each pair over the blocks on its own, exactly as
//   R's wilcox.test(x_i, x_j, paired = TRUE) with its defaults (zero
//   differences dropped; the exact distribution below 50 differences when
//   there are neither ties nor zeros, else the normal approximation with the
//   tie correction and a continuity correction of 1/2); V is the sum of the
//   ranks of the positive x_i - x_j.
// - Sign test: S = the number of blocks where x_i > x_j among those where
//   they differ, the exact two-sided p of R's binom.test(S, n).
//
// All of them against a control too: then only the k - 1 comparisons of the
// control with each other group are made, and adjusted over them; the
// Dunn-type z with Bonferroni is then Demšar's Bonferroni-Dunn test.
//
// A pair differs when its adjusted p is below alpha and the overall test was
// significant (the comparison was made). Numbers in, numbers out: no text
// beyond the names.
namespace rankora {

class AnalysisModel;

enum class PosthocTest { Conover, Nemenyi, Dunn, Exact, Wilcoxon, Sign };

inline constexpr PosthocTest kPosthocTests[] = {PosthocTest::Conover,  PosthocTest::Nemenyi,
                                                PosthocTest::Dunn,     PosthocTest::Exact,
                                                PosthocTest::Wilcoxon, PosthocTest::Sign};

// What each output says about a test.
struct PosthocDescription {
    std::string_view key;        // the option's word: "nemenyi"
    std::string_view name;       // "Nemenyi"
    std::string_view statistic;  // the symbol of its statistic: "q"
    std::string_view reference;  // its reference distribution, in words
    std::string_view source;     // "Demšar (2006)"
};
const PosthocDescription& describe(PosthocTest test);
// The test of an option's word ("conover", "nemenyi", "dunn", "exact",
// "wilcoxon", "sign"); none for any other text.
std::optional<PosthocTest> posthocFromKey(std::string_view key);
// The adjustment a test comes with when none is chosen: none for Conover
// and Nemenyi, Bonferroni for the Dunn-type z (as SPSS and Prism), Holm for
// the exact, Wilcoxon and sign tests.
Adjustment defaultAdjustment(PosthocTest test);
// Whether the test takes an adjustment (Nemenyi's p is family-wise already).
bool adjustable(PosthocTest test);
// The tests that compare mean ranks, whose outcome for a pair depends on the
// other groups in the pool.
bool comparesMeanRanks(PosthocTest test);

// The values of the table group by group (the blocks of a group next to each
// other), for the tests that compare the values of two groups block by block.
struct GroupValues {
    std::int32_t groups = 0;
    std::int32_t blocks = 0;
    std::vector<double> values;  // groups × blocks
    std::span<const double> group(std::int32_t g) const {
        return {values.data() + static_cast<std::size_t>(g) * static_cast<std::size_t>(blocks),
                static_cast<std::size_t>(blocks)};
    }
};
// The values of the model's input table, converted as the calculation
// converts them. Throws rankora::Error unless the model's results are current.
GroupValues groupValues(const AnalysisModel& model);

// Wilcoxon's signed-rank test of the paired x and y, as R's
// wilcox.test(x, y, paired = TRUE): V, the number n of non-zero differences,
// and the two-sided p (none when every difference is zero: R's NaN).
struct SignedRankResult {
    double v = 0;
    std::int64_t n = 0;
    bool exact = false;  // the exact distribution (n < 50, no ties, no zeros)
    std::optional<double> p;
};
SignedRankResult signedRankTest(std::span<const double> x, std::span<const double> y);

// The sign test of the paired x and y, as R's binom.test(S, n): S the
// number of pairs with x > y, n those with x != y; no p when n = 0 (R stops).
struct SignTestResult {
    std::int64_t s = 0;
    std::int64_t n = 0;
    std::optional<double> p;
};
SignTestResult signTest(std::span<const double> x, std::span<const double> y);

// The outcome of one comparison.
struct PosthocPair {
    std::optional<double> statistic;  // of the first group against the second
    std::optional<double> p;
    std::optional<double> adjustedP;
    bool different = false;
};

// What the comparison needs: the details' numbers, the test, its
// adjustment, a control (a group from 0, input order) and, for the
// Wilcoxon and sign tests, the values.
struct PosthocSetup {
    PosthocTest test = PosthocTest::Conover;
    Adjustment adjustment = Adjustment::None;
    std::optional<std::int32_t> control;
};

// Not thread-safe: values are computed and kept as they are first asked for.
// The mean-rank tests compute each distinct |R_i - R_j| once; the tests of
// two groups' values compute each pair once, all pairs together (on several
// threads) when the adjustment, the letters or the count need them.
class PosthocComparison {
  public:
    // Throws rankora::Error for a control that is not a group, for the
    // Wilcoxon and sign tests without values or with values of another
    // table, and for all pairs of more groups than these two tests take
    // (kMostValuePairs).
    PosthocComparison(DetailsInput input, PosthocSetup setup,
                      std::shared_ptr<const GroupValues> values = {});
    PosthocComparison(PosthocComparison&&) noexcept;
    PosthocComparison& operator=(PosthocComparison&&) noexcept;
    ~PosthocComparison();

    static constexpr std::int64_t kMostValuePairs = 20000000;

    PosthocTest test() const { return setup_.test; }
    const PosthocDescription& description() const { return describe(setup_.test); }
    // The adjustment applied (none for Nemenyi, whatever was asked).
    Adjustment adjustment() const { return setup_.adjustment; }
    const std::optional<std::int32_t>& control() const { return setup_.control; }
    std::int32_t groups() const { return k_; }
    std::int32_t blocks() const { return b_; }
    double alpha() const { return in_.alpha; }
    bool comparisonMade() const { return in_.comparisonMade; }
    double meanRank(std::int32_t g) const { return in_.rankSums[static_cast<std::size_t>(g)] / b_; }
    // Highest mean rank first, ties in input order (the letters' order).
    const std::vector<std::int32_t>& meanRankOrder() const { return byMeanRank_; }

    // --- the comparisons: every pair, or the control with every other group
    std::int64_t comparisonCount() const;
    // The index-th comparison: (i, j), i < j, in the order (0,1), (0,2) … (1,2) …;
    // against a control (control, g) for the other groups g in input order.
    RowPair comparisonAt(std::int64_t index) const;
    // Whether i and j (i != j) are compared: always without a control.
    bool compares(std::int32_t i, std::int32_t j) const;

    // The outcome for groups i and j, any order (the statistic is of i
    // against j); nothing for i = j or a pair not compared.
    PosthocPair pair(std::int32_t i, std::int32_t j) const;
    std::optional<double> p(std::int32_t i, std::int32_t j) const { return pair(i, j).p; }
    std::optional<double> adjustedP(std::int32_t i, std::int32_t j) const {
        return pair(i, j).adjustedP;
    }
    bool differs(std::int32_t i, std::int32_t j) const;
    std::int64_t differingComparisons() const;

    // The critical difference of mean ranks, where the decisions are a
    // threshold on |R̄_i - R̄_j| with one bound for the family: Conover and
    // the Dunn-type z unadjusted or with Bonferroni, Nemenyi. None otherwise,
    // and without a comparison.
    std::optional<double> criticalDifference() const { return cd_; }

    // Compact letters of the decisions (input order); none against a control
    // (pairs of other groups are not compared), and for decisions that are
    // no threshold on |R_i - R_j| (the tests of values) of more than
    // kMostLetteredGroups groups or needing more letters than there are
    // (letters.h): the general algorithm's work grows with the sets.
    static constexpr std::int32_t kMostLetteredGroups = 100;
    const std::optional<std::vector<std::string>>& letters() const;

    // Notes for the reader: the exact test assumes no ties, which the data
    // have; the mean-rank tests with more groups than blocks.
    bool tiesIgnored() const { return setup_.test == PosthocTest::Exact && ties_; }
    bool manyGroups() const { return comparesMeanRanks(setup_.test) && k_ > b_; }
    // Comparisons without a p (Wilcoxon and sign: two groups equal in every
    // block; Conover: every block orders the groups alike).
    std::int64_t undefinedComparisons() const;

    // Computes every comparison now (the tests of values on several
    // threads), for a writer of all of them.
    void computeAll() const;

    // --- for writers of the whole k × k matrices ------------------------------
    // A mean-rank test over every pair decides and numbers a pair by
    // |R_i - R_j| alone: its distinct values, ascending, each with the
    // statistic, p, adjusted p (NaN where undefined) and decision of the
    // pairs that have it; rowDistinct gives for each j the index of the pair
    // (i, j) among them (-1 for j = i). None for the tests of values and
    // against a control.
    struct DistinctPairs {
        std::span<const double> statistic, p, adjusted;
        std::span<const std::uint8_t> different;
    };
    std::optional<DistinctPairs> distinctPairs() const;
    void rowDistinct(std::int32_t i, std::span<std::int32_t> out) const;

  private:
    struct Distinct;
    bool byRankSums() const { return !usesValues(); }
    bool usesValues() const {
        return setup_.test == PosthocTest::Wilcoxon || setup_.test == PosthocTest::Sign;
    }
    std::int64_t key(std::int32_t i, std::int32_t j) const;
    double pOfKey(std::int64_t key) const;
    double statisticOfKey(std::int64_t key) const;
    double familySize() const;
    const Distinct& distinct() const;
    double pOfPairKey(std::int64_t key) const;
    double adjustedOfKey(std::int64_t key) const;
    // Rank-sum tests: pairs differ exactly when their key is above this.
    std::optional<std::int64_t> thresholdKey() const;
    // Tests of values: one pair, and all of them.
    struct ValuePair {
        double statistic = 0;  // of the lower group against the higher
        double p = 0;          // NaN: undefined
        std::int64_t n = 0;
    };
    ValuePair valuePair(std::int32_t i, std::int32_t j) const;
    void computeAllValuePairs() const;
    double adjustedValueP(std::int64_t index) const;
    std::int64_t definedValueCount() const;
    std::int64_t indexOf(std::int32_t i, std::int32_t j) const;
    // pair() without the decision.
    PosthocPair numbers(std::int32_t i, std::int32_t j) const;

    DetailsInput in_;
    PosthocSetup setup_;
    std::shared_ptr<const GroupValues> values_;
    std::int32_t k_ = 0;
    std::int32_t b_ = 0;
    double scale_ = 0;  // Conover's: sqrt(2b(A1 - B1)/df2); 0 when undefined
    double se_ = 0;     // of a difference of mean ranks: sqrt(k(k + 1)/(6b))
    bool ties_ = false;
    std::optional<double> cd_;
    std::vector<std::int32_t> byMeanRank_;
    std::vector<std::int64_t> twiceRankSums_;

    mutable std::unordered_map<std::int64_t, double> pCache_;
    mutable std::unique_ptr<Distinct> distinct_;
    mutable std::optional<std::optional<std::int64_t>> threshold_;
    mutable std::vector<ValuePair> valuePairs_;  // every comparison, once computed
    mutable std::unordered_map<std::int64_t, ValuePair> valueCache_;
    mutable std::vector<double> valueAdjusted_;
    mutable std::optional<std::int64_t> definedValues_;
    mutable std::optional<std::optional<std::vector<std::string>>> letters_;
    mutable std::optional<std::int64_t> differing_;
    // The exact distribution, and the range's tails for many keys.
    struct Tables;
    mutable std::shared_ptr<Tables> tables_;
};

}  // namespace rankora
