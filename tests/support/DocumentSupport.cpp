#include "support/DocumentSupport.h"

#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"

using namespace qv;

namespace qvtest {

bool SavingAvailable()
{
    static const bool available = [] {
        TqvPDDocument doc;
        doc.NewDocument(TqvPDRect(0, 0, 10, 10));
        TMemoryStream out;
        try {
            doc.SaveDocument(&out, TqvPDSaveFlags{});
            return true;
        } catch (const EDolvrin&) {
            return false;
        }
    }();
    return available;
}

int PageNumberOf(TqvPDElement* APage)
{
    auto* page = dynamic_cast<TqvPDPage*>(APage);
    return page ? page->GetPageNum() : 0;
}

} // namespace qvtest
