#include "support/DocumentSupport.h"

#include <exception>

#include "support/ContentSupport.h"
#include "support/TestSupport.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"

using namespace qv;

namespace qvtest {

int PageNumberOf(TqvPDElement* APage)
{
    auto* page = dynamic_cast<TqvPDPage*>(APage);
    return page ? page->GetPageNum() : 0;
}

int ForEachCorpusPage(int MaxPages, const TCorpusPageVisit& Visit)
{
    int files = 0;
    for (const auto& row : ReadManifest()) {
        TqvPDDocument doc;
        doc.SetPassword(row.password);
        try {
            doc.LoadDocument(CorpusFile(row.file));
        } catch (const std::exception&) {
            continue;
        }
        ++files;
        const int count = doc.GetPageCount();
        for (int n = 1; n <= count && (MaxPages == 0 || n <= MaxPages); ++n) {
            std::string content;
            TqvPDPage* page = nullptr;
            try {
                page = doc.GetPage(n);
                if (!page)
                    continue;
                content = JoinedPageContent(page);
            } catch (const std::exception&) {
                continue;
            }
            if (!Visit(doc, page, n, row.file, content))
                return files;
        }
        doc.CloseDocument();
    }
    return files;
}

} // namespace qvtest
