#include "excel/conversions.h"

#include "analysis/numtext.h"
#include "core/error.h"

namespace rankora {

namespace {
int upper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? u - ('a' - 'A') : u;
}
}  // namespace

std::int32_t columnnumber(std::string_view letters) {
    if (letters.empty()) return 0;
    if (letters.size() == 1) return upper(letters[0]) - 64;
    return (upper(letters[0]) - 64) * 26 + (upper(letters[1]) - 64);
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

void texttovariant(std::string_view text, CellValue& value, char decimalSeparator) {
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

CellValue texttovariant(std::string_view text, char decimalSeparator) {
    CellValue v;
    texttovariant(text, v, decimalSeparator);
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
