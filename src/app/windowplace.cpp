#include "app/windowplace.h"

#include <algorithm>

namespace rankora {

QRect fitOnScreen(const QRect& window, const QMargins& frame, const QRect& available,
                  const QSize& minimum) {
    QRect outer = window.marginsAdded(frame);
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = frame.top() + frame.bottom();
    outer.setWidth(
        std::max(std::min(outer.width(), available.width()), minimum.width() + frameWidth));
    outer.setHeight(
        std::max(std::min(outer.height(), available.height()), minimum.height() + frameHeight));
    // Over the right or bottom edge: back in; the title bar last, so that a
    // window larger than the screen (its minimum) keeps it in reach.
    if (outer.right() > available.right()) outer.moveRight(available.right());
    if (outer.bottom() > available.bottom()) outer.moveBottom(available.bottom());
    if (outer.left() < available.left()) outer.moveLeft(available.left());
    if (outer.top() < available.top()) outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

}  // namespace rankora
