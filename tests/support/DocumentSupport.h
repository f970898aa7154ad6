// Helpers for tests of the document facade.
#pragma once

#include <functional>
#include <string>

namespace qv {
class TqvPDDocument;
class TqvPDElement;
class TqvPDPage;
} // namespace qv

namespace qvtest {

// The 1-based number of a page element in its page tree; 0 for anything else.
int PageNumberOf(qv::TqvPDElement* APage);

// Visits the first MaxPages pages (all when 0) of every corpus file that opens, with the page's
// content streams joined (pages that fail to load are skipped); Visit answers false to stop.
// Answers the number of files opened.
using TCorpusPageVisit = std::function<bool(qv::TqvPDDocument& Doc, qv::TqvPDPage* Page, int PageNum,
                                            const std::string& File, const std::string& Content)>;
int ForEachCorpusPage(int MaxPages, const TCorpusPageVisit& Visit);

} // namespace qvtest
