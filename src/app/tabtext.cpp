#include "app/tabtext.h"

namespace rankora {

TextBlock parseTabText(const QString& text) {
    const std::string utf8 = text.toStdString();
    TextBlock block;
    std::vector<std::string> line;
    std::string field;
    bool fieldStarted = false;  // something of the current line has been read
    std::size_t i = 0;
    const std::size_t n = utf8.size();

    auto endField = [&] {
        line.push_back(std::move(field));
        field.clear();
    };
    auto endLine = [&] {
        endField();
        block.push_back(std::move(line));
        line.clear();
        fieldStarted = false;
    };

    while (i < n) {
        if (field.empty() && utf8[i] == '"') {
            // A quoted field: up to the quote that is not doubled; what follows
            // it up to the next tab or line break is kept as it stands.
            ++i;
            while (i < n) {
                if (utf8[i] == '"') {
                    if (i + 1 < n && utf8[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += utf8[i++];
            }
            fieldStarted = true;
            continue;
        }
        const char c = utf8[i++];
        if (c == '\t') {
            endField();
            fieldStarted = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i < n && utf8[i] == '\n') ++i;
            endLine();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !field.empty()) endLine();
    return block;
}

QString tabTextField(const QString& cell) {
    if (!cell.contains(u'\t') && !cell.contains(u'\n') && !cell.contains(u'\r') &&
        !cell.startsWith(u'"'))
        return cell;
    QString quoted = cell;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

}  // namespace rankora
