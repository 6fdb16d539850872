#pragma once

#include <QObject>
#include <QString>
#include <string>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace rankora {

class AnalysisModel;

// The window's status bar: a permanent part naming the spreadsheet link and
// the book in use ("Workbook files: study.xlsx", "No workbook open"), the
// message part with the outcome of the last command, and a busy indication
// for work that blocks the window (a read, an open, a save).
class StatusFeedback : public QObject {
    Q_OBJECT

  public:
    explicit StatusFeedback(QStatusBar* bar);

    // The permanent part: the link's name and the book in use (empty: none).
    // Under the default link (workbook files) the link goes unnamed.
    void setLink(const QString& linkName, const QString& book, bool defaultLink);
    QString linkText() const;

    // The outcome of the last command, kept until the next one.
    void showMessage(const QString& message);

    // Busy work: the wait cursor and an indeterminate progress bar with `what`
    // beside it, painted at once, as the work blocks the event loop.
    void beginBusy(const QString& what);
    void endBusy();
    bool busy() const { return depth_ > 0; }

  protected:
    // A menu item without a status tip, hovered, would blank the message:
    // the outcome of the last command comes back instead.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QStatusBar* bar_;
    QString message_;
    QLabel* link_;
    QProgressBar* progress_;
    int depth_ = 0;
};

// Busy feedback for as long as it lives.
class BusyWork {
  public:
    BusyWork(StatusFeedback* feedback, const QString& what) : feedback_(feedback) {
        feedback_->beginBusy(what);
    }
    ~BusyWork() { feedback_->endBusy(); }
    BusyWork(const BusyWork&) = delete;
    BusyWork& operator=(const BusyWork&) = delete;

  private:
    StatusFeedback* feedback_;
};

// The status after a failed command: "Save failed: <why>", or "Save
// refused: <why>" when the target refused it as a whole (`refused`). The why
// is the error's first line up to the advice after its first "; ", which the
// error box shows whole. Without a name: "Failed: <why>".
QString failureMessage(const QString& command, const QString& errorText, bool refused = false);

// "Calculated: T2 13.232, p 0.0000 (< 0.0001)": the statistic and p as the
// fields show them; a p that the field shows as zero gets its bound, in the
// fields' notation. The Skillings–Mack test's statistic is SM ("Calculated:
// SM 15.493, p 0.0014").
QString calculatedMessage(const QString& statistic, const QString& pText, double p,
                          bool skillingsMack = false, char decimalSeparator = '.');

// What a read or a paste of a whole table did: "Read 5 groups × 4 blocks
// from <source>", and the empty cells that got the substitute and how it
// ranks.
QString readSummary(const AnalysisModel& model, const QString& source);

// ". 2 incomplete blocks dropped: …" after a read or paste that dropped
// blocks (the table shape's report), or empty.
QString shapeSummary(const std::string& shapeReport);

}  // namespace rankora
