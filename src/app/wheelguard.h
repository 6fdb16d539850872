#pragma once

#include <QObject>

namespace rankora {

// The mouse wheel over a combo box or a spin box that does not have the
// focus goes on to what lies under it (a page that scrolls, a list) and never
// changes the choice: passing over a control on the way down a page must not
// change an adjustment or a count unseen. A control the user has given the
// focus (a click, Tab) takes the wheel; the wheel itself never gives them
// the focus. One event filter on the application serves every
// window, page and dialog, those of Qt included (the file dialogs).
class WheelGuard : public QObject {
    Q_OBJECT

  public:
    // Installs the guard on the running application, once however often it
    // is called.
    static void install();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

}  // namespace rankora
