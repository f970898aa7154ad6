#include "platform/qt/QtLayer.h"

#include <QGuiApplication>
#include <QPainter>

namespace qv {

bool QtGuiAvailable()
{
    return QGuiApplication::instance() != nullptr;
}

QRectF TurnQuarters(QPainter& Painter, int Turns, double Width, double Height)
{
    switch (Turns) {
    case 1:
        Painter.translate(Width, 0);
        Painter.rotate(90);
        return QRectF(0, 0, Height, Width);
    case 2:
        Painter.translate(Width, Height);
        Painter.rotate(180);
        return QRectF(0, 0, Width, Height);
    case 3:
        Painter.translate(0, Height);
        Painter.rotate(270);
        return QRectF(0, 0, Height, Width);
    default:
        return QRectF(0, 0, Width, Height);
    }
}

} // namespace qv
