#include "platform/qt/QtLayer.h"

#include <QGuiApplication>

namespace qv {

bool QtGuiAvailable()
{
    return QGuiApplication::instance() != nullptr;
}

} // namespace qv
