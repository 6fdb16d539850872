#include "app/disclaimer.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "app/infowidgets.h"
#include "app/projectinfo.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::Tdisclaimwindow)
};

}  // namespace

namespace {

QString textbookLine() {
    return QStringLiteral("%1, %2 (%3), %4.")
        .arg(QString::fromUtf8(kTextbookAuthor), QString::fromUtf8(kTextbookTitle),
             QString::fromUtf8(kTextbookEdition), QString::fromUtf8(kTextbookPages));
}

const char* const kAgreement[] = {
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "By opening and using this software you acknowledge that you "),
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "have read this book chapter, understand it, and agree with its "),
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow", "conclusions."),
    "",
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "Therefore, you assume all responsibility and liability for the "),
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "selection of this program to achieve your intended results, "),
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "and for the conclusions you draw from these results."),
    "",
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow",
                      "The authors cannot be held responsible for any consequences "),
    QT_TRANSLATE_NOOP("rankora::Tdisclaimwindow", "of the use of this program."),
};

}  // namespace

Tdisclaimwindow::Tdisclaimwindow(QWidget* parent) : AcknowledgeDialog(parent) {
    setObjectName(QStringLiteral("disclaimwindow"));
    setWindowTitle(tr("Disclaimer"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    const QString text =
        QStringList{
            tr("This program is based on the description of the Friedman test in "),
            textbookLine() + u' ',
            tr("See Help or the About box for the complete reference."),
            QString(),
            joinLines(kAgreement, "rankora::Tdisclaimwindow"),
        }
            .join(u'\n');
    QPlainTextEdit* memo = makeTextBox(text, QStringLiteral("Memo1"));
    QFont font = memo->font();
    font.setPointSize(10);
    memo->setFont(font);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setFocusPolicy(Qt::NoFocus);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // 400 × 303 as designed, wider or taller where this platform's fonts need
    // it to show every line as written.
    const QFontMetrics metrics(font);
    const QStringList lines = text.split(u'\n');
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    setFixedSize(std::max(400, widest + 50),
                 std::max(303, static_cast<int>(lines.size()) * metrics.lineSpacing() + 100));

    auto* panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    panelLayout->addWidget(memo);

    auto* ok = new QPushButton(tr("I agree"));
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(panel, 1);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    ok->setFocus();
}

QString disclaimerParagraph() {
    QStringList words;
    words << Texts::tr("This program is based on the description of the Friedman test in ") +
                 textbookLine() + Texts::tr(" See the About box for the complete reference.");
    for (const char* line : kAgreement) {
        const QString s = QString::fromUtf8(line).trimmed();
        if (!s.isEmpty()) words << s;
    }
    return words.join(u' ');
}

}  // namespace rankora
