#pragma once

#include <cstdint>

#include "link/backend.h"

namespace rankora::plot {
struct Drawing;
}

// --diagram: the critical-difference diagram placed beside the report in the
// workbook, as the save dialog's check box places it.
namespace rankora::cli {

// The drawing painted as the workbook's picture by the picture module beside
// the tool (picturemodule.h). Throws rankora::Error when the module cannot be
// found or loaded, or the picture cannot be painted.
SheetPicture diagramPicture(const plot::Drawing& drawing);

// The most its PNG can take: three bytes a pixel and the PNG's framing.
std::uint64_t diagramBytesBound(const plot::Drawing& drawing);

}  // namespace rankora::cli
