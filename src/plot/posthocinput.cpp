#include "plot/posthocinput.h"

#include "analysis/model.h"
#include "analysis/posthoc.h"
#include "analysis/posthoctexts.h"
#include "core/error.h"

namespace rankora::plot {

DrawingInput drawingInputFrom(const PosthocComparison& c, std::vector<std::string> names,
                              char decimalSeparator) {
    if (static_cast<std::int32_t>(names.size()) != c.groups())
        throw Error("Cannot draw the results: " + std::to_string(names.size()) +
                    " group names for " + std::to_string(c.groups()) + " groups");
    DrawingInput in;
    in.names = std::move(names);
    in.blocks = c.blocks();
    in.alpha = c.alpha();
    in.decimalSeparator = decimalSeparator;
    in.method = std::string(c.description().name);
    in.adjustment = decisionWords(c);
    in.control = c.control();
    for (std::int32_t g = 0; g < c.groups(); ++g) in.meanRanks.push_back(c.meanRank(g));
    in.compared = c.comparisonMade();
    if (in.compared) {
        in.criticalDifference = c.criticalDifference();
        const auto k = static_cast<std::size_t>(c.groups());
        in.differs.assign(k * k, false);
        for (std::int32_t i = 0; i < c.groups(); ++i)
            for (std::int32_t j = i + 1; j < c.groups(); ++j)
                if (c.differs(i, j)) {
                    const auto a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                    in.differs[a * k + b] = true;
                    in.differs[b * k + a] = true;
                }
    }
    return in;
}

std::vector<std::string> groupNames(const AnalysisModel& model) {
    std::vector<std::string> names;
    const RankTable& ranked = model.rankTable();  // identifiers as of the calculation
    for (std::int32_t g = 1; g <= model.groupCount(); ++g) names.emplace_back(ranked.at(0, g));
    return names;
}

}  // namespace rankora::plot
