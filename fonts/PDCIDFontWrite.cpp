// The writing side of composite fonts: a Type 0 font with Identity-H codes over one face, the
// glyphs shown with it recorded from shaped runs, and /W, ToUnicode and the embedded subset
// rebuilt from that record at each update.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
#include "core/PDString.h"
#include "filters/PDFilterManager.h"
#include "fonts/CFFStructure.h"
#include "fonts/FontProcessor.h"
#include "fonts/PDCIDFont.h"
#include "fonts/qvFont.h"
#include "platform/base/FontSubset.h"
#include "platform/base/InstalledFonts.h"

namespace qv {

namespace {

// The bytes of one table of an OpenType file; empty when the file does not hold it whole.
Bytes SfntTable(const Bytes& AFont, const char* ATag)
{
    // SFNT numbers are big-endian. The result is widened to 32 bits so that u32 can shift the high
    // half by 16 without losing it.
    auto u16 = [&](size_t At) { return uint32_t(AFont[At]) << 8 | AFont[At + 1]; };
    auto u32 = [&](size_t At) { return u16(At) << 16 | u16(At + 2); };
    // The table directory starts after a 12-byte header, so anything shorter has no table count to
    // read.
    if (AFont.size() < 12)
        return {};
    const size_t count = u16(4);
    // The second condition keeps the directory inside the file whatever the count says: with a
    // count of 10 in a 44-byte file, only records 0 and 1 (bytes 12 to 43) are looked at.
    for (size_t i = 0; i < count && 12 + 16 * (i + 1) <= AFont.size(); ++i) {
        const size_t record = 12 + 16 * i;
        if (std::memcmp(&AFont[record], ATag, 4) != 0)
            continue;
        // The 64-bit sum below cannot wrap: offset 0xFFFFFFF0 with length 0x20 gives 0x100000010,
        // which is then rejected as past the end.
        const uint64_t offset = u32(record + 8), length = u32(record + 12);
        if (offset + length > AFont.size())
            return {};
        return Bytes(AFont.begin() + std::ptrdiff_t(offset), AFont.begin() + std::ptrdiff_t(offset + length));
    }
    return {};
}

// The CMap format allows at most 100 entries between beginbfchar and endbfchar.
constexpr size_t kMaxCMapBlock = 100;
constexpr char kEOL[] = "\r\n";

// Pads to four digits, so 0x41 becomes "0041". A larger value than 0xFFFF would give more digits;
// WriteToUnicodeCMap passes only codes up to 0xFFFF and single UTF-16 units.
AnsiString Hex4(uint32_t V)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", V);
    return buf;
}

// Marks, embeddings and overrides, and isolates. They all lie in the basic plane, so testing one
// UTF-16 unit at a time is enough and half of a surrogate pair never matches.
bool IsBidiControl(char16_t C)
{
    return C == 0x200E || C == 0x200F || C == 0x061C || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

std::u16string WithoutBidiControls(std::u16string S)
{
    S.erase(std::remove_if(S.begin(), S.end(), IsBidiControl), S.end());
    return S;
}

// The object number is read at the time of the call, so the object must have joined the document
// before it is referred to. CreateFontDict adds its objects first and links them afterwards for
// this reason.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* O)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(O->GetObjNumber()), TqvGenNum(0));
}

std::unique_ptr<TqvPDName> Name(const AnsiString& S) { return std::make_unique<TqvPDName>(S); }
std::unique_ptr<TqvPDInteger> Int(int64_t V) { return std::make_unique<TqvPDInteger>(V); }
std::unique_ptr<TqvPDReal> Real(double V) { return std::make_unique<TqvPDReal>(V); }

// A new indirect stream of the document holding Data unfiltered.
TqvPDStream* NewDataStream(TqvPDElementDoc* ADoc, std::unique_ptr<TqvPDDictionary> ADict, const Bytes& Data)
{
    // Length has to be set here, because the dictionary is moved away into the stream below.
    ADict->SetKeyValue("Length", Int(static_cast<int64_t>(Data.size())));
    auto* store = new TMemoryStream(Bytes(Data));
    auto* raw = new TqvMemoryStream(store, 0, Data.size(), false, true);
    std::unique_ptr<TqvPDStream> stream = TqvPDFilterManager::GetFilter(std::move(ADict), raw);
    if (!stream)
        return nullptr;
    stream->SetIsChanged(true);
    // Ownership moves to the document; the pointer returned is only a view of the stream, kept so
    // that Update can refill it.
    return static_cast<TqvPDStream*>(ADoc->AddNewObject(std::move(stream)));
}

// Replaces the whole content of a stream made by NewDataStream and keeps /Length in step with it.
// A null stream, which NewDataStream can return, is passed over.
void SetStreamData(TqvPDStream* S, const Bytes& Data)
{
    if (!S)
        return;
    S->Dict()->SetKeyValue("Length", Int(static_cast<int64_t>(Data.size())));
    S->SetEncodedData(Data);
    S->SetIsChanged(true);
}

// Six capital letters that depend only on the glyph set, so the same text gives the same file.
AnsiString SubsetTag(const std::map<uint32_t, TqvShownGlyph>& AGlyphs)
{
    uint64_t h = 1469598103934665603ull;
    // The map is walked in ascending glyph id, so the order in which the glyphs were shown does
    // not alter the tag. Only the ids are hashed, not the texts or widths.
    for (const auto& [gid, g] : AGlyphs) {
        h ^= gid;
        h *= 1099511628211ull;
    }
    AnsiString tag;
    for (int i = 0; i < 6; ++i) {
        // Takes the base-26 digits of the hash, lowest first: a hash of 27 would give "BBAAAA".
        tag += char('A' + h % 26);
        h /= 26;
    }
    return tag;
}

// The CID of every glyph of a CID-keyed CFF table, by glyph index; empty for a name-keyed table
// or one that cannot be read.
std::vector<uint32_t> CIDsOfGlyphs(Bytes ACFF)
{
    auto data = std::make_shared<const Bytes>(std::move(ACFF));
    TqvByteArrayReader r(data);
    const TqvCFFHeader header = TqvCFFHeaderAndIndexReader::ReadHeader(r);
    // Only version 1 tables are read; their header is at least four bytes long and states its own
    // size, which is where the first index starts.
    if (header.FMajor != 1 || header.FHdrsize < 4)
        return {};
    r.SetPosition(uint64_t(header.FHdrsize));
    // The indexes follow one another without a directory, so the names must be read through to
    // reach the Top DICT index, even though their content is not needed.
    TqvCFFHeaderAndIndexReader::ReadIndexData(r); // names
    const auto tops = TqvCFFHeaderAndIndexReader::ReadIndexData(r);
    if (!tops || tops->Count() < 1)
        return {};
    const Bytes top = tops->GetBytes1(0);
    TqvCFFData dict;
    try {
        dict = TqvCFFHeaderAndIndexReader::ReadDictData(top, 0, top.size());
    } catch (const std::exception&) {
        return {};
    }
    const TqvCFFDictEntry* charset = dict.GetEntry("charset");
    const TqvCFFDictEntry* strings = dict.GetEntry("Charstrings");
    // ROS is the operator that makes a CFF font CID-keyed. Without it the charset holds string ids
    // rather than CIDs, and the result must stay empty.
    if (!dict.GetEntry("ROS") || !charset || !strings)
        return {};
    // The CharStrings index opens with its 16-bit entry count, which is the number of glyphs and
    // so the length the charset must fill.
    r.SetPosition(uint64_t(std::max<int64_t>(strings->GetOperandAsInt(0), 0)));
    const int count = r.ReadCard16();
    const int64_t at = charset->GetOperandAsInt(0);
    // The predefined charsets (0 to 2) are name-keyed; a CID-keyed table has its own.
    if (count <= 0 || at <= 2 || uint64_t(at) >= data->size())
        return {};
    // The charset leaves out glyph 0, which is always CID 0. Seeding the list with it lets the
    // position in the list be the glyph index.
    std::vector<uint32_t> cids{0};
    r.SetPosition(uint64_t(at));
    const int format = r.ReadCard8();
    while (int(cids.size()) < count && r.HasRemaining()) {
        if (format == 0) {
            cids.push_back(uint32_t(r.ReadCard16()));
            continue;
        }
        // Formats 1 and 2 both store ranges of consecutive CIDs and differ only in the width of
        // the range length, one byte or two.
        if (format != 1 && format != 2)
            return {};
        const int first = r.ReadCard16();
        const int left = format == 1 ? r.ReadCard8() : r.ReadCard16();
        if (first < 0 || left < 0)
            return {};
        // A range holds left + 1 glyphs: first 34 with left 2 gives CIDs 34, 35 and 36. The count
        // check stops a range that runs past the last glyph.
        for (int k = 0; k <= left && int(cids.size()) < count; ++k)
            cids.push_back(uint32_t(first + k));
    }
    // A charset that ends early gives no map at all instead of a partial one, and CodeOfGlyph then
    // uses glyph ids as codes.
    return int(cids.size()) == count ? cids : std::vector<uint32_t>();
}

} // namespace

// State that exists only for fonts being written. FWriting is null in a font read from a file, and
// the writing methods test that before doing anything.
struct TqvPDCIDFont::TWriting {
    Bytes FaceData;
    ShaperFace Face;
    bool IsCFF = false;
    // The CID of each glyph of a CID-keyed CFF face (empty otherwise: CID = glyph id).
    std::vector<uint32_t> CIDs;
    // 0 once the face has been opened by the processor; any other value keeps GetWidth and
    // GetHeight from using Proc.
    uint8_t Status = 0;
    std::unique_ptr<TqvFontProcessor> Proc;
    // Keyed by glyph id, not by CID. The two differ for CID-keyed CFF faces, so whatever goes out
    // by code must be keyed again by CID.
    std::map<uint32_t, TqvShownGlyph> Shown;
    AnsiString PSName;
    // The document owns these objects; the pointers are set by CreateFontDict. A non-null Type0
    // also records that CreateFontDict has run.
    TqvPDDictionary* Type0 = nullptr;
    TqvPDDictionary* CIDFont = nullptr;
    TqvPDDictionary* Descriptor = nullptr;
    TqvPDStream* ToUnicode = nullptr;
    TqvPDStream* FontFile = nullptr;
    // CID -> glyph of the renumbered subset (readers that ignore the program's charset use it).
};

AnsiString WriteToUnicodeCMap(const std::map<uint32_t, std::u16string>& AEntries)
{
    // Holds pointers to the texts in AEntries, which must stay unchanged until the output is
    // built. Filtering first makes the block counts below exact.
    std::vector<std::pair<uint32_t, const std::u16string*>> entries;
    for (const auto& [code, text] : AEntries)
        if (!text.empty() && code <= 0xFFFF)
            entries.push_back({code, &text});
    AnsiString out;
    for (const char* line : {"/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
                             "/CIDSystemInfo <</Registry (Adobe)/Ordering (UCS)/Supplement 0>> def",
                             "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def", "1 begincodespacerange",
                             "<0000><FFFF>", "endcodespacerange"})
        out += AnsiString(line) + kEOL;
    // 250 entries give blocks of 100, 100 and 50. With no entries the loop is skipped and the CMap
    // has only its code space.
    for (size_t i = 0; i < entries.size(); i += kMaxCMapBlock) {
        const size_t n = std::min(kMaxCMapBlock, entries.size() - i);
        out += std::to_string(n) + " beginbfchar" + kEOL;
        for (size_t k = i; k < i + n; ++k) {
            out += "<" + Hex4(entries[k].first) + "><";
            // The text is written as UTF-16 units in order, so a surrogate pair simply becomes
            // eight digits: U+1F600 is D83DDE00.
            for (char16_t u : *entries[k].second)
                out += Hex4(u);
            out += AnsiString(">") + kEOL;
        }
        out += AnsiString("endbfchar") + kEOL;
    }
    for (const char* line : {"endcmap", "CMapName currentdict /CMap defineresource pop", "end end"})
        out += AnsiString(line) + kEOL;
    return out;
}

std::vector<std::u16string> GlyphTexts(const std::u16string& ARunText, const TqvGlyphList& AGlyphs)
{
    std::vector<std::u16string> texts(AGlyphs.size());
    // Glyphs are grouped by the text position their cluster starts at. Members keep the order of
    // AGlyphs, so the front one is the first glyph in the list, and null entries keep an empty
    // text.
    std::map<int, std::vector<size_t>> clusters;
    for (size_t i = 0; i < AGlyphs.size(); ++i)
        if (AGlyphs[i])
            clusters[AGlyphs[i]->FClusterStart].push_back(i);
    for (const auto& [start, members] : clusters) {
        const TqvGlyphInfo& first = *AGlyphs[members.front()];
        // Start and length are clamped to the run, so that substr cannot throw when a cluster
        // points outside the text.
        const size_t from = std::min<size_t>(size_t(std::max(start, 0)), ARunText.size());
        const size_t len = std::min<size_t>(size_t(std::max(first.FClusterLength, 0)), ARunText.size() - from);
        const std::u16string text = WithoutBidiControls(ARunText.substr(from, len));
        if (members.size() == 1) {
            texts[members.front()] = text;
            continue;
        }
        // Each glyph takes the character the face maps to it; what no glyph claims (contextual
        // forms, conjunct parts) goes to the first glyph left without text, else the first glyph.
        std::vector<bool> claimed(text.size(), false);
        for (size_t m : members) {
            const TqvGlyphInfo& g = *AGlyphs[m];
            // Looks for the first unclaimed character whose nominal glyph in the face is this one.
            // Skipping claimed characters lets two equal glyphs take two occurrences of the same
            // letter.
            for (size_t k = 0; k < text.size(); ++k) {
                char32_t c = text[k];
                size_t units = 1;
                if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (text[k + 1] - 0xDC00);
                    units = 2;
                }
                if (!claimed[k] && g.GetID() != 0 && FaceGlyphOf(g.GetFace(), c) == g.GetID()) {
                    texts[m] = text.substr(k, units);
                    std::fill(claimed.begin() + std::ptrdiff_t(k), claimed.begin() + std::ptrdiff_t(k + units), true);
                    break;
                }
                // Steps over the low half of a pair, so it is never looked up as a character of
                // its own; the loop adds the other one.
                k += units - 1;
            }
        }
        // What is left must still be given to some glyph, or it would be lost when text is
        // extracted. For text "ABC" with three glyphs of which the first maps to A and the third
        // to C, the rest "B" goes to the second.
        std::u16string rest;
        for (size_t k = 0; k < text.size(); ++k)
            if (!claimed[k])
                rest += text[k];
        if (rest.empty())
            continue;
        size_t to = members.front();
        for (size_t m : members)
            if (texts[m].empty()) {
                to = m;
                break;
            }
        // Appends, because when every glyph already has text the target is the first one: "ABC" on
        // two glyphs that claimed A and C gives "AB" and "C".
        texts[to] += rest;
    }
    return texts;
}

TqvPDCIDFont::TqvPDCIDFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, const TqvFont& AObject)
    : TqvPDFont(AnsiString(), AnsiString()), FWriting(new TWriting)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FFontType = CIDType2;
    FType2Descendant = true;
    TWriting& w = *FWriting;
    // The sources are tried in order: a named file, then a stream, then the installed face
    // matching name and style. An installed match also replaces the file and index, so Face
    // identifies the face really used.
    std::string file = AObject.GetFileName();
    int index = AObject.GetFaceIndex();
    if (!file.empty()) {
        w.FaceData = ReadFontFile(file);
    } else if (AObject.GetStream()) {
        TStream* s = AObject.GetStream();
        // The stream is read whole from its start, whatever its position, and rewound again
        // afterwards for the next user.
        s->SetPosition(0);
        const int64_t size = s->GetSize();
        w.FaceData.resize(size_t(std::max<int64_t>(size, 0)));
        const int64_t got = size > 0 ? s->Read(w.FaceData.data(), size) : 0;
        // A short or failed read shrinks the buffer to what arrived; nothing read is then treated
        // as having no font data.
        w.FaceData.resize(size_t(std::max<int64_t>(got, 0)));
        s->SetPosition(0);
    } else if (auto d = GetFontData(AObject.GetName(), AObject.GetStyle().Contains(fsBold),
                                    AObject.GetStyle().Contains(fsItalic))) {
        w.FaceData = std::move(d->Data);
        file = d->Match.File;
        index = d->Index;
    }
    // Set before the first early return, so GetWriteFace answers with the chosen face even when
    // its data could not be read.
    w.Face = {file, index};
    if (w.FaceData.empty()) {
        w.Status = FontProcessor::kNoFontData;
        return;
    }
    w.IsCFF = FaceHasCFF(w.FaceData, index);
    if (w.IsCFF) {
        FFontType = CIDType0COT;
        // Stays empty for a name-keyed CFF face. That emptiness later decides the code of a glyph,
        // the way the subset is made and the Subtype of the font file.
        w.CIDs = CIDsOfGlyphs(FaceTable(w.FaceData, index, "CFF "));
    }
    if (!file.empty()) {
        w.Proc = std::make_unique<TqvFontProcessor>(file, 1000, 72, 72, w.Status, index);
    } else {
        w.Status = FontProcessor::kCannotOpen;
    }
    if (w.Status != 0)
        return;
    TqvFontProcessor& p = *w.Proc;
    w.PSName = p.GetPostscriptName();
    FName = w.PSName;
    FFlags = p.GetFlag();
    const auto& box = p.GetGlobalBBox();
    FFontBox = std::make_unique<TqvPDRect>(box.Left, box.Top, box.Right, box.Bottom);
    FItalicAngle = p.GetItalicAngle();
    FAscent = p.GetAscent();
    FDescent = p.GetDescent();
    FMissingWidth = 0;
}

TqvPDCIDFont::~TqvPDCIDFont() = default;

// The header only declares TWriting, so the unique_ptr needs a deleter defined here, where the
// type is complete.
void TqvPDCIDFont::TWritingDel::operator()(TWriting* P) const { delete P; }

const ShaperFace& TqvPDCIDFont::GetWriteFace() const
{
    // A static empty face gives the returned reference something that outlives the call when the
    // font is not a written one.
    static const ShaperFace kNone;
    return FWriting ? FWriting->Face : kNone;
}

uint8_t TqvPDCIDFont::GetStatus() const { return FWriting ? FWriting->Status : 0; }

double TqvPDCIDFont::GetWidth(const AnsiString& AText, const PlatformFont& AFont)
{
    // A null processor makes the measuring fall back on the installed face that AFont names.
    TqvFontProcessor* p = FWriting && FWriting->Status == 0 ? FWriting->Proc.get() : nullptr;
    return MeasureWrittenText(p, AText, AFont).Width;
}

double TqvPDCIDFont::GetHeight(const AnsiString& AText, const PlatformFont& AFont)
{
    TqvFontProcessor* p = FWriting && FWriting->Status == 0 ? FWriting->Proc.get() : nullptr;
    return MeasureWrittenText(p, AText, AFont).Height;
}

const std::map<uint32_t, TqvShownGlyph>& TqvPDCIDFont::GetShownGlyphs() const
{
    static const std::map<uint32_t, TqvShownGlyph> kNone;
    return FWriting ? FWriting->Shown : kNone;
}

uint32_t TqvPDCIDFont::CodeOfGlyph(uint32_t AGlyph) const
{
    // Identity-H codes are CIDs. A CID-keyed CFF face names its glyphs by CID through its charset,
    // which the renumbered subset keeps; TrueType faces and name-keyed CFF faces keep their glyph
    // ids (/CIDToGIDMap /Identity, or CID = glyph index).
    if (FWriting && AGlyph < FWriting->CIDs.size())
        return FWriting->CIDs[AGlyph];
    return AGlyph;
}

void TqvPDCIDFont::ProcessUniscribe(const std::u16string& AText, const TqvGlyphList& AGlyphs)
{
    if (!FWriting || AGlyphs.empty())
        return;
    TWriting& w = *FWriting;
    const std::vector<std::u16string> texts = GlyphTexts(AText, AGlyphs);
    for (size_t i = 0; i < AGlyphs.size(); ++i) {
        const TqvGlyphInfo* g = AGlyphs[i].get();
        // Glyph 0 is the face's box for a character it lacks: it stands for no text.
        if (!g || !(g->GetFace() == w.Face) || g->GetID() == 0 || g->GetID() > 0xFFFF)
            continue;
        // Looks up or creates the record in one step. CID and width are set only on creation,
        // since both depend on the glyph and the face alone.
        auto [it, fresh] = w.Shown.try_emplace(g->GetID());
        TqvShownGlyph& shown = it->second;
        if (fresh) {
            shown.CID = CodeOfGlyph(g->GetID());
            // The font's own advance: placement beyond it (kerning, marks) is the content's.
            const double width = w.Proc ? w.Proc->GlyphWidth(g->GetID()) : -1;
            // /W is written with whole numbers, hence the rounding. A negative width, as when
            // there is no processor, is recorded as 0.
            shown.Width = width >= 0 ? int(std::nearbyint(width)) : 0;
        }
        // Tested on each showing and not only the first, so a glyph first met without text, as
        // part of a larger cluster, can still receive one later.
        if (shown.Text.empty())
            shown.Text = texts[i];
    }
}

AnsiString TqvPDCIDFont::ToUnicodeText() const
{
    std::map<uint32_t, std::u16string> entries;
    // Shown is keyed by glyph id while the codes in the content are CIDs, so the entries are keyed
    // again here.
    for (const auto& [gid, g] : GetShownGlyphs())
        entries[g.CID] = g.Text;
    return WriteToUnicodeCMap(entries);
}

Bytes TqvPDCIDFont::SubsetProgram() const
{
    if (!FWriting || FWriting->FaceData.empty())
        return {};
    // Glyph 0 is put in by hand, because ProcessUniscribe never records it and a font program
    // needs its missing-glyph slot.
    std::vector<uint32_t> glyphs{0};
    for (const auto& [gid, g] : FWriting->Shown)
        glyphs.push_back(gid);
    // A CID-keyed CFF subset is renumbered (its charset still gives each glyph its CID); kept ids
    // would leave an empty slot for every glyph of the face.
    const bool renumber = FWriting->IsCFF && !FWriting->CIDs.empty();
    // The last argument keeps the glyph ids. It has to be true wherever codes are glyph ids, as
    // renumbering would make the written codes point at other glyphs.
    Bytes subset = SubsetFace(FWriting->FaceData, FWriting->Face.Index, &glyphs, !renumber);
    if (renumber)
        if (Bytes cff = SfntTable(subset, "CFF "); !cff.empty())
            return cff;
    return subset;
}

void TqvPDCIDFont::CreateFontDict()
{
    // A second call does nothing, so the objects are created once and references to them stay
    // valid.
    if (!FWriting || FWriting->Type0 || !FParentDoc)
        return;
    TWriting& w = *FWriting;
    TqvPDObjectDoc* doc = FParentDoc->GetBaseDoc();
    const AnsiString base = w.PSName.empty() ? AnsiString("Unknown") : w.PSName;

    // All the dictionaries join the document before any is filled, because they refer to each
    // other by object number.
    auto type0 = std::make_unique<TqvPDDictionary>(doc);
    w.Type0 = type0.get();
    FParentDoc->AddNewObject(std::move(type0));
    auto cid = std::make_unique<TqvPDDictionary>(doc);
    w.CIDFont = cid.get();
    FParentDoc->AddNewObject(std::move(cid));
    auto fd = std::make_unique<TqvPDDictionary>(doc);
    w.Descriptor = fd.get();
    FParentDoc->AddNewObject(std::move(fd));
    // Created empty; Update supplies the content here and in the font file, once it is known which
    // glyphs were shown.
    w.ToUnicode = NewDataStream(FParentDoc, std::make_unique<TqvPDDictionary>(doc), {});
    auto fileDict = std::make_unique<TqvPDDictionary>(doc);
    // A CID-keyed face is embedded as its bare CFF program, whose charset every reader follows
    // from CID to glyph; other CFF faces keep their OpenType wrapper.
    if (w.IsCFF)
        fileDict->Add("Subtype", Name(w.CIDs.empty() ? "OpenType" : "CIDFontType0C"));
    w.FontFile = w.FaceData.empty() ? nullptr : NewDataStream(FParentDoc, std::move(fileDict), {});

    TqvPDDictionary& t = *w.Type0;
    t.Add("Type", Name("Font"));
    t.Add("Subtype", Name("Type0"));
    t.Add("Name", Name(FTag));
    t.Add("BaseFont", Name(base));
    // Identity-H reads each two-byte code as the CID itself, which is why CodeOfGlyph returns a
    // CID.
    t.Add("Encoding", Name("Identity-H"));
    auto desc = std::make_unique<TqvPDArray>(doc);
    desc->Add(RefTo(w.CIDFont));
    t.Add("DescendantFonts", std::move(desc));
    if (w.ToUnicode)
        t.Add("ToUnicode", RefTo(w.ToUnicode));

    TqvPDDictionary& c = *w.CIDFont;
    c.Add("Type", Name("Font"));
    c.Add("Subtype", Name(w.IsCFF ? "CIDFontType0" : "CIDFontType2"));
    c.Add("BaseFont", Name(base));
    // A placeholder that Update replaces. Until then, and for CIDs that were never shown, the
    // default width of 1000 applies.
    c.Add("W", std::make_unique<TqvPDArray>(doc));
    c.Add("DW", Int(1000));
    // The map is a key of CIDFontType2 only. Identity is right there because TrueType subsets keep
    // their glyph ids.
    if (!w.IsCFF)
        c.Add("CIDToGIDMap", Name("Identity"));
    auto info = std::make_unique<TqvPDDictionary>(doc);
    info->Add("Registry", std::make_unique<TqvPDString>("Adobe", false));
    info->Add("Ordering", std::make_unique<TqvPDString>("Identity", false));
    info->Add("Supplement", Int(0));
    c.Add("CIDSystemInfo", std::move(info));
    c.Add("FontDescriptor", RefTo(w.Descriptor));

    TqvPDDictionary& d = *w.Descriptor;
    d.Add("Type", Name("FontDescriptor"));
    d.Add("FontName", Name(base));
    d.Add("Flags", Int(FFlags));
    d.Add("Ascent", Real(FAscent));
    d.Add("Descent", Real(FDescent));
    d.Add("MissingWidth", Int(FMissingWidth));
    d.Add("StemV", Real(w.Proc ? w.Proc->GetStemV() : 0));
    d.Add("ItalicAngle", Int(FItalicAngle));
    auto bbox = std::make_unique<TqvPDArray>(doc);
    for (double v : {FFontBox->GetLeft(), FFontBox->GetTop(), FFontBox->GetRight(), FFontBox->GetBottom()})
        bbox->Add(Real(v));
    d.Add("FontBBox", std::move(bbox));
    // FontFile2 is for TrueType programs; CFF programs, bare or wrapped in OpenType, go under
    // FontFile3, where the stream's Subtype tells them apart.
    if (w.FontFile)
        d.Add(w.IsCFF ? "FontFile3" : "FontFile2", RefTo(w.FontFile));

    FBaseObject = w.Type0;
    FBaseFont = base;
}

void TqvPDCIDFont::Update()
{
    // Needs CreateFontDict to have run; before that there are no objects to refresh. It can be
    // called repeatedly, since each part is rebuilt from Shown.
    if (!FWriting || !FWriting->Type0)
        return;
    TWriting& w = *FWriting;
    TqvPDObjectDoc* doc = FParentDoc->GetBaseDoc();

    // /W from the shown glyphs, made anew each time: runs of consecutive CIDs share one array.
    std::map<uint32_t, int> widths;
    // Keying by CID also sorts by CID, which the grouping into runs needs: a CID-keyed face may
    // not number its CIDs in glyph order.
    for (const auto& [gid, g] : w.Shown)
        widths[g.CID] = g.Width;
    auto array = std::make_unique<TqvPDArray>(doc);
    TqvPDArray* inner = nullptr;
    int64_t last = -2;
    for (const auto& [cid, width] : widths) {
        // CIDs 3, 4, 5 and 9 with widths 500, 600, 700 and 250 give [3 [500 600 700] 9 [250]]: a
        // gap starts a new number and array.
        if (!inner || int64_t(cid) != last + 1) {
            array->Add(Int(cid));
            auto a = std::make_unique<TqvPDArray>(doc);
            // The outer array takes ownership on the next line; inner remains as the way to append
            // to the current run.
            inner = a.get();
            array->Add(std::move(a));
        }
        inner->Add(Int(width));
        last = cid;
    }
    w.CIDFont->SetKeyValue("W", std::move(array));

    const AnsiString cmap = ToUnicodeText();
    SetStreamData(w.ToUnicode, Bytes(cmap.begin(), cmap.end()));

    if (w.FontFile) {
        const Bytes program = SubsetProgram();
        SetStreamData(w.FontFile, program);
        // Length1 is the length of the decoded TrueType program, so it must change along with the
        // data. FontFile3 has no such key.
        if (!w.IsCFF)
            w.FontFile->Dict()->SetKeyValue("Length1", Int(static_cast<int64_t>(program.size())));
    }
    // Built from PSName and not from the previous base name, so tags do not pile up over several
    // updates. The tag follows the glyph set, and the three dictionaries below must carry the same
    // name.
    const AnsiString base = SubsetTag(w.Shown) + "+" + (w.PSName.empty() ? AnsiString("Unknown") : w.PSName);
    w.Type0->SetKeyValue("BaseFont", Name(base));
    w.CIDFont->SetKeyValue("BaseFont", Name(base));
    w.Descriptor->SetKeyValue("FontName", Name(base));
    FBaseFont = base;
    w.Type0->SetIsChanged(true);
    w.CIDFont->SetIsChanged(true);
    w.Descriptor->SetIsChanged(true);
}

} // namespace qv
