#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "link/backend.h"

// A picture on a sheet: the drawing markup that anchors it at a cell.
namespace rankora::files::xlsxwrite {

// The anchor of a picture in a drawing part: its top-left corner on the
// anchor cell's, its size fixed. With declare, the anchor binds the prefixes
// it uses itself, so it reads the same in a drawing part whatever prefixes
// that part chose.
std::string pictureAnchorXml(const SheetPicture& p, std::uint32_t shapeId,
                             const std::string& imageRelId, bool declare);

// A drawing part holding one picture.
std::string newDrawingXml(const SheetPicture& p, const std::string& imageRelId);

// The relative target that names part from sourcePart ("../media/image1.png"
// from "xl/drawings/drawing1.xml").
std::string relativeTarget(std::string_view sourcePart, std::string_view part);

}  // namespace rankora::files::xlsxwrite
