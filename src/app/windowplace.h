#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace rankora {

// Where a window goes on a screen: its frame (the window with the title bar
// and borders the window manager draws, `frame` around `window`) inside the
// screen's available area, made smaller where it is larger (not below the
// window's minimum size) and moved in where it lies over an edge. Returns the
// window's geometry without the frame.
QRect fitOnScreen(const QRect& window, const QMargins& frame, const QRect& available,
                  const QSize& minimum);

}  // namespace rankora
