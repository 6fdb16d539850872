#pragma once

#include <string>

#include "backend_contract.h"

namespace rankora::testing {

// Writes the book as an .xlsx file with libxlsxwriter, another program than
// ours: numbers, texts and logicals as they are, dates as numbers in a date
// format, errors as a formula with the error as its result ("#DIV/0!" as
// =1/0, "#N/A" as =NA()), a chart sheet as a chart of the first worksheet's
// A1:A2. Throws std::runtime_error when the file cannot be written.
void writeXlsxBook(const std::string& path, const BookContents& contents);

}  // namespace rankora::testing
