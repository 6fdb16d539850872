#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/backend.h"
#include "link/cellvalue.h"

// The conversions where the program meets a worksheet: column letters to
// column numbers and back, and a table text to the typed value written into a
// cell.
namespace rankora {

// The column number of a column's letters, one to three of them in either
// case: A is 1, Z 26, AA 27, ZZ 702, AAA 703, XFD 16384. Every letter
// counts. Throws rankora::Error for a text that is not letters alone
// (empty, a digit, a blank) and for a column beyond XFD, the last of a sheet.
std::int32_t columnNumber(std::string_view letters);

// As columnNumber, without throwing: false (and `column` untouched) for a
// text that is not a column A to XFD.
bool tryColumnNumber(std::string_view letters, std::int32_t& column) noexcept;

// The letters of a column number (1 gives A, 28 AB, 16384 XFD).
std::string columnLetters(std::int32_t column);

// "B2", "AA10": the address of one cell.
std::string cellAddress(std::int32_t column, std::int32_t row);

// Throws unless the block of values has the size of the (not empty) range.
void checkBlockFits(const CellRange& range, const ValueBlock& values);

// The typed form of a table text: a 32-bit integer when the whole text reads as
// one (optional blanks and sign), else a real when it reads as a number with the
// given decimal separator, else the text unchanged (an empty text stays an
// empty text). Never fails.
void typedCellValue(std::string_view text, CellValue& value, char decimalSeparator);
CellValue typedCellValue(std::string_view text, char decimalSeparator);

}  // namespace rankora
