#include <QApplication>
#include <QDir>
#include <csignal>

#include "app/mainform.h"
#include "app/programpicture.h"
#include "rankora/version.h"

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit (ulimit -f) a save's write fails with EFBIG and
    // is reported, instead of the signal closing the window mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmor Research"));
    QApplication::setApplicationName(QStringLiteral("Rankora"));
    QApplication::setApplicationVersion(QString::fromUtf8(rankora::kVersion));
    // Ties the windows to the installed rankora.desktop (icon, name).
    QGuiApplication::setDesktopFileName(QStringLiteral("rankora"));
    QApplication::setWindowIcon(rankora::programIcon());

    rankora::Tmainform mainform;
    mainform.show();
    // Workbooks given on the command line ("Open with Rankora") are opened
    // once the window is up; the last one is the active book.
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty()) mainform.openAtStart(files);
    return QApplication::exec();
}
