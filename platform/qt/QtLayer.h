// Our layers over Qt live in platform/qt; this unit only names the folder's common ground.
#pragma once

#include <QRectF>

class QPainter;

namespace qv {

// True when a Qt GUI application object exists (painting, fonts and the screen need one).
bool QtGuiAvailable();

// Turns the painter clockwise by Turns quarter turns (0 to 3) so that what is then drawn into the
// returned rectangle fills (0, 0, Width, Height) of the painter as it was.
QRectF TurnQuarters(QPainter& Painter, int Turns, double Width, double Height);

} // namespace qv
