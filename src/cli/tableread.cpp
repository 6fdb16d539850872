#include "cli/tableread.h"

#include "cli/tableinput.h"
#include "core/names.h"
#include "link/nativefs.h"

namespace rankora::cli {

bool isTextTable(const std::string& path) {
    const std::string ext = utf8FromPath(pathFromUtf8(path).extension());
    return path == "-" || sameName(ext, ".csv") || sameName(ext, ".tsv") || sameName(ext, ".txt");
}

std::optional<DataPlace> readTableInto(AnalysisModel& model, SpreadsheetLink& link,
                                       const TableRead& read, ShapeReport& shaped) {
    if (read.link == "files" && isTextTable(read.table) && read.sheet.empty() &&
        read.range.empty()) {
        // Plain text tables take the direct road: read once, straight into
        // the table, the numbers parsed as the fields are split.
        loadTextTable(model, read.table, read.shape, read.missing, shaped);
        return std::nullopt;
    }
    if (read.table == "-") throw Error("--sheet and --range need a table file, not standard input");
    SpreadsheetBackend& backend = link.backend();
    if (backend.capabilities().opensFiles())
        backend.openFile(read.table);
    else
        link.activateBook(read.table);
    ReadRequest request;
    request.sheet = read.sheet;
    if (!read.range.empty()) request.range = parseRange(read.range);
    request.substitute = read.missing;
    // The tool asks nothing, so a read either gives its range or throws.
    const CellRange range =
        readTable(model, link, request, TextConventions{read.separator, "yyyy-MM-dd"}, read.shape,
                  &shaped)
            .value();
    return DataPlace{backend.activeBook(), backend.activeSheet(), range};
}

Error cellError(const AnalysisModel& model, const CellConversionError& e) {
    const CellPlace place = model.cellPlace(e.col(), e.row());
    // The window's way out is to type a value; the tool's is an option.
    if (dynamic_cast<const EmptyCellError*>(&e) != nullptr)
        return Error("Cell (" + place.names() +
                     ") is empty: give --missing TEXT to replace empty cells, "
                     "--drop-incomplete to leave out their blocks, or --incomplete to analyse "
                     "them as they are (" +
                     place.positions() + ")");
    return Error(e.what() + (" (" + place.names() + ": " + place.positions() + ")"));
}

void calculateTable(AnalysisModel& model, const std::string& alpha, bool sort) {
    model.setAlphaText(alpha);
    model.setComparisonOrder(sort ? ComparisonOrder::MeanRank : ComparisonOrder::Input);
    try {
        model.calculate();
    } catch (const CellConversionError& e) {
        throw cellError(model, e);
    }
}

}  // namespace rankora::cli
