#include "app/errorbox.h"

#include <QApplication>
#include <QMessageBox>

namespace rankora {

void showErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorBox"));
    box.exec();
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

}  // namespace rankora
