#include <QApplication>
#include <QDir>
#include <QTimer>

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
    // A workbook given on the command line ("Open with Rankora") is opened
    // once the window is up.
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) {
        const std::string path = QDir::toNativeSeparators(args.at(1)).toStdString();
        QTimer::singleShot(0, &mainform, [&mainform, path] {
            mainform.runCommand([&mainform, path] { mainform.openWorkbook(path); },
                                rankora::Tmainform::NoTable);
        });
    }
    return QApplication::exec();
}
