#include "fonts/PDCIDFont.h"

#include <algorithm>
#include <climits>
#include <queue>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "fonts/PDCMapParser.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

constexpr double kGlyphUnit = 0.001;
constexpr int64_t kLastCID = 0xFFFF;

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

bool IsInt(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsInteger();
}

int64_t IntOf(TqvPDBaseObject* Obj)
{
    return static_cast<TqvPDInteger*>(Obj)->GetValue();
}

// A /CIDSystemInfo text entry: a hex string is UTF-16 text.
AnsiString SystemInfoText(TqvPDBaseObject* Obj)
{
    auto* str = static_cast<TqvPDString*>(Obj);
    return str->IsHexString() ? WideToAnsi(PDTextOf(Obj)) : str->GetString();
}

// A CID range of the file clipped to the CIDs a 16-bit code can give; false when nothing is left.
bool ClipRange(int64_t First, int64_t Last, uint16_t& OutFirst, uint16_t& OutLast)
{
    First = std::max<int64_t>(First, 0);
    Last = std::min<int64_t>(Last, kLastCID);
    if (First > Last)
        return false;
    OutFirst = static_cast<uint16_t>(First);
    OutLast = static_cast<uint16_t>(Last);
    return true;
}

// Walks a /W or /W2 array: "first last v1 .. vK" gives one range, "first [v1 .. vK ...]" one
// CID per K numbers. Put(First, Last, Values) takes K numbers (glyph units).
template <size_t K, typename TPut>
void WalkMetrics(TqvPDArray& Array, size_t MaxEntries, TPut Put)
{
    const int n = Array.GetLength();
    size_t entries = 0;
    for (int i = 0; i + 1 < n && entries < MaxEntries;) {
        TqvPDBaseObject* a = Array.Get(i);
        TqvPDBaseObject* b = Array.Get(i + 1);
        if (IsInt(a) && IsInt(b) && i + 1 + static_cast<int>(K) < n) {
            double values[K];
            bool numbers = true;
            for (size_t k = 0; k < K; ++k) {
                TqvPDBaseObject* v = Array.Get(i + 2 + static_cast<int>(k));
                numbers = numbers && v && v->IsNumber();
                values[k] = numbers ? v->GetNumberValue() : 0;
            }
            if (numbers) {
                Put(IntOf(a), IntOf(b), values);
                ++entries;
            }
            i += 2 + static_cast<int>(K);
        } else if (IsInt(a) && AsArray(b)) {
            TqvPDArray* inner = AsArray(b);
            int64_t cid = IntOf(a);
            double values[K];
            size_t have = 0;
            for (int j = 0; j < inner->GetLength() && cid <= kLastCID && entries < MaxEntries; ++j) {
                TqvPDBaseObject* v = inner->Get(j);
                // Anything but a number is passed over without using up a CID.
                if (!v || !v->IsNumber())
                    continue;
                values[have++] = v->GetNumberValue();
                if (have < K)
                    continue;
                have = 0;
                Put(cid, cid, values);
                ++entries;
                ++cid;
            }
            i += 2;
        } else
            ++i;
    }
}

} // namespace

TqvPDCIDFont::TqvPDCIDFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                           const AnsiString& ATag, const AnsiString& AName)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
    FIsChanged = false;
    FTag = ATag;
    FName = AName;
    FOrginalName = AName;
    FAscent = 0.95;
    FDescent = -0.35;

    TqvPDDictionary* dict = AsDict(ABaseObject);
    TqvPDArray* descendants = AsArray(dict ? dict->LookUp("DescendantFonts") : nullptr);
    TqvPDDictionary* cidFont = AsDict(descendants ? descendants->Get(0) : nullptr);
    TqvPDBaseObject* subtype = cidFont ? cidFont->LookUp("Subtype") : nullptr;
    if (!subtype || !subtype->IsName())
        return;
    const AnsiString& kind = static_cast<TqvPDName*>(subtype)->GetValue();
    if (kind == "CIDFontType0")
        FFontType = CIDType0;
    else if (kind == "CIDFontType2")
        FFontType = CIDType2;
    else
        return;
    FType2Descendant = FFontType == CIDType2;

    ReadFontDescriptor(cidFont);
    // A program labelled as a simple font's still belongs to a CIDFont: keep the composite kind.
    switch (FFontType) {
    case Type1: FFontType = CIDType0; break;
    case Type1C: FFontType = CIDType0C; break;
    case Type1COT: FFontType = CIDType0COT; break;
    case TrueType: FFontType = CIDType2; break;
    case TrueTypeOT: FFontType = CIDType2OT; break;
    default: break;
    }

    TqvPDDictionary* info = AsDict(cidFont->LookUp("CIDSystemInfo"));
    TqvPDBaseObject* registry = info ? info->LookUp("Registry") : nullptr;
    TqvPDBaseObject* ordering = info ? info->LookUp("Ordering") : nullptr;
    // Missing or broken entries take the defaults of an identity collection rather than losing the font.
    const AnsiString reg = registry && registry->IsString() ? SystemInfoText(registry) : AnsiString("Adobe");
    const AnsiString ord = ordering && ordering->IsString() ? SystemInfoText(ordering) : AnsiString("Identity");
    FCollection = reg + "-" + ord + "-UCS2";

    const AnsiString cMapPath = AParentDoc ? AParentDoc->GetCMapPath() : AnsiString();
    TqvPDBaseObject* encoding = dict->LookUp("Encoding");
    if (encoding && encoding->IsStream()) {
        FEncodingName = "Custom";
        FCMap = TqvPDCMap::MakeCMapFromStream(encoding, FCollection, "Custom", cMapPath);
    } else if (encoding && encoding->IsName()) {
        FEncodingName = static_cast<TqvPDName*>(encoding)->GetValue();
        FCMap = TqvPDCMap::MakeCMap(FCollection, FEncodingName, cMapPath);
    }
    if (!FCMap)
        return;

    if (TqvPDBaseObject* dw = cidFont->LookUp("DW"); dw && dw->IsNumber())
        FWidths.DefWidth = dw->GetNumberValue() * kGlyphUnit;
    ReadWidths(cidFont->LookUp("W"));
    ReadVerticalMetrics(cidFont->LookUp("DW2"), cidFont->LookUp("W2"));
    BuildWidthIndex();
    ReadCIDToGIDMap(cidFont->LookUp("CIDToGIDMap"));
    ReadToUnicode(true, true);
}


void TqvPDCIDFont::ReadWidths(TqvPDBaseObject* AWidths)
{
    TqvPDArray* array = AsArray(AWidths);
    if (!array)
        return;
    WalkMetrics<1>(*array, kMaxWidthEntries, [this](int64_t First, int64_t Last, const double* V) {
        TCIDWidthExcep e;
        if (ClipRange(First, Last, e.First, e.Last)) {
            e.Width = V[0] * kGlyphUnit;
            FWidths.Exceps.push_back(e);
        }
    });
    FWidths.nExceps = static_cast<int>(FWidths.Exceps.size());
}

void TqvPDCIDFont::ReadVerticalMetrics(TqvPDBaseObject* ADefault, TqvPDBaseObject* AMetrics)
{
    // /DW2 [vy w1y]: the position vector's y and the vertical advance of CIDs /W2 does not hold.
    if (TqvPDArray* def = AsArray(ADefault); def && def->GetLength() >= 2 && def->Get(0) && def->Get(0)->IsNumber() &&
                                              def->Get(1) && def->Get(1)->IsNumber()) {
        FWidths.DefVY = def->Get(0)->GetNumberValue() * kGlyphUnit;
        FWidths.DefHeight = def->Get(1)->GetNumberValue() * kGlyphUnit;
    }
    TqvPDArray* array = AsArray(AMetrics);
    if (!array)
        return;
    WalkMetrics<3>(*array, kMaxWidthEntries, [this](int64_t First, int64_t Last, const double* V) {
        TCIDWidthExcepV e;
        if (ClipRange(First, Last, e.First, e.Last)) {
            e.Height = V[0] * kGlyphUnit;
            e.Vx = V[1] * kGlyphUnit;
            e.Vy = V[2] * kGlyphUnit;
            FWidths.ExcepsV.push_back(e);
        }
    });
    FWidths.nExcepsV = static_cast<int>(FWidths.ExcepsV.size());
}

namespace {

struct TRangeValue {
    uint32_t First, Last;
    double Value;
};

// Disjoint sorted segments where each CID takes the value of the first range (in file order)
// that holds it: one sweep over the range ends, the earliest open range winning.
template <typename TSegment>
std::vector<TSegment> PaintFirstWins(const std::vector<TRangeValue>& Ranges)
{
    std::vector<size_t> order(Ranges.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return Ranges[a].First < Ranges[b].First; });
    std::vector<uint32_t> bounds;
    bounds.reserve(Ranges.size() * 2);
    for (const TRangeValue& r : Ranges) {
        bounds.push_back(r.First);
        bounds.push_back(r.Last + 1);
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> open;
    std::vector<TSegment> out;
    size_t next = 0;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const uint32_t at = bounds[k];
        while (next < order.size() && Ranges[order[next]].First <= at)
            open.push(order[next++]);
        while (!open.empty() && Ranges[open.top()].Last < at)
            open.pop();
        if (open.empty())
            continue;
        const double value = Ranges[open.top()].Value;
        if (!out.empty() && out.back().Last + 1 == at && out.back().Value == value)
            out.back().Last = bounds[k + 1] - 1;
        else
            out.push_back(TSegment{at, bounds[k + 1] - 1, value});
    }
    return out;
}

template <typename TSegment>
const TSegment* FindSegment(const std::vector<TSegment>& Index, int Code)
{
    if (Code < 0)
        return nullptr;
    auto it = std::upper_bound(Index.begin(), Index.end(), static_cast<uint32_t>(Code),
                               [](uint32_t c, const TSegment& s) { return c < s.First; });
    if (it == Index.begin())
        return nullptr;
    --it;
    return static_cast<uint32_t>(Code) <= it->Last ? &*it : nullptr;
}

} // namespace

void TqvPDCIDFont::BuildWidthIndex()
{
    std::vector<TRangeValue> ranges;
    ranges.reserve(FWidths.Exceps.size());
    for (const TCIDWidthExcep& e : FWidths.Exceps)
        ranges.push_back({e.First, e.Last, e.Width});
    FWidthIndex = PaintFirstWins<TSegment>(ranges);
    ranges.clear();
    // A vertical entry carries three values: the segments keep the entry's place in ExcepsV.
    for (size_t i = 0; i < FWidths.ExcepsV.size(); ++i)
        ranges.push_back({FWidths.ExcepsV[i].First, FWidths.ExcepsV[i].Last, double(i)});
    FHeightIndex = PaintFirstWins<TSegment>(ranges);
}

void TqvPDCIDFont::ReadCIDToGIDMap(TqvPDBaseObject* AMap)
{
    if (!AMap || !AMap->IsStream())
        return;
    // Glyph indexes past the last 16-bit CID are never asked for.
    const Bytes data = ReadFontStreamBytes(AMap, 2 * (uint64_t(kLastCID) + 1));
    FCIDToGID = std::make_unique<std::vector<uint16_t>>();
    FCIDToGID->reserve(data.size() / 2);
    for (size_t i = 0; i + 1 < data.size(); i += 2)
        FCIDToGID->push_back(static_cast<uint16_t>(data[i] << 8 | data[i + 1]));
}

TqvWritingMode TqvPDCIDFont::WritingMode()
{
    if (FCMap)
        return FCMap->GetWMode();
    return FEncodingName == "Identity-V" ? wmVertical : wmHorizontal;
}

double TqvPDCIDFont::GetCharWidth(int ACharCode)
{
    if (!FCMap || FCMap->GetWMode() != wmHorizontal)
        return 0;
    const TSegment* s = FindSegment(FWidthIndex, ACharCode);
    return s ? s->Value : FWidths.DefWidth;
}

const TCIDWidthExcepV* TqvPDCIDFont::VerticalEntry(int ACharCode) const
{
    const TSegment* s = FindSegment(FHeightIndex, ACharCode);
    return s ? &FWidths.ExcepsV[static_cast<size_t>(s->Value)] : nullptr;
}

double TqvPDCIDFont::GetCharHeight(int ACharCode) const
{
    const TCIDWidthExcepV* e = VerticalEntry(ACharCode);
    return e ? e->Height : FWidths.DefHeight;
}

void TqvPDCIDFont::GetVerticalOrigin(int ACharCode, double& Vx, double& Vy) const
{
    if (const TCIDWidthExcepV* e = VerticalEntry(ACharCode)) {
        Vx = e->Vx;
        Vy = e->Vy;
        return;
    }
    // Without a /W2 entry the glyph hangs from its horizontal middle, DW2's vy above it.
    const TSegment* w = FindSegment(FWidthIndex, ACharCode);
    Vx = (w ? w->Value : FWidths.DefWidth) / 2;
    Vy = FWidths.DefVY;
}

int TqvPDCIDFont::GetNextChar(const AnsiString& aStr, int Index, int& Processed, int& Code, AnsiString& CharName,
                              double& Dx, double& Dy, double& Ox, double& Oy)
{
    CharName.clear();
    Code = 0;
    Processed = 0;
    Dx = Dy = 0;
    if (Index < 1 || static_cast<size_t>(Index) > aStr.size())
        return 0;
    if (!FCMap) {
        Processed = 1;
        return 0;
    }
    if (!FEmbeddedKnown) {
        FEmbeddedKnown = true;
        FEmbedded = GetEmbeddedFontStream() != nullptr;
    }
    // Widths are by CID, so the CID comes first whether or not the program is embedded.
    const uint16_t cid = FCMap->GetCID(aStr, Index, Processed, true);
    Code = cid;
    Ox = Oy = 0;
    if (FCMap->GetWMode() == wmHorizontal)
        Dx = GetCharWidth(cid);
    else {
        Dy = GetCharHeight(cid);
        GetVerticalOrigin(cid, Ox, Oy);
    }

    if (MapsCIDsToGlyphs()) {
        // A CID the map does not reach keeps its own number as the glyph, as other readers draw it.
        Code = cid < FCIDToGID->size() ? (*FCIDToGID)[cid] : cid;
    } else if (!FEmbedded) {
        // Drawn with an installed face, glyphs go by Unicode; a CID nothing maps stays the CID.
        const int32_t u = UnicodeOfShownCode(aStr, Index, Processed, cid);
        if (u > 0 && u <= 0xFFFF)
            Code = u;
    }
    return 1;
}

int32_t TqvPDCIDFont::UnicodeOfShownCode(const AnsiString& aStr, int Index, int Processed, uint16_t Cid) const
{
    int32_t u = -1;
    if (FToUnicode) {
        int32_t raw = 0;
        for (int i = 0; i < Processed; ++i)
            raw = raw << 8 | static_cast<uint8_t>(aStr[static_cast<size_t>(Index - 1 + i)]);
        u = FToUnicode->GetCID(raw);
    }
    if (u < 0 && FCMap && FCMap->GetUCSParser())
        u = FCMap->GetUCSParser()->GetCID(Cid);
    return u;
}

uint32_t TqvPDCIDFont::NextStandInChar(const AnsiString& aStr, size_t& Pos) const
{
    if (Pos >= aStr.size() || Pos >= size_t(INT_MAX)) {
        Pos = aStr.size();
        return 0;
    }
    const int index = static_cast<int>(Pos) + 1;
    if (!FCMap) {
        ++Pos;
        return 0;
    }
    int processed = 0;
    // The CID as the program would have been asked for it (no UCS2 mapping on the way).
    const uint16_t cid = FCMap->GetCID(aStr, index, processed, true);
    processed = std::clamp(processed, 1, static_cast<int>(aStr.size() - Pos));
    const int32_t u = UnicodeOfShownCode(aStr, index, processed, cid);
    Pos += size_t(processed);
    return u > 0 && u <= 0x10FFFF ? uint32_t(u) : 0;
}

} // namespace qv
