// Helpers for tests of the document facade.
#pragma once

namespace qv {
class TqvPDElement;
} // namespace qv

namespace qvtest {

// The 1-based number of a page element in its page tree; 0 for anything else.
int PageNumberOf(qv::TqvPDElement* APage);

} // namespace qvtest
