#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// Adjusting the p-values of many tests for their number, exactly as R's
// p.adjust does it (stats package): the same methods, the same order of the
// arithmetic, and so the same doubles.
namespace rankora {

enum class Adjustment {
    None,        // the p-values as they are
    Holm,        // Holm's step-down method
    Bonferroni,  // p times the number of tests
    Fdr,         // Benjamini and Hochberg's false discovery rate ("BH", "fdr")
};

// "none", "holm", "bonferroni", "fdr".
std::string_view adjustmentName(Adjustment adjustment);
// The method of a name as adjustmentName writes it; none for any other text.
std::optional<Adjustment> adjustmentFromName(std::string_view name);
// How a text names the decisions made with it: "unadjusted", "Holm-adjusted", …
std::string_view adjustedWords(Adjustment adjustment);

// p.adjust(p, method) for p-values without NA.
std::vector<double> adjustPValues(std::span<const double> p, Adjustment adjustment);

// The same adjustment for p-values given as their distinct values, ascending,
// each with the number of tests that have it: out[g] is the adjusted p of
// every test whose p is values[g]. Tests with equal p-values get equal
// adjusted ones in p.adjust, so this is p.adjust without repeating the ties.
std::vector<double> adjustDistinctPValues(std::span<const double> values,
                                          std::span<const std::int64_t> counts,
                                          Adjustment adjustment);

}  // namespace rankora
