#include "app/wheelguard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace rankora {

namespace {

// The controls whose choice the wheel changes.
bool guarded(QObject* object) {
    return qobject_cast<QComboBox*>(object) != nullptr ||
           qobject_cast<QAbstractSpinBox*>(object) != nullptr;
}

// The focus is in the control or in a part of it (the line edit of a spin
// box or of an editable combo box).
bool hasFocusWithin(const QWidget* widget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

}  // namespace

void WheelGuard::install() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || app->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelGuard(app));
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            // Qt gives such controls the focus on the wheel before any filter
            // sees the wheel; with the strong policy a click or Tab still does.
            if (guarded(watched)) {
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->focusPolicy() == Qt::WheelFocus)
                    widget->setFocusPolicy(Qt::StrongFocus);
            }
            break;
        case QEvent::Wheel:
            if (guarded(watched) && !hasFocusWithin(static_cast<QWidget*>(watched))) {
                // Not accepted and not handled: the application hands the
                // wheel on to the parents, the page's scroll area among them.
                event->ignore();
                return true;
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rankora
