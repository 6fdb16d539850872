#include <QApplication>

#include "app/mainform.h"
#include "app/programpicture.h"
#include "rankora/version.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmor Research"));
    QApplication::setApplicationName(QStringLiteral("Rankora"));
    QApplication::setApplicationVersion(QString::fromUtf8(rankora::kVersion));
    // Ties the windows to the installed rankora.desktop (icon, name).
    QGuiApplication::setDesktopFileName(QStringLiteral("rankora"));
    QApplication::setWindowIcon(rankora::programIcon());

    rankora::Tmainform mainform;
    mainform.show();
    return QApplication::exec();
}
