// Helpers for tests of the document facade.
#pragma once

namespace qv {
class TqvPDElement;
} // namespace qv

namespace qvtest {

// Whether the document core can save (the writer is built in): one blank document saved to
// memory.
bool SavingAvailable();

// The 1-based number of a page element in its page tree; 0 for anything else.
int PageNumberOf(qv::TqvPDElement* APage);

} // namespace qvtest
