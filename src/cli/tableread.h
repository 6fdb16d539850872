#pragma once

#include <optional>
#include <string>

#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "core/error.h"
#include "link/commands.h"
#include "link/spreadsheetlink.h"

// How rankora-cli reads one table and calculates it: the steps a run of one
// table takes, and every table of a batch.
namespace rankora::cli {

// Where the table is and how it is read.
struct TableRead {
    std::string table;  // a file, "-" for standard input, or an open book's title
    std::string sheet;  // empty: the active sheet
    std::string range;  // empty: the used range
    std::optional<std::string> missing;
    TableShape shape;
    std::string link = "files";
    char separator = '.';
};

// A .csv, .tsv or .txt file, or standard input.
bool isTextTable(const std::string& path);

// Reads the table into the model: a text table straight from its file, else
// through the link (the book opened or activated, the sheet and range read).
// Returns the book, sheet and range read when read through the link.
std::optional<DataPlace> readTableInto(AnalysisModel& model, SpreadsheetLink& link,
                                       const TableRead& read, ShapeReport& shaped);

// The error of a cell that stopped a calculation, worded for the tool: the
// cell by its identifiers and position, and for an empty one the options
// that handle it.
Error cellError(const AnalysisModel& model, const CellConversionError& e);

// alpha (in the separator's notation), the order of the comparison, and the
// calculation; a cell's error as cellError words it.
void calculateTable(AnalysisModel& model, const std::string& alpha, bool sort);

}  // namespace rankora::cli
