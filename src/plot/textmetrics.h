#pragma once

#include <string>
#include <string_view>
#include <vector>

// Text widths without a font engine, so the layouts stay free of any UI
// library. The widths are DejaVu Sans's advance widths (regular, Latin-1;
// bold about a tenth wider), the font the renderers ask for first; narrower
// fonts that stand in for it (Arial, Helvetica) only leave a little more room.
namespace rankora::plot {

// The width of a UTF-8 text at a font size, in the same units. Invalid bytes
// count as one replacement character each.
double textWidth(std::string_view utf8, double size, bool bold = false);

// The text itself when it fits into maxWidth; otherwise its start and end
// around an ellipsis ("…"), taking as much of both as fits. Keeping the end
// keeps names apart that differ only there ("model, pretrained on set A" and
// "… set B"). Cuts fall between characters, never inside one.
std::string elideMiddle(std::string_view utf8, double size, bool bold, double maxWidth);

// Splits a text into lines no wider than maxWidth, at blanks; a word longer
// than a line is kept whole on its own line.
std::vector<std::string> wrapWords(std::string_view utf8, double size, double maxWidth);

}  // namespace rankora::plot
