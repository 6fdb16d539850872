#include "app/statusfeedback.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace rankora {

StatusFeedback::StatusFeedback(QStatusBar* bar) : QObject(bar), bar_(bar) {
    setObjectName(QStringLiteral("statusFeedback"));
    progress_ = new QProgressBar(bar);
    progress_->setObjectName(QStringLiteral("busyProgress"));
    progress_->setRange(0, 0);  // indeterminate: the work does not say how far it is
    progress_->setMaximumWidth(160);
    progress_->setMaximumHeight(bar->fontMetrics().height() + 4);
    progress_->setTextVisible(false);
    progress_->hide();
    bar->addPermanentWidget(progress_);
    link_ = new QLabel(bar);
    link_->setObjectName(QStringLiteral("linkStatus"));
    link_->setContentsMargins(6, 0, 6, 0);
    bar->addPermanentWidget(link_);
    setLink(QStringLiteral("Workbook files"), {});
    if (QWidget* window = bar->parentWidget()) window->installEventFilter(this);
}

bool StatusFeedback::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::StatusTip &&
        static_cast<QStatusTipEvent*>(event)->tip().isEmpty() && depth_ == 0) {
        bar_->showMessage(message_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void StatusFeedback::setLink(const QString& linkName, const QString& book) {
    // Under the default link the bare state reads best; another link is named.
    if (book.isEmpty())
        link_->setText(linkName == QStringLiteral("Workbook files")
                           ? QStringLiteral("No workbook open")
                           : QStringLiteral("%1: No workbook open").arg(linkName));
    else
        link_->setText(QStringLiteral("%1: %2").arg(linkName, book));
    link_->setToolTip(QStringLiteral("Spreadsheet link: %1").arg(linkName));
}

QString StatusFeedback::linkText() const {
    return link_->text();
}

void StatusFeedback::showMessage(const QString& message) {
    message_ = message;
    bar_->showMessage(message);
}

void StatusFeedback::beginBusy(const QString& what) {
    if (depth_++ > 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bar_->showMessage(what);
    progress_->show();
    // The work that follows blocks the event loop: paint now or never.
    bar_->repaint();
}

void StatusFeedback::endBusy() {
    if (depth_ == 0 || --depth_ > 0) return;
    progress_->hide();
    // "Saving the report…" was the attempt, not its outcome: the last
    // outcome shows until the command tells its own.
    bar_->showMessage(message_);
    QApplication::restoreOverrideCursor();
}

QString failureMessage(const QString& command, const QString& errorText, bool refused) {
    QString why = errorText.section(u'\n', 0, 0).trimmed();
    const qsizetype advice = why.indexOf(QStringLiteral("; "));
    if (advice > 0) why.truncate(advice);
    if (command.isEmpty()) return QStringLiteral("Failed: %1").arg(why);
    return QStringLiteral("%1 %2: %3")
        .arg(command, refused ? QStringLiteral("refused") : QStringLiteral("failed"), why);
}

QString calculatedMessage(const QString& statistic, const QString& pText, double p) {
    const QString value = statistic.trimmed();
    // Rows in the same order have no statistic: the field's text says so.
    const bool number = !value.isEmpty() && (value.front().isDigit() || value.front() == u'-');
    QString message = QStringLiteral("Calculated: %1%2, p %3")
                          .arg(number ? QStringLiteral("T2 ") : QString(), value, pText.trimmed());
    // The field shows four decimals: a p it shows as 0.0000 is below 0.0001.
    if (p < 0.00005) message += QStringLiteral(" (< 0.0001)");
    return message;
}

}  // namespace rankora
