#include "link/conversions.h"

#include "analysis/numtext.h"
#include "core/error.h"

namespace rankora {

namespace {

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The number of letters alone, or -1; above kMaxSheetColumns it stops
// counting, so a long text cannot overflow.
std::int64_t lettersValue(std::string_view letters) {
    if (letters.empty()) return -1;
    std::int64_t value = 0;
    for (const char c : letters) {
        if (!isLetter(c)) return -1;
        if (value <= kMaxSheetColumns) value = value * 26 + ((c & ~0x20) - 'A' + 1);
    }
    return value;
}

}  // namespace

bool tryColumnNumber(std::string_view letters, std::int32_t& column) noexcept {
    const std::int64_t value = lettersValue(letters);
    if (value < 1 || value > kMaxSheetColumns) return false;
    column = static_cast<std::int32_t>(value);
    return true;
}

std::int32_t columnNumber(std::string_view letters) {
    const std::int64_t value = lettersValue(letters);
    if (value < 0)
        throw Error("'" + fieldExcerpt(letters) +
                    "' is not a column: write the column's letters, A to XFD");
    if (value > kMaxSheetColumns) {
        std::string upper = fieldExcerpt(letters);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        throw Error("Column " + upper + " lies beyond the last column of a sheet, XFD");
    }
    return static_cast<std::int32_t>(value);
}

std::string columnLetters(std::int32_t column) {
    std::string out;
    while (column > 0) {
        const int rem = (column - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return out;
}

std::string cellAddress(std::int32_t column, std::int32_t row) {
    return columnLetters(column) + std::to_string(row);
}

void typedCellValue(std::string_view text, CellValue& value, char decimalSeparator) {
    std::int32_t i = 0;
    double d = 0.0;
    if (tryTextToInt32(text, i)) {
        value = CellValue::makeInteger(i);
    } else if (tryTextToFloat(text, decimalSeparator, d)) {
        value = CellValue::makeNumber(d);
    } else {
        value = CellValue::makeText(std::string(text));
    }
}

CellValue typedCellValue(std::string_view text, char decimalSeparator) {
    CellValue v;
    typedCellValue(text, v, decimalSeparator);
    return v;
}

void checkBlockFits(const CellRange& range, const ValueBlock& values) {
    if (range.empty() || values.rows() != range.lastRow - range.firstRow + 1 ||
        values.cols() != range.lastCol - range.firstCol + 1)
        throw Error("The block of " + std::to_string(values.rows()) + " x " +
                    std::to_string(values.cols()) + " values does not fit the range " +
                    cellAddress(range.firstCol, range.firstRow) + ":" +
                    cellAddress(range.lastCol, range.lastRow));
}

}  // namespace rankora
