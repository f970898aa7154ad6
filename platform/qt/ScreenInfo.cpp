#include "platform/qt/ScreenInfo.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>

namespace qv {

namespace {

// Anything outside this is a broken report; dividing by it would spoil every conversion.
constexpr double kMinScreenDpi = 1.0;
constexpr double kMaxScreenDpi = 10000.0;

} // namespace

int QueryScreenDpi()
{
    // A core application without the GUI part has no screens either.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return kDefaultScreenDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return kDefaultScreenDpi;
    const double dpi = screen->logicalDotsPerInch();
    if (!std::isfinite(dpi) || dpi < kMinScreenDpi || dpi > kMaxScreenDpi)
        return kDefaultScreenDpi;
    return static_cast<int>(std::nearbyint(dpi));
}

} // namespace qv
