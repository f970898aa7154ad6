// The writing side of simple fonts: a font resource for a font description, with widths measured
// through the written encoding, descriptor flags from the face, and the face embedded whole when
// the description brings its own program.
#include <algorithm>
#include <cmath>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"
#include "fonts/CFFHandler.h"
#include "fonts/CFFNameKeyed.h"
#include "fonts/FontProcessor.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDAdobeGlyphList.h"
#include "fonts/PDBuiltInFontMap.h"
#include "fonts/qvFont.h"
#include "platform/base/FontSubset.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/Shaper.h"

namespace qv {

namespace {

// PDFDocEncoding's names where they differ from WinAnsiEncoding within 24..255 ("" for codes it
// leaves undefined).
const std::pair<int, const char*> kPDFDocDifferences[] = {
    {0x18, "breve"}, {0x19, "caron"}, {0x1A, "circumflex"}, {0x1B, "dotaccent"}, {0x1C, "hungarumlaut"},
    {0x1D, "ogonek"}, {0x1E, "ring"}, {0x1F, "tilde"}, {0x7F, ""}, {0x80, "bullet"}, {0x81, "dagger"},
    {0x82, "daggerdbl"}, {0x83, "ellipsis"}, {0x84, "emdash"}, {0x85, "endash"}, {0x86, "florin"},
    {0x87, "fraction"}, {0x88, "guilsinglleft"}, {0x89, "guilsinglright"}, {0x8A, "minus"},
    {0x8B, "perthousand"}, {0x8C, "quotedblbase"}, {0x8D, "quotedblleft"}, {0x8E, "quotedblright"},
    {0x8F, "quoteleft"}, {0x90, "quoteright"}, {0x91, "quotesinglbase"}, {0x92, "trademark"}, {0x93, "fi"},
    {0x94, "fl"}, {0x95, "Lslash"}, {0x96, "OE"}, {0x97, "Scaron"}, {0x98, "Ydieresis"}, {0x99, "Zcaron"},
    {0x9A, "dotlessi"}, {0x9B, "lslash"}, {0x9C, "oe"}, {0x9D, "scaron"}, {0x9E, "zcaron"}, {0x9F, ""},
    {0xA0, "Euro"}, {0xAD, ""}};

std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* O)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(O->GetObjNumber()), TqvGenNum(0));
}

std::unique_ptr<TqvPDName> Name(const AnsiString& S) { return std::make_unique<TqvPDName>(S); }
std::unique_ptr<TqvPDInteger> Int(int64_t V) { return std::make_unique<TqvPDInteger>(V); }
std::unique_ptr<TqvPDReal> Real(double V) { return std::make_unique<TqvPDReal>(V); }

bool IsSymbolicStandard(const AnsiString& N) { return N == "Symbol" || N == "ZapfDingbats"; }

PlatformFont GuiFont(const TqvFont& AFont)
{
    PlatformFont f;
    f.Name = AFont.GetName();
    f.Size = AFont.GetSize();
    f.Style = AFont.GetStyle();
    f.Color = AFont.GetColor();
    f.File = AFont.GetFileName();
    f.Index = AFont.GetFaceIndex();
    return f;
}

// The flags of a standard font by its name, for a machine without any face standing for it.
int StandardFontFlags(const AnsiString& N)
{
    if (IsSymbolicStandard(N))
        return TqvPDFont::kSymbolic;
    return TqvPDFont::kNonsymbolic | (N.rfind("Times", 0) == 0 ? TqvPDFont::kSerif : 0) |
           (N.rfind("Courier", 0) == 0 ? TqvPDFont::kFixedPitch : 0) |
           (N.find("Oblique") != AnsiString::npos || N.find("Italic") != AnsiString::npos ? TqvPDFont::kItalic : 0);
}

} // namespace

TqvPD8bitFont::TqvPD8bitFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, const TqvFont& AObject)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FIsChanged = false;
    FFontType = TrueType;
    FReadType = TrueType;
    FWriting = true;
    FIsBold = AObject.GetStyle().Contains(fsBold);
    FIsItalic = AObject.GetStyle().Contains(fsItalic);

    // The program the description brings: its file or its stream, one face of it.
    Bytes data;
    const int index = AObject.GetFaceIndex();
    if (!AObject.GetFileName().empty()) {
        data = ReadFontFile(AObject.GetFileName());
    } else if (TStream* s = AObject.GetStream()) {
        s->SetPosition(0);
        const int64_t size = s->GetSize();
        data.resize(size_t(std::max<int64_t>(size, 0)));
        const int64_t got = size > 0 ? s->Read(data.data(), size) : 0;
        data.resize(size_t(std::max<int64_t>(got, 0)));
        s->SetPosition(0);
    }
    // A CID-keyed program has no glyph names for the codes to reach: it is written again,
    // name-keyed, once the glyphs of the codes are known.
    bool cidKeyed = false;
    if (!data.empty()) {
        FWriteCFF = FaceHasCFF(data, index);
        cidKeyed = FWriteCFF && FaceHasCIDKeyedCFF(data, index);
        if (!cidKeyed)
            FWriteProgram = SubsetFace(data, index, nullptr);
        if (FWriteCFF)
            FFontType = Type1;
    }

    switch (AObject.GetEncoding()) {
    case qvFont::feMacRomanEncoding: FFontEncoding = "MacRomanEncoding"; break;
    case qvFont::feMacExpertEncoding: FFontEncoding = "MacExpertEncoding"; break;
    case qvFont::feStandardEncoding: FFontEncoding = "StandardEncoding"; break;
    // PDFDocEncoding is no font encoding: WinAnsiEncoding with the codes where it differs.
    case qvFont::fePDFDocEncoding:
    case qvFont::feWinAnsiEncoding: FFontEncoding = "WinAnsiEncoding"; break;
    }
    const TqvEncodingTable& table = FFontEncoding == "MacRomanEncoding"    ? MacRomanEncoding
                                    : FFontEncoding == "MacExpertEncoding" ? MacExpertEncoding
                                    : FFontEncoding == "StandardEncoding"  ? StandardEncoding
                                                                           : WinAnsiEncoding;
    FWriteNames = MakeEncodingArray(table);
    if (AObject.GetEncoding() == qvFont::fePDFDocEncoding)
        for (const auto& [code, name] : kPDFDocDifferences) {
            FWriteNames[size_t(code)] = name;
            if (code >= 32)
                FWriteDifferences.push_back({code, *name ? name : ".notdef"});
        }
    FFirstCharCode = 32;
    FLastCharCode = 255;

    std::unique_ptr<TqvBuiltInFont> std =
        data.empty() ? TqvBuiltInFont::MakeBuiltInFont(AObject.GetName()) : nullptr;
    if (std) {
        // A standard font: its metrics, and its own encoding for the symbolic ones.
        FName = std->GetName();
        if (IsSymbolicStandard(FName)) {
            FWriteNames = std->FDefaultBaseEnc;
            FFontEncoding.clear();
            FWriteDifferences.clear();
        }
        FFlags = ReadWindowsFontMetrics(GuiFont(AObject));
        FEncoding = FWriteNames;
        const TqvPDRect* box = std->GetBBox();
        FFontBox = std::make_unique<TqvPDRect>(box->GetLeft(), box->GetTop(), box->GetRight(), box->GetBottom());
        FAscent = std->GetAscent();
        FDescent = std->GetDescent();
        FMissingWidth = 0;
        for (int code = 0; code < 256; ++code) {
            const double w = FWriteNames[size_t(code)].empty() ? -1 : std->GetWidth(FWriteNames[size_t(code)]);
            FCharWidths[size_t(code)] = w >= 0 ? w : FMissingWidth;
        }
        return;
    }

    // A face: the description's own, else the installed one.
    std::unique_ptr<TqvFontProcessor> proc;
    if (!AObject.GetFileName().empty()) {
        proc = std::make_unique<TqvFontProcessor>(AObject.GetFileName(), 1000, 72, 72, FWriteStatus, index);
    } else if (auto m = FindInstalledFont(AObject.GetName(), FIsBold, FIsItalic)) {
        const AnsiString file = AObject.GetStream() ? AnsiString() : m->File;
        if (!file.empty())
            proc = std::make_unique<TqvFontProcessor>(file, 1000, 72, 72, FWriteStatus, m->Index);
        else
            FWriteStatus = FontProcessor::kCannotOpen;
    } else {
        FWriteStatus = FontProcessor::kNoFontData;
    }
    if (!proc || FWriteStatus != 0) {
        if (FWriteStatus == 0)
            FWriteStatus = FontProcessor::kCannotOpen;
        return;
    }
    FName = proc->GetPostscriptName();
    FFlags = proc->GetFlag();
    const auto& box = proc->GetGlobalBBox();
    FFontBox = std::make_unique<TqvPDRect>(box.Left, box.Top, box.Right, box.Bottom);
    FItalicAngle = proc->GetItalicAngle();
    FAscent = proc->GetAscent();
    FDescent = proc->GetDescent();
    FStemV = proc->GetStemV();
    FUnderscorePosition = proc->GetUnderscorePosition();
    FUnderscoreSize = proc->GetUnderscoreSize();
    FMissingWidth = proc->GetMaxWidth();
    const bool symbolic = (FFlags & TqvPDFont::kSymbolic) != 0;
    std::vector<TqvNamedGlyph> named;
    for (int code = 0; code < 256; ++code) {
        // Code -> written name -> Unicode -> glyph; a symbolic face maps codes into F000.
        uint32_t glyph = 0;
        if (symbolic) {
            glyph = proc->GlyphForUnicode(0xF000 + uint32_t(code));
        } else if (!FWriteNames[size_t(code)].empty()) {
            const uint32_t u = GlyphNameToUnicode(FWriteNames[size_t(code)], false);
            glyph = u ? proc->GlyphForUnicode(u) : 0;
        }
        const double w = glyph ? proc->GlyphWidth(glyph) : -1;
        FCharWidths[size_t(code)] = w >= 0 ? std::nearbyint(w) : FMissingWidth;
        if (glyph && !FWriteNames[size_t(code)].empty())
            named.push_back({glyph, FWriteNames[size_t(code)]});
    }
    if (cidKeyed)
        FWriteProgram = NameKeyedCFF(data, index, FName, named);
    FEncoding = FWriteNames;
    FFontProcObj = std::move(proc);
}

double TqvPD8bitFont::GetWidth(const AnsiString& AText, const PlatformFont& AFont)
{
    return MeasureWrittenText(FWriteStatus == 0 ? FFontProcObj.get() : nullptr, AText, AFont).Width;
}

double TqvPD8bitFont::GetHeight(const AnsiString& AText, const PlatformFont& AFont)
{
    return MeasureWrittenText(FWriteStatus == 0 ? FFontProcObj.get() : nullptr, AText, AFont).Height;
}

double TqvPD8bitFont::GetPDFCharSpacing(const AnsiString& AText, const PlatformFont& AFont)
{
    if (AText.empty())
        return 0;
    double table = 0;
    for (char c : AText)
        table += FCharWidths[uint8_t(c)];
    const double difference = GetWidth(AText, AFont) - table * AFont.Size / 1000.0;
    return std::fabs(difference) < 0.0001 ? 0 : difference / double(AText.size());
}

int TqvPD8bitFont::ReadWindowsFontMetrics(const PlatformFont& AFont)
{
    // The symbol font is made with the symbol character set whatever face stands for it.
    if (IsSymbolicStandard(AFont.Name))
        return TqvPDFont::kSymbolic;
    const ShaperFace face = FaceOfFont(AFont);
    if (!face.File.empty()) {
        uint8_t error = 0;
        TqvFontProcessor processor(face.File, 1000, 72, 72, error, face.Index);
        if (error == 0)
            return processor.GetFlag() & (TqvPDFont::kFixedPitch | TqvPDFont::kSerif | TqvPDFont::kSymbolic |
                                          TqvPDFont::kScript | TqvPDFont::kNonsymbolic | TqvPDFont::kItalic);
    }
    return StandardFontFlags(AFont.Name);
}

int TqvPD8bitFont::CodeOfChar(char32_t AChar) const
{
    if (!FWriting)
        return -1;
    if (FFontEncoding.empty() || (FFlags & TqvPDFont::kSymbolic)) {
        // Symbolic fonts: codes are the font's own; ASCII stands for itself.
        return AChar >= 32 && AChar < 256 && !FWriteNames[AChar].empty() ? int(AChar) : -1;
    }
    for (int code = 32; code < 256; ++code)
        if (!FWriteNames[size_t(code)].empty() && GlyphNameToUnicode(FWriteNames[size_t(code)], false) == AChar)
            return code;
    return -1;
}

void TqvPD8bitFont::EmbedFontFile(TqvPDDictionary* AFDDict, TStream* AStream)
{
    if (!AFDDict || !AStream || !FParentDoc)
        return;
    AStream->SetPosition(0);
    const int64_t size = AStream->GetSize();
    Bytes data(size_t(std::max<int64_t>(size, 0)));
    const int64_t got = size > 0 ? AStream->Read(data.data(), size) : 0;
    data.resize(size_t(std::max<int64_t>(got, 0)));
    // An OpenType face with CFF outlines, a bare CFF program, or a TrueType face.
    const bool bareCFF = !FaceHasCFF(data, 0) && AcceptCFFHeader(data, 0);
    const bool cff = bareCFF || FaceHasCFF(data, 0);
    auto dict = std::make_unique<TqvPDDictionary>(FParentDoc->GetBaseDoc());
    dict->Add("Length", Int(static_cast<int64_t>(data.size())));
    if (cff)
        dict->Add("Subtype", Name(bareCFF ? "Type1C" : "OpenType"));
    else
        dict->Add("Length1", Int(static_cast<int64_t>(data.size())));
    auto* store = new TMemoryStream(Bytes(data));
    auto* raw = new TqvMemoryStream(store, 0, data.size(), false, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(dict), raw);
    if (!stream)
        return;
    stream->SetIsChanged(true);
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(stream));
    AFDDict->SetKeyValue(cff ? "FontFile3" : "FontFile2", RefTo(added));
    AFDDict->SetIsChanged(true);
    TMemoryStream copy(std::move(data));
    SetEmbeddedFontStream(&copy);
}

void TqvPD8bitFont::CreateFontDict()
{
    if (!FWriting || FBaseObject || !FParentDoc)
        return;
    TqvPDObjectDoc* doc = FParentDoc->GetBaseDoc();
    auto fd = std::make_unique<TqvPDDictionary>(doc);
    TqvPDDictionary* d = fd.get();
    d->Add("Type", Name("FontDescriptor"));
    d->Add("FontName", Name(FName));
    d->Add("Flags", Int(FFlags));
    auto bbox = std::make_unique<TqvPDArray>(doc);
    for (double v : {FFontBox->GetLeft(), FFontBox->GetTop(), FFontBox->GetRight(), FFontBox->GetBottom()})
        bbox->Add(Real(v));
    d->Add("FontBBox", std::move(bbox));
    d->Add("ItalicAngle", Int(FItalicAngle));
    d->Add("Ascent", Real(FAscent));
    d->Add("Descent", Real(FDescent));
    d->Add("StemV", Real(FStemV));
    d->Add("MissingWidth", Int(FMissingWidth));
    FParentDoc->AddNewObject(std::move(fd));
    if (!FWriteProgram.empty()) {
        TMemoryStream program{Bytes(FWriteProgram)};
        EmbedFontFile(d, &program);
    }

    auto font = std::make_unique<TqvPDDictionary>(doc);
    TqvPDDictionary* f = font.get();
    f->Add("Type", Name("Font"));
    f->Add("Subtype", Name(FWriteCFF ? "Type1" : "TrueType"));
    f->Add("Name", Name(FTag));
    f->Add("BaseFont", Name(FName));
    if (!FWriteDifferences.empty()) {
        auto enc = std::make_unique<TqvPDDictionary>(doc);
        enc->Add("Type", Name("Encoding"));
        enc->Add("BaseEncoding", Name(FFontEncoding));
        auto diffs = std::make_unique<TqvPDArray>(doc);
        int next = -1;
        for (const auto& [code, name] : FWriteDifferences) {
            if (code != next)
                diffs->Add(Int(code));
            diffs->Add(Name(name));
            next = code + 1;
        }
        enc->Add("Differences", std::move(diffs));
        f->Add("Encoding", std::move(enc));
    } else if (!FFontEncoding.empty() && !(FFlags & TqvPDFont::kSymbolic)) {
        f->Add("Encoding", Name(FFontEncoding));
    }
    f->Add("FirstChar", Int(FFirstCharCode));
    f->Add("LastChar", Int(FLastCharCode));
    if (FLastCharCode >= FFirstCharCode) {
        auto widths = std::make_unique<TqvPDArray>(doc);
        for (int code = FFirstCharCode; code <= FLastCharCode; ++code)
            widths->Add(Real(FCharWidths[size_t(code)]));
        f->Add("Widths", std::move(widths));
    }
    f->Add("FontDescriptor", RefTo(d));
    FBaseObject = FParentDoc->AddNewObject(std::move(font));
    FBaseFont = FName;
    for (int code = 0; code < 256; ++code)
        FWidths[size_t(code)] = FCharWidths[size_t(code)] / 1000.0;
}

} // namespace qv
