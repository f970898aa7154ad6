// Wheel turns go to the control under the mouse pointer rather than to the one with the keyboard
// focus: an event filter on the application hands every wheel event to the wheel target (the
// viewer) under QCursor::pos(). Linux has no system-wide hook, and only our own windows matter.
#pragma once

#include <QPoint>
#include <QtCore/qnamespace.h>

namespace qv {

// A control that takes wheel turns from the hook.
class TqvWheelTarget {
public:
    virtual ~TqvWheelTarget() = default;
    // True when the control used the turn (it then goes no further). MousePos is in screen pixels.
    virtual bool DoMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta, QPoint MousePos) = 0;
};

// Installs the filter on the application (again when installed: the last caller's thread owns it).
void InstallWheelHook();
// Removes it when installed.
void RemoveWheelHook();
bool WheelHookInstalled();

} // namespace qv
