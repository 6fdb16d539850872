#include "link/calc/calccells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/CellVertJustify2.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/util/MalformedNumberFormatException.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XMergeable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <rtl/ustrbuf.hxx>

#include "link/calc/unosession.h"
#include "link/conversions.h"

namespace rankora::calc {

namespace {

// Bits of css::util::NumberFormat, the kinds of a number format.
bool isDateFormatType(sal_Int16 type) {
    namespace nf = css::util::NumberFormat;
    return (type & (nf::DATE | nf::TIME)) != 0;
}
bool isLogicalFormatType(sal_Int16 type) {
    return (type & css::util::NumberFormat::LOGICAL) != 0;
}

// The number of decimals of "0.000" or "0,000": the number of zeros after the
// separator; nullopt for any other text.
std::optional<sal_Int16> fixedDecimals(std::string_view format) {
    if (format.size() < 2 || format[0] != '0' || (format[1] != '.' && format[1] != ',')) return {};
    const std::string_view zeros = format.substr(2);
    if (zeros.empty() || zeros.size() > 15 ||
        zeros.find_first_not_of('0') != std::string_view::npos)
        return {};
    return static_cast<sal_Int16>(zeros.size());
}

// Calls f(row, column) of the block, from 1, for each cell of a (sheet)
// address inside the block's range.
template <class F>
void forEachCell(const css::table::CellRangeAddress& a, const CellRange& range, F&& f) {
    const std::int32_t r0 = std::max<std::int32_t>(a.StartRow + 1, range.firstRow);
    const std::int32_t r1 = std::min<std::int32_t>(a.EndRow + 1, range.lastRow);
    const std::int32_t c0 = std::max<std::int32_t>(a.StartColumn + 1, range.firstCol);
    const std::int32_t c1 = std::min<std::int32_t>(a.EndColumn + 1, range.lastCol);
    for (std::int32_t r = r0; r <= r1; ++r)
        for (std::int32_t c = c0; c <= c1; ++c) f(r - range.firstRow + 1, c - range.firstCol + 1);
}

// The value setDataArray takes for a cell: a text, a double or a 32-bit
// integer, never nothing (which Calc would write as #N/A); an empty cell
// goes as an empty text, which Calc leaves empty.
Any toAny(const CellValue& v) {
    switch (v.kind) {
        case CellValue::Kind::Empty:
            return Any(OUString());
        case CellValue::Kind::Integer:
            return Any(static_cast<sal_Int32>(v.number));
        case CellValue::Kind::Number:
        case CellValue::Kind::Logical:
        case CellValue::Kind::Date:
            return Any(v.number);
        case CellValue::Kind::Text:
        case CellValue::Kind::Error:
            return Any(toOUString(v.text));
    }
    return Any(OUString());
}

}  // namespace

css::table::CellRangeAddress toAddress(const CellRange& r) {
    css::table::CellRangeAddress a;
    a.StartColumn = r.firstCol - 1;
    a.StartRow = r.firstRow - 1;
    a.EndColumn = r.lastCol - 1;
    a.EndRow = r.lastRow - 1;
    return a;
}

// The values as setDataArray takes them, built before the office is
// touched: a block too large for memory then changes nothing.
Sequence<Sequence<Any>> dataArray(const CellRange& range, const ValueBlock& values) {
    checkBlockFits(range, values);
    const std::int32_t rows = values.rows();
    const std::int32_t cols = values.cols();
    Sequence<Sequence<Any>> data(rows);
    Sequence<Any>* lines = data.getArray();
    for (std::int32_t r = 0; r < rows; ++r) {
        lines[r].realloc(cols);
        Any* line = lines[r].getArray();
        for (std::int32_t c = 0; c < cols; ++c) line[c] = toAny(values.at(r + 1, c + 1));
    }
    return data;
}

void writeCells(const Reference<css::table::XCellRange>& cells, const Sequence<Sequence<Any>>& data,
                sal_Int32 formatKey) {
    // The values go first: where Calc refuses them (part of an array
    // formula, say) the cells keep their formats too.
    requiredAs<css::sheet::XCellRangeData>(cells, "cell data")->setDataArray(data);
    requiredAs<css::beans::XPropertySet>(cells, "cell properties")
        ->setPropertyValue("NumberFormat", Any(formatKey));
}

// Cells whose empty text stands for no content become empty values.
void markEmptyCells(const Reference<css::table::XCellRange>& cells, const CellRange& range,
                    DenseValueBlock& block) {
    const Reference<css::sheet::XSheetCellRanges> empty =
        requiredAs<css::sheet::XCellRangesQuery>(cells, "cell query")->queryEmptyCells();
    if (!empty.is()) return;
    for (const css::table::CellRangeAddress& a : empty->getRangeAddresses())
        forEachCell(a, range, [&](std::int32_t r, std::int32_t c) {
            CellValue& v = block.ref(r, c);
            if (v.kind == CellValue::Kind::Text && v.text.empty()) v = CellValue::makeEmpty();
        });
}

// Numbers shown as dates, times or logicals become dates and logicals:
// the cells are grouped by format in a few calls, not asked one by one.
void markDatesAndLogicals(const Book& book, const Reference<css::table::XCellRange>& cells,
                          const CellRange& range, DenseValueBlock& block) {
    const Reference<css::sheet::XUniqueCellFormatRangesSupplier> supplier(cells, UNO_QUERY);
    const Reference<css::util::XNumberFormatsSupplier> formatsSupplier(book.model, UNO_QUERY);
    if (!supplier.is() || !formatsSupplier.is()) return;
    const Reference<css::util::XNumberFormats> formats = formatsSupplier->getNumberFormats();
    const Reference<css::container::XIndexAccess> groups = supplier->getUniqueCellFormatRanges();
    if (!formats.is() || !groups.is()) return;
    const sal_Int32 n = groups->getCount();
    for (sal_Int32 i = 0; i < n; ++i) {
        const Reference<css::sheet::XSheetCellRanges> group(groups->getByIndex(i), UNO_QUERY);
        const Reference<css::beans::XPropertySet> props(group, UNO_QUERY);
        if (!group.is() || !props.is()) continue;
        sal_Int32 key = 0;
        if (!(props->getPropertyValue("NumberFormat") >>= key)) continue;
        const Reference<css::beans::XPropertySet> format = formats->getByKey(key);
        sal_Int16 type = 0;
        if (!format.is() || !(format->getPropertyValue("Type") >>= type)) continue;
        const bool date = isDateFormatType(type);
        const bool logical = isLogicalFormatType(type);
        if (!date && !logical) continue;
        for (const css::table::CellRangeAddress& a : group->getRangeAddresses())
            forEachCell(a, range, [&](std::int32_t r, std::int32_t c) {
                CellValue& v = block.ref(r, c);
                if (v.kind != CellValue::Kind::Number) return;
                v = date ? CellValue::makeDate(v.number) : CellValue::makeLogical(v.number != 0.0);
            });
    }
}

// The key of the number format in the book: "0.000" (or "0,000") means
// three decimals in the office's locale, which Calc composes itself, so the
// separator shown is the office's; any other text is taken as a format
// code of that locale.
sal_Int32 formatKey(const Book& book, const std::string& numberFormat) {
    const Reference<css::util::XNumberFormatsSupplier> supplier(book.model, UNO_QUERY);
    const Reference<css::util::XNumberFormats> formats =
        required(required(supplier, "number formats")->getNumberFormats(), "number formats");
    const css::lang::Locale locale;
    OUString code = toOUString(numberFormat);
    if (const std::optional<sal_Int16> decimals = fixedDecimals(numberFormat))
        code = formats->generateFormat(0, locale, false, false, *decimals, 1);
    sal_Int32 key = formats->queryKey(code, locale, false);
    if (key < 0) {
        try {
            key = formats->addNew(code, locale);
        } catch (const css::util::MalformedNumberFormatException&) {
            throw Error("LibreOffice Calc does not understand the number format " +
                        inQuotes(numberFormat));
        }
    }
    return key;
}

namespace {

// A format code as workbook files keep it, a point before the decimals, in
// the notation of the office's locale: the points outside quoted texts
// become its decimal separator.
OUString inOfficeNotation(const Reference<css::util::XNumberFormats>& formats,
                          const css::lang::Locale& locale, const std::string& code) {
    const OUString probe = formats->generateFormat(0, locale, false, false, 1, 1);  // "0.0"
    const sal_Unicode separator = probe.getLength() == 3 ? probe[1] : u'.';
    OUString converted = toOUString(code);
    if (separator == u'.') return converted;
    rtl::OUStringBuffer out;
    bool quoted = false;
    for (sal_Int32 i = 0; i < converted.getLength(); ++i) {
        const sal_Unicode c = converted[i];
        if (c == u'"') quoted = !quoted;
        out.append(c == u'.' && !quoted ? separator : c);
    }
    return out.makeStringAndClear();
}

sal_Int32 codeKey(const Book& book, const std::string& code) {
    if (fixedDecimals(code) || code == "0") return formatKey(book, code);
    const Reference<css::util::XNumberFormatsSupplier> supplier(book.model, UNO_QUERY);
    const Reference<css::util::XNumberFormats> formats =
        required(required(supplier, "number formats")->getNumberFormats(), "number formats");
    const css::lang::Locale locale;
    const OUString local = inOfficeNotation(formats, locale, code);
    sal_Int32 key = formats->queryKey(local, locale, false);
    if (key < 0) {
        try {
            key = formats->addNew(local, locale);
        } catch (const css::util::MalformedNumberFormatException&) {
            throw Error("LibreOffice Calc does not understand the number format " + inQuotes(code));
        }
    }
    return key;
}

// The standard font's digit (Liberation Sans 10 pt, 5.56 pt) in 1/100 mm,
// and the cell's margins in digits: as Calc shows a workbook file's widths.
constexpr double kDigitWidth = 196.1;
constexpr double kMarginDigits = 5.0 / 7.0;

}  // namespace

sal_Int32 widthInCalc(double characters) {
    return static_cast<sal_Int32>(std::lround((characters + kMarginDigits) * kDigitWidth));
}

double widthInCharacters(sal_Int32 calcWidth) {
    return calcWidth / kDigitWidth - kMarginDigits;
}

void formatBlock(const Book& book, const Reference<css::table::XCellRange>& cells,
                 const BlockFormat& format) {
    const auto part = [&](const CellRange& r) {
        return required(cells->getCellRangeByPosition(r.firstCol - 1, r.firstRow - 1, r.lastCol - 1,
                                                      r.lastRow - 1),
                        "cells of the block");
    };
    for (const BlockFormat::Part& p : format.parts)
        requiredAs<css::beans::XPropertySet>(part(p.cells), "cell properties")
            ->setPropertyValue("NumberFormat", Any(codeKey(book, p.code)));
    for (const CellRange& area : format.wrapped) {
        const Reference<css::table::XCellRange> cellsOf = part(area);
        requiredAs<css::util::XMergeable>(cellsOf, "merging of cells")->merge(true);
        const Reference<css::beans::XPropertySet> props =
            requiredAs<css::beans::XPropertySet>(cellsOf, "cell properties");
        props->setPropertyValue("IsTextWrapped", Any(true));
        props->setPropertyValue("VertJustify", Any(css::table::CellVertJustify2::TOP));
    }
    // A run of columns of one width in one call.
    const auto count = static_cast<std::int32_t>(format.columnWidths.size());
    for (std::int32_t c = 0; c < count;) {
        const double width = format.columnWidths[static_cast<std::size_t>(c)];
        std::int32_t last = c;
        while (last + 1 < count && format.columnWidths[static_cast<std::size_t>(last + 1)] == width)
            ++last;
        if (width > 0) {
            const Reference<css::table::XColumnRowRange> columns =
                requiredAs<css::table::XColumnRowRange>(part({c + 1, last + 1, 1, 1}),
                                                        "columns of the block");
            requiredAs<css::beans::XPropertySet>(columns->getColumns(), "column properties")
                ->setPropertyValue("Width", Any(widthInCalc(width)));
        }
        c = last + 1;
    }
}

}  // namespace rankora::calc
