#pragma once

#include <string>

#include "analysis/texttable.h"

// The tables rankora-cli reads.
namespace rankora::cli {

// A delimited text table from a file, or from standard input when path is
// "-": every line one row of fields. Throws rankora::Error for a file that
// cannot be read, is empty or is not text, and for a line whose number of
// fields differs from the first line's.
TextTable readTextTable(const std::string& path);

}  // namespace rankora::cli
