#pragma once

#include <string>
#include <vector>

// The tables rankora-cli reads.
namespace rankora::cli {

// A delimited text table from a file, or from standard input when path is
// "-": every line one row of fields. Throws rankora::Error for a file that
// cannot be read, is empty or is not text.
std::vector<std::vector<std::string>> readTextTable(const std::string& path);

// Refuses a table whose lines do not all have as many fields as the first.
void checkRectangular(const std::vector<std::vector<std::string>>& table, const std::string& name);

}  // namespace rankora::cli
