/*
 * Creates font objects from font dictionaries and supplies what simple and composite fonts share:
 * descriptor values, the ToUnicode map, the embedded program and text measurement.
 * ReadFontDescriptor only records a reference to the program; GetEmbeddedProgram resolves it on
 * first request and GetEmbeddedFontStream opens a stream on the result. Streams, programs and the
 * font's own resources are kept in members once made, so later calls return the same object. Read
 * errors are turned into empty data or null pointers here.
 */
#include "fonts/PDFont.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "fonts/FontProcessor.h"
#include "fonts/FontProgramCache.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDCIDFont.h"
#include "fonts/PDCMapParser.h"
#include "fonts/qvFont.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/Shaper.h"

namespace qv {

namespace {

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

// A number of the file as an int: rounded half to even, saturating, NaN giving 0.
int RoundToInt(double Value)
{
    if (std::isnan(Value))
        return 0;
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
    // cast because converting an out-of-range double to int is undefined.
    const double r = std::nearbyint(Value);
    if (r <= double(INT_MIN))
        return INT_MIN;
    if (r >= double(INT_MAX))
        return INT_MAX;
    return static_cast<int>(r);
}

// The stored value of Key when it is an indirect reference.
TqvPDBaseObject* RefEntry(TqvPDDictionary* Dict, const char* Key)
{
    // A value that is no reference, or has no object number, gives nullptr and ReadFontDescriptor
    // tries the next key, because GetEmbeddedProgram fetches the program by number.
    TqvPDBaseObject* r = Dict->LookupRefObj(Key);
    return r && r->IsIndirectRef() && r->GetObjNumber() != TqvPDBaseObject::kDirect ? r : nullptr;
}

} // namespace

// Gives empty data for a null object, a non-stream and a failed read alike, so a caller cannot
// tell these from a stream that is really empty.
Bytes ReadFontStreamBytes(TqvPDBaseObject* AStream, uint64_t AMax)
{
    if (!AStream || !AStream->IsStream())
        return {};
    auto* stream = static_cast<TqvPDStream*>(AStream);
    Bytes data;
    try {
        data = stream->ReadAll(AMax);
    } catch (const std::exception&) {
        data.clear();
    }
    // Reached after a failed read too, since the exception ends above.
    stream->Close();
    return data;
}

std::shared_ptr<TqvFontProgram> ReadFontProgram(TqvPDBaseObject* AStream, uint64_t AMax)
{
    // One byte past the bound tells a program too large from one that fills it.
    Bytes data = ReadFontStreamBytes(AStream, AMax + 1);
    // With AMax 100, 100 bytes are accepted, while 101 give an empty program marked as refused. A
    // failed read also gives an empty program, but without that mark.
    if (data.size() > AMax)
        return std::make_shared<TqvFontProgram>(Bytes(), true);
    return std::make_shared<TqvFontProgram>(std::move(data));
}

// The zero rectangle keeps FFontBox non-null for fonts whose descriptor has no /FontBBox.
TqvPDFont::TqvPDFont() : FFontBox(std::make_unique<TqvPDRect>(0, 0, 0, 0)) {}

TqvPDFont::TqvPDFont(const AnsiString& aTag, const AnsiString& aName) : TqvPDFont()
{
    FTag = aTag;
    FName = aName;
    FOrginalName = aName;
}

TqvPDFont::~TqvPDFont() = default;

std::unique_ptr<TqvPDFont> TqvPDFont::MakeFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AResource,
                                               const AnsiString& ATag, TqvPDBaseObject* AFontDict)
{
    TqvPDDictionary* dict = AsDict(AFontDict);
    if (!dict)
        return nullptr;
    TqvPDBaseObject* subtype = dict->LookUp("Subtype");
    TqvPDBaseObject* baseFont = dict->LookUp("BaseFont");
    const AnsiString name = baseFont && baseFont->IsName() ? static_cast<TqvPDName*>(baseFont)->GetValue() : AnsiString();
    // A font whose writer left /Subtype out (or wrote it as no name) is read as the simple
    // Type 1 font of its name, as other readers show it, rather than dropping its text.
    const AnsiString kind = subtype && subtype->IsName() ? static_cast<TqvPDName*>(subtype)->GetValue() : "Type1";

    // A kind not listed below stays UnknowType and still becomes a TqvPD8bitFont; Type0 alone
    // leads to the composite class.
    TqvPDFontType type = UnknowType;
    if (kind == "Type1" || kind == "MMType1")
        type = Type1;
    else if (kind == "Type1C")
        type = Type1C;
    else if (kind == "Type3")
        type = Type3;
    else if (kind == "TrueType")
        type = TrueType;
    // An exception from either constructor becomes nullptr, the same answer as for an object that
    // is no dictionary.
    try {
        if (kind == "Type0")
            return std::make_unique<TqvPDCIDFont>(AParentDoc, AResource, AFontDict, ATag, name);
        return std::make_unique<TqvPD8bitFont>(AParentDoc, AResource, AFontDict, ATag, name, type);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The dictionary's own document comes first because object numbers have meaning only within the
// document they were read from; the parent document is the fallback.
TqvPDObjectDoc* TqvPDFont::ObjectDoc() const
{
    if (TqvPDDictionary* dict = AsDict(FBaseObject); dict && dict->GetParentDoc())
        return dict->GetParentDoc();
    return FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
}

// FFontType must be set before the call: /FontFile2 and the OpenType case below refine the present
// type rather than choose one from nothing. The defaults are stored first, so they hold when the
// descriptor is absent.
void TqvPDFont::ReadFontDescriptor(TqvPDBaseObject* AFontDict)
{
    FFlags = kSerif;
    FMissingWidth = 0;
    TqvPDDictionary* dict = AsDict(AFontDict);
    if (!dict)
        return;

    // A subset's name is a six-letter tag and a plus before the family name.
    bool subset = false;
    if (TqvPDBaseObject* baseFont = dict->LookUp("BaseFont"); baseFont && baseFont->IsName()) {
        const AnsiString& name = static_cast<TqvPDName*>(baseFont)->GetValue();
        // "ABCDEF+Serif" has its plus at index 6 and counts as a subset; "Serif" does not.
        subset = name.size() > 6 && name[6] == '+';
    }

    TqvPDDictionary* desc = AsDict(dict->LookUp("FontDescriptor"));
    if (!desc)
        return;

    // Going through uint32_t keeps the low 32 bits, so flags written as 4294967292 become -4 with
    // the same bit pattern.
    if (TqvPDBaseObject* flags = desc->LookUp("Flags"); flags && flags->IsInteger())
        FFlags = static_cast<int>(static_cast<uint32_t>(static_cast<TqvPDInteger*>(flags)->GetValue()));
    if (TqvPDBaseObject* fontName = desc->LookUp("FontName"); fontName && fontName->IsName())
        FEmbeddedFontName = static_cast<TqvPDName*>(fontName)->GetValue();

    bool embedded = false;
    // The first key holding a reference wins, in the order FontFile, FontFile2, FontFile3; the
    // later ones are then not looked at.
    if (TqvPDBaseObject* ref = RefEntry(desc, "FontFile")) {
        FEmbededFontIndRef = ref;
        FFontType = Type1;
        embedded = true;
    } else if (TqvPDBaseObject* ref = RefEntry(desc, "FontFile2")) {
        FEmbededFontIndRef = ref;
        // A composite font must stay composite: CIDType0 turns into CIDType2, and CIDType2 is
        // kept. Any other type becomes TrueType.
        if (FFontType == CIDType0)
            FFontType = CIDType2;
        else if (FFontType != TrueType && FFontType != CIDType2)
            FFontType = TrueType;
        embedded = true;
    } else if (TqvPDBaseObject* ref = RefEntry(desc, "FontFile3")) {
        // Set before the format is known. With an unrecognised /Subtype the font still counts as
        // embedded, but no reference is stored and GetEmbeddedProgram returns null.
        embedded = true;
        TqvPDBaseObject* file = desc->LookUp("FontFile3");
        TqvPDDictionary* fileDict = file && file->IsStream() ? static_cast<TqvPDStream*>(file)->Dict() : nullptr;
        TqvPDBaseObject* sub = fileDict ? fileDict->LookUp("Subtype") : nullptr;
        const AnsiString kind = sub && sub->IsName() ? static_cast<TqvPDName*>(sub)->GetValue() : AnsiString();
        bool known = true;
        if (kind == "Type1")
            FFontType = Type1;
        else if (kind == "Type1C")
            FFontType = Type1C;
        else if (kind == "TrueType")
            FFontType = TrueType;
        else if (kind == "CIDFontType0C")
            FFontType = CIDType0C;
        else if (kind == "OpenType") {
            // OpenType is a container for several outline kinds, so the type held so far decides.
            // Other types stay as they are, yet the reference is still stored.
            switch (FFontType) {
            case TrueType: FFontType = TrueTypeOT; break;
            case Type1: FFontType = Type1COT; break;
            case CIDType0: FFontType = CIDType0COT; break;
            case CIDType2: FFontType = CIDType2OT; break;
            default: break;
            }
        } else
            known = false;
        if (known)
            FEmbededFontIndRef = ref;
    }
    FEmbeddingType = !embedded ? etNone : subset ? etSubset : etFull;

    if (TqvPDBaseObject* missing = desc->LookUp("MissingWidth"); missing && missing->IsNumber())
        FMissingWidth = RoundToInt(missing->GetNumberValue());

    // Thousandths of the em become fractions: 750 gives 0.75. Zero is treated like a missing entry
    // and leaves the earlier value in place.
    if (TqvPDBaseObject* ascent = desc->LookUp("Ascent"); ascent && ascent->IsNumber() && ascent->GetNumberValue() != 0)
        FAscent = ascent->GetNumberValue() * 0.001;
    if (TqvPDBaseObject* descent = desc->LookUp("Descent"); descent && descent->IsNumber() && descent->GetNumberValue() != 0)
        FDescent = descent->GetNumberValue() * 0.001;
    // Descent is kept at or below the baseline whatever sign the file uses: 250 gives 0.25 and
    // then -0.25.
    if (FDescent > 0)
        FDescent = -FDescent;

    if (TqvPDBaseObject* box = desc->LookUp("FontBBox"); box && box->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(box);
        double sides[4] = {};
        // A side for which the array yields no object stays 0, so a short array still gives a
        // rectangle.
        for (int i = 0; i < 4; ++i)
            if (TqvPDBaseObject* v = array->Get(i))
                sides[i] = v->GetNumberValue();
        FFontBox = std::make_unique<TqvPDRect>(sides[0], sides[1], sides[2], sides[3]);
    }
}

void TqvPDFont::ReadToUnicode(bool AKeepEmpty, bool AIdentityNames)
{
    TqvPDDictionary* dict = AsDict(FBaseObject);
    TqvPDBaseObject* map = dict ? dict->LookUp("ToUnicode") : nullptr;
    // Without AIdentityNames a name falls through to the stream test below and no map is made.
    if (AIdentityNames && map && map->IsName()) {
        const AnsiString& name = static_cast<TqvPDName*>(map)->GetValue();
        if (name != "Identity-H" && name != "Identity-V")
            return;
        static constexpr std::string_view kIdentity =
            "1 begincodespacerange <0000> <FFFF> endcodespacerange "
            "1 beginbfrange <0000> <FFFF> <0000> endbfrange endcmap";
        // The text maps each two-byte code to itself, so code 0x0041 gives U+0041. A local stream
        // is enough because the parser does not keep it.
        TMemoryStream stream(Bytes(kIdentity.begin(), kIdentity.end()));
        FToUnicode = std::make_unique<TqvPDCMapParser>(&stream);
        return;
    }
    if (!map || !map->IsStream())
        return;
    Bytes data = ReadFontStreamBytes(map, kMaxToUnicodeBytes);
    // AKeepEmpty makes an empty or unreadable stream yield a parser without mappings, so
    // FToUnicode is non-null although its lookups find nothing.
    if (data.empty() && !AKeepEmpty)
        return;
    TMemoryStream stream(std::move(data));
    FToUnicode = std::make_unique<TqvPDCMapParser>(&stream);
}

std::shared_ptr<TqvFontProgram> TqvPDFont::GetEmbeddedProgram()
{
    if (!FEmbeddedProgram && FEmbededFontIndRef && !FEmbeddedFontTried) {
        // Set before the attempt, so a missing or refused program is not looked up again on each
        // call.
        FEmbeddedFontTried = true;
        TqvPDObjectDoc* doc = ObjectDoc();
        TqvPDBaseObject* file = doc ? doc->GetObject(FEmbededFontIndRef->GetObjNumber()) : nullptr;
        if (file && file->IsStream()) {
            // Shared through the document whose objects the font reads; read alone otherwise.
            TqvPDBaseDoc* core = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
            // The shared cache serves only objects of the parent document. A font whose dictionary
            // belongs to another document reads its program by itself.
            if (core && static_cast<TqvPDObjectDoc*>(core) == doc)
                FEmbeddedProgram = FParentDoc->FontPrograms().Program(file, kMaxFontProgramBytes);
            else
                FEmbeddedProgram = ReadFontProgram(file, kMaxFontProgramBytes);
            // Callers see a refused program as null, just like an absent one;
            // FEmbeddedProgramRefused keeps the difference.
            if (FEmbeddedProgram && FEmbeddedProgram->IsRefused()) {
                FEmbeddedProgramRefused = true;
                FEmbeddedProgram.reset();
            }
        }
    }
    return FEmbeddedProgram;
}

// The font owns the stream and hands out the same one each time without rewinding it, so a caller
// must set the position it needs.
TStream* TqvPDFont::GetEmbeddedFontStream()
{
    if (!FEmbeddedFontStream)
        if (std::shared_ptr<TqvFontProgram> program = GetEmbeddedProgram())
            FEmbeddedFontStream = program->NewStream();
    return FEmbeddedFontStream.get();
}

void TqvPDFont::SetEmbeddedFontStream(TStream* Value)
{
    // Passing the font's own stream back only rewinds it. Going on would replace
    // FEmbeddedFontStream and destroy the object Value points to.
    if (Value && Value == FEmbeddedFontStream.get()) {
        Value->SetPosition(0);
        return;
    }
    // A program of the font's own, whatever the document shares.
    Bytes data;
    // A null Value leaves the data empty and stores an empty program, which then stands in place
    // of the one in the file.
    if (Value) {
        Value->SetPosition(0);
        TMemoryStream copy;
        // The bytes are copied, so the caller keeps ownership of Value.
        copy.CopyFrom(*Value, Value->GetSize());
        data = std::move(copy.Data());
    }
    FEmbeddedFontTried = true;
    FEmbeddedProgram = std::make_shared<TqvFontProgram>(std::move(data));
    // The former stream is destroyed here; pointers obtained earlier from GetEmbeddedFontStream
    // are no longer valid.
    FEmbeddedFontStream = FEmbeddedProgram->NewStream();
}

TStream* TqvPDFont::GetExtFontStream()
{
    if (!FExtFontStream && !FExtFontName.empty()) {
        std::error_code ec;
        // The error_code form reports a file system error as false instead of throwing. No failure
        // is remembered, so the next call tries the file again.
        if (std::filesystem::is_regular_file(FExtFontName, ec)) {
            try {
                FExtFontStream = std::make_unique<TFileStream>(FExtFontName, TFileMode::fmOpenRead);
            } catch (const std::exception&) {
                FExtFontStream.reset();
            }
        }
    }
    return FExtFontStream.get();
}

TqvPDElement* TqvPDFont::GetResources()
{
    // Resources given through SetResources take precedence; the dictionary's own are built only
    // while none are set.
    if (!FResources) {
        if (TqvPDDictionary* dict = AsDict(FBaseObject)) {
            if (TqvPDBaseObject* res = dict->LookUp("Resources")) {
                FOwnedResources = std::make_unique<TqvPDResource>(FParentDoc, this, res);
                FResources = FOwnedResources.get();
                FResourcesInherited = false;
            }
        }
    }
    return FResources;
}

void TqvPDFont::SetResources(TqvPDElement* Value)
{
    // Must come before the reset: if Value is the object FOwnedResources holds, resetting would
    // delete it and leave FResources dangling.
    if (Value == FResources)
        return;
    FOwnedResources.reset();
    FResources = Value;
    FResourcesInherited = true;
}

// The extent is in pixels. It is returned as constructed when the font cannot be opened or ADpi is
// not positive.
TqvPDFont::TqvTextExtent TqvPDFont::MeasureText(const AnsiString& AText, const TqvFont& AFont, int ADpi)
{
    TqvTextExtent extent;
    uint8_t error = 0;
    TqvFontProcessor processor(&AFont, error);
    if (error != FontProcessor::kOk || ADpi <= 0)
        return extent;
    // Per-1000 metrics scaled to the size in pixels: no rounding to whole pixels per glyph.
    const double pixels = std::fabs(double(AFont.GetSize())) * ADpi / 72.0 / 1000.0;
    // Each byte is one character of the ANSI code page. Characters without a glyph add nothing and
    // a negative advance counts as 0. At size 12 and 96 dpi one unit is 0.016 pixels, so a
    // 500-unit glyph adds 8.
    for (char c : AText)
        if (const uint32_t g = processor.GlyphForUnicode(AnsiCharToWide(uint8_t(c))); g != 0)
            extent.Width += std::max(0.0, processor.GlyphWidth(g)) * pixels;
    // Height comes from the face alone, so an empty text has the full line height too.
    extent.Height = (processor.GetAscent() - processor.GetDescent()) * pixels;
    return extent;
}

// Uses the given processor when there is one; otherwise it measures through a TqvFont built from
// AFont. Both ways return the extent in the unit of AFont.Size.
TqvPDFont::TqvTextExtent TqvPDFont::MeasureWrittenText(TqvFontProcessor* AProcessor, const AnsiString& AText,
                                                        const PlatformFont& AFont)
{
    TqvTextExtent extent;
    if (AProcessor) {
        const double scale = AFont.Size / 1000.0;
        extent.Width = AProcessor->GetTextWidth(AnsiToWide(AText)) * scale;
        // A horizontal face has no vertical advance: its line height is ascent to descent, as
        // the screen measurement gives, not 0 (lines would be stacked onto each other).
        double height = AProcessor->GetTextHeight(AText);
        if (height <= 0)
            height = AProcessor->GetAscent() - AProcessor->GetDescent();
        extent.Height = height * scale;
        return extent;
    }
    // Measured at 1000 points so that fractional sizes keep their precision.
    TqvFont font(AFont.Name, 1000, AFont.Style, AFont.Color);
    if (!AFont.File.empty()) {
        font.SetFileName(AFont.File);
        font.SetFaceIndex(AFont.Index);
    }
    const TqvTextExtent pixels = MeasureText(AText, font, 96);
    // 0.75 is 72 / 96 and turns pixels back into points; the rest scales from size 1000 to
    // AFont.Size. A 500-unit glyph measures 666.67 pixels, which at size 12 gives 6.
    const double scale = 0.75 * AFont.Size / 1000.0;
    extent.Width = pixels.Width * scale;
    extent.Height = pixels.Height * scale;
    return extent;
}

} // namespace qv
