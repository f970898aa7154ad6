// Makes a PDF font (simple or Type 0, with embedded CMaps building on one another) from objects in
// PDF syntax and steps through strings with it. The input is
// the objects' text, numbered from 1 (references between them allowed, streams included), the
// first being the font dictionary; a line "%%" ends the objects and the bytes after it are shown
// as strings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fonts/PD8bitFont.h"
#include "fonts/PDCIDFont.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

void Show(TqvPDFont& Font, const AnsiString& Text)
{
    int index = 1;
    // Each call moves at least one byte on, so the walk ends.
    for (int step = 0; step < 4096 && index <= static_cast<int>(Text.size()); ++step) {
        int processed = 0, code = 0;
        AnsiString name;
        double dx, dy, ox, oy;
        if (!Font.GetNextChar(Text, index, processed, code, name, dx, dy, ox, oy) || processed < 1)
            break;
        (void)Font.GetCharWidth(code);
        index += processed;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(Data);
    const char* split = static_cast<const char*>(memmem(text, Size, "\n%%", 3));
    const size_t objectBytes = split ? static_cast<size_t>(split - text) : Size;
    const AnsiString shown = split ? AnsiString(split + 3, text + Size) : AnsiString("ABC\x80\xff");

    qvtest::TMemoryPagesDoc doc;
    doc.ParseObjects(Data, objectBytes, 32);
    std::unique_ptr<TqvPDFont> font = TqvPDFont::MakeFont(&doc, nullptr, "F1", doc.GetObject(1));
    if (!font)
        return 0;
    Show(*font, shown);
    if (TStream* program = font->GetEmbeddedFontStream())
        (void)program->GetSize();
    (void)font->GetResources();
    if (auto* simple = dynamic_cast<TqvPD8bitFont*>(font.get())) {
        auto copy = simple->Clone();
        Show(*copy, shown);
    }
    if (auto* composite = dynamic_cast<TqvPDCIDFont*>(font.get())) {
        (void)composite->WritingMode();
        for (int cid : {-1, 0, 1, 0xFFFF, 0x10000})
            (void)composite->GetCharWidth(cid), (void)composite->GetCharHeight(cid);
        if (TqvPDCMap* map = composite->GetCMap())
            for (int c = 0; c < 256; ++c)
                (void)map->IsSingleByteCodeRange(c);
    }
    return 0;
}
