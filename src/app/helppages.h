#pragma once

#include <QDialog>

class QTabWidget;

namespace rankora {

// The help window: six pages of text and screenshots, always opened at the
// first ("General Information").
class Thelppages : public QDialog {
    Q_OBJECT

  public:
    explicit Thelppages(QWidget* parent = nullptr);

    QTabWidget* pages() const { return pageControl_; }

  private:
    QTabWidget* pageControl_;
};

// The one way the program opens its help: the help window, modal over
// `parent` (the main window, or a dialog whose Help button asks), at its
// first page.
void showHelp(QWidget* parent);

}  // namespace rankora
