#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;

namespace rankora {

// Lets workbook files be dropped on a window: a drag that carries at least
// one local file of a kind the workbook-files link opens is accepted, and the
// drop hands those files on, in their order, to `open`.
class WorkbookDrops : public QObject {
  public:
    WorkbookDrops(QWidget* window, std::function<void(const QStringList&)> open);

    // The workbook files among the dragged data's URLs.
    static QStringList workbookFiles(const QMimeData* data);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QStringList&)> open_;
};

}  // namespace rankora
