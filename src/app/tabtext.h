#pragma once

#include <QString>
#include <string>
#include <vector>

// Tab-separated text as spreadsheets put it on the clipboard: fields split by
// tabs, lines by LF, CRLF or CR; a field that begins with '"' is quoted (a
// doubled quote inside stands for one) and may hold tabs and line breaks. The
// line break after the last line is optional.
namespace rankora {

using TextBlock = std::vector<std::vector<std::string>>;

// The lines of a block; an empty text gives no lines.
TextBlock parseTabText(const QString& text);

// Quotes a cell text when it holds a tab, a line break or begins with a quote.
QString tabTextField(const QString& cell);

}  // namespace rankora
