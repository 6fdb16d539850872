#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "cli/output.h"

namespace CLI {
class App;
}

// rankora-cli's --details: the analysis details after the specified results,
// as a "details" object in the JSON or as further tab-separated lines after
// the report block. The k × k matrices are streamed row by row, each distinct
// p-value written once and copied thereafter.
namespace rankora::cli {

struct DetailsOptions {
    bool details = false;
    std::string adjust = "none";
};

void addDetailsOptions(CLI::App& app, DetailsOptions& options);

// `,\n"details":{…}`: chi_square, chi_square_p, kendall_w, p, adjustment,
// pairwise_p, pairwise_p_adjusted and letters, numbers as the shortest texts
// that read back as the same doubles, undefined quantities null, matrices and
// letters in input row order.
// `more` may add members after the last one.
void writeDetailsJson(const AnalysisDetails& details, Sink& out,
                      const std::function<void(Sink&)>& more = {});

// The same as lines of tab-separated fields after the report block: a
// DETAILS heading, one line per number, the letters under the group
// identifiers, each matrix under a line of identifiers with one line per
// group, and the results paragraph. Numbers with the decimal separator;
// undefined ones empty.
// The bytes of the two pairwise matrices' values with the field separators
// between them (none when the p-values are undefined) and of the letters
// with their quotes and commas: the same in both forms (the decimal
// separator and the field separator take a byte each, the report's tabs
// stand for the quotes). Each distinct p-value's text is made once, as the
// writers make it.
std::uint64_t detailsBytes(const AnalysisDetails& details);

void writeDetailsReport(const AnalysisDetails& details, const std::vector<std::string>& groupIds,
                        char decimalSeparator, Sink& out);

}  // namespace rankora::cli
