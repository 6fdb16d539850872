#pragma once

#include <span>
#include <string>
#include <vector>

#include "analysis/paragraph.h"
#include "analysis/posthoc.h"

// The words every output says about a comparison after Friedman's test: how
// its decisions were made, what a reader must know about them, and the
// results paragraph that follows it.
namespace rankora {

// "family-wise" for Nemenyi's single-step p, else the adjustment's words
// ("unadjusted", "Holm-adjusted", …).
std::string decisionWords(const PosthocComparison& comparison);

// The notes that go with the comparison, each a sentence: the exact test's
// p-values assume no ties when the data have them; a mean-rank test with
// more groups than blocks depends on the pool; comparisons without a p.
std::vector<std::string> posthocNotes(const PosthocComparison& comparison,
                                      const ParagraphWords& words = {});

// The paragraph's numbers: the overall test from the details, the
// comparisons from `comparison`, with their name, decisions, letters (at
// most maxLetterGroups groups) or control, and notes.
ParagraphInput paragraphInput(const AnalysisDetails& details, const PosthocComparison& comparison,
                              std::span<const std::string> groupIds,
                              std::int32_t maxLetterGroups = 20, const ParagraphWords& words = {});

}  // namespace rankora
