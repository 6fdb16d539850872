#include "app/resultnotes.h"

#include <QCoreApplication>
#include <QLabel>

namespace rankora {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::ResultNotes)
};

}  // namespace

QLabel* outOfDateNote(const QString& name) {
    auto* note = new QLabel(outOfDateLine(true, false));
    note->setObjectName(name);
    note->setContentsMargins(8, 4, 8, 4);
    note->setAutoFillBackground(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::Window, QColor(255, 236, 179));
    palette.setColor(QPalette::WindowText, QColor(102, 60, 0));
    note->setPalette(palette);
    QFont bold = note->font();
    bold.setBold(true);
    note->setFont(bold);
    note->hide();
    return note;
}

QString outOfDateLine(bool tableChanged, bool alphaChanged) {
    if (alphaChanged && tableChanged)
        return Texts::tr(
            "The table and alpha have changed since this calculation: press calculate.");
    if (alphaChanged)
        return Texts::tr("Alpha has changed since this calculation: press calculate.");
    return Texts::tr("The table has changed since this calculation: press calculate.");
}

}  // namespace rankora
