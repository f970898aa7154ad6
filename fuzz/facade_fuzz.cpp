// Opens the input through the document facade (core, catalog, information, version), then walks
// what a viewer asks for first: the pages' boxes, the outline's first two levels, the
// information entries and the metadata; then opens it again over the same facade.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/PDBookmark.h"
#include "core/PDDocInfo.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"

using namespace qv;

namespace {

void Walk(TqvPDDocument& Doc)
{
    for (int i = 1; i <= Doc.GetPageCount() && i <= 64; ++i) {
        try {
            if (TqvPDPage* page = Doc.GetPage(i))
                page->GetMediabox();
        } catch (const std::exception&) {
        }
    }
    try {
        if (TqvPDBookmark* root = Doc.GetBookmarkRoot())
            for (TqvPDBookmark* item = root->GetFirstChild(); item; item = item->GetNext()) {
                item->GetTitle();
                item->GetDestination();
                if (TqvPDBookmark* kid = item->GetFirstChild())
                    kid->GetTitle();
            }
    } catch (const std::exception&) {
    }
    try {
        if (TqvPDDocInfo* info = Doc.GetDocInfo()) {
            info->GetTitle();
            info->GetCreateDate();
        }
        Doc.GetXMPMetadata();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TqvPDDocument doc;
    for (int round = 0; round < 2; ++round) {
        try {
            doc.LoadDocument(new TMemoryStream(Bytes(Data, Data + Size)), false, true);
        } catch (const std::exception&) {
            return 0;
        }
        Walk(doc);
    }
    return 0;
}
