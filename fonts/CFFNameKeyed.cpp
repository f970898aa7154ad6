/*
 * Rebuilds chosen glyphs of a CFF face as a small name-keyed CFF font, and tells whether a CFF
 * program is CID-keyed. NameKeyedCFF subsets the face, parses the subset with TqvType1CFFHandler,
 * gives the kept glyphs names and explicit widths, and then serialises the new font itself. The
 * Put helpers append DICT and charstring numbers to a byte buffer, IndexOf wraps byte strings into
 * an INDEX, and WidthOperand finds a width already present in a charstring. Sizes are worked out
 * first and offsets derived from them, so the parts must be summed and written in the same order.
 */
#include "fonts/CFFNameKeyed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "fonts/CFFHandler.h"
#include "fonts/CFFStandardData.h"
#include "fonts/CFFStructure.h"
#include "platform/base/FontSubset.h"

namespace qv {

namespace {

// DICT operator keys (CFFStructure's numbering: 12 b1 is 120 + b1 or 1200 + b1).
constexpr int kFontBBox = 5, kCharset = 15, kCharStrings = 17, kPrivate = 18, kSubrs = 19,
              kDefaultWidthX = 20, kNominalWidthX = 21, kFontMatrix = 127;
// Top DICT entries that hold plain numbers (no strings, no offsets) and so are copied as they are.
constexpr int kKeptTopKeys[] = {kFontBBox, 121, 122, 123, 124, 125, 126, 128};

void PutOperator(Bytes& O, int AKey)
{
    // 1200 is tested first because those keys would also pass the test for 120. Key 127
    // (FontMatrix) becomes the bytes 12 7.
    if (AKey >= 1200) {
        O.push_back(12);
        O.push_back(uint8_t(AKey - 1200));
    } else if (AKey >= 120) {
        O.push_back(12);
        O.push_back(uint8_t(AKey - 120));
    } else {
        O.push_back(uint8_t(AKey));
    }
}

// The 5-byte integer form, so that an offset's size does not depend on its value.
void PutInt5(Bytes& O, int64_t V)
{
    const uint32_t u = uint32_t(int32_t(V));
    O.insert(O.end(), {29, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
}

// Integers in the forms DICTs and Type 2 charstrings share; false when V needs another form.
bool PutSmallInt(Bytes& O, double V)
{
    // The equality is false for NaN, so NaN is refused here, and the range check comes before the
    // cast so that int(V) is representable.
    if (!(V == std::nearbyint(V)) || V < -32768 || V > 32767)
        return false;
    const int v = int(V);
    if (v >= -107 && v <= 107) {
        O.push_back(uint8_t(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // Example: 1000 less 108 is 892, so the bytes are 247 + 3 = 250 and 124; -1000 gives 254
        // and 124 in the branch below.
        O.push_back(uint8_t(247 + ((v - 108) >> 8)));
        O.push_back(uint8_t((v - 108) & 0xFF));
    } else if (v >= -1131 && v <= -108) {
        O.push_back(uint8_t(251 + ((-v - 108) >> 8)));
        O.push_back(uint8_t((-v - 108) & 0xFF));
    } else {
        O.insert(O.end(), {28, uint8_t((v >> 8) & 0xFF), uint8_t(v & 0xFF)});
    }
    return true;
}

void PutDictNumber(Bytes& O, double V)
{
    if (!std::isfinite(V))
        V = 0;
    if (PutSmallInt(O, V))
        return;
    // The 29 form belongs to DICTs alone: in a charstring that byte is callgsubr, which is why
    // this step is not part of PutSmallInt.
    if (V == std::nearbyint(V) && std::fabs(V) <= 2147483647.0) {
        PutInt5(O, int64_t(V));
        return;
    }
    // A real as nibbles: digits, '.' a, 'E' b, 'E-' c, '-' e, end f.
    char text[40];
    // Example: 0.001 gives the nibbles 0 a 0 0 1 f, written as the byte 30 followed by hex 0A 00
    // 1F. 1e-05 needs a second f to fill its last byte, giving hex 1C 05 FF.
    std::snprintf(text, sizeof text, "%.9g", V);
    std::vector<uint8_t> nibbles;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            nibbles.push_back(uint8_t(*p - '0'));
        } else if (*p == '.') {
            nibbles.push_back(0xA);
        } else if (*p == '-') {
            nibbles.push_back(0xE);
        } else if (*p == 'e' || *p == 'E') {
            if (p[1] == '-') {
                nibbles.push_back(0xC);
                ++p;
            } else {
                nibbles.push_back(0xB);
                if (p[1] == '+')
                    ++p;
            }
        }
    }
    nibbles.push_back(0xF);
    if (nibbles.size() % 2)
        nibbles.push_back(0xF);
    O.push_back(30);
    for (size_t i = 0; i < nibbles.size(); i += 2)
        O.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
}

void PutEntry(Bytes& O, const TqvCFFDictEntry& E)
{
    for (double v : E.FOperands)
        PutDictNumber(O, v);
    PutOperator(O, E.FOperatorKey);
}

// A charstring number: the small integer forms, else 16.16 fixed.
void PutCharStringNumber(Bytes& O, double V)
{
    if (PutSmallInt(O, V))
        return;
    // Clamping keeps the scaled value inside 32 bits. Example: 500.5 * 65536 is 32800768, written
    // as 255 and then hex 01 F4 80 00.
    const uint32_t u = uint32_t(int32_t(std::lround(std::clamp(V, -32768.0, 32767.0) * 65536.0)));
    O.insert(O.end(), {255, uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)});
}

// Offsets in an INDEX count from the byte before the data, so the first is 1 and the last is 1
// plus the total size; that last one decides the offset width. Items of 3 and 2 bytes give the
// count 00 02, offset size 01, offsets 01 04 06 and 5 data bytes, 11 in all. An empty INDEX is its
// two count bytes alone. The count has 16 bits, so AItems must not exceed 65535 entries.
Bytes IndexOf(const std::vector<Bytes>& AItems)
{
    Bytes out{uint8_t(AItems.size() >> 8), uint8_t(AItems.size())};
    if (AItems.empty())
        return out;
    uint64_t last = 1;
    for (const Bytes& b : AItems)
        last += b.size();
    const int offSize = last <= 0xFF ? 1 : last <= 0xFFFF ? 2 : last <= 0xFFFFFF ? 3 : 4;
    out.push_back(uint8_t(offSize));
    const auto putOffset = [&](uint64_t V) {
        for (int k = offSize - 1; k >= 0; --k)
            out.push_back(uint8_t(V >> (8 * k)));
    };
    uint64_t offset = 1;
    putOffset(offset);
    for (const Bytes& b : AItems)
        putOffset(offset += b.size());
    for (const Bytes& b : AItems)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// The width operand of a Type 2 charstring without subroutine calls: true when the first
// stack-clearing operator finds one argument more than it takes, with that first argument's value
// and the position after it.
bool WidthOperand(const Bytes& CS, size_t& AEnd, double& AValue)
{
    size_t p = 0;
    int args = 0;
    while (p < CS.size()) {
        const int b0 = CS[p];
        size_t len = 0;
        double v = 0;
        if (b0 == 28) {
            len = 3;
            if (p + 2 < CS.size())
                v = int16_t(CS[p + 1] << 8 | CS[p + 2]);
        } else if (b0 >= 32 && b0 <= 246) {
            len = 1;
            v = b0 - 139;
        } else if (b0 >= 247 && b0 <= 254) {
            len = 2;
            if (p + 1 < CS.size())
                v = b0 <= 250 ? (b0 - 247) * 256 + CS[p + 1] + 108 : -(b0 - 251) * 256 - CS[p + 1] - 108;
        } else if (b0 == 255) {
            len = 5;
            if (p + 4 < CS.size())
                v = int32_t(uint32_t(CS[p + 1]) << 24 | uint32_t(CS[p + 2]) << 16 | uint32_t(CS[p + 3]) << 8 |
                            CS[p + 4]) / 65536.0;
        } else {
            // A width shows as a surplus argument: stems take pairs, so an odd count reveals it;
            // endchar takes none, or four in its accent form. Example: 100 50 hmoveto has two
            // arguments where one is taken, so 100 is the width operand. An operator not listed
            // ends the search with no width.
            bool width = false;
            switch (b0) {
            case 1: case 3: case 18: case 23: case 19: case 20: width = args % 2 == 1; break; // stems, masks
            case 21: width = args > 2; break;                                             // rmoveto
            case 22: case 4: width = args > 1; break;                                     // h/vmoveto
            case 14: width = args == 1 || args == 5; break;                               // endchar
            default: break;
            }
            return width;
        }
        // A number cut off by the end of the data also ends the search with no width.
        if (p + len > CS.size())
            return false;
        // Only the first argument can be the width. Both outputs are set even if the answer turns
        // out false, so a caller must go by the return value.
        if (args == 0) {
            AEnd = p + len;
            AValue = v;
        }
        ++args;
        p += len;
    }
    return false;
}

// Drops the noise a float shows once widened to double: 0.001f would print as 0.00100000005 with
// the nine digits of PutDictNumber, but comes back from here as 0.001.
double Rounded7(double V)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.7g", V);
    return std::strtod(text, nullptr);
}

} // namespace

bool IsCIDKeyedCFF(const Bytes& ACFF)
{
    if (ACFF.size() < 4 || !AcceptCFFHeader(ACFF, 0))
        return false;
    // The third header byte is the header size, which is where the Name INDEX starts. That INDEX
    // is read only to move the reader on to the Top DICT INDEX.
    TqvByteArrayReader r(std::make_shared<const Bytes>(ACFF), ACFF[2]);
    TqvCFFHeaderAndIndexReader::ReadIndexData(r); // names
    const auto top = TqvCFFHeaderAndIndexReader::ReadIndexData(r);
    const Bytes first = top->GetBytes1(0);
    try {
        return TqvCFFHeaderAndIndexReader::ReadDictData(first, 0, first.size()).GetEntry("ROS") != nullptr;
    } catch (const EDolvrin&) {
        // A Top DICT that cannot be decoded counts as not CID-keyed.
        return false;
    }
}

bool FaceHasCIDKeyedCFF(const Bytes& AData, int AIndex)
{
    return IsCIDKeyedCFF(FaceTable(AData, AIndex, "CFF "));
}

Bytes NameKeyedCFF(const Bytes& AData, int AIndex, const std::string& AFontName,
                   const std::vector<TqvNamedGlyph>& AGlyphs)
{
    // Glyph 0 is asked for first, because a CFF font needs .notdef as its glyph 0.
    std::vector<uint32_t> wanted{0};
    for (const TqvNamedGlyph& g : AGlyphs)
        wanted.push_back(g.Glyph);
    std::map<uint32_t, uint32_t> oldToNew;
    Bytes cff = SubsetCFFProgram(AData, AIndex, wanted, oldToNew);
    if (cff.empty())
        return {};
    TqvType1CFFHandler handler;
    // Must come before Check, which parses the data: it makes the handler read FDArray, FDSelect
    // and the private dictionary of each font dictionary.
    handler.SetIsCID(true);
    TqvByteArrayReader reader(std::make_shared<const Bytes>(std::move(cff)));
    try {
        if (!handler.Check(reader))
            return {};
    } catch (const EDolvrin&) {
        return {};
    }
    const TqvCFFDataLayout* layout = handler.FirstLayout();
    if (!layout || layout->NumGlyphs() == 0 || layout->FPrivates.empty())
        return {};

    struct Glyph {
        int Index; // in the subset
        std::string Name;
    };
    std::vector<Glyph> glyphs{{0, ".notdef"}};
    std::set<std::string> names{".notdef"};
    for (const TqvNamedGlyph& g : AGlyphs) {
        const auto it = oldToNew.find(g.Glyph);
        // The name is inserted last, so a glyph dropped for another reason does not use up its
        // name. The position in glyphs becomes the glyph index of the new font.
        if (g.Glyph == 0 || g.Name.empty() || it == oldToNew.end() || int64_t(it->second) >= layout->NumGlyphs() ||
            !names.insert(g.Name).second)
            continue;
        glyphs.push_back({int(it->second), g.Name});
    }

    // One private dictionary for all: the one most glyphs use. Widths move into the charstrings
    // (over a nominal width of 0), since each font dictionary counted them from its own.
    std::map<const TqvCFFPrivate*, int> votes;
    // .notdef votes only when it is alone, so the map has at least one entry for begin() below. On
    // a tie the earlier entry of the map stays, since only a larger count replaces it.
    for (size_t i = glyphs.size() > 1 ? 1 : 0; i < glyphs.size(); ++i)
        ++votes[layout->PrivateOf(glyphs[i].Index)];
    const TqvCFFPrivate* chosen = votes.begin()->first;
    for (const auto& [p, n] : votes)
        if (n > votes[chosen])
            chosen = p;

    std::vector<Bytes> charStrings;
    std::vector<Bytes> strings;
    // Charset format 0: the format byte, then a two-byte SID for each glyph from 1 on.
    Bytes charset{0};
    for (const Glyph& g : glyphs) {
        const Bytes cs = layout->CharString(g.Index);
        const TqvCFFPrivate* own = layout->PrivateOf(g.Index);
        size_t end = 0;
        double operand = 0;
        const bool explicitWidth = WidthOperand(cs, end, operand);
        // Example: with a nominal width of 500, an operand of 100 means 600, and 600 is what goes
        // in front of the new charstring; the old operand is cut away through end.
        const double width = explicitWidth ? own->FNominalWidthX + operand : own->FDefaultWidthX;
        Bytes out;
        PutCharStringNumber(out, width);
        // An empty charstring still gets its font dictionary's default width, and endchar
        // completes it as a blank glyph.
        if (cs.empty())
            out.push_back(14); // endchar
        else
            out.insert(out.end(), cs.begin() + std::ptrdiff_t(explicitWidth ? end : 0), cs.end());
        charStrings.push_back(std::move(out));
        if (&g == &glyphs.front())
            continue; // .notdef has no charset entry
        // Names outside the predefined strings are numbered by their place in the String INDEX:
        // the first gets SID 391, the second 392, so the SID is taken before the name is appended.
        // Names are unique here, so no string is stored twice.
        int sid = TqvCFFStandardStrings::GetSID(g.Name);
        if (sid < 0) {
            sid = TqvCFFStandardStrings::Count + int(strings.size());
            strings.emplace_back(g.Name.begin(), g.Name.end());
        }
        charset.push_back(uint8_t(sid >> 8));
        charset.push_back(uint8_t(sid));
    }

    Bytes priv;
    // Subrs is an offset within the old program. The two width entries are left out so that both
    // default to 0, matching the full widths written above.
    for (const TqvCFFDictEntry& e : chosen->FDict.FDictEntries)
        if (e.FOperatorKey >= 0 && e.FOperatorKey != kSubrs && e.FOperatorKey != kDefaultWidthX &&
            e.FOperatorKey != kNominalWidthX)
            PutEntry(priv, e);

    const std::vector<float>& matrix = layout->FFontMatrix;
    // Leaving ROS out is what makes the font name-keyed. priv must be complete before the first
    // call, as its size is written here.
    const auto topDict = [&](int64_t ACharset, int64_t ACharStrings, int64_t APrivate) {
        Bytes t;
        for (const TqvCFFDictEntry& e : layout->FTopDict.FDictEntries)
            for (int key : kKeptTopKeys)
                if (e.FOperatorKey == key)
                    PutEntry(t, e);
        // The layout's matrix is the Top DICT's after the first font dictionary's.
        if (matrix.size() == 6) {
            for (float v : matrix)
                PutDictNumber(t, Rounded7(v));
            PutOperator(t, kFontMatrix);
        } else if (const TqvCFFDictEntry* m = layout->FTopDict.GetEntry(kFontMatrix)) {
            PutEntry(t, *m);
        }
        PutInt5(t, ACharset);
        PutOperator(t, kCharset);
        PutInt5(t, ACharStrings);
        PutOperator(t, kCharStrings);
        PutInt5(t, int64_t(priv.size()));
        PutInt5(t, APrivate);
        PutOperator(t, kPrivate);
        return t;
    };

    const Bytes header{1, 0, 4, 4};
    const Bytes nameIndex = IndexOf({Bytes(AFontName.begin(), AFontName.end())});
    const Bytes stringIndex = IndexOf(strings);
    const Bytes globalSubrs = IndexOf({});
    const Bytes charStringIndex = IndexOf(charStrings);
    // Offsets are 5-byte integers, so the Top DICT's size is known before they are.
    const size_t topSize = IndexOf({topDict(0, 0, 0)}).size();
    // Example: with a two-letter font name (7 bytes), a Top DICT INDEX of 40 and no own strings,
    // the charset starts at 4 + 7 + 40 + 2 + 2 = 55. One glyph besides .notdef makes it 3 bytes
    // long, so the charstrings start at 58.
    const int64_t charsetAt = int64_t(header.size() + nameIndex.size() + topSize + stringIndex.size() + globalSubrs.size());
    const int64_t charStringsAt = charsetAt + int64_t(charset.size());
    const int64_t privateAt = charStringsAt + int64_t(charStringIndex.size());
    const Bytes topIndex = IndexOf({topDict(charsetAt, charStringsAt, privateAt)});

    Bytes out;
    // The list must keep the order used in the sums above, or the offsets would point into the
    // wrong part.
    for (const Bytes* part : std::initializer_list<const Bytes*>{&header, &nameIndex, &topIndex, &stringIndex, &globalSubrs, &charset, &charStringIndex, &priv})
        out.insert(out.end(), part->begin(), part->end());
    return out;
}

} // namespace qv
