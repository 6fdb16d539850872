#pragma once

#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>

#include "link/backend.h"
#include "link/calc/calcbook.h"
#include "link/cellvalue.h"

// Cell values between the link and Calc: a block as the office takes it,
// the number format written with it, and what the office's reading of a
// range leaves to be told apart (empty cells, dates, logicals).
// Internal to the Calc link: it exposes UNO types.
namespace rankora::calc {

css::table::CellRangeAddress toAddress(const CellRange& r);

// The values as setDataArray takes them, built before the office is
// touched: a block too large for memory then changes nothing.
Sequence<Sequence<Any>> dataArray(const CellRange& range, const ValueBlock& values);

void writeCells(const Reference<css::table::XCellRange>& cells, const Sequence<Sequence<Any>>& data,
                sal_Int32 formatKey);

// Cells whose empty text stands for no content become empty values.
void markEmptyCells(const Reference<css::table::XCellRange>& cells, const CellRange& range,
                    DenseValueBlock& block);

// Numbers shown as dates, times or logicals become dates and logicals:
// the cells are grouped by format in a few calls, not asked one by one.
void markDatesAndLogicals(const Book& book, const Reference<css::table::XCellRange>& cells,
                          const CellRange& range, DenseValueBlock& block);

// The key of the number format in the book: "0.000" (or "0,000") means
// three decimals in the office's locale, which Calc composes itself, so the
// separator shown is the office's; any other text is taken as a format
// code of that locale.
sal_Int32 formatKey(const Book& book, const std::string& numberFormat);

// The rest of a block's format on the cells written: the parts' number
// formats (codes as workbook files keep them, shown in the office's
// notation), the wrapped areas merged, the column widths (in 1/100 mm of the
// standard font's digits).
void formatBlock(const Book& book, const Reference<css::table::XCellRange>& cells,
                 const BlockFormat& format);
// A width in characters as Calc's Width, and back.
sal_Int32 widthInCalc(double characters);
double widthInCharacters(sal_Int32 calcWidth);

}  // namespace rankora::calc
