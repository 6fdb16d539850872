#include "link/calc/calcpictures.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/drawing/XDrawPageSupplier.hpp>
#include <com/sun/star/graphic/GraphicProvider.hpp>
#include <com/sun/star/io/SequenceInputStream.hpp>
#include <com/sun/star/io/XInputStream.hpp>
#include <com/sun/star/io/XSeekableInputStream.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <cppuhelper/exc_hlp.hxx>

#include "link/calc/unosession.h"

namespace rankora::calc {

// The size a picture is shown at, from pixels at 96 per inch to the
// hundredths of a millimetre of the drawing layer.
css::awt::Size shownSize(const SheetPicture& picture) {
    constexpr double kPerPixel = 2540.0 / 96.0;
    constexpr double kLargest = 1e6;  // pixels; some 26 metres
    const auto side = [&](double pixels) {
        if (!std::isfinite(pixels) || pixels <= 0 || pixels > kLargest)
            throw Error("The picture's size of " + std::to_string(picture.width) + " x " +
                        std::to_string(picture.height) + " pixels cannot be shown");
        return static_cast<sal_Int32>(std::max(1L, std::lround(pixels * kPerPixel)));
    };
    return {side(picture.width), side(picture.height)};
}

bool looksLikePng(const std::string& bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    return bytes.size() > kSignature.size() && bytes.size() <= SAL_MAX_INT32 &&
           bytes.starts_with(kSignature);
}

// The office's graphic of the PNG bytes; the stream is made in the office,
// so the bytes cross the connection once.
Reference<css::graphic::XGraphic> readGraphic(const Reference<css::uno::XComponentContext>& context,
                                              const Sequence<sal_Int8>& bytes) {
    Reference<css::graphic::XGraphic> graphic;
    try {
        const Reference<css::io::XSeekableInputStream> stream =
            css::io::SequenceInputStream::createStreamFromSequence(context, bytes);
        Sequence<css::beans::PropertyValue> media(1);
        media.getArray()[0].Name = "InputStream";
        media.getArray()[0].Value <<= Reference<css::io::XInputStream>(stream.get());
        graphic = css::graphic::GraphicProvider::create(context)->queryGraphic(media);
    } catch (const css::lang::DisposedException&) {
        throw;  // the connection is lost, not the picture
    } catch (const css::uno::Exception&) {
        throw Error("The picture could not be read by LibreOffice Calc (" +
                    toUtf8(cppu::getCaughtException().getValueTypeName()) + ")");
    }
    if (!graphic.is())
        throw Error(
            "The picture could not be read by LibreOffice Calc: it is not a PNG "
            "image it understands");
    return graphic;
}

// The shapes of the page with this name anchored at this cell.
std::vector<Reference<css::drawing::XShape>> picturesAt(
    const Reference<css::drawing::XShapes>& page, const std::string& name,
    const Reference<css::table::XCellRange>& cell) {
    std::vector<Reference<css::drawing::XShape>> found;
    const Reference<css::sheet::XCellAddressable> at(cell->getCellByPosition(0, 0), UNO_QUERY);
    if (!at.is()) return found;
    const css::table::CellAddress want = at->getCellAddress();
    const OUString wantName = toOUString(name);
    for (sal_Int32 i = 0; i < page->getCount(); ++i) {
        const Reference<css::beans::XPropertySet> props(page->getByIndex(i), UNO_QUERY);
        if (!props.is()) continue;
        OUString shapeName;
        if (!(props->getPropertyValue("Name") >>= shapeName) || shapeName != wantName) continue;
        Reference<css::sheet::XCellAddressable> anchor;
        if (!(props->getPropertyValue("Anchor") >>= anchor) || !anchor.is()) continue;
        const css::table::CellAddress a = anchor->getCellAddress();
        if (a.Sheet == want.Sheet && a.Column == want.Column && a.Row == want.Row)
            found.emplace_back(props, UNO_QUERY);
    }
    return found;
}

// The drawing page of a sheet, where its shapes are.
Reference<css::drawing::XShapes> drawPage(const Reference<css::sheet::XSpreadsheet>& sheet) {
    const Reference<css::drawing::XDrawPageSupplier> supplier =
        requiredAs<css::drawing::XDrawPageSupplier>(sheet, "drawing page");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return requiredAs<css::drawing::XShapes>(supplier->getDrawPage(), "drawing page");
#pragma GCC diagnostic pop
}

}  // namespace rankora::calc
