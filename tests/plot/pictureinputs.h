#pragma once

// Inputs for the pictures, made up to show what a layout must hold: groups
// decided by a critical difference, and many groups with short or long names.
// Shared by the tests and the benchmark.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/rankpictures.h"

namespace testing_inputs {

// Groups G1, G2, … with these mean ranks, compared, each pair differing when
// its mean ranks lie more than cd apart (as the comparison table marks them).
inline rankora::plot::DrawingInput byCriticalDifference(const std::vector<double>& meanRanks,
                                                        double cd) {
    rankora::plot::DrawingInput in;
    const std::size_t k = meanRanks.size();
    for (std::size_t i = 0; i < k; ++i) in.names.push_back("G" + std::to_string(i + 1));
    in.meanRanks = meanRanks;
    in.compared = true;
    in.criticalDifference = cd;
    in.differs.assign(k * k, false);
    for (std::size_t i = 0; i < k; ++i)
        for (std::size_t j = 0; j < k; ++j)
            in.differs[i * k + j] = i != j && std::fabs(meanRanks[i] - meanRanks[j]) > cd;
    return in;
}

// k groups with mean ranks spread unevenly over 1 … k (a fixed pseudo-random
// walk) and a critical difference of k/6 mean ranks, so that both runs of
// groups that do not differ and pairs that do appear. Long names are those of
// methods compared in a benchmark study, up to about 50 characters.
inline rankora::plot::DrawingInput manyGroups(int k, bool longNames) {
    static const char* const kModels[] = {"Random forest",          "Gradient boosting",
                                          "Support vector machine", "k-nearest neighbours",
                                          "Logistic regression",    "Multilayer perceptron"};
    static const char* const kVariants[] = {"with default settings", "tuned by cross-validation",
                                            "on standardised features", "with class weights",
                                            "after feature selection"};
    std::vector<double> steps;
    std::uint32_t state = 20260513u;
    double total = 0;
    for (int i = 0; i < k; ++i) {
        state = state * 1664525u + 1013904223u;
        steps.push_back(0.2 + static_cast<double>(state >> 8) / 16777216.0);
        total += steps.back();
    }
    std::vector<double> ranks;
    double at = 0;
    for (int i = 0; i < k; ++i) {
        ranks.push_back(1 + (k - 1) * at / (total - steps.back()));
        at += steps[static_cast<std::size_t>(i)];
    }
    // Input order is not mean-rank order.
    for (int i = 0; i + 1 < k; i += 3)
        std::swap(ranks[static_cast<std::size_t>(i)], ranks[static_cast<std::size_t>(i + 1)]);
    rankora::plot::DrawingInput in = byCriticalDifference(ranks, k / 6.0);
    in.blocks = 12;
    for (int i = 0; i < k; ++i) {
        if (!longNames) {
            in.names[static_cast<std::size_t>(i)] = "method " + std::to_string(i + 1);
            continue;
        }
        std::string name = std::string(kModels[i % 6]) + " " + kVariants[(i / 6) % 5];
        if (i >= 30) name += " (" + std::to_string(i / 30 + 1) + ")";
        in.names[static_cast<std::size_t>(i)] = name;
    }
    return in;
}

}  // namespace testing_inputs
