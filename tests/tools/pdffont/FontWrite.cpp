/*
 * Builds a one-page PDF from command arguments, one text line per font and text pair, and prints a
 * JSON summary of the fonts used. WriteFonts parses all arguments first, then creates the document
 * and page and passes each line to Writer. Writer's line methods append operators to one shared
 * content string and keep the fonts they create. Finish has to run last, because it updates the
 * composite fonts, turns the collected content into the page's stream and saves. Bad arguments
 * leave as exceptions.
 */
#include "tests/tools/pdffont/FontWrite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDCIDFont.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/Shaper.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

using namespace qv;

// The lead byte alone decides the length. A sequence cut off by the end of the string yields
// U+FFFD and advances one byte, so a final E2 82 gives two of them.
std::u16string Utf8ToUtf16(const std::string& S)
{
    std::u16string out;
    for (size_t i = 0; i < S.size();) {
        const unsigned char c = static_cast<unsigned char>(S[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < S.size()) {
            cp = ((c & 0x1F) << 6) | (S[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < S.size()) {
            // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
            cp = ((c & 0x0F) << 12) | ((S[i + 1] & 0x3F) << 6) | (S[i + 2] & 0x3F);
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < S.size()) {
            cp = ((c & 0x07) << 18) | ((S[i + 1] & 0x3F) << 12) | ((S[i + 2] & 0x3F) << 6) | (S[i + 3] & 0x3F);
            len = 4;
        }
        // Code points above U+FFFF need a surrogate pair: U+1F600 leaves 0xF600, whose high ten
        // bits give D83D and low ten bits DE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += len;
    }
    return out;
}

namespace {

// In points, 72 to the inch: 8.5 by 11 inches with a half-inch margin.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 36;

std::string F(double V) { return FloatToPDFStr(V); }

// The mask keeps the result at exactly four digits, the width of one two-byte glyph code or one
// UTF-16 unit.
std::string Hex4(uint32_t V)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", V & 0xFFFF);
    return buf;
}

struct Line {
    bool Composite;
    std::string Font;
    std::string Text;
};

struct Writer {
    TqvPDDocument Doc;
    // Comes from Doc and must be set before any line is written, since fonts are constructed with
    // it and register their resources on it.
    TqvPDPage* Page = nullptr;
    double Size = 12;
    std::string Content;
    // Held by pointer so that a font's address survives growth of the vector. Both font lists are
    // declared after Doc and are therefore destroyed before it.
    std::vector<std::unique_ptr<TqvPDCIDFont>> Composite;
    std::vector<std::unique_ptr<TqvPD8bitFont>> Simple;
    std::string Json;
    // Shared by both kinds of font, so resource names F1, F2 and so on never clash on the page.
    int NextTag = 1;

    AnsiString AddFont(TqvPDFont* Font)
    {
        const AnsiString tag = "F" + std::to_string(NextTag++);
        Font->SetTag(tag);
        Font->CreateFontDict();
        Page->AddResource(resFont, tag, Font->GetBaseObject());
        return tag;
    }

    // Reuses one font per face across all composite lines. The descriptor takes only the whole
    // part of the size; the exact size goes into the Tf operator.
    TqvPDCIDFont* CompositeFor(const ShaperFace& Face)
    {
        for (auto& f : Composite)
            if (f->GetWriteFace() == Face)
                return f.get();
        TqvFont desc;
        desc.SetFileName(Face.File);
        desc.SetFaceIndex(Face.Index);
        desc.SetSize(int(Size));
        auto font = std::make_unique<TqvPDCIDFont>(&Doc, Page, desc);
        AddFont(font.get());
        Composite.push_back(std::move(font));
        return Composite.back().get();
    }

    void WriteComposite(const std::string& FontArg, const std::u16string& Text, double Y)
    {
        PlatformFont pf;
        pf.Size = Size;
        struct stat st {};
        std::string file;
        int index = 0;
        SplitFontFile(FontArg, file, index);
        // An argument that names no existing file is taken whole as a font name, suffix included.
        if (stat(file.c_str(), &st) == 0) {
            pf.File = file;
            pf.Index = index;
        } else {
            pf.Name = FontArg;
        }
        double x = kMargin;
        Content += "BT\r\n";
        TqvPDCIDFont* current = nullptr;
        // The callback runs once per run; x and current live outside it, so position and selected
        // font carry over to the next run.
        TqvGlyphInfo::StringAnalyze(Text, pf, [&](const std::u16string& RunText, int, int, bool Complex,
                                                  TqvGlyphList& Glyphs) {
            // One run can mix faces, so each distinct face's font processes the run before any
            // glyph code is requested from it below.
            std::vector<ShaperFace> faces;
            for (const auto& g : Glyphs)
                if (std::find(faces.begin(), faces.end(), g->GetFace()) == faces.end())
                    faces.push_back(g->GetFace());
            for (const ShaperFace& face : faces)
                CompositeFor(face)->ProcessUniscribe(RunText, Glyphs);
            // A cluster of several glyphs (reordered, merged or split) of a left-to-right run
            // carries its text in reading order; readers put right-to-left glyphs in reading order
            // themselves, and a span there would be reversed as well.
            const bool rtl = !Glyphs.empty() && Glyphs.size() > 1 &&
                             Glyphs.front()->FClusterStart > Glyphs.back()->FClusterStart;
            std::map<int, int> clusterSize;
            for (const auto& g : Glyphs)
                ++clusterSize[g->FClusterStart];
            // Cluster start of the span now open, or -1 when there is none.
            int open = -1;
            for (size_t i = 0; i < Glyphs.size(); ++i) {
                const auto& g = Glyphs[i];
                if (open != g->FClusterStart && open >= 0) {
                    Content += "EMC\r\n";
                    open = -1;
                }
                if (open < 0 && !rtl && clusterSize[g->FClusterStart] > 1) {
                    // FEFF marks the text as UTF-16BE: e followed by U+0301 becomes FEFF00650301.
                    std::string hex = "FEFF";
                    // Invisible direction marks, embeddings, overrides and isolates are left out
                    // of the extracted text.
                    for (char16_t u : RunText.substr(size_t(g->FClusterStart), size_t(g->FClusterLength)))
                        if (!(u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)))
                            hex += Hex4(u);
                    Content += "/Span <</ActualText <" + hex + ">>> BDC\r\n";
                    open = g->FClusterStart;
                }
                TqvPDCIDFont* font = CompositeFor(g->GetFace());
                if (font != current) {
                    Content += "/" + font->GetTag() + " " + F(Size) + " Tf\r\n";
                    current = font;
                }
                // Pixels at 96 per inch to points.
                const double gx = x + g->FXOffset * 0.75, gy = Y + g->FYOffset * 0.75;
                // Tm places every glyph absolutely, so the layout follows the shaper's advances
                // and not the widths stored in the font.
                Content += "1 0 0 1 " + F(gx) + " " + F(gy) + " Tm <" + Hex4(font->CodeOfGlyph(g->GetID())) + "> Tj\r\n";
                // Offsets shift only their own glyph; the pen moves by the advance alone, 16
                // pixels being 12 points.
                x += g->GetAdvWidth() * 0.75;
            }
            // No later glyph closes the run's last span, and marked content must be balanced
            // before ET.
            if (open >= 0)
                Content += "EMC\r\n";
        });
        Content += "ET\r\n";
    }

    void WriteSimple(const std::string& FontArg, const std::u16string& Text, double Y)
    {
        TqvFont desc;
        desc.SetSize(int(Size));
        std::string file;
        int index = 0;
        SplitFontFile(FontArg, file, index);
        struct stat st {};
        if (stat(file.c_str(), &st) == 0) {
            desc.SetFileName(file);
            desc.SetFaceIndex(index);
        } else {
            desc.SetName(FontArg);
        }
        auto font = std::make_unique<TqvPD8bitFont>(&Doc, Page, desc);
        const AnsiString tag = AddFont(font.get());
        std::string bytes;
        for (char16_t c : Text) {
            const int code = font->CodeOfChar(c);
            const char b = char(code >= 0 ? code : '?');
            // Parentheses and backslash have meaning inside a PDF literal string, so a(b is
            // written as a\(b.
            if (b == '(' || b == ')' || b == '\\')
                bytes += '\\';
            bytes += b;
        }
        Content += "BT\r\n/" + tag + " " + F(Size) + " Tf\r\n" + F(kMargin) + " " + F(Y) + " Td\r\n(" + bytes +
                   ") Tj\r\nET\r\n";
        Simple.push_back(std::move(font));
    }

    void Finish(const std::string& Out)
    {
        // Waits until all lines are written, when every glyph used is known; the status reported
        // below is read after it.
        for (auto& f : Composite)
            f->Update();
        TqvPDObjectDoc* od = Doc.GetBaseDoc();
        auto dict = std::make_unique<TqvPDDictionary>(od);
        dict->Add("Length", std::make_unique<TqvPDInteger>(int64_t(Content.size())));
        auto* store = new TMemoryStream(Bytes(Content.begin(), Content.end()));
        auto* raw = new TqvMemoryStream(store, 0, Content.size(), false, true);
        std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), raw);
        stream->SetIsChanged(true);
        TqvPDBaseObject* added = Doc.AddNewObject(std::move(stream));
        TqvPDDictionary* pd = Page->PageDict();
        // PDF requires streams to be indirect objects, so the page refers to the content by
        // number.
        pd->SetKeyValue("Contents", std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()), TqvGenNum(0)));
        pd->SetIsChanged(true);
        Json = "{\"ok\": true, \"fonts\": [";
        bool first = true;
        // Both loops share the first flag, which keeps the commas right when either list is empty.
        auto entry = [&](TqvPDFont* f, const std::string& Subtype, bool Embedded, bool Subset) {
            Json += std::string(first ? "" : ", ") + "{\"tag\": " + JsonText(f->GetTag()) +
                    ", \"subtype\": " + JsonText(Subtype) + ", \"base_font\": " + JsonText(f->GetBaseFont()) +
                    ", \"embedded\": " + (Embedded ? "true" : "false") + ", \"subset\": " + (Subset ? "true" : "false") +
                    "}";
            first = false;
        };
        for (auto& f : Simple)
            entry(f.get(), f->GetFontType() == Type1 ? "Type1" : "TrueType", !f->GetWriteProgram().empty(), false);
        for (auto& f : Composite)
            entry(f.get(), "Type0", f->GetStatus() == 0, f->GetStatus() == 0);
        Json += "]}";
        TqvPDSaveFlags flags;
        flags.Full = true;
        Doc.SaveDocument(Out, flags);
    }
};

} // namespace

void SplitFontFile(const std::string& Arg, std::string& File, int& Index)
{
    File = Arg;
    Index = 0;
    // Only digits after the last colon count as an index: a.ttc:2 gives a.ttc and 2, while a
    // trailing colon or other suffix leaves the argument whole with index 0.
    const size_t colon = Arg.rfind(':');
    if (colon == std::string::npos || colon + 1 >= Arg.size())
        return;
    for (size_t i = colon + 1; i < Arg.size(); ++i)
        if (Arg[i] < '0' || Arg[i] > '9')
            return;
    struct stat st {};
    // A file whose own name ends in ":digits" keeps its name.
    if (stat(Arg.c_str(), &st) == 0)
        return;
    File = Arg.substr(0, colon);
    Index = std::atoi(Arg.c_str() + colon + 1);
}

int WriteFonts(const std::vector<std::string>& Args)
{
    if (Args.empty())
        throw std::runtime_error("usage: pdffont write OUT [--size N] ((--simple|--composite) FONT TEXT)...");
    Writer w;
    const std::string out = Args[0];
    std::vector<Line> lines;
    // Lines are only collected here, so --size applies to the whole page wherever it stands, and
    // the last one wins.
    for (size_t i = 1; i < Args.size();) {
        if (Args[i] == "--size" && i + 1 < Args.size()) {
            w.Size = std::atof(Args[i + 1].c_str());
            i += 2;
        } else if ((Args[i] == "--simple" || Args[i] == "--composite") && i + 2 < Args.size()) {
            lines.push_back({Args[i] == "--composite", Args[i + 1], Args[i + 2]});
            i += 3;
        } else {
            throw std::runtime_error("unexpected argument " + Args[i]);
        }
    }
    // Text that is not a number reads as 0 through atof and is refused here too.
    if (w.Size <= 0 || w.Size > 1000)
        throw std::runtime_error("bad size");
    w.Doc.NewDocument(TqvPDRect(0, 0, kPageWidth, kPageHeight));
    w.Page = w.Doc.GetPage(1);
    if (!w.Page)
        throw std::runtime_error("no page");
    // PDF's y axis points up: at size 12 the first baseline is 792 - 36 - 12 = 744 and the next
    // 744 - 21.6 = 722.4.
    double y = kPageHeight - kMargin - w.Size;
    for (const Line& l : lines) {
        if (l.Composite)
            w.WriteComposite(l.Font, Utf8ToUtf16(l.Text), y);
        else
            w.WriteSimple(l.Font, Utf8ToUtf16(l.Text), y);
        y -= w.Size * 1.8;
    }
    w.Finish(out);
    std::printf("%s\n", w.Json.c_str());
    return 0;
}

} // namespace qvtool
