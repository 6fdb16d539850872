#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analysis/details.h"
#include "analysis/posthoc.h"
#include "cli/output.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace rankora {
class AnalysisModel;
}

// rankora-cli's --posthoc and --control: the comparison after Friedman's
// test that the details, the paragraph and --plot follow, written as the
// member "posthoc" of the JSON's details or as lines after the details of
// the report format.
namespace rankora::cli {

struct PosthocOptions {
    std::string test;     // --posthoc: a key of describe(); empty when not given
    std::string control;  // --control: a group's identifier; empty when not given
    bool given() const { return !test.empty() || !control.empty(); }
};

// Adds the two options; both need --details.
void addPosthocOptions(CLI::App& app, PosthocOptions& options, CLI::Option* details);

// The comparison the options ask for on the model's last calculation, with
// the adjustment given (--adjust) or else the test's own. Throws UsageError
// when --control names no group, or more than one.
PosthocComparison makePosthoc(const AnalysisModel& model, const PosthocOptions& options,
                              const std::optional<Adjustment>& adjustment,
                              const std::vector<std::string>& groupIds);

// `,\n"posthoc":{…}`: test, statistic_name, reference, source, adjustment,
// critical_difference, notes, statistic, pairwise_p, pairwise_p_adjusted,
// different (k × k in input order, null on the diagonal and where undefined
// or not compared), letters (null against a control), and with a control
// control and versus_control.
void writePosthocJson(const PosthocComparison& comparison, const AnalysisDetails& details,
                      const std::vector<std::string>& groupIds, Sink& out);

// The same as tab-separated lines under a line POSTHOC, with the results
// paragraph of the comparison last. Numbers with the decimal separator.
void writePosthocReport(const PosthocComparison& comparison, const AnalysisDetails& details,
                        const std::vector<std::string>& groupIds, char decimalSeparator, Sink& out);

// An option whose text is not what it takes, found after the table was read.
class PosthocUsageError : public Error {
  public:
    using Error::Error;
};

}  // namespace rankora::cli
