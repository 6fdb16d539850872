#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A picture as a list of drawing primitives in abstract units (one unit is
// one pixel at 96 dots per inch, so a drawing 640 units wide prints 6.67
// inches wide). The layouts build it once; the SVG writer and the QPainter
// renderer draw the same list, so every output shows the same picture.
namespace rankora::plot {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color&) const = default;
};

inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};

struct Point {
    double x = 0, y = 0;
};

struct Line {
    Point from, to;
    double width = 1;
    Color color = kBlack;
    std::string tooltip;  // empty: none
};

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    Color fill = kBlack;
    std::string tooltip;
};

struct Circle {
    Point centre;
    double radius = 1;
    Color fill = kBlack;
    std::string tooltip;
};

// Where a text stands relative to its point, along the baseline.
enum class Anchor { Start, Middle, End };

// One line of text; `at` lies on its baseline.
struct Text {
    Point at;
    std::string text;  // UTF-8
    double size = 11;  // font size (em) in units
    Anchor anchor = Anchor::Start;
    bool bold = false;
    bool italic = false;
    Color color = kBlack;
    std::string tooltip;  // e.g. the full name behind a shortened label
};

using Shape = std::variant<Line, Rect, Circle, Text>;

struct Drawing {
    double width = 0;
    double height = 0;
    std::string title;          // what the picture is, for the document's title
    std::string description;    // its caption as one text
    std::vector<Shape> shapes;  // in painting order, on a white ground
};

// Pixels a unit of the pictures placed into workbooks: sharp on a screen of
// 2.5 times the common resolution (240 dots per inch at their size).
inline constexpr double kWorkbookPictureScale = 2.5;

// The fonts every renderer asks for, in order of preference. The layouts
// measure texts with the metrics of the first.
inline constexpr const char* kFontFamilies[] = {"DejaVu Sans", "Arial", "Helvetica", "sans-serif"};

}  // namespace rankora::plot
