// Our layers over Qt live in platform/qt; this unit only names the folder's common ground.
#pragma once

namespace qv {

// True when a Qt GUI application object exists (painting, fonts and the screen need one).
bool QtGuiAvailable();

} // namespace qv
