/*
 * Loads a TrueType font program from a stream and turns its glyph descriptions into drawing
 * instructions at a given size and resolution. Check has to come first: it sets the stream, reads
 * the table directory and then runs the table readers, which share one stream position and take
 * the end of the current table from FTableEnd. The character maps are only located at that point
 * and are parsed on the first lookup. A request for an outline goes from a code or name to a glyph
 * index, then through the cache in GetShapeForGlyphIndex to BuildShape, which calls itself for the
 * components of composite glyphs. Damage in the data travels as exceptions that are caught around
 * one table, one map or one glyph, so a broken part is dropped and the rest stays usable.
 */
#include "fonts/TTFHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

using qvFontEngine::TqvFontEncoding;

namespace {

// Nesting and size bounds for composite glyphs: a component may refer back to its parent, and a
// chain of composites can multiply its component count at every level.
constexpr int kMaxComponentDepth = 32;
// Counts the components of the whole tree below one requested glyph, not of one level. The depth
// limit alone would not bound the work: two components per level over 20 levels already make about
// two million.
constexpr int kMaxComponentsPerGlyph = 4096;
// Tested after a contour or a component has been added, so the list may pass the bound for a
// moment before the glyph is refused.
constexpr size_t kMaxInstructionsPerGlyph = 1u << 18;

// Bounded big-endian cursor over the bytes of one glyph description.
struct TGlyphCursor {
    // Borrowed bytes: the buffer the cursor is made from must outlive it.
    const uint8_t* P;
    size_t Size;
    size_t Pos = 0;
    struct EOverrun {};
    void Need(size_t N) const
    {
        // Pos moves only after a successful Need, so it never exceeds Size and the subtraction
        // cannot wrap. Testing Pos + N against Size instead could overflow for a huge N.
        if (Size - Pos < N)
            throw EOverrun();
    }
    uint8_t U8()
    {
        Need(1);
        return P[Pos++];
    }
    int8_t S8() { return static_cast<int8_t>(U8()); }
    uint16_t U16()
    {
        Need(2);
        // Joining the bytes by hand gives the same value on a machine of either byte order: 0x01
        // 0x2C reads as 300.
        uint16_t V = static_cast<uint16_t>((P[Pos] << 8) | P[Pos + 1]);
        Pos += 2;
        return V;
    }
    // The cast keeps the bit pattern, so 0xFFFE reads as -2.
    int16_t S16() { return static_cast<int16_t>(U16()); }
    void Skip(size_t N)
    {
        Need(N);
        Pos += N;
    }
};

// BuildShape fills these with coordinates already scaled to device space, y pointing down.
struct TPoint {
    double X, Y;
};

// Sets the command alone; the caller fills in the arguments that command takes.
TqvGlyphDrawingInstruction MakeInstr(TqvGlyphDrawingCommand C)
{
    TqvGlyphDrawingInstruction I;
    I.Command = C;
    return I;
}

// The instruction carries both ends of the line, so it can be moved or drawn without looking back
// at the one before it.
void AddLine(TqvGlyphDrawingData& R, TPoint A, TPoint B)
{
    auto I = MakeInstr(TqvGlyphDrawingCommand::otLineTo);
    I.Arguments[0] = A.X;
    I.Arguments[1] = A.Y;
    I.Arguments[2] = B.X;
    I.Arguments[3] = B.Y;
    R.Add(I);
}

// A quadratic segment S-C-E as the cubic that draws the same curve: controls S + 2/3 (C - S)
// and E + 2/3 (C - E).
void AddQuad(TqvGlyphDrawingData& R, TPoint S, TPoint C, TPoint E)
{
    auto I = MakeInstr(TqvGlyphDrawingCommand::otCurveTo);
    I.Arguments[0] = S.X;
    I.Arguments[1] = S.Y;
    // For S (0,0), C (3,3) and E (6,0) the two cubic controls come out as (2,2) and (4,2).
    I.Arguments[2] = S.X + 2.0 / 3.0 * (C.X - S.X);
    I.Arguments[3] = S.Y + 2.0 / 3.0 * (C.Y - S.Y);
    I.Arguments[4] = E.X + 2.0 / 3.0 * (C.X - E.X);
    I.Arguments[5] = E.Y + 2.0 / 3.0 * (C.Y - E.Y);
    I.Arguments[6] = E.X;
    I.Arguments[7] = E.Y;
    R.Add(I);
}

// TrueType leaves out the on-curve point that lies halfway between two successive off-curve
// points; this puts it back.
TPoint Mid(TPoint A, TPoint B) { return {(A.X + B.X) / 2, (A.Y + B.Y) / 2}; }

// Device-space affine matrix in the order m11, m12, m21, m22, dx, dy.
struct TMatrix {
    // Starts as the identity. A point maps to x' = m11 x + m21 y + dx and y' = m12 x + m22 y + dy,
    // which is the convention Compose multiplies by.
    double M[6] = {1, 0, 0, 1, 0, 0};
};

// The result applies Inner first and Outer second, so the argument order matters: an outer scale
// of 2 over an inner shift of 5 shifts by 10, the other way round by 5.
TMatrix Compose(const TMatrix& Outer, const TMatrix& Inner)
{
    const double* O = Outer.M;
    const double* I = Inner.M;
    TMatrix R;
    R.M[0] = O[0] * I[0] + O[2] * I[1];
    R.M[1] = O[1] * I[0] + O[3] * I[1];
    R.M[2] = O[0] * I[2] + O[2] * I[3];
    R.M[3] = O[1] * I[2] + O[3] * I[3];
    R.M[4] = O[0] * I[4] + O[2] * I[5] + O[4];
    R.M[5] = O[1] * I[4] + O[3] * I[5] + O[5];
    return R;
}

// Outlines scale with size and resolution both.
std::string CacheKey(int AGlyphId, float AFontsize, int Adpi)
{
    char Buf[80];
    // Nine significant digits tell any two different float sizes apart, so two sizes never share a
    // key. Glyph 36 at size 12 and 96 dpi gives "36_12_96".
    std::snprintf(Buf, sizeof Buf, "%d_%.9g_%d", AGlyphId, static_cast<double>(AFontsize), Adpi);
    return Buf;
}

std::string Trim(const std::string& S)
{
    size_t B = 0, E = S.size();
    // The comparison is made on unsigned bytes, because a byte above 127 could otherwise count as
    // negative and be cut as a blank. Control characters are cut along with spaces, and a text of
    // nothing else becomes empty.
    while (B < E && static_cast<unsigned char>(S[B]) <= ' ')
        ++B;
    while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ')
        --E;
    return S.substr(B, E - B);
}

} // namespace

// One object is made per outline request and handed by reference through the recursion, so sibling
// and nested components draw on the same count.
struct TqvTTFHandler::TComponentBudget {
    int Components = 0;
};

TqvTTFHandler::TqvTTFHandler()
{
    // The maps turn a platform's own encoding ID into our enumeration by casting consecutive
    // numbers: Unicode 0 to 4 become 0 to 4, Macintosh 0 to 31 become 5 to 36, Microsoft 0 to 6
    // become 37 to 43. They rest on the order of TqvFontEncoding, so inserting an enumerator in
    // the middle would shift them.
    for (int I = 0; I <= 4; ++I)
        FUnicodeEncoding[I] = static_cast<TqvFontEncoding>(I);
    for (int I = 0; I <= 31; ++I)
        FMacintoshEncoding[I] = static_cast<TqvFontEncoding>(5 + I);
    for (int I = 0; I <= 6; ++I)
        FMicrosoftEncoding[I] = static_cast<TqvFontEncoding>(37 + I);
    // ID 10 does not follow on from the run above, so it is named by itself; 7 to 9 have no entry
    // and a lookup for them misses.
    FMicrosoftEncoding[10] = TqvFontEncoding::Microsoft_Unicode_Full;
}

TqvTTFHandler::~TqvTTFHandler() = default;

// Font tables store their numbers big-endian, so what the reader returns is swapped. Code that
// reads a number from FBinaryReader directly has to swap it too, as the directory entries do.
uint16_t TqvTTFHandler::U16() { return SwapUInt16(FBinaryReader->ReadUInt16()); }
int16_t TqvTTFHandler::S16() { return static_cast<int16_t>(U16()); }
uint32_t TqvTTFHandler::U32() { return SwapUInt32(FBinaryReader->ReadUInt32()); }

float TqvTTFHandler::Fixed()
{
    // A 16.16 number carries its sign in the upper half alone, and the fraction is added on top:
    // 0xFFFE8000 is -2 + 0.5 = -1.5. The halves are read in separate statements so that the upper
    // one surely comes first.
    int16_t Int = S16();
    uint16_t Frac = U16();
    return static_cast<float>(Int + Frac / 65536.0);
}

void TqvTTFHandler::SeekTo(int64_t Pos) { FStream->Seek(Pos, TSeekOrigin::soBeginning); }

// Tells how many whole items still fit between the stream position and the end of the current
// table: with 10 bytes left and items of 4 it gives 2, and 0 once the position is past the end.
// Readers clamp the counts a font claims with it, so a false count cannot cause a huge allocation
// or a read into the next table.
int64_t TqvTTFHandler::Room(int64_t ItemSize)
{
    int64_t Left = FTableEnd - FStream->GetPosition();
    return Left > 0 ? Left / ItemSize : 0;
}

// Takes name ID 6, the PostScript name, from the first record of platform 0 or 3; the result is
// empty when there is none.
std::string TqvTTFHandler::GetFontName() { return GetNameString(0, 6, 3); }

// The check callers use for a font that starts at offset 0. A stream that is not null is rewound
// before returning, whatever the result, so that the next probe can start at the beginning.
bool TqvTTFHandler::Check(TStream* AStream)
{
    // An OpenType program with CFF outlines is never read as TrueType (it has no glyf outlines).
    uint8_t Tag[4] = {};
    if (AStream && AStream->GetSize() >= 4) {
        AStream->SetPosition(0);
        const bool Otto = AStream->Read(Tag, 4) == 4 && std::memcmp(Tag, "OTTO", 4) == 0;
        AStream->SetPosition(0);
        if (Otto)
            return false;
    }
    // A program whose outline tables do not read would draw nothing: refused, an installed face
    // stands in for it, as other readers draw such fonts.
    bool R = Check(AStream, 0) && OutlineTablesRead();
    if (AStream)
        AStream->SetPosition(0);
    return R;
}

bool TqvTTFHandler::OutlineTablesRead() const
{
    // 'maxp' 0.5 is 0x00005000, which Fixed() reads as 0.3125.
    constexpr float kMaxpShort = 0x5000 / 65536.0f;
    // These are the pieces BuildShape cannot work without: the units for its scale, the offsets
    // and the place of the outlines, where a negative place means no 'glyf' table was found.
    // Comparing floats with == holds here because 1.0 and 0.3125 are both exact in binary.
    if (!(FHeadTable && FHeadTable->FMagicNumber == 0x5F0F3CF5 && FHeadTable->FUnitsPerEm != 0 && FMaxpTable &&
          (FMaxpTable->FVersion == 1.0f || FMaxpTable->FVersion == kMaxpShort) && FLocaTable &&
          FGlyfTableOffset >= 0))
        return false;
    // Any format but 0 reads long offsets, as other readers take it (a format of 256 is a 1 whose
    // bytes were swapped); beyond 0 and 1 the loca read so must still hold every glyph.
    const int16_t Format = FHeadTable->FIndexToLocFormat;
    // One more offset than glyphs is needed, since a glyph ends where the next begins. With 100
    // glyphs, a short table of 101 entries is 202 bytes and gives just 50 long offsets, so an odd
    // format over short data is refused.
    return Format == 0 || Format == 1 || FLocaTable->FRawOffsets.size() >= size_t(FMaxpTable->FNumOfGlyphs) + 1;
}

bool TqvTTFHandler::Check(TStream* AStream, uint32_t AOffset)
{
    // Nothing of a stream checked before is read from this one.
    FCmapTable.reset();
    // Places left over from an earlier stream would make GetCmapTable parse the new stream at the
    // old font's positions.
    FCmapPlaces.clear();
    FStream = AStream;
    // Must be set before the tables are read, because ReadTaggedTables subtracts it from the
    // offsets in the directory.
    FTTCOffset = AOffset;
    if (!AStream || AStream->GetSize() == 0)
        return false;
    if (!ReadTableDirectory())
        return false;
    // Arbitrary data can pass as a directory, so at least one of these common tags has to turn up
    // before the stream is taken for a font.
    bool Known = false;
    for (const auto& E : FTableDirectory->FTableEntries)
        if (E.FTag == "name" || E.FTag == "hhea" || E.FTag == "head" || E.FTag == "maxp")
            Known = true;
    if (!Known)
        return false;
    // From here on the result is true even if single tables fail to read; whether the outlines can
    // be drawn is decided separately by OutlineTablesRead.
    FTypeOfFont = TqvFontType::ftTrueType;
    ReadTables();
    return true;
}

bool TqvTTFHandler::ReadTableDirectory()
{
    FStream->SetPosition(0);
    FBinaryReader = std::make_unique<TqvBinaryReader>(FStream, false);
    FTableDirectory = std::make_unique<TqvTrueTypeTableDirectory>();
    // Unlike a broken table, a directory that cannot be read to its end fails the whole font,
    // since no table could be located without it.
    try {
        FTableDirectory->FSfntVersion = Fixed();
        FTableDirectory->FNumTables = U16();
        FTableDirectory->FSearchRange = U16();
        FTableDirectory->FEntrySelector = U16();
        FTableDirectory->FRangeShift = U16();
        // A directory that would reach the end of the data is refused before it is read (text
        // of another kind of program, probed first, reads as thousands of entries).
        const int64_t DirectoryEnd = 12 + 16 * int64_t(FTableDirectory->FNumTables);
        // The header takes 12 bytes and an entry 16, so ten tables end at byte 172 and the data
        // has to be longer than that. A count of zero passes here and is refused in Check, where
        // no known tag is found.
        if (FTableDirectory->FNumTables > 0 && DirectoryEnd >= FStream->GetSize())
            return false;
        FTableDirectory->FTableEntries.reserve(FTableDirectory->FNumTables);
        for (int I = 0; I < FTableDirectory->FNumTables; ++I) {
            TqvTruetypeTableDirectoryEntry E;
            BytesToCharString(FBinaryReader->ReadBytes(4), E.FTag);
            E.FCheckSum = SwapUInt32(static_cast<uint32_t>(FBinaryReader->ReadInteger()));
            // The signed value is cast before it is swapped, so offsets and lengths of 2 GB and
            // more do not turn negative.
            E.FOffset = SwapUInt32(static_cast<uint32_t>(FBinaryReader->ReadInteger()));
            E.FLength = SwapUInt32(static_cast<uint32_t>(FBinaryReader->ReadInteger()));
            FTableDirectory->FTableEntries.push_back(E);
            // A directory that reaches the end of the data leaves no room for its tables.
            if (FBinaryReader->IsEOF())
                return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Runs Reader on the entries that carry Tag, with FTableEnd set to the end of that table first. If
// a tag occurs twice, both entries are read, and for readers that replace their table the last
// successful one stays.
template <typename F> void TqvTTFHandler::ReadTaggedTables(const std::string& Tag, F Reader)
{
    const int64_t Size = FStream->GetSize();
    for (const auto& E : FTableDirectory->FTableEntries) {
        if (E.FTag != Tag)
            continue;
        // Computed in 64 bits so that an offset smaller than FTTCOffset comes out negative and is
        // skipped instead of wrapping to a large position.
        int64_t Offset = static_cast<int64_t>(E.FOffset) - FTTCOffset;
        if (Offset < 0 || Offset >= Size)
            continue;
        // A table never reaches past the data, whatever its directory entry says.
        int64_t Length = std::min<int64_t>(E.FLength, Size - Offset);
        // Room measures against this value. An entry at offset 900 that claims 400 bytes of a
        // 1000-byte stream gets a length of 100 and an end of 1000.
        FTableEnd = Offset + Length;
        try {
            Reader(static_cast<uint32_t>(Length), Offset);
        } catch (const std::exception&) {
            // Broken tables are left out rather than failing the whole font.
        }
    }
}

// The calls stand in order of dependence, and moving one can silently lose a table: 'hmtx' needs
// the count from 'hhea', 'loca' needs the format in 'head', 'hdmx' and 'vmtx' need the glyph count
// from 'maxp', 'vmtx' needs 'vhea' as well, and 'post' and 'glyf' make use of 'maxp' when it is
// there.
void TqvTTFHandler::ReadTables()
{
    // Each reader builds its table object aside and keeps it only when the reading succeeded.
    ReadTaggedTables("head", [this](uint32_t L, int64_t O) { ReadHeadTable(L, O); });
    ReadTaggedTables("hhea", [this](uint32_t L, int64_t O) { ReadHheaTable(L, O); });
    ReadTaggedTables("hmtx", [this](uint32_t L, int64_t O) { ReadHmtxTable(L, O); });
    ReadTaggedTables("loca", [this](uint32_t L, int64_t O) { ReadLocaTable(L, O); });
    ReadTaggedTables("maxp", [this](uint32_t L, int64_t O) { ReadMaxpTable(L, O); });
    ReadTaggedTables("name", [this](uint32_t L, int64_t O) { ReadNameTable(L, O); });
    ReadTaggedTables("post", [this](uint32_t L, int64_t O) { ReadPostTable(L, O); });
    ReadTaggedTables("OS/2", [this](uint32_t L, int64_t O) { ReadOs2Table(L, O); });
    // The character map is read when first asked for: a CID font drawn through its CIDs never
    // needs it, and a large CJK font's map costs more than the few glyphs a page draws.
    FCmapTable.reset();
    FCmapPlaces.clear();
    // FTableEnd is saved with the place because the tables read after this one overwrite it;
    // GetCmapTable puts it back before parsing.
    ReadTaggedTables("cmap", [this](uint32_t L, int64_t O) { FCmapPlaces.push_back({L, O, FTableEnd}); });
    ReadTaggedTables("glyf", [this](uint32_t L, int64_t O) { ReadGlyfTable(L, O); });
    // Tags are four characters long, so the blank at the end belongs to the name and the
    // comparison fails without it.
    ReadTaggedTables("cvt ", [this](uint32_t L, int64_t O) { ReadCvtTable(L, O); });
    ReadTaggedTables("fpgm", [this](uint32_t L, int64_t O) { ReadFpgmTable(L, O); });
    ReadTaggedTables("gasp", [this](uint32_t L, int64_t O) { ReadGaspTable(L, O); });
    ReadTaggedTables("hdmx", [this](uint32_t L, int64_t O) { ReadHdmxTable(L, O); });
    ReadTaggedTables("kern", [this](uint32_t L, int64_t O) { ReadKernTable(L, O); });
    ReadTaggedTables("LTSH", [this](uint32_t L, int64_t O) { ReadLtshTable(L, O); });
    ReadTaggedTables("prep", [this](uint32_t L, int64_t O) { ReadPrepTable(L, O); });
    ReadTaggedTables("PCLT", [this](uint32_t L, int64_t O) { ReadPcltTable(L, O); });
    ReadTaggedTables("vhea", [this](uint32_t L, int64_t O) { ReadVheaTable(L, O); });
    ReadTaggedTables("vmtx", [this](uint32_t L, int64_t O) { ReadVmtxTable(L, O); });
    FGlyphWIdths.clear();
    if (FHeadTable)
        FUnits_per_em = FHeadTable->FUnitsPerEm;
    if (FMaxpTable)
        FNumGlyphs = FMaxpTable->FNumOfGlyphs;
}

void TqvTTFHandler::ReadHeadTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeHeadTable>();
    T->FVersion = Fixed();
    T->FFontRevision = Fixed();
    T->FCheckSumAdjustment = U32();
    T->FMagicNumber = U32();
    T->FFlags = U16();
    T->FUnitsPerEm = U16();
    // The two dates are copied byte for byte, without the swap the other fields get.
    for (auto* D : {T->FCreated, T->FModified}) {
        Bytes B = FBinaryReader->ReadBytes(8);
        // A short read would let memcpy run past the end of B. Throwing makes ReadTaggedTables
        // drop the table instead.
        if (B.size() != 8)
            throw BinaryReader::EReadError();
        std::memcpy(D, B.data(), 8);
    }
    T->FXMin = S16();
    T->FYMin = S16();
    T->FXMax = S16();
    T->FYMax = S16();
    T->FMacStyle = U16();
    T->FLowestRecPPEM = U16();
    T->FFontDirectionHint = S16();
    T->FIndexToLocFormat = S16();
    T->FGlyphDataFormat = S16();
    FHeadTable = std::move(T);
}

void TqvTTFHandler::ReadHheaTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeHheaTable>();
    T->FVersion = Fixed();
    // The list follows the order of the fields in the file, because the loop below fills them one
    // after another; a field out of place would shift the meaning of those after it.
    int16_t* Fields[] = {&T->FAscender, &T->FDescender, &T->FLineGap, &T->FAdvanceWidthMax,
                         &T->FMinLeftSideBearing, &T->FMinRightSideBearing, &T->FXMaxExtent,
                         &T->FCaretSlopeRise, &T->FCaretSlopeRun, &T->FReserved1, &T->FReserved2,
                         &T->FReserved3, &T->FReserved4, &T->FReserved5, &T->FMetricDataFormat};
    for (auto* F : Fields)
        *F = S16();
    T->FNumberOfHMetrics = U16();
    FHheaTable = std::move(T);
}

void TqvTTFHandler::ReadHmtxTable(uint32_t, int64_t AOffset)
{
    // Without 'hhea' the number of records is unknown. FHmtxTable is then not filled here, and
    // GetAdvanceWidth answers 0 when it is empty.
    if (!FHheaTable)
        return;
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeHmtxTable>();
    // A record takes 4 bytes. Glyphs beyond the last record have no width of their own and share
    // the last one, which GetAdvanceWidth takes care of.
    int64_t N = std::min<int64_t>(FHheaTable->FNumberOfHMetrics, Room(4));
    T->FHMetrics.reserve(static_cast<size_t>(N));
    for (int64_t I = 0; I < N; ++I) {
        TqvTrueTypeHmtxLongHorMetric M;
        M.FAdvanceWidth = U16();
        M.FLeftSideBearing = S16();
        T->FHMetrics.push_back(M);
    }
    FHmtxTable = std::move(T);
}

void TqvTTFHandler::ReadLocaTable(uint32_t FLength, int64_t AOffset)
{
    if (!FHeadTable)
        return;
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeLocaTable>();
    bool Long = FHeadTable->FIndexToLocFormat != 0;
    // The count comes from the length of the table, already cut to the data, and not from 'maxp',
    // which is read later.
    size_t N = Long ? FLength / 4 : FLength / 2;
    T->FRawOffsets.reserve(N);
    // Short offsets are stored halved, so the value is doubled: 0x0123 stands for byte 582.
    for (size_t I = 0; I < N; ++I)
        T->FRawOffsets.push_back(Long ? U32() : static_cast<uint32_t>(U16()) * 2);
    // Two lists are kept. FRawOffsets holds the true positions, needed to find where a glyph ends,
    // while FOffsets marks glyphs without a description. From 0, 40, 40, 96 glyph 1 is marked
    // empty, glyph 0 still ends at 40, and glyph 2 runs from 40 to 96.
    T->FOffsets = T->FRawOffsets;
    for (size_t I = 1; I < N; ++I)
        if (T->FRawOffsets[I] == T->FRawOffsets[I - 1])
            T->FOffsets[I - 1] = TqvTrueTypeLocaTable::kEmptyGlyph;
    FLocaTable = std::move(T);
}

void TqvTTFHandler::ReadMaxpTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeMaxpTable>();
    T->FVersion = Fixed();
    T->FNumOfGlyphs = U16();
    // Version 0.5 tables stop after the glyph count.
    uint16_t* Fields[] = {&T->FMaxPoints, &T->FMaxContours, &T->FMaxCompositePoints,
                          &T->FMaxCompositeContours, &T->FMaxZones, &T->FMaxTwilightPoints,
                          &T->FMaxStorage, &T->FMaxFunctionDefs, &T->FMaxInstructionDefs,
                          &T->FMaxStackElements, &T->FMaxSizeOfInstructions,
                          &T->FMaxComponentElements, &T->FMaxComponentDepth};
    for (auto* F : Fields) {
        // Tested before each field, so a table cut short keeps the fields it has and the others
        // stay at their defaults.
        if (Room(2) < 1)
            break;
        *F = U16();
    }
    FMaxpTable = std::move(T);
}

void TqvTTFHandler::ReadNameTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeNameTable>();
    T->FFormat = U16();
    T->FNumOfNameRecords = U16();
    T->FOffsetToStringStorage = U16();
    T->FOffset = T->FOffsetToStringStorage;
    const int64_t TableEnd = FTableEnd;
    std::map<int, std::string> MacTexts;
    bool HaveMac = false;
    for (int I = 0; I < T->FNumOfNameRecords; ++I) {
        // The position is computed afresh for each record because reading a record's text moves
        // the stream. With a 6-byte header and 12 bytes per record, record 3 starts at byte 42 of
        // the table.
        SeekTo(AOffset + 6 + 12 * static_cast<int64_t>(I));
        if (FTableEnd - FStream->GetPosition() < 12)
            break;
        TqvTrueTypeNameRecord R;
        R.FPlatformID = U16();
        R.FSpecificEncodingID = U16();
        R.FLanguageID = U16();
        R.FNameID = U16();
        R.FLength = U16();
        R.FOffset = U16();
        const std::map<int, TqvFontEncoding>* Map = nullptr;
        int Id = R.FSpecificEncodingID;
        if (R.FPlatformID == 0)
            Map = &FUnicodeEncoding;
        else if (R.FPlatformID == 1) {
            Map = &FMacintoshEncoding;
            // IDs past the known range fall back to 0, so the lookup below always succeeds for
            // this platform.
            if (Id > 31)
                Id = 0;
        } else if (R.FPlatformID == 3)
            Map = &FMicrosoftEncoding;
        if (Map) {
            auto It = Map->find(Id);
            // Unknown encoding IDs only tag the record; they do not fail the font.
            R.FEncoding = It != Map->end() ? It->second : TqvFontEncoding::Unicode_1_0;
        }
        // The text offset counts from the string storage, which itself counts from the start of
        // the table.
        int64_t TextPos = AOffset + T->FOffsetToStringStorage + R.FOffset;
        std::string Text;
        // A record whose text would start beyond the table is kept, with empty text.
        if (TextPos < TableEnd) {
            SeekTo(TextPos);
            Bytes B = FBinaryReader->ReadBytes(
                static_cast<int>(std::min<int64_t>(R.FLength, TableEnd - TextPos)));
            // Reduces the text to ASCII without regard to its encoding. Dropping zero bytes turns
            // two-byte text such as 00 41 into "A", and a byte above 127 leaves a question mark.
            for (uint8_t C : B)
                if (C != 0)
                    Text.push_back(C < 128 ? static_cast<char>(C) : '?');
        }
        if (R.FPlatformID == 1 && (R.FNameID == 1 || R.FNameID == 3 || R.FNameID == 4)) {
            std::string M = Text;
            // The search starts over after each removal, so a pair that forms only through a
            // removal goes as well: "##00" becomes "#0" and then empty.
            for (size_t P; (P = M.find("#0")) != std::string::npos;)
                M.erase(P, 2);
            MacTexts[R.FNameID] = Trim(M);
            HaveMac = true;
        }
        // The replacement comes from platform 1 records met earlier in this loop, so the result
        // depends on the order of the records in the file.
        if (R.FLanguageID == 1028 && (R.FNameID == 1 || R.FNameID == 3 || R.FNameID == 4) && HaveMac)
            Text = MacTexts[R.FNameID];
        R.FData = Trim(Text);
        T->FNameRecords.push_back(std::move(R));
    }
    FNameTable = std::move(T);
}

void TqvTTFHandler::ReadPostTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypePostTable>();
    T->FFormat = Fixed();
    T->FItalicAngle = Fixed();
    T->FUnderlinePosition = S16();
    T->FUnderlineThickness = S16();
    T->FFixedPitch = U32();
    T->FMinMemType42 = U32();
    T->FMaxMemType42 = U32();
    T->FMinMemType1 = U32();
    T->FMaxMemType1 = U32();
    if (T->FFormat == 2.0f) {
        T->FNumOfGlyphs = U16();
        // FNumOfGlyphs keeps the number the font claims, while the index list holds no more
        // entries than the table has room for.
        int64_t N = std::min<int64_t>(T->FNumOfGlyphs, Room(2));
        T->FGlyphNameIndex.reserve(static_cast<size_t>(N));
        size_t Extra = 0;
        for (int64_t I = 0; I < N; ++I) {
            uint16_t Ix = U16();
            T->FGlyphNameIndex.push_back(Ix);
            // Indexes below 258 point into the standard Macintosh names. From 258 on they point to
            // the strings stored after the index list, so counting them gives the largest number
            // of strings worth reading.
            if (Ix >= 258)
                ++Extra;
        }
        // Pascal strings: a length byte, then the text. Missing ones leave names empty.
        std::vector<std::string> Strings;
        // The end of the table stops the loop too, so a font that refers to more strings than it
        // stores does not read on into its neighbour.
        for (size_t I = 0; I < Extra && FStream->GetPosition() < FTableEnd; ++I) {
            uint8_t Len = FBinaryReader->ReadByte();
            Bytes B = FBinaryReader->ReadBytes(Len);
            Strings.emplace_back(B.begin(), B.end());
        }
        T->FGlyphNames.reserve(T->FGlyphNameIndex.size());
        // Index 260, for example, takes the third stored string. The list of names stays parallel
        // to the glyph indexes, which is why a missing string still adds an empty name.
        for (uint16_t Ix : T->FGlyphNameIndex) {
            if (Ix < 258)
                T->FGlyphNames.emplace_back(MacStandardGlyphNames[Ix]);
            else if (Ix - 258u < Strings.size())
                T->FGlyphNames.push_back(Strings[Ix - 258u]);
            else
                T->FGlyphNames.emplace_back();
        }
    } else if (T->FFormat == 1.0f) {
        // Format 1: the standard order itself.
        for (int I = 0; I < 258; ++I) {
            T->FGlyphNameIndex.push_back(static_cast<uint16_t>(I));
            T->FGlyphNames.emplace_back(MacStandardGlyphNames[I]);
        }
        T->FNumOfGlyphs = 258;
    } else if (T->FFormat == 3.0f && FMaxpTable) {
        // Format 3 stores no names, so they are made up in the same form GlyfName falls back to,
        // and a lookup by "Glyph12" finds glyph 12. With any other format the table is still kept
        // for its angle and underline values.
        T->FNumOfGlyphs = FMaxpTable->FNumOfGlyphs;
        T->FGlyphNameIndex.reserve(static_cast<size_t>(T->FNumOfGlyphs));
        T->FGlyphNames.reserve(static_cast<size_t>(T->FNumOfGlyphs));
        for (int I = 0; I < T->FNumOfGlyphs; ++I) {
            T->FGlyphNameIndex.push_back(static_cast<uint16_t>(I));
            T->FGlyphNames.push_back("Glyph" + std::to_string(I));
        }
    }
    FPostTable = std::move(T);
}

void TqvTTFHandler::ReadOs2Table(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeOS2Table>();
    T->FVersion = U16();
    T->FAvgCharWidth = U16();
    T->FWeightClass = U16();
    T->FWidthClass = U16();
    int16_t* S[] = {&T->FType, &T->FSubscriptXSize, &T->FSubscriptYSize, &T->FSubscriptXOffset,
                    &T->FSubscriptYOffset, &T->FSuperscriptXSize, &T->FSuperscriptYSize,
                    &T->FSuperscriptXOffset, &T->FSuperscriptYOffset, &T->FStrikeoutSize,
                    &T->FStrikeoutPosition, &T->FFamilyClass};
    for (auto* F : S)
        *F = S16();
    // The copy runs over the bytes actually read, so a short read leaves the remaining places at
    // their defaults.
    Bytes P = FBinaryReader->ReadBytes(10);
    std::copy(P.begin(), P.end(), T->FPanose);
    T->FUnicodeRange1 = U32();
    T->FUnicodeRange2 = U32();
    T->FUnicodeRange3 = U32();
    T->FUnicodeRange4 = U32();
    BytesToCharString(FBinaryReader->ReadBytes(4), T->FVendID);
    uint16_t* U[] = {&T->FSelection, &T->FFirstCharIndex, &T->FLastCharIndex, &T->FTypoAscender,
                     &T->FTypoDescender, &T->FTypoLineGap, &T->FWinAscent, &T->FWinDescent};
    // Version 0 tables may end here; what follows in the file fills the rest, as far as it goes.
    try {
        // The exception is caught right here because one that reached ReadTaggedTables would
        // discard the whole table, including the fields already read.
        for (auto* F : U)
            *F = U16();
        T->FCodePageRange1 = U32();
        T->FCodePageRange2 = U32();
    } catch (const std::exception&) {
    }
    FOs2Table = std::move(T);
}

void TqvTTFHandler::ReadGlyfTable(uint32_t FLength, int64_t AOffset)
{
    // Just the place of the table is noted. The descriptions are read glyph by glyph on request,
    // in GetGlyfInfo, MetricsComponent and BuildShape.
    FGlyfTableOffset = AOffset;
    FGlyfTableLength = FLength;
    // FNamedGlyphs bounds the two loops over glyph names; without 'maxp' it is not raised here.
    if (FMaxpTable)
        FNamedGlyphs = std::max<int>(FNamedGlyphs, FMaxpTable->FNumOfGlyphs);
}

// Falls back to "Glyph" and the number when 'post' is missing or its list is too short. A name
// that is stored but empty is returned as it is.
std::string TqvTTFHandler::GlyfName(int AGlyphId) const
{
    if (FPostTable && AGlyphId >= 0 && static_cast<size_t>(AGlyphId) < FPostTable->FGlyphNames.size())
        return FPostTable->FGlyphNames[static_cast<size_t>(AGlyphId)];
    return "Glyph" + std::to_string(AGlyphId);
}

std::map<int, std::string> TqvTTFHandler::GetGlyphIdNameDict()
{
    std::map<int, std::string> Names;
    // The keys arrive in rising order, so the hint at the end of the map makes each insertion
    // cheap.
    for (int I = 0; I < FNamedGlyphs; ++I)
        Names.emplace_hint(Names.end(), I, GlyfName(I));
    return Names;
}

// Always returns an object. For a glyph that is empty, out of range or unreadable the header
// fields simply stay as they are constructed, or as far as the reading got.
std::unique_ptr<TqvTrueTypeGlyfInfo> TqvTTFHandler::GetGlyfInfo(int AGlyphId)
{
    auto G = std::make_unique<TqvTrueTypeGlyfInfo>();
    G->FID = AGlyphId;
    bool InLoca = FLocaTable && AGlyphId >= 0 && static_cast<size_t>(AGlyphId) < FLocaTable->FOffsets.size();
    if (InLoca)
        G->FOffset = FLocaTable->FOffsets[static_cast<size_t>(AGlyphId)];
    G->FName = GlyfName(AGlyphId);
    // The empty mark has to be tested before the offset is used in a sum. The 10 bytes are the
    // glyph header: a contour count and four bounds of 2 bytes each.
    if (InLoca && G->FOffset != TqvTrueTypeLocaTable::kEmptyGlyph && FGlyfTableOffset >= 0 &&
        G->FOffset + 10 <= static_cast<uint64_t>(FGlyfTableLength)) {
        try {
            SeekTo(FGlyfTableOffset + G->FOffset);
            G->FNumberOfContour = S16();
            G->FXMin = S16();
            G->FYMin = S16();
            G->FXMax = S16();
            G->FYMax = S16();
            // A negative contour count is how the format marks a glyph made of components.
            G->FIsComposite = G->FNumberOfContour < 0;
        } catch (const std::exception&) {
        }
    }
    return G;
}

void TqvTTFHandler::ReadCvtTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeCvtTable>();
    // The table has no count of its own: its length alone says how many 2-byte values it holds.
    int64_t N = Room(2);
    for (int64_t I = 0; I < N; ++I)
        T->FControlValues.push_back(S16());
    FCvtTable = std::move(T);
}

void TqvTTFHandler::ReadFpgmTable(uint32_t FLength, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeFpgmTable>();
    // ReadBytes is given an int, so the length is capped first to keep a huge one from turning
    // negative.
    T->FInstructions = FBinaryReader->ReadBytes(static_cast<int>(std::min<uint32_t>(FLength, INT32_MAX)));
    FFpgmTable = std::move(T);
}

void TqvTTFHandler::ReadPrepTable(uint32_t FLength, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypePrepTable>();
    T->FInstructions = FBinaryReader->ReadBytes(static_cast<int>(std::min<uint32_t>(FLength, INT32_MAX)));
    FPrepTable = std::move(T);
}

void TqvTTFHandler::ReadGaspTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeGaspTable>();
    T->FVersion = U16();
    T->FNumRanges = U16();
    // FNumRanges keeps the claimed number; the list holds just the records that fit in the table.
    int64_t N = std::min<int64_t>(T->FNumRanges, Room(4));
    for (int64_t I = 0; I < N; ++I) {
        TqvTrueTypeGaspRangeRecord R;
        R.FRangeMaxPPEM = U16();
        R.FRangeGaspBehavior = U16();
        T->FGaspRange.push_back(R);
    }
    FGaspTable = std::move(T);
}

void TqvTTFHandler::ReadHdmxTable(uint32_t, int64_t AOffset)
{
    // A device record holds one width byte per glyph, so its size is unknown without the glyph
    // count.
    if (!FMaxpTable)
        return;
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeHdmxTable>();
    T->FVersion = U16();
    T->FNumOfDeviceRecords = S16();
    T->FSizeOfDeviceRecord = static_cast<int32_t>(U32());
    int64_t PerRecord = 2 + static_cast<int64_t>(FMaxpTable->FNumOfGlyphs);
    // The count is signed in the file; a negative one is taken as no records.
    int64_t N = std::min<int64_t>(std::max<int16_t>(T->FNumOfDeviceRecords, 0), Room(PerRecord));
    for (int64_t I = 0; I < N; ++I) {
        TqvTrueTypeDeviceRecord R;
        R.FPixelSize = FBinaryReader->ReadByte();
        R.FMaximumWidth = FBinaryReader->ReadByte();
        R.Fwidths = FBinaryReader->ReadBytes(FMaxpTable->FNumOfGlyphs);
        T->FDeviceRecords.push_back(std::move(R));
    }
    FHdmxTable = std::move(T);
}

void TqvTTFHandler::ReadKernTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeKernTable>();
    T->FVersion = U16();
    T->FNumOfSubTables = U16();
    for (int I = 0; I < T->FNumOfSubTables && Room(6) > 0; ++I) {
        TqvTrueTypeKernSubTable S;
        // Kept because a subtable's length counts from its own first byte, and the next subtable
        // is found from there.
        int64_t Start = FStream->GetPosition();
        S.Version = U16();
        S.Length = U16();
        S.SetCoverage(U16());
        // Of a format 0 subtable the header with the pair count and search values is kept; the
        // pairs themselves are passed over by the seek below.
        if (S.Format == 0) {
            S.SubTableFormat0 = std::make_unique<TqvTrueTypeKernSubTableFormat0>();
            S.SubTableFormat0->FNumOfKerningPairs = U16();
            S.SubTableFormat0->FSearchRange = U16();
            S.SubTableFormat0->FEntrySelector = U16();
            S.SubTableFormat0->FRangeShift = U16();
        }
        T->KernSubTables.push_back(std::move(S));
        // A length below the 6-byte header would seek back into the same subtable, and a length of
        // 0 would read it again and again. The value is taken from the list because S has been
        // moved from.
        if (T->KernSubTables.back().Length < 6)
            break;
        SeekTo(Start + T->KernSubTables.back().Length);
    }
    FKernTable = std::move(T);
}

void TqvTTFHandler::ReadLtshTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeLtshTable>();
    T->FVersion = U16();
    T->FNumOfGlyphs = U16();
    // One byte per glyph, cut to what the table still holds.
    T->FYPels = FBinaryReader->ReadBytes(static_cast<int>(std::min<int64_t>(T->FNumOfGlyphs, Room(1))));
    FLtshTable = std::move(T);
}

void TqvTTFHandler::ReadPcltTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypePcltTable>();
    T->FVersion = Fixed();
    T->FFontNumber = U32();
    T->FPitch = U16();
    T->FXHeight = U16();
    T->FStyle = U16();
    T->FTypeFamily = U16();
    T->FCapHeight = U16();
    T->FSymbolSet = U16();
    FPcltTable = std::move(T);
}

void TqvTTFHandler::ReadVheaTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeVheaTable>();
    T->FVersion = Fixed();
    // The order is that of the file, as the loop below reads straight through.
    int16_t* Fields[] = {&T->FAscent, &T->FDescent, &T->FLineGap, &T->FAdvanceHeightMax,
                         &T->FMinTopSideBearing, &T->FMinBottomSideBearing, &T->FYMaxExtent,
                         &T->FCaretSlopeRise, &T->FCaretSlopeRun, &T->FCaretOffset, &T->FReserved1,
                         &T->FReserved2, &T->FReserved3, &T->FReserved4, &T->FMetricDataFormat};
    for (auto* F : Fields)
        *F = S16();
    T->FNumOfLongVerMetrics = U16();
    FVheaTable = std::move(T);
}

void TqvTTFHandler::ReadVmtxTable(uint32_t, int64_t AOffset)
{
    if (!FVheaTable || !FMaxpTable)
        return;
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeVmtxTable>();
    int64_t N = std::min<int64_t>(FVheaTable->FNumOfLongVerMetrics, Room(4));
    for (int64_t I = 0; I < N; ++I) {
        TqvTrueTypeVmtxLongVerMetric M;
        M.FAdvanceHeight = U16();
        M.FTopSideBearing = U16();
        T->FVMetrics.push_back(M);
    }
    // Glyphs after the long records store a top side bearing alone: 10 glyphs with 4 long records
    // leave 6. If there are more records than glyphs the number is negative and the loop does not
    // run.
    int64_t Rest = std::min<int64_t>(FMaxpTable->FNumOfGlyphs - N, Room(2));
    for (int64_t I = 0; I < Rest; ++I)
        T->FTopSideBearing.push_back(U16());
    FVmtxTable = std::move(T);
}

// ---- Character maps ----

void TqvTTFHandler::ReadCmapTable(uint32_t, int64_t AOffset)
{
    SeekTo(AOffset);
    auto T = std::make_unique<TqvTrueTypeCmapTable>();
    const int64_t TableEnd = FTableEnd;
    T->FVersion = U16();
    T->FNumOfEncodingTables = U16();
    // The records are collected first and their subtables read in a second pass, because a
    // subtable lies elsewhere and reading it moves the stream away from the list.
    for (int I = 0; I < T->FNumOfEncodingTables && Room(8) > 0; ++I) {
        auto E = std::make_unique<TqvTrueTypeCmapEncodingTable>();
        E->FPlatformID = U16();
        E->FEncodingID = U16();
        E->FOffset = U32();
        const std::map<int, TqvFontEncoding>* Map = nullptr;
        if (E->FPlatformID == 0)
            Map = &FUnicodeEncoding;
        else if (E->FPlatformID == 1)
            Map = &FMacintoshEncoding;
        else if (E->FPlatformID == 3)
            Map = &FMicrosoftEncoding;
        else
            break;
        // Unlike the name records, where an unknown ID just gets a tag, an unknown Macintosh or
        // Microsoft ID drops the map here, since its codes could not be asked for by encoding. An
        // unknown Unicode ID is still taken as Unicode.
        auto It = Map->find(E->FEncodingID);
        if (It == Map->end()) {
            if (E->FPlatformID != 0)
                continue; // an encoding we cannot name: skip this subtable, keep the others
            E->FEncoding = TqvFontEncoding::Unicode_1_0;
        } else
            E->FEncoding = It->second;
        T->FEncodingTables.push_back(std::move(E));
    }
    // Without 'maxp' the count is 0; formats 2, 4 and 12 then map nothing, while formats 0 and 6
    // still fill the map from codes to glyphs.
    int G = FMaxpTable ? FMaxpTable->FNumOfGlyphs : 0;
    // Sound fonts map each code of a subtable once and have a handful of subtables: overlapping
    // segments or many records pointing at one large subtable must not multiply the work.
    FCmapBudget = 8 * 65536;
    for (auto& E : T->FEncodingTables) {
        // Subtable offsets count from the start of the 'cmap' table, not from the record.
        int64_t Start = AOffset + E->FOffset;
        if (Start + 2 > TableEnd)
            continue;
        try {
            SeekTo(Start);
            FTableEnd = TableEnd;
            E->FFormat = U16();
            ReadCmapSubtable(*E, Start, TableEnd, G);
        } catch (const std::exception&) {
            // The subtable keeps what it mapped so far.
        }
    }
    FCmapTable = std::move(T);
}

void TqvTTFHandler::ReadCmapSubtable(TqvTrueTypeCmapEncodingTable& T, int64_t Start, int64_t End,
                                     int G)
{
    // Both directions are filled in place while reading, so an exception half way leaves the codes
    // mapped up to then. In Rev the index is the glyph and 0 means no code.
    auto& Map = T.FCharacterCodeToGlyphId;
    auto& Rev = T.FGlyphIdToCharacterCode;
    switch (T.FFormat) {
    case 0: {
        auto F = std::make_unique<TqvTrueTypeCmapFormat0>();
        F->FFormat = 0;
        F->FLength = U16();
        F->FVersion = U16();
        Bytes B = FBinaryReader->ReadBytes(256);
        FCmapBudget -= 256;
        if (FCmapBudget < 0)
            break;
        // Glyph indexes are single bytes here, so 256 places suffice whatever the font's glyph
        // count. If several codes share a glyph, the last one is kept in Rev.
        Rev.assign(256, 0);
        for (size_t C = 0; C < B.size(); ++C) {
            F->FGlyphIdArray[C] = B[C];
            Rev[B[C]] = static_cast<int>(C);
            Map[static_cast<int>(C)] = B[C];
        }
        T.FFormat0 = std::move(F);
        break;
    }
    case 2: {
        auto F = std::make_unique<TqvTrueTypeCmapFormat2>();
        F->FFormat = 2;
        F->FLength = U16();
        F->FVersion = U16();
        uint16_t MaxKey = 0;
        for (auto& K : F->FSubHeaderKeys) {
            K = U16();
            MaxKey = std::max(MaxKey, K);
        }
        const int64_t SubHeadersPos = FStream->GetPosition();
        // A key is the subheader's index times 8, so the largest key tells how many there are: 24
        // means subheaders 0 to 3, four in all.
        int NSub = MaxKey / 8 + 1;
        for (int I = 0; I < NSub; ++I) {
            TqvTrueTypeCmapFormat2SubHeader S;
            S.FFirstCode = U16();
            S.FEntryCount = U16();
            S.FIdDelta = S16();
            S.FIdRangeOffset = U16();
            F->FSubHeaders.push_back(S);
        }
        if (G > 0)
            Rev.assign(static_cast<size_t>(G), 0);
        auto Entry = [&](int K, int J) -> int {
            // idRangeOffset counts from the subheader's own idRangeOffset field.
            int64_t Pos = SubHeadersPos + 8 * static_cast<int64_t>(K) + 6 +
                          F->FSubHeaders[static_cast<size_t>(K)].FIdRangeOffset + 2 * int64_t(J);
            // The bound is the end of the whole 'cmap' table, not the subtable's own FLength. A
            // place outside reads as 0, which MapCode leaves unmapped.
            if (Pos < Start || Pos + 2 > End)
                return 0;
            SeekTo(Pos);
            return U16();
        };
        for (int H = 0; H < 256 && G > 0; ++H) {
            int K = F->FSubHeaderKeys[H] / 8;
            const auto& S = F->FSubHeaders[static_cast<size_t>(K)];
            auto MapCode = [&](int Code, int J) {
                if (--FCmapBudget < 0)
                    return;
                int V = Entry(K, J);
                if (V == 0)
                    return;
                // The delta is added modulo 65536: entry 5 with delta -3 gives glyph 2.
                int Glyph = (V + S.FIdDelta) & 0xFFFF;
                if (Glyph < G) {
                    Rev[static_cast<size_t>(Glyph)] = Code;
                    Map.emplace(Code, Glyph);
                }
            };
            // Subheader 0 is for one-byte codes, so H is itself the code and is mapped at most
            // once.
            if (K == 0) {
                if (H >= S.FFirstCode && H < S.FFirstCode + S.FEntryCount)
                    MapCode(H, H - S.FFirstCode);
            } else {
                // Here H is the lead byte and L the trail byte: 0x81 and 0x40 make code 0x8140.
                // The limit of 256 keeps L from spilling into the next lead byte's codes.
                for (int L = S.FFirstCode; L < std::min(256, S.FFirstCode + S.FEntryCount); ++L)
                    MapCode(H * 256 + L, L - S.FFirstCode);
            }
        }
        T.FFormat2 = std::move(F);
        break;
    }
    case 4: {
        auto F = std::make_unique<TqvTrueTypeCmapFormat4>();
        F->FFormat = 4;
        F->FLength = U16();
        F->FVersion = U16();
        // The file stores twice the number of segments.
        F->FSegCount = U16() / 2;
        F->FSearchRange = U16();
        F->FEntrySelector = U16();
        F->FRangeShift = U16();
        const int N = F->FSegCount;
        // A segment takes 2 bytes in each of four arrays. Throwing here, before anything is
        // mapped, leaves the subtable empty instead of filling lists for segments the data cannot
        // hold.
        if (Room(8) < N)
            throw BinaryReader::EReadError();
        for (int I = 0; I < N; ++I)
            F->FEndCount.push_back(U16());
        // The padding word sits between the end and the start codes; without reading it the three
        // arrays below would be off by one entry.
        F->FReservePad = U16();
        for (int I = 0; I < N; ++I)
            F->FStartCount.push_back(U16());
        for (int I = 0; I < N; ++I)
            F->FIdDelta.push_back(U16());
        // Needed later because a range offset counts from the position of its own slot in this
        // array.
        const int64_t RangeOffsetsPos = FStream->GetPosition();
        for (int I = 0; I < N; ++I)
            F->FIdRangeOffset.push_back(U16());
        const int64_t P = FStream->GetPosition();
        // The glyph array is read where needed, straight from the data (bounded by the table).
        if (G > 0)
            Rev.assign(static_cast<size_t>(G), 0);
        int64_t& Budget = FCmapBudget;
        // A code belongs to the first segment whose end reaches it, as the format's search
        // finds it: in a table out of order, codes a segment before already passed are unmapped.
        int Passed = -1;
        for (int I = 0; I < N && G > 0; ++I) {
            const int S = F->FStartCount[static_cast<size_t>(I)];
            int E = F->FEndCount[static_cast<size_t>(I)];
            int D = F->FIdDelta[static_cast<size_t>(I)], R = F->FIdRangeOffset[static_cast<size_t>(I)];
            // If an earlier segment ended at 100 and this one covers 50 to 120, only 101 to 120
            // are mapped from it.
            const int From = std::max(S, Passed + 1);
            // Updated before the tests below, so a segment that is skipped still counts as passed
            // for those after it.
            Passed = std::max(Passed, E);
            // Only the 0xFFFF end marker is left out: a segment that runs up to it still maps its
            // other codes.
            if (S == 0xFFFF || E < From)
                continue;
            if (E == 0xFFFF)
                E = 0xFFFE;
            // The whole segment is charged before it is walked, so one that exceeds the budget is
            // not mapped in part, and the rest of the subtable is given up with it.
            Budget -= E - From + 1;
            if (Budget < 0)
                break;
            for (int C = From; C <= E; ++C) {
                int Glyph;
                if (R == 0) {
                    // The sum wraps at 65536, which is how a negative delta works though it was
                    // read unsigned: code 65 with delta 65507 gives 65572, that is glyph 36.
                    Glyph = (C + D) & 0xFFFF;
                    if (Glyph < G) {
                        Rev[static_cast<size_t>(Glyph)] = C;
                        Map.emplace(C, Glyph);
                    }
                    continue;
                }
                // The address is the segment's own slot, plus its range offset, plus 2 bytes per
                // code. For segment 1 with offset 4 and the fourth code that is 2 + 4 + 6 = 12
                // bytes past the array's start. The distance is taken from S and not From, so a
                // segment with its front cut off still reads the right entries.
                int64_t Pos = RangeOffsetsPos + 2 * int64_t(I) + R + 2 * int64_t(C - S);
                (void)P;
                if (Pos < Start || Pos + 2 > End)
                    continue;
                SeekTo(Pos);
                int V = U16();
                // An entry of 0 means no glyph, and the delta must not be added to it, or it would
                // turn into a real index.
                if (V == 0)
                    continue;
                Glyph = (V + D) & 0xFFFF;
                if (Glyph < G) {
                    if (Rev[static_cast<size_t>(Glyph)] == 0)
                        Rev[static_cast<size_t>(Glyph)] = C;
                    Map.emplace(C, Glyph);
                }
            }
        }
        T.FFormat4 = std::move(F);
        break;
    }
    case 6: {
        auto F = std::make_unique<TqvTrueTypeCmapFormat6>();
        F->FFormat = 6;
        F->FLength = U16();
        F->FVersion = U16();
        F->FFirstCode = U16();
        F->FEntryCount = U16();
        // A list longer than the remaining budget is cut here and its first codes are kept, where
        // formats 0, 4 and 12 leave out the whole piece that does not fit.
        int64_t N = std::min<int64_t>({static_cast<int64_t>(F->FEntryCount), Room(2), std::max<int64_t>(FCmapBudget, 0)});
        FCmapBudget -= N;
        if (G > 0)
            Rev.assign(static_cast<size_t>(G), 0);
        for (int64_t J = 0; J < N; ++J) {
            int Glyph = U16();
            F->FGlyphIdArray.push_back(static_cast<uint16_t>(Glyph));
            int Code = F->FFirstCode + static_cast<int>(J);
            // Entries of 0 are stored too; FindGlyphID knows this format as dense and treats them
            // as unmapped.
            Map[Code] = Glyph;
            if (Glyph < G)
                Rev[static_cast<size_t>(Glyph)] = Code;
        }
        T.FFormat6 = std::move(F);
        break;
    }
    case 12: {
        // Groups of consecutive codes (beyond the basic plane too) on consecutive glyphs.
        U16(); // reserved
        U32(); // length
        U32(); // language
        const int64_t Groups = std::min<int64_t>(U32(), Room(12));
        if (G > 0)
            Rev.assign(static_cast<size_t>(G), 0);
        for (int64_t I = 0; I < Groups && G > 0; ++I) {
            // The three values are read in the order they are declared, which is their order in
            // the file. They are read before the test so that a rejected group is still stepped
            // over.
            const uint32_t First = U32(), Last = U32(), Glyph = U32();
            if (Last < First || Last > 0x10FFFF || Glyph >= uint32_t(G))
                continue;
            // Trimmed so that the glyph indexes stay below G, which also keeps the writes to Rev
            // in range: ten codes starting at glyph 95 of 100 map just five.
            const int64_t Count = std::min<int64_t>(int64_t(Last - First) + 1, int64_t(G) - Glyph);
            FCmapBudget -= Count;
            if (FCmapBudget < 0)
                break;
            for (int64_t K = 0; K < Count; ++K) {
                const int Code = int(First + K), Id = int(Glyph + K);
                Map.emplace(Code, Id);
                if (Rev[static_cast<size_t>(Id)] == 0)
                    Rev[static_cast<size_t>(Id)] = Code;
            }
        }
        break;
    }
    // Other formats leave the subtable in the list with its encoding and format number but without
    // any codes.
    default:
        break;
    }
}

const TqvTrueTypeCmapTable* TqvTTFHandler::GetCmapTable()
{
    // No places left means the maps were read before or the font has none; the pointer is null in
    // the second case.
    if (FCmapPlaces.empty())
        return FCmapTable.get();
    // Taken out of the member before reading, so a map that fails is not tried again on every
    // lookup.
    const std::vector<TCmapPlace> Places = std::move(FCmapPlaces);
    FCmapPlaces.clear();
    if (!FStream || !FBinaryReader)
        return nullptr;
    // Whoever reads the stream next finds it where it was.
    const int64_t Position = FStream->GetPosition(), TableEnd = FTableEnd;
    // Of several maps the last one that reads is kept.
    for (const TCmapPlace& P : Places) {
        FTableEnd = P.End;
        try {
            ReadCmapTable(P.Length, P.Offset);
        } catch (const std::exception&) {
            // A map that does not read is no map.
        }
    }
    FTableEnd = TableEnd;
    FStream->SetPosition(Position);
    // The handler keeps ownership, and the next Check discards the table.
    return FCmapTable.get();
}

// Rebuilds one member list and returns a reference to it, so a list held from an earlier call
// changes with it. The order is that of the file, and an encoding may appear more than once.
const std::vector<TqvFontEncoding>& TqvTTFHandler::GetSupportedEncodings()
{
    FEncodingList.clear();
    if (GetCmapTable())
        for (const auto& E : FCmapTable->FEncodingTables)
            FEncodingList.push_back(E->FEncoding);
    return FEncodingList;
}

// The 0 returned may mean an unmapped code or one mapped to glyph 0; FindGlyphID tells the two
// apart.
int TqvTTFHandler::GetGlyphID(int ACharCode, TqvFontEncoding AEncoding)
{
    int Result = 0;
    return FindGlyphID(ACharCode, AEncoding, Result) ? Result : 0;
}

bool TqvTTFHandler::FindGlyphID(int ACharCode, TqvFontEncoding AEncoding, int& AGlyphId)
{
    // With no encoding given, the first map in the file decides.
    if (AEncoding == TqvFontEncoding::None) {
        const auto& L = GetSupportedEncodings();
        if (L.empty())
            return false;
        AEncoding = L.front();
    }
    if (!GetCmapTable())
        return false;
    bool Found = false;
    // The loop does not stop at the first hit, so among several maps of the same encoding the last
    // one that has the code sets the glyph. If none has it, AGlyphId is left untouched.
    for (const auto& E : FCmapTable->FEncodingTables) {
        if (E->FEncoding != AEncoding)
            continue;
        const auto& M = E->FCharacterCodeToGlyphId;
        // The arrays of formats 0 and 6 hold every code of their range: glyph 0 there is how a
        // code is left out. Elsewhere a code that leads to glyph 0 is mapped to it.
        const bool Dense = E->FFormat == 0 || E->FFormat == 6;
        auto Look = [&](int C) {
            auto It = M.find(C);
            if (It == M.end() || (Dense && It->second == 0))
                return false;
            AGlyphId = It->second;
            return true;
        };
        // Symbol fonts commonly place their characters at 0xF000 and up, so a one-byte code that
        // is not found directly is tried there: 0x41 becomes 0xF041.
        if (Look(ACharCode) || (AEncoding == TqvFontEncoding::Microsoft_Symbol && ACharCode >= 0 &&
                                ACharCode <= 255 && Look(ACharCode + 0xF000)))
            Found = true;
    }
    return Found;
}

bool TqvTTFHandler::IsCharCodeAvailable(int ACharCode, TqvFontEncoding AEncoding)
{
    return GetGlyphID(ACharCode, AEncoding) != 0;
}

int TqvTTFHandler::GetGlyphID(const std::string& AGlyphName)
{
    // The index is built on the first lookup by name, as many fonts are never asked for one. Later
    // calls only search it, and an unknown name gives 0.
    if (!FNameToGlyphBuilt) {
        for (int I = 0; I < FNamedGlyphs; ++I)
            FNameToGlyph.emplace(GlyfName(I), I); // the lowest index wins
        FNameToGlyphBuilt = true;
    }
    auto It = FNameToGlyph.find(AGlyphName);
    return It != FNameToGlyph.end() ? It->second : 0;
}

std::string TqvTTFHandler::GetNameString(int APlatformA, int ANameID, int APlatformB)
{
    if (!FNameTable)
        return {};
    // The first record in file order that fits either platform wins, whatever its language.
    for (const auto& R : FNameTable->FNameRecords)
        if ((R.FPlatformID == APlatformA || R.FPlatformID == APlatformB) && R.FNameID == ANameID)
            return R.FData;
    return {};
}

std::string TqvTTFHandler::RemoveHashZero(const std::string& AString)
{
    std::string R;
    // Drops zero bytes wherever they stand; the two characters "#0" are left in place, unlike in
    // ReadNameTable.
    for (char C : AString)
        if (C != 0)
            R.push_back(C);
    return R;
}

int TqvTTFHandler::FindIndex(const std::string (&AStrArray)[25], const std::string& AKeyToFind)
{
    for (int I = 0; I < 25; ++I)
        if (AStrArray[I] == AKeyToFind)
            return I;
    return -1;
}

// The width is in font units, not scaled to a size, and is 0 when there are no metrics or the
// index is negative.
int TqvTTFHandler::GetAdvanceWidth(int AGlyphId)
{
    if (!FHmtxTable || FHmtxTable->FHMetrics.empty() || AGlyphId < 0)
        return 0;
    // A composite may take its metrics from one of its components (flag USE_MY_METRICS).
    for (int Depth = 0; Depth < kMaxComponentDepth; ++Depth) {
        int Next = MetricsComponent(AGlyphId);
        if (Next < 0)
            break;
        AGlyphId = Next;
    }
    // With three records, glyph 10 uses the last one; fixed-pitch fonts rely on this to store a
    // single width.
    size_t I = std::min(static_cast<size_t>(AGlyphId), FHmtxTable->FHMetrics.size() - 1);
    return FHmtxTable->FHMetrics[I].FAdvanceWidth;
}

// Gives the font's values as text under fixed keys. A missing table does not remove its keys,
// apart from the combined bounding box: a default-constructed table supplies the values instead.
std::map<std::string, std::string> TqvTTFHandler::GetAllProperties()
{
    std::map<std::string, std::string> P;
    auto Num = [](auto V) { return std::to_string(V); };
    // Prints 12.5 as "12.5", where std::to_string would give "12.500000".
    auto Flt = [](double V) {
        char B[48];
        std::snprintf(B, sizeof B, "%g", V);
        return std::string(B);
    };
    P["FontName"] = GetFontName();
    P["Descender"] = Num(FHheaTable ? FHheaTable->FDescender : 0);
    P["UnitsPerEm"] = Num(FHeadTable ? FHeadTable->FUnitsPerEm : 0);
    if (FHeadTable)
        P["BBox- XMin, YMin, XMax, YMax"] = Flt(FHeadTable->FXMin) + "," + Flt(FHeadTable->FYMin) +
                                            "," + Flt(FHeadTable->FXMax) + "," + Flt(FHeadTable->FYMax);
    std::string Enc;
    // Asking for the encodings parses the character maps if that has not happened yet.
    for (auto E : GetSupportedEncodings())
        Enc += (Enc.empty() ? "" : ", ") + qvFontEngine::FontEncodingName(E);
    P["SupportedEncodings"] = Enc;
    P["TableCount"] = Num(FTableDirectory ? FTableDirectory->FNumTables : 0);
    std::string Tags;
    if (FTableDirectory)
        for (const auto& E : FTableDirectory->FTableEntries)
            Tags += E.FTag + "\r\n";
    P["AvailableTables"] = Tags;
    static const std::pair<const char*, int> Names[] = {
        {"Copyright Notice", 0}, {"FontFamilyName", 1}, {"FontSubFamilyName", 2},
        {"UniqueFontIdentifier", 3}, {"FullFontName", 4}, {"Version", 5}, {"PostscriptName", 6},
        {"Trademark", 7}, {"Manufacturer", 8}, {"Designer", 9}, {"Description", 10},
        {"VendorURL", 11}, {"DesignerURL", 12}, {"LicenseDescription", 13},
        {"LicenseInfoURL", 14}, {"PreferredFamily", 16}, {"PreferredSubFamily", 17},
        {"CompatibleFullName", 18}, {"SampleText", 19}};
    for (const auto& [Key, Id] : Names)
        P[Key] = GetNameString(0, Id, 3);
    const TqvTrueTypeHeadTable H = FHeadTable ? *FHeadTable : TqvTrueTypeHeadTable();
    P["Bbox_xMin"] = Num(H.FXMin);
    P["Bbox_yMin"] = Num(H.FYMin);
    P["Bbox_xMax"] = Num(H.FXMax);
    P["Bbox_yMax"] = Num(H.FYMax);
    const TqvTrueTypeHheaTable Hh = FHheaTable ? *FHheaTable : TqvTrueTypeHheaTable();
    P["HorizontalAscent"] = Num(Hh.FAscender);
    P["HorizontalDescent"] = Num(Hh.FDescender);
    P["HorizontalLineGap"] = Num(Hh.FLineGap);
    P["AdvanceWidthMax"] = Num(Hh.FAdvanceWidthMax);
    P["MinLeftSideBearing"] = Num(Hh.FMinLeftSideBearing);
    P["MinRightSideBearing"] = Num(Hh.FMinRightSideBearing);
    P["XMaxExtent"] = Num(Hh.FXMaxExtent);
    P["HorizontalCaretSlopeRise"] = Num(Hh.FCaretSlopeRise);
    P["HorizontalCaretSlopeRun"] = Num(Hh.FCaretSlopeRun);
    const TqvTrueTypeMaxpTable M = FMaxpTable ? *FMaxpTable : TqvTrueTypeMaxpTable();
    P["MaxPoints"] = Num(M.FMaxPoints);
    P["MaxContours"] = Num(M.FMaxContours);
    P["MaxCompositePoints"] = Num(M.FMaxCompositePoints);
    P["MaxCompositeContours"] = Num(M.FMaxCompositeContours);
    P["MaxZones"] = Num(M.FMaxZones);
    P["MaxTwilightPoints"] = Num(M.FMaxTwilightPoints);
    P["MaxStorage"] = Num(M.FMaxStorage);
    P["MaxFunctionDefs"] = Num(M.FMaxFunctionDefs);
    P["MaxInstructionDefs"] = Num(M.FMaxInstructionDefs);
    P["MaxStackElements"] = Num(M.FMaxStackElements);
    P["MaxSizeOfInstructions"] = Num(M.FMaxSizeOfInstructions);
    P["MaxComponentElements"] = Num(M.FMaxComponentElements);
    P["MaxComponentDepth"] = Num(M.FMaxComponentDepth);
    const TqvTrueTypeOS2Table O = FOs2Table ? *FOs2Table : TqvTrueTypeOS2Table();
    // The field is read unsigned, but shown as signed: 0xFFFF appears as -1.
    P["AvgCharWidth"] = Num(static_cast<int16_t>(O.FAvgCharWidth));
    P["Type"] = Num(O.FType);
    P["SubscriptXSize"] = Num(O.FSubscriptXSize);
    P["SubscriptYSize"] = Num(O.FSubscriptYSize);
    P["SubscriptXOffset"] = Num(O.FSubscriptXOffset);
    P["SubscriptYOffset"] = Num(O.FSubscriptYOffset);
    P["SuperscriptXSize"] = Num(O.FSuperscriptXSize);
    P["SuperscriptYSize"] = Num(O.FSuperscriptYSize);
    P["SuperscriptXOffset"] = Num(O.FSuperscriptXOffset);
    P["SuperscriptYOffset"] = Num(O.FSuperscriptYOffset);
    P["StrikeoutSize"] = Num(O.FStrikeoutSize);
    P["StrikeoutPosition"] = Num(O.FStrikeoutPosition);
    P["WeightClass"] = Num(O.FWeightClass);
    P["WidthClass"] = Num(O.FWidthClass);
    P["FirstCharIndex"] = Num(O.FFirstCharIndex);
    P["LastCharIndex"] = Num(O.FLastCharIndex);
    P["TypoAscender"] = Num(O.FTypoAscender);
    P["TypoDescender"] = Num(O.FTypoDescender);
    P["TypoLineGap"] = Num(O.FTypoLineGap);
    P["WinAscent"] = Num(O.FWinAscent);
    P["WinDescent"] = Num(O.FWinDescent);
    const TqvTrueTypePostTable Po = FPostTable ? TqvTrueTypePostTable{*FPostTable} : TqvTrueTypePostTable();
    P["ItalicAngle"] = Flt(Po.FItalicAngle);
    P["UnderlinePosition"] = Num(Po.FUnderlinePosition);
    P["UnderlineThickness"] = Num(Po.FUnderlineThickness);
    P["FixedPitch"] = Num(Po.FFixedPitch);
    P["MinMemType42"] = Num(Po.FMinMemType42);
    P["MaxMemType42"] = Num(Po.FMaxMemType42);
    P["MinMemType1"] = Num(Po.FMinMemType1);
    P["MaxMemType1"] = Num(Po.FMaxMemType1);
    const TqvTrueTypeVheaTable V = FVheaTable ? *FVheaTable : TqvTrueTypeVheaTable();
    P["VerticalAscent"] = Num(V.FAscent);
    P["VerticalDescent"] = Num(V.FDescent);
    P["VerticalLineGap"] = Num(V.FLineGap);
    P["AdvanceHeightMax"] = Num(V.FAdvanceHeightMax);
    P["MinTopSideBearing"] = Num(V.FMinTopSideBearing);
    P["MinBottomSideBearing"] = Num(V.FMinBottomSideBearing);
    P["YMaxExtent"] = Num(V.FYMaxExtent);
    P["VerticalCaretSlopeRise"] = Num(V.FCaretSlopeRise);
    P["VerticalCaretSlopeRun"] = Num(V.FCaretSlopeRun);
    P["VerticalCaretOffset"] = Num(V.FCaretOffset);
    return P;
}

// ---- Glyph outlines ----

int TqvTTFHandler::MetricsComponent(int AGlyphId)
{
    // Finds the component whose metrics a composite takes over, or -1 if the glyph is simple,
    // empty, damaged or has no such component. It needs the next glyph's offset as well, hence the
    // + 1. The caller must pass no negative index.
    if (!FLocaTable || FGlyfTableOffset < 0 || static_cast<size_t>(AGlyphId) + 1 >= FLocaTable->FRawOffsets.size())
        return -1;
    int64_t Offset = FLocaTable->FRawOffsets[static_cast<size_t>(AGlyphId)];
    int64_t End = std::min<int64_t>(FGlyfTableLength, FLocaTable->FRawOffsets[static_cast<size_t>(AGlyphId) + 1]);
    // An empty glyph is caught here too, since it ends where it starts.
    if (Offset + 10 > End)
        return -1;
    SeekTo(FGlyfTableOffset + Offset);
    Bytes Data = FBinaryReader->ReadBytes(static_cast<int>(End - Offset));
    TGlyphCursor Cur{Data.data(), Data.size()};
    try {
        // A count of zero or more means a simple glyph, which has no components.
        if (Cur.S16() >= 0)
            return -1;
        // Steps over the four 2-byte bounds to the first component record.
        Cur.Skip(8);
        for (;;) {
            uint16_t Flags = Cur.U16();
            int Component = Cur.U16();
            if (Flags & 0x200)
                return Component;
            // A record has no length of its own, so its flags must be followed exactly to reach
            // the next one. The two arguments take 4 bytes as words and 2 as bytes; then come one,
            // two or four scale values of 2 bytes, or none.
            Cur.Skip((Flags & 1) ? 4 : 2);
            Cur.Skip((Flags & 8) ? 2 : (Flags & 0x40) ? 4 : (Flags & 0x80) ? 8 : 0);
            // Flag 0x20 says that another component follows.
            if (!(Flags & 0x20))
                return -1;
        }
    } catch (const TGlyphCursor::EOverrun&) {
        return -1;
    }
}

TqvGlyphDrawingData* TqvTTFHandler::GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                        TqvFontEncoding)
{
    // The encoding plays no part because the glyph is already known. Glyph 0 may be asked for
    // here.
    return GetShapeForGlyphIndex(AGlyphId, AFontsize, Adpi, true);
}

TqvGlyphDrawingData* TqvTTFHandler::GetOutlineForGlyphName(const std::string& AGlyphName,
                                                          float AFontsize, int Adpi, TqvFontEncoding)
{
    int Id = GetGlyphID(AGlyphName);
    // GetGlyphID gives 0 for an unknown name, so glyph 0 cannot be drawn through its name.
    if (Id < 1)
        return nullptr;
    return GetShapeForGlyphIndex(Id, AFontsize, Adpi, true);
}

TqvGlyphDrawingData* TqvTTFHandler::GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                         TqvFontEncoding AEncoding)
{
    // A code the map sends to glyph 0 draws glyph 0's outline, as other readers draw it.
    int Id = 0;
    if (!FindGlyphID(ACharCode, AEncoding, Id))
        return nullptr;
    return GetShapeForGlyphIndex(Id, AFontsize, Adpi, true);
}

TqvGlyphDrawingData* TqvTTFHandler::GetShapeForGlyphIndex(int AGlyphId, float AFontsize, int Adpi,
                                                         bool ACanAddShape)
{
    // The cache owns the outlines handed out, so callers must neither delete a pointer nor keep it
    // past a later request, which may clear the cache.
    std::string Key = CacheKey(AGlyphId, AFontsize, Adpi);
    if (ACanAddShape) {
        auto It = FCache.find(Key);
        if (It != FCache.end())
            return It->second.get();
    }
    // Callers keep their own outlines where they need many: the cache stays small.
    if (FCache.size() >= kMaxCachedOutlines)
        FCache.clear();
    TComponentBudget Budget;
    TqvGlyphDrawingData* R = nullptr;
    // The catch below takes everything, because EOverrun is not derived from std::exception. A
    // glyph that ends too early thus gives no outline instead of an error in the caller.
    try {
        R = BuildShape(AGlyphId, AFontsize, Adpi, ACanAddShape, 0, Budget);
    } catch (...) {
        R = nullptr;
    }
    FPreTranslateX = FPreTranslateY = 0;
    // Failures are not cached, so an empty or broken glyph is examined again each time it is asked
    // for.
    if (!R)
        return nullptr;
    // Components are never cached: an outline handed out stays valid until the next request.
    std::unique_ptr<TqvGlyphDrawingData> Owned(R);
    if (!ACanAddShape) {
        // An outline built without shape marks differs from the normal one, so it gets a key of
        // its own and cannot be returned for an ordinary request.
        auto& Slot = FCache["component:" + Key];
        Slot = std::move(Owned);
        return Slot.get();
    }
    auto& Slot = FCache[Key];
    Slot = std::move(Owned);
    return Slot.get();
}

// Returns a new object that the caller must take over, or null for an empty, damaged or too large
// glyph. It may also throw when the bytes run out. Simple glyphs are drawn directly, and
// composites collect the results of recursive calls under a matrix.
TqvGlyphDrawingData* TqvTTFHandler::BuildShape(int AGlyphId, float AFontsize, int Adpi,
                                              bool ACanAddShape, int ADepth,
                                              TComponentBudget& ABudget)
{
    if (!FHeadTable || FHeadTable->FUnitsPerEm == 0 || !FLocaTable || FGlyfTableOffset < 0)
        return nullptr;
    // Size in points times dpi over 72 is the size of the em in pixels: 12 at 96 dpi gives 16, so
    // with 2048 units per em a coordinate of 1024 lands at 8.
    const long double Scale = static_cast<long double>(AFontsize) * Adpi / 72.0L;
    const long double Upem = FHeadTable->FUnitsPerEm;
    auto SX = [&](double V) { return static_cast<double>(V * Scale / Upem); };
    // Font coordinates grow upwards and device coordinates downwards, hence the minus.
    auto SY = [&](double V) { return static_cast<double>(-(V * Scale / Upem)); };

    const auto& Offs = FLocaTable->FOffsets;
    if (AGlyphId < 0 || static_cast<size_t>(AGlyphId) >= Offs.size())
        return nullptr;
    uint32_t Offset = Offs[static_cast<size_t>(AGlyphId)];
    if (Offset == TqvTrueTypeLocaTable::kEmptyGlyph)
        return nullptr;
    // The glyph's bytes end at the next offset, and never beyond "glyf" or the data.
    int64_t GlyfEnd = FGlyfTableLength;
    int64_t End = GlyfEnd;
    if (static_cast<size_t>(AGlyphId) + 1 < FLocaTable->FRawOffsets.size())
        End = std::min<int64_t>(GlyfEnd, FLocaTable->FRawOffsets[static_cast<size_t>(AGlyphId) + 1]);
    // Rejects a glyph without room for its 10-byte header, which includes one whose next offset
    // lies before its own.
    if (static_cast<int64_t>(Offset) + 10 > End)
        return nullptr;
    SeekTo(FGlyfTableOffset + Offset);
    // The whole description is copied out before any component is built, since the recursive calls
    // move the shared stream. The cursor then works on the copy alone.
    Bytes Data = FBinaryReader->ReadBytes(static_cast<int>(End - Offset));
    TGlyphCursor Cur{Data.data(), Data.size()};
    const int NumberOfContours = Cur.S16();
    Cur.Skip(8);

    auto Result = std::make_unique<TqvGlyphDrawingData>();
    if (NumberOfContours >= 0) {
        std::vector<uint16_t> EndPts(static_cast<size_t>(NumberOfContours));
        for (auto& E : EndPts)
            E = Cur.U16();
        uint16_t InstructionLength = Cur.U16();
        // The hinting program is not run, but it lies between the end points and the flags and has
        // to be stepped over.
        Cur.Skip(InstructionLength);
        if (NumberOfContours == 0)
            return nullptr;
        // End points must rise; otherwise contours would index outside the points.
        for (size_t I = 1; I < EndPts.size(); ++I)
            if (EndPts[I] < EndPts[I - 1])
                return nullptr;
        // The last end point is the index of the last point, so it sets the number of points,
        // 65536 at most.
        const size_t N = static_cast<size_t>(EndPts.back()) + 1;
        std::vector<uint8_t> Flags(N);
        for (size_t I = 0; I < N;) {
            uint8_t F = Cur.U8();
            Flags[I++] = F;
            // Bit 8 means that the next byte says how many more points have the same flag: 0x09
            // followed by 3 covers four points. The second test in the loop keeps a count that is
            // too large from writing past Flags.
            if (F & 8) {
                int Repeat = Cur.U8();
                for (; Repeat > 0 && I < N; --Repeat)
                    Flags[I++] = F;
            }
        }
        std::vector<TPoint> P(N);
        // Coordinates are stored as differences. The sum is kept in whole font units and scaled
        // point by point, so rounding does not build up along the outline.
        int32_t V = 0;
        for (size_t I = 0; I < N; ++I) {
            uint8_t F = Flags[I];
            // Bit 2 marks a one-byte difference whose sign is in bit 16: a byte of 5 means +5 with
            // that bit and -5 without it. When bit 2 is clear, bit 16 means the coordinate is
            // unchanged, and otherwise a signed word follows.
            if (F & 2)
                V += (F & 16) ? Cur.U8() : -static_cast<int32_t>(Cur.U8());
            else if (!(F & 16))
                V += Cur.S16();
            P[I].X = SX(static_cast<float>(V));
        }
        // The y differences follow after the last x, so they need a second pass with the sum back
        // at zero. Bits 4 and 32 play the parts that 2 and 16 play for x.
        V = 0;
        for (size_t I = 0; I < N; ++I) {
            uint8_t F = Flags[I];
            if (F & 4)
                V += (F & 32) ? Cur.U8() : -static_cast<int32_t>(Cur.U8());
            else if (!(F & 32))
                V += Cur.S16();
            P[I].Y = SY(static_cast<float>(V));
        }
        size_t First = 0;
        for (uint16_t LastPt : EndPts) {
            const size_t Last = LastPt;
            if (Last + 1 <= First) {
                // An empty contour (equal end points) draws nothing.
                continue;
            }
            auto On = [&](size_t I) { return (Flags[I] & 1) != 0; };
            // Start on an on-curve point: the first one, else the last, else the midpoint of the
            // two (a contour that begins off the curve).
            TPoint Start;
            // The chosen start point is left out of the walk so that it is not drawn to twice.
            size_t From = First, Stop = Last + 1; // points From..Stop-1 follow the start
            if (On(First)) {
                Start = P[First];
                From = First + 1;
            } else if (On(Last)) {
                Start = P[Last];
                Stop = Last;
            } else {
                // No point is used up as the start here, so the walk covers the whole contour. It
                // begins with P[First] as a control, and the curve after the loop comes back
                // through P[Last].
                Start = Mid(P[Last], P[First]);
            }
            Result->Add(MakeInstr(TqvGlyphDrawingCommand::otClosePath));
            TPoint Current = Start, Ctrl{0, 0};
            bool LastOn = true;
            // A control point waits in Ctrl until the next point shows where its curve ends. For
            // on A, off B, off C, on D with M midway between B and C, this draws A-B-M and then
            // M-C-D.
            for (size_t I = From; I < Stop; ++I) {
                if (On(I)) {
                    if (LastOn)
                        AddLine(*Result, Current, P[I]);
                    else
                        AddQuad(*Result, Current, Ctrl, P[I]);
                    Current = P[I];
                    LastOn = true;
                } else {
                    if (!LastOn) {
                        TPoint M = Mid(Ctrl, P[I]);
                        AddQuad(*Result, Current, Ctrl, M);
                        Current = M;
                    }
                    Ctrl = P[I];
                    LastOn = false;
                }
            }
            // A control still waiting at the end belongs to the curve that leads back to the
            // start; dropping it would flatten the last bend.
            if (!LastOn) {
                AddQuad(*Result, Current, Ctrl, Start);
                Result->Add(MakeInstr(TqvGlyphDrawingCommand::otClosePath));
            } else if (Current.X != Start.X || Current.Y != Start.Y) {
                Result->Add(MakeInstr(TqvGlyphDrawingCommand::otClosePath));
            }
            // A contour becomes a shape of its own only in a glyph drawn by itself. As a component
            // it carries no such mark, and the composite branch adds one after the whole
            // component.
            if (ACanAddShape)
                Result->Add(MakeInstr(TqvGlyphDrawingCommand::otAddShape));
            // Contours follow one another in the point list, so the next begins right after this
            // one's end point.
            First = Last + 1;
            if (Result->Count() > static_cast<int>(kMaxInstructionsPerGlyph))
                return nullptr;
        }
        return Result.release();
    }

    // Composite glyph.
    if (ADepth >= kMaxComponentDepth)
        return nullptr;
    // The same factor that SX applies, here for the component offsets.
    const double S = static_cast<double>(Scale / Upem);
    bool More = true;
    while (More) {
        // Counted before the component is read, so records are charged even if they lead nowhere.
        if (++ABudget.Components > kMaxComponentsPerGlyph)
            return nullptr;
        uint16_t Flags = Cur.U16();
        int Component = Cur.U16();
        int Arg1, Arg2;
        // The arguments are signed in both sizes, as an offset may point left or down.
        if (Flags & 1) {
            Arg1 = Cur.S16();
            Arg2 = Cur.S16();
        } else {
            Arg1 = Cur.S8();
            Arg2 = Cur.S8();
        }
        double A = 1, B = 0, C = 0, D = 1;
        // The values are signed with 14 fraction bits, so 0x4000 is 1 and 0x2000 is 0.5.
        auto F2Dot14 = [&]() { return Cur.S16() / 16384.0; };
        if (Flags & 8) {
            // A single value scales both axes.
            A = D = F2Dot14();
        } else if (Flags & 0x40) {
            A = F2Dot14();
            D = F2Dot14();
        } else if (Flags & 0x80) {
            A = F2Dot14();
            B = F2Dot14();
            C = F2Dot14();
            D = F2Dot14();
        }
        double Dx = 0, Dy = 0;
        if (Flags & 2) {
            Dx = Arg1;
            Dy = Arg2;
            // Offsets are in the parent's units unless the font asks for scaled offsets.
            if (Flags & 0x800) {
                // The offset grows with the length of the matrix row: at a scale of 0.5 an offset
                // of 100 becomes 50.
                Dx *= std::hypot(A, B);
                Dy *= std::hypot(C, D);
            }
        }
        More = (Flags & 0x20) != 0;
        // The result is wrapped at once, so it is freed on any return or exception below. Passing
        // false keeps simple components free of shape marks.
        std::unique_ptr<TqvGlyphDrawingData> Part(
            BuildShape(Component, AFontsize, Adpi, false, ADepth + 1, ABudget));
        // One component that cannot be drawn drops the whole glyph, so no partly built character
        // is shown.
        if (!Part || Part->Count() == 0)
            return nullptr;
        // The component's matrix in device space (y points down): b and c change sign.
        TMatrix Mc;
        Mc.M[0] = A;
        Mc.M[1] = -B;
        Mc.M[2] = -C;
        Mc.M[3] = D;
        // The offset is rounded to whole font units before it is scaled. That matters for scaled
        // offsets, which may have a fraction: 33.4 counts as 33.
        Mc.M[4] = std::nearbyint(Dx) * S;
        Mc.M[5] = -(std::nearbyint(Dy) * S);
        // A component that is itself composite brings shapes with matrices of their own: each is
        // composed with this component's matrix.
        TMatrix Pending;
        // True while a shape has its transform written but not yet its closing otAddShape.
        bool Open = false;
        auto Emit = [&](const TMatrix& M) {
            auto T = MakeInstr(TqvGlyphDrawingCommand::otTransform);
            for (int I = 0; I < 6; ++I)
                T.Arguments[I] = M.M[I];
            Result->Add(T);
        };
        // A simple component has neither transforms nor shape marks: its first instruction writes
        // Mc, and the mark is added after the loop. A composite one brings transform, outline and
        // mark in turn; its transform is held back in Pending and written combined with Mc.
        for (const auto& I : Part->Items()) {
            if (I.Command == TqvGlyphDrawingCommand::otTransform) {
                for (int K = 0; K < 6; ++K)
                    Pending.M[K] = I.Arguments[K];
                continue;
            }
            if (I.Command == TqvGlyphDrawingCommand::otAddShape) {
                if (!Open)
                    Emit(Compose(Mc, Pending));
                Result->Add(I);
                // Back to the identity, so that the matrix of one nested shape does not carry over
                // to the next.
                Pending = TMatrix();
                Open = false;
                continue;
            }
            // The transform has to stand before the first instruction of the shape it applies to,
            // and once per shape.
            if (!Open) {
                Emit(Compose(Mc, Pending));
                Open = true;
            }
            Result->Add(I);
        }
        // Closes the shape of a component that brought no mark of its own, so the next component's
        // matrix starts a new one.
        if (Open)
            Result->Add(MakeInstr(TqvGlyphDrawingCommand::otAddShape));
        if (Result->Count() > static_cast<int>(kMaxInstructionsPerGlyph))
            return nullptr;
    }
    return Result.release();
}

} // namespace qv
