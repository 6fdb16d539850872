#pragma once

#include <QObject>

class QWidget;

namespace rankora {

// Keeps the window's menu shortcuts (Ctrl+E, Ctrl+R, …) working while a text
// field or a cell editor has the focus: a line edit would otherwise claim some
// of them for itself (Ctrl+E moves to the end of the line on X11). Installed
// as the event filter of those fields; an action with the property
// "fieldKeysFirst" (undo and redo) leaves its keys to the field.
class ShortcutGuard : public QObject {
  public:
    explicit ShortcutGuard(QWidget* window);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
};

}  // namespace rankora
