#include "app/shortcutguard.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

namespace rankora {

ShortcutGuard::ShortcutGuard(QWidget* window) : QObject(window), window_(window) {
    setObjectName(QStringLiteral("shortcutGuard"));
}

bool ShortcutGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* action : window_->findChildren<QAction*>()) {
            // Undo and redo in a text field are the field's own.
            if (action->property("fieldKeysFirst").toBool()) continue;
            for (const QKeySequence& shortcut : action->shortcuts())
                if (shortcut.matches(pressed) == QKeySequence::ExactMatch)
                    return true;  // not claimed: the shortcut runs
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rankora
