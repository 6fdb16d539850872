#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "excel/backend.h"
#include "excel/cellvalue.h"

// Writing .xlsx packages: a block of cells into one sheet of an existing
// package, changing only the parts that must follow, and the empty package of
// a new book.
namespace rankora::files {

class ZipReader;

struct SheetWrite {
    std::vector<std::string> newSheets;  // sheets to append to the package, in order
    std::string sheet;                   // the sheet written into: an existing one or a new one
    CellRange range;
    const ValueBlock* values = nullptr;
    std::string formatCode = "0.000";  // the number format, in the file's notation
    bool bookHasFormulas = false;      // formulas elsewhere may depend on the cells written
};

// The package with the block written. Everything that must be refused
// (cutting merged cells, a table, a shared or array formula) is refused here,
// before any byte goes to disk.
std::string updateXlsx(ZipReader& original, const SheetWrite& write);

// A package with these empty worksheets, the one at index active selected.
std::string emptyXlsx(const std::vector<std::string>& sheetNames, std::size_t active);

// The file-system side of saving. checkTarget refuses, before anything is
// written, a file that another spreadsheet program holds open (its lock file
// lies beside it), a read-only file or folder, a missing folder, and an
// existing file when mayExist is false. writeFileReplacing writes the bytes
// to a temporary file beside path and renames it over path, so a failure
// leaves what was there.
void checkTarget(const std::string& path, bool mayExist);
void writeFileReplacing(const std::string& path, const std::string& bytes);

namespace testing {
// Makes file writes fail as a full disk would after this many bytes; -1 ends it.
void failWritesAfter(std::int64_t bytes);
}  // namespace testing

}  // namespace rankora::files
