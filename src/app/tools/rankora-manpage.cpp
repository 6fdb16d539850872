// Makes a manual page from a man(7) template, sections of the README and
// the tool's option table, so that the page says what the README and
// --help say:
//
//   rankora-manpage TEMPLATE README.md OUTPUT [OPTIONS]
//
// The template's lines are copied, but for two kinds of comment line:
//   .\" @readme HEADING   the README's section of that heading, up to the
//                         next heading of its level; its own subheadings
//                         become .SS
//   .\" @options          the file OPTIONS (rankora-cli --generate man-options)
// The README is read with Qt's Markdown reader, as the HTML page is.
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <cstdio>

namespace {

// Characters that man(7) would take as markup, and every character outside
// ASCII as its Unicode escape, so the page reads alike on every terminal.
// The hyphens of a literal, and of a word that starts with one (an option),
// are minus signs: they show and copy as the ASCII hyphen the tool reads.
QString escaped(const QString& text, bool literal) {
    QString out;
    bool wordStart = true, optionWord = false;
    const QList<uint> codes = text.toUcs4();
    for (const uint c : codes) {
        if (c == ' ') {
            wordStart = true;
            optionWord = false;
        } else if (wordStart && c != '(' && c != '"' && c != '\'') {
            wordStart = false;
            optionWord = c == '-';
        }
        if (c == '\\')
            out += QStringLiteral("\\e");
        else if (c == '-' && (literal || optionWord))
            out += QStringLiteral("\\-");
        else if (c == 0x2028)  // a hard line break
            out += QStringLiteral("\n.br\n");
        else if (c == 0xa0)
            out += QStringLiteral("\\ ");
        else if (c > 0x7e)
            out += QStringLiteral("\\[u") +
                   QString::number(c, 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char(']');
        else
            out += QChar(static_cast<char16_t>(c));
    }
    return out;
}

// A block's text with its inline formats: code and bold in bold, italics
// in italics; a link is its text.
QString inlineText(const QTextBlock& block) {
    QString out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const bool code = format.fontFixedPitch();
        const QString text = escaped(fragment.text(), code);
        if (code || format.fontWeight() >= QFont::Bold)
            out += QStringLiteral("\\fB") + text + QStringLiteral("\\fR");
        else if (format.fontItalic())
            out += QStringLiteral("\\fI") + text + QStringLiteral("\\fR");
        else
            out += text;
    }
    return out;
}

// A text line of its own: none may start with a control character.
QString textLine(const QString& text) {
    return QStringLiteral("\\&") + text + QLatin1Char('\n');
}

// Qt's reader marks the lines of a code block with a language, empty for an
// indented block, and with the fence of a fenced one.
bool isCode(const QTextBlock& block) {
    return block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage) ||
           block.blockFormat().hasProperty(QTextFormat::BlockCodeFence);
}

// The section of the README under the heading, as man(7) markup; empty when
// there is no such heading.
QString section(const QTextDocument& readme, const QString& heading) {
    QTextBlock block = readme.begin();
    while (block.isValid() &&
           !(block.blockFormat().headingLevel() > 0 && block.text().trimmed() == heading))
        block = block.next();
    if (!block.isValid()) return {};
    const int level = block.blockFormat().headingLevel();
    QString out;
    bool inCode = false;
    for (block = block.next(); block.isValid(); block = block.next()) {
        const int blockLevel = block.blockFormat().headingLevel();
        if (blockLevel > 0 && blockLevel <= level) break;
        if (isCode(block) != inCode) {
            out += inCode ? QStringLiteral(".fi\n.RE\n") : QStringLiteral(".PP\n.RS 4\n.nf\n");
            inCode = !inCode;
        }
        if (inCode) {
            // One line of the code block a line, kept as it is.
            for (const QString& line : block.text().split(QChar(0x2028)))
                out += textLine(escaped(line, true));
        } else if (blockLevel > 0) {
            out += QStringLiteral(".SS ") + escaped(block.text(), false) + QLatin1Char('\n');
        } else if (block.textList() != nullptr) {
            out += QStringLiteral(".IP \\(bu 2\n") + textLine(inlineText(block));
        } else if (!block.text().trimmed().isEmpty()) {
            out += QStringLiteral(".PP\n") + textLine(inlineText(block));
        }
    }
    if (inCode) out += QStringLiteral(".fi\n.RE\n");
    return out;
}

QByteArray readFile(const char* name, bool& ok) {
    QFile file(QString::fromLocal8Bit(name));
    ok = file.open(QIODevice::ReadOnly);
    return ok ? file.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: rankora-manpage TEMPLATE README.md OUTPUT [OPTIONS]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bool ok = false;
    const QString templateText = QString::fromUtf8(readFile(argv[1], ok));
    if (!ok) {
        std::fprintf(stderr, "rankora-manpage: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument readme;
    readme.setMarkdown(QString::fromUtf8(readFile(argv[2], ok)));
    if (!ok) {
        std::fprintf(stderr, "rankora-manpage: cannot read %s\n", argv[2]);
        return 1;
    }
    QString page;
    const QString readmeMark = QStringLiteral(".\\\" @readme ");
    for (const QString& line : templateText.split(QLatin1Char('\n'))) {
        if (line.startsWith(readmeMark)) {
            const QString heading = line.mid(readmeMark.size()).trimmed();
            const QString text = section(readme, heading);
            if (text.isEmpty()) {
                std::fprintf(stderr, "rankora-manpage: the README has no section \"%s\"\n",
                             heading.toUtf8().constData());
                return 1;
            }
            page += text;
        } else if (line == QStringLiteral(".\\\" @options")) {
            if (argc != 5) {
                std::fprintf(stderr, "rankora-manpage: %s asks for the options, give OPTIONS\n",
                             argv[1]);
                return 2;
            }
            const QByteArray options = readFile(argv[4], ok);
            if (!ok || options.isEmpty()) {
                std::fprintf(stderr, "rankora-manpage: cannot read the options in %s\n", argv[4]);
                return 1;
            }
            page += QString::fromUtf8(options);
        } else {
            page += line + QLatin1Char('\n');
        }
    }
    while (page.endsWith(QStringLiteral("\n\n"))) page.chop(1);
    QFile out(QString::fromLocal8Bit(argv[3]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
        std::fprintf(stderr, "rankora-manpage: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
