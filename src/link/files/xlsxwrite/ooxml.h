#pragma once

#include <cstdint>
#include <string_view>

#include "core/names.h"

// What the pieces of the .xlsx writer share: the namespaces, relationship and
// content types of the parts they write, and a number read from a text.
namespace rankora::files::xlsxwrite {

inline constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kWorksheetType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* kWorksheetContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* kStylesContentType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* kXmlDecl =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
inline constexpr const char* kDrawingType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr const char* kDrawingContentType =
    "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* kSpreadsheetDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr const char* kDrawingMainNs =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char* kRelsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// The decimal number at the start of s (0 for none or a null pointer).
inline std::uint32_t toIndex(const char* s) {
    std::uint32_t v = 0;
    for (; s && *s >= '0' && *s <= '9'; ++s) v = v * 10 + static_cast<std::uint32_t>(*s - '0');
    return v;
}

}  // namespace rankora::files::xlsxwrite
