#pragma once

#include <string>
#include <string_view>

#include "plot/drawing.h"

// A drawing as an SVG 1.1 document. Texts are escaped for XML (characters
// XML cannot hold are dropped, invalid UTF-8 becomes U+FFFD), every tooltip
// becomes the <title> of a group around its shape, and the drawing's title and caption the
// document's <title> and <desc>.
namespace rankora::plot {

std::string toSvg(const Drawing& drawing);

// A text as XML character data or attribute value.
std::string xmlEscape(std::string_view utf8);

}  // namespace rankora::plot
