// Runs the input as a page's content through the interpreter and a recording device, then once
// more as nested content on a caller's state, then with resources (ExtGStates with a soft mask,
// colour spaces, patterns, shadings, forms, fonts, the input itself among the forms and as a
// Type 3 glyph) on a device that draws forms, shows text glyph by glyph and decodes images whole
// and as shown small, and on the text search device. Saves must balance, the caller's state must
// be current again afterwards, and every line found must pair its characters with rectangles,
// whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/MemoryStream.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "core/PDRect.h"
#include "platform/base/RtlStreams.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDState.h"
#include "graphics/PDForm.h"
#include "graphics/PDImage.h"
#include "graphics/PDResource.h"
#include "graphics/PDSearchDev.h"
#include "tests/support/ContentSupport.h"
#include "tests/support/MemoryPagesDoc.h"

using namespace qv;

namespace {

class TFormDevice : public qvtest::TRecordingDevice {
public:
    // Text goes glyph by glyph and Type 3 glyphs run their procedures.
    TFormDevice()
    {
        FUseDrawChar = true;
        FInterpretType3Chars = true;
    }
    void DrawFormXObject(TqvPDState* State, TqvPDForm* Form) override
    {
        SetCurrentDrawingIsSMask(false);
        TqvPDContentStream::DisplayForm(this, State, Form);
    }
    // Images are decoded and exported as a device would, and decoded again as shown on fewer
    // pixels than they have (averaged down, JPEG data at a reduced scale).
    void DrawImage(TqvPDState*, TqvPDImage* Image) override
    {
        TqvBitmap bitmap;
        Image->SaveToBitmap(bitmap);
        Image->SaveToBitmap(bitmap, true, std::max(1, Image->GetWidth() / 3), std::max(1, Image->GetHeight() / 5));
        TMemoryStream out;
        TqvOutFormat format = ofBMP;
        Image->SaveToStream(out, true, format);
    }
};

std::unique_ptr<TqvPDBaseObject> Parse(qvtest::TMemoryPagesDoc& Doc, const std::string& Text)
{
    auto holder = qvtest::MemoryContent(Text);
    TqvPDParser parser(&Doc, new TqvPDLexer(holder->GetStream(), false), false);
    return parser.GetObject();
}

void PutStream(qvtest::TMemoryPagesDoc& Doc, uint32_t Number, const std::string& DictText, const std::string& Data)
{
    auto stream = qvtest::MemoryContent(Data, &Doc);
    auto dict = Parse(Doc, DictText);
    for (int i = 0; dict && dict->IsDict() && i < static_cast<TqvPDDictionary*>(dict.get())->GetLength(); ++i) {
        auto* d = static_cast<TqvPDDictionary*>(dict.get());
        stream->Dict()->Add(d->GetKey(i), d->GetValueRefObj(i)->Clone());
    }
    stream->SetObjNumber(Number);
    stream->SetGenNumber(0);
    Doc.Objects[Number] = std::move(stream);
}

void RunWithResources(const std::string& Content, const TqvPDRect& Box)
{
    qvtest::TMemoryPagesDoc doc;
    PutStream(doc, 2, "<< /Subtype /Form /BBox [0 0 10 10] >>", Content);
    PutStream(doc, 3, "<< /Subtype /Form /Group << /S /Transparency >> >>", "0 0 m 5 5 l S /Fm0 Do");
    PutStream(doc, 6, "<< /Subtype /Image /W 3 /H 2 /BPC 8 /CS /G >>", Content.substr(0, 6));
    PutStream(doc, 7, "<< /Subtype /Image /W 2 /H 2 /BPC 4 /CS /RGB /SMask 6 0 R /Decode [1 0 0 1 1 0] >>",
              Content.substr(0, 8));
    PutStream(doc, 8, "<< /Subtype /Image /W 4 /H 1 /IM true /Decode [1 0] >>", Content.substr(0, 1));
    PutStream(doc, 9, "<< /Subtype /Image /W 2 /H 1 /BPC 8 /CS /CS0 /Mask 8 0 R >>", Content.substr(0, 2));
    PutStream(doc, 10, "<< /Subtype /Image /W 2 /H 1 /BPC 2 /CS /G /Mask [0 1] >>", Content.substr(0, 1));
    PutStream(doc, 5, "<< /PatternType 1 /PaintType 2 /BBox [0 0 4 4] /XStep 4 /YStep 4 >>", "0 0 2 2 re f");
    // A Type 3 font whose glyphs draw, show another glyph of the font, show themselves, or run
    // the input.
    PutStream(doc, 6, "<< >>", "500 0 0 0 10 10 d1 0 0 10 10 re f");
    PutStream(doc, 7, "<< >>", "BT /T3 2 Tf (AB) Tj [(B) -500 (A)] TJ ET");
    auto type3 = Parse(doc, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.001 0 0 0.001 0 0]"
                            " /CharProcs << /a 6 0 R /b 7 0 R /c 2 0 R >> /Encoding << /Differences [65 /a /b /c] >>"
                            " /FirstChar 65 /LastChar 67 /Widths [500 600 700] /Resources << /Font << /T3 8 0 R >> >> >>");
    type3->SetObjNumber(8);
    doc.Objects[8] = std::move(type3);
    auto shading = Parse(doc, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>");
    shading->SetObjNumber(4);
    doc.Objects[4] = std::move(shading);
    auto resources = Parse(doc, "<< /XObject << /Fm0 2 0 R /Fm1 3 0 R /Ps << /Subtype /PS >> /Im0 6 0 R /Im1 7 0 R"
                                " /Im2 8 0 R /Im3 9 0 R /Im4 10 0 R >>"
                                " /ExtGState << /GS0 << /CA 0.5 /ca 2 /SMask << /G 3 0 R >> >> /GS1 << /SMask /None >> >>"
                                " /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /CS1 [/Pattern /DeviceRGB] >>"
                                " /Font << /F0 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> /T3 8 0 R >>"
                                " /Pattern << /P0 5 0 R /P1 << /PatternType 2 /Shading 4 0 R >> >> /Shading << /Sh0 4 0 R >> >>");
    TqvPDResource res(&doc, nullptr, resources.get());
    const auto run = [&](TqvPDExportDevice& Dev) {
        auto stream = qvtest::MemoryContent(Content, &doc);
        TqvPDContentStream cs(&doc, nullptr, stream.get());
        auto* state = new TqvPDState(72, 72, 0, &Box);
        Dev.StartPage(1, state);
        try {
            cs.DispalyObject(&Dev, state, &res);
        } catch (const std::exception&) {
        }
        Dev.EndPage();
        if (cs.GetState() && cs.GetState()->HasSaves())
            __builtin_trap();
    };
    TFormDevice dev;
    dev.Counting = true;
    run(dev);
    TqvWideStringList lines;
    TqvSearchDevice search(&lines);
    run(search);
    for (int64_t i = 0; i < lines.GetCount(); ++i) {
        auto* line = dynamic_cast<TqvLine*>(lines.GetObject(i));
        if (!line || static_cast<int64_t>(line->GetText().size()) != line->GetRectSize())
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string content(reinterpret_cast<const char*>(Data), Size);
    const TqvPDRect box(0, 792, 612, 0);
    {
        auto stream = qvtest::MemoryContent(content);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        qvtest::TRecordingDevice dev;
        dev.Counting = true;
        cs.Display(&dev, 72, 72, 1, 0, box, box);
        if (cs.GetState()->HasSaves())
            __builtin_trap();
    }
    {
        auto stream = qvtest::MemoryContent(content);
        TqvPDState caller(72, 72, 0, &box);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        cs.SetIsNestedCall(true);
        qvtest::TRecordingDevice dev;
        dev.Counting = true;
        try {
            cs.DispalyObject(&dev, &caller, nullptr);
        } catch (const std::exception&) {
        }
        if (cs.GetState() != &caller || caller.HasSaves())
            __builtin_trap();
    }
    RunWithResources(content, box);
    return 0;
}
