#pragma once

#include <QIcon>
#include <QImage>

// The program's picture: three coloured box plots behind a yellow question
// mark. Drawn from vector shapes on a 32 × 32 design, so it stays sharp at any
// size; used for the window icon, the About and new-version windows, and the
// installed icon.
namespace rankora {

// The picture on a transparent background, size × size pixels.
QImage programPicture(int size);

// The window icon, with the picture at the usual icon sizes.
QIcon programIcon();

}  // namespace rankora
