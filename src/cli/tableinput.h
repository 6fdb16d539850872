#pragma once

#include <optional>
#include <string>

#include "analysis/cellkeys.h"
#include "analysis/model.h"
#include "analysis/tableshape.h"
#include "analysis/texttable.h"

// The tables rankora-cli reads.
namespace rankora::cli {

// A delimited text table from a file, or from standard input when path is
// "-": every line one row of fields. Throws rankora::Error for a file that
// cannot be read, is empty or is not text, and for a line whose number of
// fields differs from the first line's.
TextTable readTextTable(const std::string& path);
// The same, making the keys of the data cells (CellKeys) as the fields are
// split, with the decimal separator of the numbers.
TextTable readTextTable(const std::string& path, char decimalSeparator, CellKeys& keys);

// One table of a delimited text file into the model, as the tool reads it:
// read (readTextTable, with the model's decimal separator), brought to the
// analysis's layout by `shape` (`shaped` receives what was dropped), and
// loaded with its keys, the substitute filling empty cells.
void loadTextTable(AnalysisModel& model, const std::string& path, const TableShape& shape,
                   const std::optional<std::string>& substitute, ShapeReport& shaped);

}  // namespace rankora::cli
