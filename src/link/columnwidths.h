#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/backend.h"
#include "link/cellvalue.h"

// Column widths that let a block be read whole on a sheet of its own,
// worked out without fonts: characters are weighed as a proportional sans
// serif (Calibri, Carlito, Liberation Sans, Arial: nearly alike) weighs
// them, in digits of the sheet's standard font, the unit of a column's
// width in a spreadsheet.
namespace rankora {

// The standard width of a column, and the widest one fitted.
inline constexpr double kStandardColumnWidth = 8.43;
inline constexpr double kWidestFittedColumn = 80.0;

// How wide a text is shown, in digits (UTF-8; "0" is 1, "M" 1.5, "i" 0.4).
double textWidth(std::string_view text);

// The text a spreadsheet shows for a number under one of the format codes
// the link writes: "0.000" (or "0,000"), "0", "0.0###", and a condition
// before another ([<0.0001]"< 0.0001";0.0000); the general format for any
// other code.
std::string shownNumber(double value, const std::string& code, char decimalSeparator);

// The widths of the block's columns that show every number whole and let
// every text be read: a text spills into the empty cells right of it, so it
// needs the columns up to the next filled cell of its row to hold it
// together (what they lack added to its own column), and one with nothing
// after it in its row needs nothing; a wrapped area's cells need nothing. A column
// the standard width holds gets 0 (it keeps the sheet's width), none is
// made wider than kWidestFittedColumn.
// Blocks longer than `sampleRows` are measured on that many rows spread
// over them, the first ones among them.
std::vector<double> fittedColumnWidths(const ValueBlock& block, const BlockFormat& format,
                                       char decimalSeparator, std::int32_t sampleRows = 2000);

}  // namespace rankora
