#include "analysis/batch.h"

#include <utility>

#include "analysis/details.h"

namespace rankora {

void analyseTable(AnalysisModel& model, TextTable table, const TableSettings& settings,
                  const LinePlaces& places, ShapeReport& shaped) {
    TextTable block = shapeTable(std::move(table), settings.shape, shaped, places);
    model.loadTable(std::move(block), settings.missing, shaped.droppedBlocks);
    model.setAlphaText(settings.alphaText);
    model.setComparisonOrder(settings.order);
    model.calculate();
}

TableSummary summarizeTable(const AnalysisModel& model, std::string id) {
    const AnalysisDetails details(detailsInput(model));
    TableSummary s;
    s.id = std::move(id);
    s.groups = details.groups();
    s.blocks = details.blocks();
    s.t2 = details.t2();
    s.df1 = details.df1();
    s.df2 = details.df2();
    s.p = details.p();
    s.chiSquare = details.chiSquare();
    s.chiSquareP = details.chiSquareP();
    s.kendallW = details.kendallW();
    s.pairsDifferent = details.differingPairs();
    return s;
}

std::vector<std::optional<double>> adjustAcrossTables(std::span<const std::optional<double>> p,
                                                      Adjustment adjustment) {
    std::vector<double> given;
    given.reserve(p.size());
    for (const std::optional<double>& v : p)
        if (v) given.push_back(*v);
    const std::vector<double> adjusted = adjustPValues(given, adjustment);
    std::vector<std::optional<double>> out(p.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i]) out[i] = adjusted[next++];
    return out;
}

}  // namespace rankora
