#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;

namespace rankora {

// File > Recent workbooks: the last kMax workbook files opened, newest first,
// kept in the settings (recent/workbooks). Choosing one opens it through
// `open`; a file that is no longer there is reported by the error `open`
// throws (see missingWorkbookMessage) and stays in the list.
class RecentWorkbooks : public QObject {
  public:
    static constexpr int kMax = 10;
    // The menu belongs to `parent` (the window).
    RecentWorkbooks(std::function<void(const QString& path)> open, QWidget* parent);

    QMenu* menu() const { return menu_; }
    QStringList files() const;
    // A workbook was opened: it goes to the top of the list.
    void add(const QString& path);

  private:
    void fillMenu();

    std::function<void(const QString&)> open_;
    QMenu* menu_;
};

// The message for a listed workbook that is no longer at its place.
QString missingWorkbookMessage(const QString& path);

}  // namespace rankora
