#include "app/workbookdrops.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "core/names.h"
#include "link/files/filesbackend.h"

namespace rankora {

WorkbookDrops::WorkbookDrops(QWidget* window, std::function<void(const QStringList&)> open)
    : QObject(window), open_(std::move(open)) {
    setObjectName(QStringLiteral("workbookDrops"));
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

QStringList WorkbookDrops::workbookFiles(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) return files;
    static const std::vector<std::string> extensions = FilesBackend::fileExtensions();
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString file = url.toLocalFile();
        const std::string suffix = "." + QFileInfo(file).suffix().toStdString();
        for (const std::string& extension : extensions)
            if (sameName(suffix, extension)) {
                files << file;
                break;
            }
    }
    return files;
}

bool WorkbookDrops::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (workbookFiles(drag->mimeData()).isEmpty()) return false;
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = workbookFiles(drop->mimeData());
            if (files.isEmpty()) return false;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            open_(files);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace rankora
