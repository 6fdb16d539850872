#include "plot/modelinput.h"

#include "analysis/model.h"
#include "core/error.h"

namespace rankora::plot {

DrawingInput drawingInputFrom(const AnalysisModel& model) {
    const std::optional<Results>& results = model.results();
    if (!results || results->groups < 1 || results->blocks < 1)
        throw Error("There are no results to draw: press calculate first");
    const Results& r = *results;
    DrawingInput in;
    in.blocks = r.blocks;
    in.alpha = r.alpha;
    in.decimalSeparator = model.decimalSeparator();
    const RankTable& ranked = model.rankTable();  // identifiers as of the calculation
    for (std::int32_t g = 0; g < r.groups; ++g) {
        in.names.emplace_back(ranked.at(0, g + 1));
        in.meanRanks.push_back(r.meanRank(g));
    }
    in.compared = r.compared;
    if (in.compared) {
        in.criticalDifference = r.criticalDifferenceOfMeanRanks();
        const auto kk = static_cast<std::size_t>(r.groups);
        in.differs.assign(kk * kk, false);
        for (std::int32_t i = 0; i < r.groups; ++i)
            for (std::int32_t j = i + 1; j < r.groups; ++j)
                if (r.differ(i, j)) {
                    const auto a = static_cast<std::size_t>(i), c = static_cast<std::size_t>(j);
                    in.differs[a * kk + c] = true;
                    in.differs[c * kk + a] = true;
                }
    }
    return in;
}

}  // namespace rankora::plot
