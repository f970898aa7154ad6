// Opens the input through the document facade and edits its pages as callers do: the first and
// last page stitched over each other and side by side, a few pages copied into the document
// itself, a transition and a thumbnail set; then the document is saved into memory and the saved
// bytes are opened again.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

// Pages taken into account at most, so that one input stays quick.
constexpr int kMaxPages = 8;

template <typename F> void Try(F&& Step)
{
    try {
        Step();
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TqvPDDocument doc;
    try {
        doc.LoadDocument(new TMemoryStream(Bytes(Data, Data + Size)), false, true);
    } catch (const std::exception&) {
        return 0;
    }
    int count = 0;
    Try([&] { count = doc.GetPageCount(); });
    if (count < 1)
        return 0;
    const int last = count < kMaxPages ? count : kMaxPages;
    Try([&] { doc.Stitch(1, last); });
    Try([&] { doc.StitchPagesSideBySide(last, 1); });
    Try([&] { doc.InsertPages(last, &doc, 1, last < 3 ? last : 3, InsertAll); });
    Try([&] {
        if (TqvPDPage* page = doc.GetPage(1)) {
            page->SetPageTransitionEffect(1.5f, teGlitterTopToBottom);
            TMemoryStream rgb(Bytes(12, 0x7F));
            page->AddThumbnail(&rgb, 2, 2);
            page->GetDuration();
        }
    });
    TMemoryStream saved;
    try {
        TqvPDSaveFlags flags;
        flags.Full = true;
        doc.SaveDocument(&saved, flags);
    } catch (const std::exception&) {
        return 0;
    }
    TqvPDDocument again;
    Try([&] {
        again.LoadDocument(new TMemoryStream(saved.Data()), false, true);
        again.GetPageCount();
    });
    return 0;
}
