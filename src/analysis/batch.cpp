#include "analysis/batch.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

#include "analysis/details.h"
#include "core/orderedwork.h"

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

std::vector<TableSummary> summarizeTables(std::vector<BatchInput> tables,
                                          const TableSettings& settings, char decimalSeparator,
                                          int jobs, const CellErrorText& cellError) {
    using Chunk = std::vector<BatchInput>;
    using Summaries = std::vector<TableSummary>;
    auto work = [&settings, decimalSeparator, &cellError](Chunk&& chunk) {
        Summaries out;
        out.reserve(chunk.size());
        for (BatchInput& in : chunk) {
            TableSummary failed;
            failed.id = in.id;
            try {
                if (!in.error.empty()) throw Error(in.error);
                AnalysisModel model(decimalSeparator);
                ShapeReport shaped;
                try {
                    analyseTable(model, std::move(in.lines), settings, in.places, shaped);
                } catch (const CellConversionError& e) {
                    throw Error(cellError ? cellError(model, e) : std::string(e.what()));
                }
                out.push_back(summarizeTable(model, std::move(in.id)));
                continue;
            } catch (const std::bad_alloc&) {
                failed.error = "Not enough memory for this table";
            } catch (const std::exception& e) {
                failed.error = e.what();
            }
            out.push_back(std::move(failed));
        }
        return out;
    };
    const int threads = jobs > 0 ? jobs : static_cast<int>(std::thread::hardware_concurrency());
    constexpr std::size_t kChunk = 128;
    OrderedWork<Chunk, Summaries> pool(threads, static_cast<std::size_t>(std::max(threads, 1)) * 4,
                                       work);
    std::vector<TableSummary> all;
    all.reserve(tables.size());
    auto takeBack = [&](bool wait) {
        std::optional<Summaries> done = pool.take(wait);
        if (!done) return false;
        for (TableSummary& s : *done) all.push_back(std::move(s));
        return true;
    };
    for (std::size_t at = 0; at < tables.size(); at += kChunk) {
        Chunk chunk;
        const std::size_t end = std::min(tables.size(), at + kChunk);
        chunk.reserve(end - at);
        for (std::size_t i = at; i < end; ++i) chunk.push_back(std::move(tables[i]));
        while (pool.full()) takeBack(true);
        pool.give(std::move(chunk));
        while (takeBack(false)) {
        }
    }
    while (takeBack(true)) {
    }
    return all;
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
