// The process's resolution awareness and the screen resolution the components call "pixels".
// The resolution is measured once, on first use, and kept for the life of the process.
//
// Linux has no per-process resolution-awareness calls: every query below behaves as on a system
// without them (nothing applied, awareness unknown), and the resolution comes from the screen.
#pragma once

namespace qv {

// The awareness ApplyProcessDpiAwareness requests; -1 means request nothing (the start value).
int GetRequestedDpiAwareness();
void SetRequestedDpiAwareness(int Value);

// Requests the awareness set above. False when nothing is requested or the system cannot apply it
// (always the case here).
bool ApplyProcessDpiAwareness();
// 0 unaware, 1 system aware, 2 per-monitor aware; -1 when it cannot be learned (always here).
int QueryProcessDpiAwareness(bool Apply);
// With Request, asks for per-monitor awareness first; true when the process reports it.
bool IsPerMonitorDpiAware(bool Request);

// The screen resolution measured at first use; never measured again.
int GetScreenDPI();
// Measures the screen resolution now (96 without a screen).
int ComputeScreenDPI();

} // namespace qv
