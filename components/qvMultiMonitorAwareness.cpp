#include "components/qvMultiMonitorAwareness.h"

#include "platform/qt/ScreenInfo.h"

namespace qv {

namespace {

int& RequestedAwareness()
{
    static int requested = -1;
    return requested;
}

} // namespace

int GetRequestedDpiAwareness()
{
    return RequestedAwareness();
}

void SetRequestedDpiAwareness(int Value)
{
    RequestedAwareness() = Value;
}

bool ApplyProcessDpiAwareness()
{
    // No entry point to call: a request cannot succeed, and no request answers false anyway.
    return false;
}

int QueryProcessDpiAwareness(bool Apply)
{
    // Applying fails here, and the awareness cannot be asked either way.
    if (Apply)
        ApplyProcessDpiAwareness();
    return -1;
}

bool IsPerMonitorDpiAware(bool Request)
{
    if (Request)
        SetRequestedDpiAwareness(2);
    return QueryProcessDpiAwareness(Request) == 2;
}

int GetScreenDPI()
{
    static const int dpi = ComputeScreenDPI();
    return dpi;
}

int ComputeScreenDPI()
{
    // Not per-monitor aware, so the desktop's own scaling decides: that is what the screen's
    // logical resolution reports.
    return QueryScreenDpi();
}

} // namespace qv
