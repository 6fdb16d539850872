#include "app/recentfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include "app/settings.h"

namespace rankora {

namespace {

// The texts of the free functions below, for the translations.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::RecentWorkbooks)
};

}  // namespace

QString missingWorkbookMessage(const QString& path) {
    return Texts::tr(
               "The workbook %1 is no longer there: it was moved, renamed or deleted, or its "
               "drive is not connected.")
        .arg(QDir::toNativeSeparators(path));
}

RecentWorkbooks::RecentWorkbooks(std::function<void(const QString&)> open, QWidget* parent)
    : QObject(parent),
      open_(std::move(open)),
      menu_(new QMenu(Texts::tr("Recent &workbooks"), parent)) {
    menu_->setObjectName(QStringLiteral("RecentWorkbooks1"));
    setObjectName(QStringLiteral("recentWorkbooks"));
    fillMenu();
}

QStringList RecentWorkbooks::files() const {
    return Settings().value(settingKey::kRecentWorkbooks).toStringList();
}

void RecentWorkbooks::add(const QString& path) {
    const QString file = QFileInfo(path).absoluteFilePath();
    QStringList list = files();
    list.removeAll(file);
    list.prepend(file);
    while (list.size() > kMax) list.removeLast();
    Settings().write({{settingKey::kRecentWorkbooks, list}});
    // Later: the item that opened the file may still be running.
    QMetaObject::invokeMethod(this, &RecentWorkbooks::fillMenu, Qt::QueuedConnection);
}

void RecentWorkbooks::fillMenu() {
    menu_->clear();
    const QStringList list = files();
    int n = 0;
    for (const QString& file : list) {
        ++n;
        // &1 … &9, then 1&0: each has its key.
        const QString key = n < 10 ? QStringLiteral("&%1").arg(n) : QStringLiteral("1&0");
        QAction* item = menu_->addAction(QStringLiteral("%1 %2").arg(
            key, QFileInfo(file).fileName().replace(u'&', QStringLiteral("&&"))));
        item->setToolTip(QDir::toNativeSeparators(file));
        item->setData(file);
        connect(item, &QAction::triggered, this, [this, file] { open_(file); });
    }
    menu_->setToolTipsVisible(true);
    menu_->setEnabled(!list.isEmpty());
}

}  // namespace rankora
