#include "plot/modelinput.h"

#include "analysis/model.h"
#include "stats/error.h"

namespace rankora::plot {

DrawingInput drawingInputFrom(const AnalysisModel& model) {
    const int k = model.nrows();
    const int b = model.ncols();
    // Every field shows dashes until a calculation fills it.
    if (k < 1 || b < 1 || model.probfield().find_first_not_of('-') == std::string::npos)
        throw Error("There are no results to draw: press calculate first");
    DrawingInput in;
    in.blocks = b;
    in.alpha = model.alpha();
    in.decimalSeparator = model.decimalSeparator();
    const TextTable& ranked = model.rankgrid();  // identifiers as of the calculation
    for (int r = 1; r <= k; ++r) {
        in.names.emplace_back(ranked.at(0, r));
        in.meanRanks.push_back(model.ranksum(r) / b);
    }
    in.compared = model.comparisonCurrent();
    if (in.compared) {
        const ComparisonGrid& grid = model.multigrid();
        in.criticalDifference = grid.criticalDifference() / b;
        const auto kk = static_cast<std::size_t>(k);
        in.differs.assign(kk * kk, false);
        for (std::int32_t i = 0; i < k; ++i)
            for (std::int32_t j = i + 1; j < k; ++j)
                if (grid.markOfRows(i, j) == kMarkSignificant) {
                    const auto a = static_cast<std::size_t>(i), c = static_cast<std::size_t>(j);
                    in.differs[a * kk + c] = true;
                    in.differs[c * kk + a] = true;
                }
    }
    return in;
}

}  // namespace rankora::plot
