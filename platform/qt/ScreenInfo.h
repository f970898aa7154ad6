// The screen as Qt reports it. Without a GUI application (tools, tests that paint nothing) there
// is no screen to ask, and the customary 96 dots per inch stands in.
#pragma once

namespace qv {

constexpr int kDefaultScreenDpi = 96;

// The primary screen's logical resolution in dots per inch, rounded half to even; 96 without a
// GUI application or screen, or when the screen answers a value that is not a usable resolution.
int QueryScreenDpi();

} // namespace qv
