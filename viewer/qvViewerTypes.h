// Small types shared by the viewer's units.
#pragma once

namespace qv {

enum TqvSelectionType { stImage, stText };

} // namespace qv
