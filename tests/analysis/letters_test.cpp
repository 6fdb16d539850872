#include "analysis/letters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace rankora {
namespace {

// The letters of a display, split into their names ("ab1c" is a, b1, c).
std::set<std::string> names(const std::string& letters) {
    std::set<std::string> out;
    for (std::size_t i = 0; i < letters.size();) {
        std::size_t e = i + 1;
        while (e < letters.size() && letters[e] >= '0' && letters[e] <= '9') ++e;
        out.insert(letters.substr(i, e - i));
        i = e;
    }
    return out;
}

bool shareLetter(const std::string& a, const std::string& b) {
    const std::set<std::string> x = names(a);
    for (const std::string& n : names(b))
        if (x.count(n)) return true;
    return false;
}

using Decisions = std::vector<std::vector<bool>>;

// Checks a display: shared letter iff not different, "a" for the first row
// in display order, every row lettered, and no letter's rows within another's.
void expectValidDisplay(const std::vector<std::string>& letters, const Decisions& differs,
                        const std::vector<std::int32_t>& order, const std::string& what) {
    const std::size_t k = letters.size();
    for (std::size_t i = 0; i < k; ++i) {
        ASSERT_FALSE(letters[i].empty()) << what;
        for (std::size_t j = i + 1; j < k; ++j)
            ASSERT_EQ(shareLetter(letters[i], letters[j]), !differs[i][j])
                << what << ": rows " << i << " and " << j << " have " << letters[i] << " and "
                << letters[j];
    }
    ASSERT_TRUE(names(letters[static_cast<std::size_t>(order[0])]).count("a")) << what;
    std::map<std::string, std::set<std::size_t>> rowsOf;
    for (std::size_t i = 0; i < k; ++i)
        for (const std::string& n : names(letters[i])) rowsOf[n].insert(i);
    for (const auto& [n1, r1] : rowsOf)
        for (const auto& [n2, r2] : rowsOf)
            if (n1 != n2) {
                ASSERT_FALSE(std::includes(r2.begin(), r2.end(), r1.begin(), r1.end()))
                    << what << ": the rows of " << n1 << " lie within those of " << n2;
            }
}

TEST(CompactLetters, RandomDecisionPatterns) {
    std::mt19937 rng(20261216);
    for (int trial = 0; trial < 400; ++trial) {
        const std::size_t k = 1 + rng() % 10;
        const double density = static_cast<double>(rng() % 100) / 100.0;
        Decisions differs(k, std::vector<bool>(k, false));
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = i + 1; j < k; ++j)
                differs[i][j] = differs[j][i] =
                    std::uniform_real_distribution<>(0, 1)(rng) < density;
        std::vector<std::int32_t> order(k);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        const auto letters = compactLetters(order, [&](std::int32_t i, std::int32_t j) {
            return static_cast<bool>(
                differs[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
        });
        expectValidDisplay(letters, differs, order, "trial " + std::to_string(trial));
    }
}

// Decisions of a threshold on rank sums, as the rank test makes them: the
// runs found directly are the columns of the general algorithm.
TEST(CompactLetters, ThresholdDecisionsGiveTheGeneralAlgorithmsLetters) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t k = 1 + rng() % 14;
        std::vector<double> sums(k);
        for (double& s : sums) s = static_cast<double>(rng() % 40) / 2;
        const double cd = static_cast<double>(rng() % 12) / 2;
        std::vector<std::int32_t> order(k);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return sums[static_cast<std::size_t>(a)] > sums[static_cast<std::size_t>(b)];
        });
        const auto differs = [&](std::int32_t i, std::int32_t j) {
            return std::fabs(sums[static_cast<std::size_t>(i)] -
                             sums[static_cast<std::size_t>(j)]) > cd;
        };
        const auto fast = compactLetters(order, differs);
        ASSERT_EQ(fast, insertAndAbsorbLetters(order, differs)) << "trial " << trial;
        Decisions d(k, std::vector<bool>(k));
        for (std::size_t i = 0; i < k; ++i)
            for (std::size_t j = 0; j < k; ++j)
                d[i][j] =
                    i != j && differs(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
        expectValidDisplay(fast, d, order, "trial " + std::to_string(trial));
    }
}

TEST(CompactLetters, SmallExampleAndNames) {
    // Display order A, B, C, D (A the highest mean rank); A differs from C
    // and D, B from D.
    const auto letters =
        compactLetters(std::vector<std::int32_t>{0, 1, 2, 3}, [](std::int32_t i, std::int32_t j) {
            const auto [a, b] = std::minmax(i, j);
            return (a == 0 && b >= 2) || (a == 1 && b == 3);
        });
    EXPECT_EQ(letters, (std::vector<std::string>{"a", "ab", "bc", "c"}));
    // Nothing differs: one letter; everything differs: one letter each, in order.
    const std::vector<std::int32_t> order{2, 0, 1};
    EXPECT_EQ(compactLetters(order, [](auto, auto) { return false; }),
              (std::vector<std::string>{"a", "a", "a"}));
    EXPECT_EQ(compactLetters(order, [](auto, auto) { return true; }),
              (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(letterName(0), "a");
    EXPECT_EQ(letterName(25), "z");
    EXPECT_EQ(letterName(26), "A");
    EXPECT_EQ(letterName(51), "Z");
    EXPECT_EQ(letterName(52), "a1");
    EXPECT_EQ(letterName(105), "b2");
}

// Sixty rows in a chain, each differing from all but its neighbours: 59
// letters, past "z" going on with capitals and then with numbered ones.
TEST(CompactLetters, ManyLetters) {
    std::vector<std::int32_t> order(60);
    std::iota(order.begin(), order.end(), 0);
    const auto letters =
        compactLetters(order, [](std::int32_t i, std::int32_t j) { return std::abs(i - j) > 1; });
    EXPECT_EQ(letters[0], "a");
    EXPECT_EQ(letters[1], "ab");
    EXPECT_EQ(letters[26], "zA");
    EXPECT_EQ(letters[52], "Za1");
    EXPECT_EQ(letters[59], "g1");
}

}  // namespace
}  // namespace rankora
