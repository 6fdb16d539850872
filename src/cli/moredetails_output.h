#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/moredetails.h"
#include "cli/output.h"

namespace CLI {
class App;
}

// rankora-cli's further details, each computed only when its option asks:
// --test (the overall test, with --page-order for Page's), --exact-p (with
// --permutations, --seed), --effect-sizes (with --resamples, --seed),
// --descriptives; and --incomplete, the analysis of empty cells as they are.
// They go into the "details" object after its other keys: "test" (name,
// statistic, df or df1 and df2, p) and beside it "test_about" (the line
// saying which test and why, and what else the test has), "exact_p" (p,
// method, permutations, interval), "descriptives" (one object per group in
// input order) and "effect_sizes" (kendall_w, kendall_w_interval,
// rank_biserial k × k in input order, null on the diagonal and where
// undefined); in the report format, as lines after the details.
namespace rankora::cli {

struct MoreOptions {
    std::string test;
    std::string pageOrder;
    bool exactP = false;
    std::int64_t permutations = kDefaultPermutations;
    std::uint64_t seed = kDefaultSeed;
    bool effectSizes = false;
    std::int64_t resamples = kDefaultResamples;
    bool descriptives = false;
    bool incomplete = false;
};

// After the details and layout options (it ties its options to theirs).
void addMoreOptions(CLI::App& app, MoreOptions& options);

// Whether any further detail is asked for.
bool wantsMore(const MoreOptions& options);

// The options of the analysis; the page order is read against the groups'
// identifiers (throws Error naming what does not fit).
MoreDetailsOptions moreDetailsOptions(const MoreOptions& options,
                                      const std::vector<std::string>& groupIds);

// The keys after the other details' (each part as asked), `,\n"test":…`.
// Throws Error with the reason when a part asked for cannot be made (a test
// the table cannot take).
void writeMoreDetailsJson(const MoreDetails& more, Sink& out);

// The same as tab-separated lines, numbers with the decimal separator.
void writeMoreDetailsReport(const MoreDetails& more, const std::vector<std::string>& groupIds,
                            char decimalSeparator, Sink& out);

// Throws the reason of the first part asked for that has none.
void requireMoreDetails(const MoreDetails& more);

}  // namespace rankora::cli
