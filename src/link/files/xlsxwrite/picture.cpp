#include "link/files/xlsxwrite/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "link/files/opc.h"
#include "link/files/xlsxwrite/ooxml.h"
#include "link/files/xmlutil.h"

namespace rankora::files::xlsxwrite {

namespace {

// A length in pixels at 96 per inch as English Metric Units.
std::int64_t emuOf(double px) {
    return std::llround(std::max(px, 1.0) * 9525.0);
}

}  // namespace

// The anchor of a picture in a drawing part: its top-left corner on the
// anchor cell's, its size fixed. With declare, the anchor binds the prefixes
// it uses itself, so it reads the same in a drawing part whatever prefixes
// that part chose.
std::string pictureAnchorXml(const SheetPicture& p, std::uint32_t shapeId,
                             const std::string& imageRelId, bool declare) {
    const std::string cx = std::to_string(emuOf(p.width));
    const std::string cy = std::to_string(emuOf(p.height));
    std::string out = "<xdr:oneCellAnchor";
    if (declare)
        out += std::string(" xmlns:xdr=\"") + kSpreadsheetDrawingNs + "\" xmlns:a=\"" +
               kDrawingMainNs + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\"";
    out += "><xdr:from><xdr:col>" + std::to_string(p.col - 1) +
           "</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + std::to_string(p.row - 1) +
           "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"" + cx + "\" cy=\"" + cy +
           "\"/><xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"" + std::to_string(shapeId) + "\" name=\"";
    appendEscaped(out, p.name, false);
    out += "\" descr=\"";
    appendEscaped(out, p.description, false);
    out +=
        "\"/><xdr:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr>"
        "<xdr:blipFill><a:blip r:embed=\"" +
        imageRelId +
        "\"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off "
        "x=\"0\" y=\"0\"/><a:ext cx=\"" +
        cx + "\" cy=\"" + cy +
        "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></xdr:spPr></xdr:pic>"
        "<xdr:clientData/></xdr:oneCellAnchor>";
    return out;
}

// A drawing part holding one picture.
std::string newDrawingXml(const SheetPicture& p, const std::string& imageRelId) {
    return std::string(kXmlDecl) + "<xdr:wsDr xmlns:xdr=\"" + kSpreadsheetDrawingNs +
           "\" xmlns:a=\"" + kDrawingMainNs + "\" xmlns:r=\"" + std::string(kRelNamespace) + "\">" +
           pictureAnchorXml(p, 2, imageRelId, false) + "</xdr:wsDr>";
}

// The relative target that names part from sourcePart ("../media/image1.png"
// from "xl/drawings/drawing1.xml").
std::string relativeTarget(std::string_view sourcePart, std::string_view part) {
    const auto folders = [](std::string_view path) {
        std::vector<std::string_view> out;
        for (std::size_t slash; (slash = path.find('/')) != std::string_view::npos;) {
            out.push_back(path.substr(0, slash));
            path.remove_prefix(slash + 1);
        }
        return out;
    };
    const std::vector<std::string_view> from = folders(sourcePart);
    const std::vector<std::string_view> to = folders(part);
    std::size_t common = 0;
    while (common < from.size() && common < to.size() && sameName(from[common], to[common]))
        ++common;
    std::string out;
    for (std::size_t i = common; i < from.size(); ++i) out += "../";
    for (std::size_t i = common; i < to.size(); ++i) out += std::string(to[i]) + "/";
    out += part.substr(part.rfind('/') + 1);
    return out;
}

}  // namespace rankora::files::xlsxwrite
