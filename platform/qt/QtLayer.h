// Our layers over Qt live in platform/qt; this unit only names the folder's common ground.
#pragma once

#include <QImage>
#include <QRectF>

#include <cstdint>

class QPainter;

namespace qv {

// True when a Qt GUI application object exists (painting, fonts and the screen need one).
bool QtGuiAvailable();

// Turns the painter clockwise by Turns quarter turns (0 to 3) so that what is then drawn into the
// returned rectangle fills (0, 0, Width, Height) of the painter as it was.
QRectF TurnQuarters(QPainter& Painter, int Turns, double Width, double Height);

// A white image of 32 bits a pixel (RGB32 or one of the ARGB32 formats; others are filled by Qt).
// A large one lives in memory advised for huge pages: fresh pages fault one by one, and a page
// image of a few megabytes otherwise costs thousands of faults before a pixel is drawn.
QImage NewWhiteImage(int Width, int Height, QImage::Format Format);
// The same, every byte Byte (0 gives a transparent layer). Memory of large images gone is kept
// for the next: a page's layers one after another then reuse pages already in place. Fresh
// memory is already zero, so a zero image touches no page until something is drawn.
QImage NewFilledImage(int Width, int Height, QImage::Format Format, uint8_t Byte);

} // namespace qv
