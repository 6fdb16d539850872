#include "analysis/midranks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rankora {
namespace {

// 1 + (keys below) + (other keys equal) / 2, pair by pair.
std::vector<double> byDefinition(const std::vector<std::uint64_t>& keys) {
    std::vector<double> ranks(keys.size(), 1.0);
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = 0; j < keys.size(); ++j)
            if (i != j) ranks[i] += keys[j] < keys[i] ? 1.0 : keys[j] == keys[i] ? 0.5 : 0.0;
    return ranks;
}

struct Keys {
    const char* name;
    std::vector<std::uint64_t> (*make)(std::mt19937_64&);
};

std::vector<std::uint64_t> many(std::size_t n, std::mt19937_64& rng, std::uint64_t mod) {
    std::vector<std::uint64_t> k(n);
    for (auto& x : k) x = 1 + rng() % mod;
    return k;
}

// The ways keys lie in a block: few or many, crowded with ties, spread over
// the whole range, clustered so that one bucket is bucketed again (and again:
// powers of two leave most keys in the lowest bucket at every level).
const Keys kKeys[] = {
    {"One", [](std::mt19937_64&) { return std::vector<std::uint64_t>{7}; }},
    {"ShortWithTies", [](std::mt19937_64& g) { return many(20, g, 4); }},
    {"ThirtyThree", [](std::mt19937_64& g) { return many(33, g, 1000); }},
    {"AllEqual", [](std::mt19937_64&) { return std::vector<std::uint64_t>(500, 42); }},
    {"ManyTies", [](std::mt19937_64& g) { return many(1000, g, 300); }},
    {"WholeRange", [](std::mt19937_64& g) { return many(2000, g, ~std::uint64_t{0}); }},
    {"Clustered",
     [](std::mt19937_64& g) {
         auto k = many(700, g, 1000);
         k.push_back(~std::uint64_t{0});  // one far above the rest
         return k;
     }},
    {"PowersOfTwo",
     [](std::mt19937_64&) {
         std::vector<std::uint64_t> k;
         for (int rep = 0; rep < 5; ++rep)
             for (int i = 0; i < 64; ++i) k.push_back(std::uint64_t{1} << i);
         return k;
     }},
};

class Midranks : public ::testing::TestWithParam<Keys> {};

TEST_P(Midranks, MatchTheDefinition) {
    std::mt19937_64 rng(5);
    const std::vector<std::uint64_t> keys = GetParam().make(rng);
    MidrankScratch scratch;
    std::vector<double> ranks(keys.size());
    midranks(keys, ranks, scratch);
    EXPECT_EQ(ranks, byDefinition(keys));
    // Scratch left by a longer block must not leak into a shorter one.
    const std::vector<std::uint64_t> few{9, 3, 9};
    std::vector<double> r3(3);
    midranks(few, r3, scratch);
    EXPECT_EQ(r3, (std::vector<double>{2.5, 1, 2.5}));
}

INSTANTIATE_TEST_SUITE_P(Blocks, Midranks, ::testing::ValuesIn(kKeys),
                         [](const auto& k) { return std::string(k.param.name); });

}  // namespace
}  // namespace rankora
