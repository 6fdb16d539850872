#include "app/statusfeedback.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "analysis/model.h"
#include "analysis/numtext.h"

namespace rankora {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(rankora::StatusFeedback)
};

}  // namespace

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
    setLink(tr("Workbook files"), {}, true);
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

void StatusFeedback::setLink(const QString& linkName, const QString& book, bool defaultLink) {
    // Under the default link the bare state reads best; another link is named.
    if (book.isEmpty())
        link_->setText(defaultLink ? tr("No workbook open")
                                   : tr("%1: No workbook open").arg(linkName));
    else
        link_->setText(tr("%1: %2").arg(linkName, book));
    link_->setToolTip(tr("Spreadsheet link: %1").arg(linkName));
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
    if (command.isEmpty()) return Texts::tr("Failed: %1").arg(why);
    return refused ? Texts::tr("%1 refused: %2").arg(command, why)
                   : Texts::tr("%1 failed: %2").arg(command, why);
}

QString calculatedMessage(const QString& statistic, const QString& pText, double p,
                          bool skillingsMack, char decimalSeparator) {
    const QString value = statistic.trimmed();
    // Rows in the same order have no statistic: the field's text says so.
    const bool number = !value.isEmpty() && (value.front().isDigit() || value.front() == u'-');
    QString message = number && skillingsMack
                          ? Texts::tr("Calculated: SM %1, p %2").arg(value, pText.trimmed())
                      : number ? Texts::tr("Calculated: T2 %1, p %2").arg(value, pText.trimmed())
                               : Texts::tr("Calculated: %1, p %2").arg(value, pText.trimmed());
    // The field shows four decimals: a p it shows as 0.0000 is below 0.0001.
    if (p < 0.00005)
        message += Texts::tr(" (< %1)").arg(
            QString::fromStdString(formatFixed(0.0001, 6, 4, decimalSeparator)).trimmed());
    return message;
}

QString readSummary(const AnalysisModel& model, const QString& source) {
    QString summary = Texts::tr("Read %1 groups \u00d7 %2 blocks from %3")
                          .arg(model.groupCount())
                          .arg(model.blockCount())
                          .arg(source);
    const std::size_t replaced = model.substitutedCount();
    if (replaced == 0) return summary;
    const QString substitute = QString::fromStdString(model.missingText());
    const bool one = replaced == 1;
    summary += one ? Texts::tr(". %1 empty cell replaced by %2").arg(replaced).arg(substitute)
                   : Texts::tr(". %1 empty cells replaced by %2").arg(replaced).arg(substitute);
    switch (model.substituteRank()) {
        case AnalysisModel::SubstituteRank::Lowest:
            summary += one ? Texts::tr("; it ranks lowest in its column")
                           : Texts::tr("; they rank lowest in their columns");
            break;
        case AnalysisModel::SubstituteRank::AmongTheValues:
            summary += one ? Texts::tr("; it is ranked as that number among the values")
                           : Texts::tr("; they are ranked as that number among the values");
            break;
        case AnalysisModel::SubstituteRank::NotANumber:
            summary += Texts::tr(", which is not a number: calculate will stop there");
            break;
    }
    return summary;
}

QString shapeSummary(const std::string& shapeReport) {
    if (shapeReport.empty()) return {};
    return QStringLiteral(". ") + QString::fromStdString(shapeReport);
}

}  // namespace rankora
