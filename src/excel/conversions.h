#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "excel/backend.h"
#include "excel/cellvalue.h"

// The conversions where the program meets a worksheet: column letters to
// column numbers and back, and a table text to the typed value written into a
// cell.
namespace rankora {

// The column number of one or two column letters: A is 1, Z 26, AA 27, ZZ 702.
// Letters are taken without regard to case; characters after the second are
// ignored (ABC gives 28) and none is validated: keeping the field to letters is
// the dialogs' job. An empty text gives 0.
std::int32_t columnnumber(std::string_view letters);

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
void texttovariant(std::string_view text, CellValue& value, char decimalSeparator);
CellValue texttovariant(std::string_view text, char decimalSeparator);

}  // namespace rankora
