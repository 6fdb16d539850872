#pragma once

#include <string>
#include <vector>

#include <com/sun/star/awt/Size.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/drawing/XShapes.hpp>
#include <com/sun/star/graphic/XGraphic.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/uno/Sequence.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

#include "link/backend.h"
#include "link/calc/calcbook.h"

// A picture on a Calc sheet: its size on the drawing layer, its graphic, and
// the shapes of the sheet's drawing page. Internal to the Calc link: it
// exposes UNO types.
namespace rankora::calc {

// The size a picture is shown at, from pixels at 96 per inch to the
// hundredths of a millimetre of the drawing layer.
css::awt::Size shownSize(const SheetPicture& picture);

bool looksLikePng(const std::string& bytes);

// The office's graphic of the PNG bytes; the stream is made in the office,
// so the bytes cross the connection once.
Reference<css::graphic::XGraphic> readGraphic(const Reference<css::uno::XComponentContext>& context,
                                              const Sequence<sal_Int8>& bytes);

// The shapes of the page with this name anchored at this cell.
std::vector<Reference<css::drawing::XShape>> picturesAt(
    const Reference<css::drawing::XShapes>& page, const std::string& name,
    const Reference<css::table::XCellRange>& cell);

// The drawing page of a sheet, where its shapes are.
Reference<css::drawing::XShapes> drawPage(const Reference<css::sheet::XSpreadsheet>& sheet);

}  // namespace rankora::calc
