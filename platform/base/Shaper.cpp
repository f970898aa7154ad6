#include "platform/base/Shaper.h"

#include <fribidi.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/base/HeapChecks.h"
#include "platform/base/InstalledFonts.h"

namespace qv {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;
// Faces kept open and fallback lists kept sorted; beyond these the caches start again.
constexpr size_t kMaxOpenFaces = 64;
constexpr size_t kMaxFallbackLists = 256;
constexpr size_t kMaxFallbackFaces = 16;
constexpr size_t kMaxCharFaces = 4096;

struct HbFontDel { void operator()(hb_font_t* F) const { hb_font_destroy(F); } };
struct HbBufferDel { void operator()(hb_buffer_t* B) const { hb_buffer_destroy(B); } };

struct OpenFace {
    FT_Face Ft = nullptr;
    // The program of a face held in memory, kept as long as FreeType reads it.
    std::shared_ptr<const std::vector<uint8_t>> Data;
    std::unique_ptr<hb_font_t, HbFontDel> Font;
    int UnitsPerEm = 0;
    int Scale = 0;
    std::string Family;
    // The face and family every glyph of this face shares.
    const TqvGlyphFace* Names = nullptr;
    // Glyph extents read once per glyph (each read loads the outline), in pages of 256 glyphs.
    struct KnownExtents {
        hb_glyph_extents_t Extents{};
        bool Known = false;
    };
    std::vector<std::unique_ptr<KnownExtents[]>> ExtentPages;
    // The cmap's answer per character, in pages of 256 (glyph + 1; 0 = not asked yet): coverage
    // is asked for every character of every run, and FreeType's lookup is far slower.
    std::vector<std::unique_ptr<uint32_t[]>> GlyphPages;
    ~OpenFace()
    {
        Font.reset();
        if (Ft)
            FT_Done_Face(Ft);
    }
};

struct FaceLess {
    using is_transparent = void;
    bool operator()(const ShaperFace& A, const ShaperFace& B) const
    {
        return A.Index != B.Index ? A.Index < B.Index : A.File < B.File;
    }
};

// The installed faces that best cover some characters, and those of them that opened (as of
// the face cache's generation Opened was filled in).
struct FallbackList {
    std::vector<ShaperFace> Faces;
    std::vector<OpenFace*> Opened;
    uint64_t Generation = 0;
};

// Open faces and fallback lists are shared by every call; one call shapes at a time.
struct ShaperCache {
    std::mutex Lock;
    FT_Library Library = nullptr;
    std::map<ShaperFace, std::unique_ptr<OpenFace>, FaceLess> Faces;
    // Counts the clearings of Faces: pointers kept beside the fallback lists are then stale.
    uint64_t FacesGeneration = 1;
    std::map<std::string, FallbackList> Fallbacks;
    std::map<std::string, ShaperFace> Families;
    // The face found for one character alone, by family, style and character.
    std::map<std::string, ShaperFace> CharFaces;
    ~ShaperCache()
    {
        Faces.clear();
        if (Library)
            FT_Done_FreeType(Library);
    }
};

ShaperCache& Cache()
{
    static ShaperCache C;
    return C;
}

// Lock held.
OpenFace* Open(const ShaperFace& F)
{
    ShaperCache& C = Cache();
    if (F.File.empty())
        return nullptr;
    if (auto it = C.Faces.find(F); it != C.Faces.end())
        return it->second.get();
    if (!C.Library && FT_Init_FreeType(&C.Library) != 0) {
        C.Library = nullptr;
        return nullptr;
    }
    auto face = std::make_unique<OpenFace>();
    face->Data = HeldFontData(F.File);
    const FT_Error opened =
        face->Data ? FT_New_Memory_Face(C.Library, face->Data->data(), FT_Long(face->Data->size()), F.Index, &face->Ft)
                   : FT_New_Face(C.Library, F.File.c_str(), F.Index, &face->Ft);
    if (opened != 0) {
        face->Ft = nullptr;
        C.Faces[F] = nullptr;
        return nullptr;
    }
    const int upem = face->Ft->units_per_EM;
    // One pixel per font unit, so that unhinted advances are the font's own numbers.
    if (!FT_IS_SCALABLE(face->Ft) || upem <= 0 || FT_Set_Char_Size(face->Ft, 0, FT_F26Dot6(upem) * 64, 72, 72) != 0) {
        C.Faces[F] = nullptr;
        return nullptr;
    }
    face->UnitsPerEm = upem;
    face->Font.reset(hb_ft_font_create_referenced(face->Ft));
    hb_ft_font_set_load_flags(face->Font.get(), FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING);
    int xs = 0, ys = 0;
    hb_font_get_scale(face->Font.get(), &xs, &ys);
    face->Scale = xs > 0 ? xs : upem;
    face->Family = face->Ft->family_name ? face->Ft->family_name : "";
    face->Names = GlyphFaceRecord(F, face->Family);
    OpenFace* out = face.get();
    C.Faces[F] = std::move(face);
    return out;
}

hb_glyph_extents_t ExtentsOf(OpenFace* F, hb_codepoint_t G)
{
    const auto ask = [&] {
        hb_glyph_extents_t e{};
        if (!hb_font_get_glyph_extents(F->Font.get(), G, &e))
            e = {};
        return e;
    };
    // Glyph ids of OpenType faces are 16 bits.
    if (G > 0xFFFF)
        return ask();
    if (F->ExtentPages.empty())
        F->ExtentPages.resize(0x100);
    std::unique_ptr<OpenFace::KnownExtents[]>& page = F->ExtentPages[G >> 8];
    if (!page)
        page = std::make_unique<OpenFace::KnownExtents[]>(256);
    OpenFace::KnownExtents& slot = page[G & 0xFF];
    if (!slot.Known) {
        slot.Extents = ask();
        slot.Known = true;
    }
    return slot.Extents;
}

// The face's glyph of a character, 0 when it has none.
hb_codepoint_t NominalGlyph(OpenFace* F, char32_t C)
{
    constexpr size_t kPages = 0x110000 >> 8;
    const auto ask = [&] {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(F->Font.get(), C, &g) ? g : 0;
    };
    if (C >= 0x110000)
        return ask();
    if (F->GlyphPages.empty())
        F->GlyphPages.resize(kPages);
    std::unique_ptr<uint32_t[]>& page = F->GlyphPages[C >> 8];
    if (!page)
        page = std::make_unique<uint32_t[]>(256);
    uint32_t& slot = page[C & 0xFF];
    if (slot == 0)
        slot = ask() + 1;
    return slot - 1;
}

bool Covers(OpenFace* F, char32_t C)
{
    return F && NominalGlyph(F, C) != 0;
}

// Characters that draw nothing of their own: a face need not have them.
bool IsIgnorable(char32_t C)
{
    return C < 0x20 || (C >= 0x200B && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) ||
           (C >= 0x2060 && C <= 0x206F) || C == 0xFEFF || C == 0x00AD || (C >= 0xFE00 && C <= 0xFE0F) ||
           C == 0x034F || (C >= 0xE0100 && C <= 0xE01EF);
}

bool IsMark(char32_t C)
{
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), C)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        return true;
    default:
        return false;
    }
}

bool IsNeutralScript(hb_script_t S)
{
    return S == HB_SCRIPT_COMMON || S == HB_SCRIPT_INHERITED || S == HB_SCRIPT_UNKNOWN;
}

bool IsComplexScript(hb_script_t S)
{
    switch (S) {
    case HB_SCRIPT_COMMON: case HB_SCRIPT_INHERITED: case HB_SCRIPT_UNKNOWN: case HB_SCRIPT_LATIN:
    case HB_SCRIPT_GREEK: case HB_SCRIPT_CYRILLIC: case HB_SCRIPT_ARMENIAN: case HB_SCRIPT_GEORGIAN:
    case HB_SCRIPT_HAN: case HB_SCRIPT_HIRAGANA: case HB_SCRIPT_KATAKANA: case HB_SCRIPT_HANGUL:
    case HB_SCRIPT_BOPOMOFO:
        return false;
    default:
        return true;
    }
}

struct Item {
    int Start = 0; // code points
    int End = 0;
    FriBidiLevel Level = 0;
    hb_script_t Script = HB_SCRIPT_COMMON;
};

struct Shaped {
    hb_codepoint_t Gid;
    uint32_t Cluster; // code point index into the whole text
    hb_position_t Ax, Dx, Dy;
};

struct Piece {
    OpenFace* Face;
    int Start, End;
};

// A call's arrays, kept per thread and nesting depth (a callback may shape text of its own): fresh
// arrays of a long text's size cost heap round trips and page faults on every call, and those of
// each run as much again over a text of many short runs.
struct Scratch {
    std::vector<char32_t> Cps;
    std::vector<int> U16;
    std::vector<FriBidiLevel> Levels;
    std::vector<FriBidiCharType> Types;
    std::vector<FriBidiBracketType> Brackets;
    // Per run: the pieces of faces, their glyphs, the cluster starts, the fallback key.
    std::vector<Piece> Pieces;
    std::vector<std::vector<Shaped>> PieceGlyphs;
    std::vector<Shaped> Trial;
    std::vector<uint32_t> Starts;
    std::u32string Key32;
    std::string Key;
    std::vector<OpenFace*> Faces;
    std::u16string RunText;
    TqvGlyphList Glyphs;
};

class ScratchLease {
public:
    ScratchLease()
    {
        if (tDepth >= tPool.size())
            tPool.push_back(std::make_unique<Scratch>());
        S = tPool[tDepth++].get();
    }
    ~ScratchLease()
    {
        --tDepth;
        // Glyphs a callback that threw left behind.
        S->Glyphs.clear();
        // A very long text's arrays are not kept.
        constexpr size_t kKeptChars = size_t(1) << 20;
        if (S->Cps.capacity() > kKeptChars)
            *S = Scratch();
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() const { return *S; }

private:
    static thread_local std::vector<std::unique_ptr<Scratch>> tPool;
    static thread_local size_t tDepth;
    Scratch* S;
};
thread_local std::vector<std::unique_ptr<Scratch>> ScratchLease::tPool;
thread_local size_t ScratchLease::tDepth = 0;

bool IsExplicitOrIsolate(FriBidiCharType T)
{
    switch (T) {
    case FRIBIDI_TYPE_LRE: case FRIBIDI_TYPE_RLE: case FRIBIDI_TYPE_LRO: case FRIBIDI_TYPE_RLO:
    case FRIBIDI_TYPE_PDF: case FRIBIDI_TYPE_LRI: case FRIBIDI_TYPE_RLI: case FRIBIDI_TYPE_FSI:
    case FRIBIDI_TYPE_PDI:
        return true;
    default:
        return false;
    }
}

bool RaisesLevel(FriBidiCharType T)
{
    return T == FRIBIDI_TYPE_RTL || T == FRIBIDI_TYPE_AL || T == FRIBIDI_TYPE_AN;
}

// FriBidi's levels of one paragraph (its direction from the first strong character); false when
// FriBidi fails. A left-to-right paragraph without explicit embeddings, overrides, isolates or
// brackets is one isolating run sequence at level 0, and only the stretches around its
// right-to-left letters and Arabic numbers go to FriBidi: run lists for a whole long paragraph
// cost more than the levels themselves. A stretch starts and ends between two L characters,
// which gives the same levels: rules looking back stop at the L that starts it, those looking
// ahead see L there just as at its end, and it ends in no trailing whitespace. Between stretches
// every character is at level 0: with only L as strong type there, numbers become L and neutrals
// lie between L's. (Bracket pairs may span any distance, so text with brackets goes whole.)
bool ParagraphLevels(const FriBidiCharType* Types, const FriBidiBracketType* Brackets, int N,
                     FriBidiLevel* Levels)
{
    const auto levels = [&](int Start, int End, FriBidiParType Base) {
        return fribidi_get_par_embedding_levels_ex(Types + Start, Brackets + Start, End - Start, &Base,
                                                   Levels + Start) != 0;
    };
    bool stretches = true;
    for (int i = 0; i < N && stretches; ++i)
        stretches = !IsExplicitOrIsolate(Types[i]) && Brackets[i] == FRIBIDI_NO_BRACKET;
    if (stretches) {
        const FriBidiCharType* first = std::find_if(Types, Types + N, [](FriBidiCharType T) {
            return T == FRIBIDI_TYPE_LTR || T == FRIBIDI_TYPE_RTL || T == FRIBIDI_TYPE_AL;
        });
        stretches = first != Types + N && *first == FRIBIDI_TYPE_LTR;
    }
    if (!stretches)
        return levels(0, N, FRIBIDI_PAR_ON);
    const auto between = [&](int I) { return Types[I - 1] == FRIBIDI_TYPE_LTR && Types[I] == FRIBIDI_TYPE_LTR; };
    int done = 0;
    while (done < N) {
        int r = done;
        while (r < N && !RaisesLevel(Types[r]))
            ++r;
        if (r == N) {
            std::fill(Levels + done, Levels + N, FriBidiLevel(0));
            break;
        }
        int start = r;
        while (start > done && !between(start))
            --start;
        std::fill(Levels + done, Levels + start, FriBidiLevel(0));
        int end = r + 1;
        while (end < N && !between(end))
            ++end;
        if (!levels(start, end, FRIBIDI_PAR_LTR))
            return false;
        done = end;
    }
    return true;
}

// Levels and items of the code points in S.Cps, into S.Levels.
std::vector<Item> Itemize(Scratch& S)
{
    const std::vector<char32_t>& Cps = S.Cps;
    std::vector<FriBidiLevel>& Levels = S.Levels;
    const int n = static_cast<int>(Cps.size());
    Levels.assign(Cps.size(), 0);
    std::vector<FriBidiCharType>& types = S.Types;
    std::vector<FriBidiBracketType>& brackets = S.Brackets;
    types.resize(Cps.size());
    brackets.resize(Cps.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(Cps.data());
    fribidi_get_bidi_types(chars, n, types.data());
    // Without right-to-left letters, Arabic numbers and explicit embeddings, overrides or isolates,
    // the paragraph is left-to-right and every level is 0 (numbers after the start of
    // the paragraph take its L direction), so the levels need not be worked out.
    const bool bidi = std::any_of(types.begin(), types.end(), [](FriBidiCharType T) {
        return T == FRIBIDI_TYPE_RTL || T == FRIBIDI_TYPE_AL || T == FRIBIDI_TYPE_AN || IsExplicitOrIsolate(T);
    });
    if (bidi) {
        fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
        if (!ParagraphLevels(types.data(), brackets.data(), n, Levels.data()))
            std::fill(Levels.begin(), Levels.end(), FriBidiLevel(0));
    }

    std::vector<Item> items;
    hb_unicode_funcs_t* uf = hb_unicode_funcs_get_default();
    for (int i = 0; i < n; ++i) {
        const hb_script_t s = hb_unicode_script(uf, Cps[size_t(i)]);
        if (!items.empty() && items.back().Level == Levels[size_t(i)] &&
            (IsNeutralScript(s) || IsNeutralScript(items.back().Script) || s == items.back().Script)) {
            Item& it = items.back();
            if (IsNeutralScript(it.Script) && !IsNeutralScript(s))
                it.Script = s;
            it.End = i + 1;
            continue;
        }
        items.push_back({i, i + 1, Levels[size_t(i)], s});
    }
    return items;
}

// Visual order of the items, by their levels.
std::vector<int> VisualOrder(const std::vector<Item>& Items)
{
    std::vector<uint8_t> levels;
    levels.reserve(Items.size());
    for (const Item& it : Items)
        levels.push_back(static_cast<uint8_t>(it.Level));
    const std::vector<size_t> order = BidiVisualOrder(levels);
    return {order.begin(), order.end()};
}

// Shapes code points [Start, End) of Cps in one face into Out; glyphs in visual order.
void ShapeIn(OpenFace* F, const std::vector<char32_t>& Cps, int Start, int End, bool Rtl, hb_script_t Script,
             std::vector<Shaped>& out)
{
    out.clear();
    // One buffer per thread, cleared between runs: creating one per run costs as much as
    // shaping a short run.
    thread_local std::unique_ptr<hb_buffer_t, HbBufferDel> buf(hb_buffer_create());
    hb_buffer_clear_contents(buf.get());
    hb_buffer_add_utf32(buf.get(), reinterpret_cast<const uint32_t*>(Cps.data()), static_cast<int>(Cps.size()),
                        static_cast<unsigned>(Start), End - Start);
    hb_buffer_set_direction(buf.get(), Rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_buffer_set_script(buf.get(), IsNeutralScript(Script) ? HB_SCRIPT_LATIN : Script);
    hb_buffer_set_language(buf.get(), hb_language_get_default());
    hb_shape(F->Font.get(), buf.get(), nullptr, 0);
    unsigned count = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &count);
    hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), nullptr);
    if (!info || !pos)
        return;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        out.push_back({info[i].codepoint, info[i].cluster, pos[i].x_advance, pos[i].x_offset, pos[i].y_offset});
}

bool AnyMissing(const std::vector<Shaped>& S)
{
    return std::any_of(S.begin(), S.end(), [](const Shaped& g) { return g.Gid == 0; });
}

// Lock held. The installed faces that best cover the characters, after the requested family,
// those that open, in their order.
const std::vector<OpenFace*>& FallbacksFor(Scratch& S, int Start, int End, const std::string& Family)
{
    ShaperCache& C = Cache();
    std::u32string& key32 = S.Key32;
    key32.clear();
    for (int i = Start; i < End; ++i)
        if (!IsIgnorable(S.Cps[size_t(i)]))
            key32.push_back(S.Cps[size_t(i)]);
    std::sort(key32.begin(), key32.end());
    key32.erase(std::unique(key32.begin(), key32.end()), key32.end());
    std::string& key = S.Key;
    key.assign(Family);
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(key32.data()), key32.size() * sizeof(char32_t));
    auto it = C.Fallbacks.find(key);
    if (it == C.Fallbacks.end()) {
        if (C.Fallbacks.size() >= kMaxFallbackLists)
            C.Fallbacks.clear();
        FallbackList list;
        for (const InstalledFontMatch& m : SortInstalledFontsForText(key32, Family, kMaxFallbackFaces))
            list.Faces.push_back({m.File, m.Index});
        it = C.Fallbacks.emplace(key, std::move(list)).first;
    }
    FallbackList& list = it->second;
    if (list.Generation != C.FacesGeneration) {
        list.Opened.clear();
        for (const ShaperFace& f : list.Faces)
            if (OpenFace* o = Open(f))
                list.Opened.push_back(o);
        list.Generation = C.FacesGeneration;
    }
    return list.Opened;
}

// A cache key of a family and style: bold-only and italic-only must not meet.
std::string StyleKey(const PlatformFont& AFont)
{
    std::string key = AFont.Name;
    key.push_back('\0');
    key.push_back(AFont.Style.Contains(fsBold) ? 'b' : '-');
    key.push_back(AFont.Style.Contains(fsItalic) ? 'i' : '-');
    return key;
}

// Lock held. The installed face fontconfig picks for one character alone, when it has it. A
// run's sorted list ranks faces by the whole run and by what they add to all of it, so the one
// face that has a symbol may stand far behind its cut.
OpenFace* FaceForChar(char32_t Ch, const PlatformFont& AFont)
{
    // Characters no face has are many and cost a search each.
    if (!AnyInstalledFontHas(Ch))
        return nullptr;
    ShaperCache& C = Cache();
    std::string key = StyleKey(AFont);
    key.append(reinterpret_cast<const char*>(&Ch), sizeof(Ch));
    auto it = C.CharFaces.find(key);
    if (it == C.CharFaces.end()) {
        if (C.CharFaces.size() >= kMaxCharFaces)
            C.CharFaces.clear();
        ShaperFace f;
        if (auto m = FindInstalledFontForText(std::u32string(1, Ch), AFont.Name, AFont.Style.Contains(fsBold),
                                              AFont.Style.Contains(fsItalic)))
            f = {m->File, m->Index};
        it = C.CharFaces.emplace(std::move(key), std::move(f)).first;
    }
    OpenFace* face = Open(it->second);
    return Covers(face, Ch) ? face : nullptr;
}

// Lock held.
ShaperFace ResolveFace(const PlatformFont& AFont)
{
    if (!AFont.File.empty())
        return {AFont.File, AFont.Index};
    ShaperCache& C = Cache();
    const std::string key = StyleKey(AFont);
    if (auto it = C.Families.find(key); it != C.Families.end())
        return it->second;
    ShaperFace f;
    if (auto m = FindInstalledFont(AFont.Name, AFont.Style.Contains(fsBold), AFont.Style.Contains(fsItalic)))
        f = {m->File, m->Index};
    return C.Families[key] = f;
}

} // namespace

const TqvGlyphFace* GlyphFaceRecord(const ShaperFace& AFace, const std::string& AFontName)
{
    static std::mutex lock;
    // Never freed: glyphs may outlive every static object.
    static auto* records = new std::map<std::tuple<std::string, int, std::string>, std::unique_ptr<TqvGlyphFace>>();
    std::lock_guard<std::mutex> g(lock);
    auto& slot = (*records)[{AFace.File, AFace.Index, AFontName}];
    if (!slot)
        slot = std::make_unique<TqvGlyphFace>(TqvGlyphFace{AFace, AFontName});
    return slot.get();
}

ShaperFace FaceOfFont(const PlatformFont& AFont)
{
    std::lock_guard<std::mutex> g(Cache().Lock);
    return ResolveFace(AFont);
}

void ForgetFace(const ShaperFace& AFace)
{
    ShaperCache& C = Cache();
    std::lock_guard<std::mutex> g(C.Lock);
    if (C.Faces.erase(AFace) > 0)
        ++C.FacesGeneration;
}

int FaceUnitsPerEm(const ShaperFace& AFace)
{
    std::lock_guard<std::mutex> g(Cache().Lock);
    OpenFace* f = Open(AFace);
    return f ? f->UnitsPerEm : 0;
}

uint32_t FaceGlyphOf(const ShaperFace& AFace, char32_t AChar)
{
    std::lock_guard<std::mutex> g(Cache().Lock);
    OpenFace* f = Open(AFace);
    return f ? NominalGlyph(f, AChar) : 0;
}

std::vector<size_t> BidiVisualOrder(const std::vector<uint8_t>& ALevels)
{
    std::vector<size_t> order(ALevels.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    if (ALevels.empty())
        return order;
    const int top = *std::max_element(ALevels.begin(), ALevels.end());
    // The lowest odd level at or above the lowest one, present or not: numbers at level 2 in a
    // left-to-right line are turned twice and keep their order.
    const int lowOdd = *std::min_element(ALevels.begin(), ALevels.end()) | 1;
    for (int level = top; level >= lowOdd && level > 0; --level)
        for (size_t i = 0; i < order.size();) {
            if (ALevels[order[i]] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < order.size() && ALevels[order[j]] >= level)
                ++j;
            std::reverse(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(j));
            i = j;
        }
    return order;
}

std::vector<uint8_t> ParagraphBidiLevels(const std::u32string& AText)
{
    Scratch s;
    s.Cps.assign(AText.begin(), AText.end());
    Itemize(s);
    return {s.Levels.begin(), s.Levels.end()};
}

std::vector<uint8_t> SeenLineBidiLevels(const std::u32string& AText)
{
    const int n = static_cast<int>(std::min<size_t>(AText.size(), INT_MAX));
    std::vector<FriBidiCharType> types(static_cast<size_t>(n));
    const auto* chars = reinterpret_cast<const FriBidiChar*>(AText.data());
    fribidi_get_bidi_types(chars, n, types.data());
    int rtl = 0, ltr = 0;
    bool raises = false;
    for (const FriBidiCharType t : types) {
        rtl += t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL;
        ltr += t == FRIBIDI_TYPE_LTR;
        raises = raises || RaisesLevel(t) || IsExplicitOrIsolate(t);
    }
    if (!raises)
        return {};
    std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
    fribidi_get_bracket_types(chars, n, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(static_cast<size_t>(n));
    FriBidiParType base = rtl > ltr ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
        return {};
    return {levels.begin(), levels.end()};
}

bool IsBidiNonSpacingMark(char32_t C)
{
    return fribidi_get_bidi_type(C) == FRIBIDI_TYPE_NSM;
}

bool HasMissingGlyph(const TqvGlyphList& AGlyphs)
{
    return std::any_of(AGlyphs.begin(), AGlyphs.end(), [](const auto& g) { return g && g->GetID() == 0; });
}

void TqvGlyphInfo::StringAnalyze(const std::u16string& AText, const PlatformFont& AFont,
                                 const TqvScriptRunCallback& AScriptRunCallback)
{
    if (AText.empty() || !AScriptRunCallback)
        return;
    const ScratchLease scratch;
    // Code points with the UTF-16 offset of each; a lone surrogate stands as U+FFFD.
    std::vector<char32_t>& cps = (*scratch).Cps;
    std::vector<int>& u16 = (*scratch).U16;
    cps.clear();
    u16.clear();
    for (size_t i = 0; i < AText.size();) {
        char32_t c = AText[i];
        size_t len = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (AText[i + 1] - 0xDC00);
            len = 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        cps.push_back(c);
        u16.push_back(static_cast<int>(i));
        i += len;
    }
    u16.push_back(static_cast<int>(AText.size()));

    const std::vector<Item> items = Itemize(*scratch);
    const std::vector<int> order = VisualOrder(items);

    ShaperCache& C = Cache();
    std::unique_lock<std::mutex> lock(C.Lock);
    // Faces are evicted only between calls, so that no face of this call goes away.
    if (C.Faces.size() >= kMaxOpenFaces) {
        C.Faces.clear();
        ++C.FacesGeneration;
    }
    ShaperFace requested = ResolveFace(AFont);
    if (!Open(requested) && !AFont.File.empty()) {
        // A font file that cannot be opened: the installed face of its family shapes the text.
        PlatformFont byName = AFont;
        byName.File.clear();
        byName.Index = 0;
        requested = ResolveFace(byName);
    }
    // With no face installed at all there is nothing to shape with.
    if (!Open(requested))
        return;
    const double pxPerEm = AFont.Size * kPixelsPerPoint;
    int position = 0;
    const int runCount = static_cast<int>(items.size());

    Scratch& S = *scratch;
    for (int p = 0; p < runCount; ++p) {
        const Item& it = items[size_t(order[size_t(p)])];
        const bool rtl = it.Level % 2 != 0;
        // Opened again for each run: the callback may have shaped text of its own.
        OpenFace* main = Open(requested);
        if (!main)
            return;
        std::vector<Piece>& pieces = S.Pieces;
        pieces.assign(1, {main, it.Start, it.End});
        // Glyphs of each piece, in S.PieceGlyphs[0..pieces.size()).
        if (S.PieceGlyphs.size() < 1)
            S.PieceGlyphs.resize(1);
        // A face whose map lacks a character cannot shape the run: the fallback starts at once.
        bool covered = true;
        for (int i = it.Start; i < it.End && covered; ++i)
            covered = IsIgnorable(cps[size_t(i)]) || Covers(main, cps[size_t(i)]);
        bool shapedWhole = false;
        if (covered) {
            ShapeIn(main, cps, it.Start, it.End, rtl, it.Script, S.PieceGlyphs[0]);
            shapedWhole = !AnyMissing(S.PieceGlyphs[0]);
        }
        if (!shapedWhole) {
            // Fallback: the first sorted face that has every character takes the whole run; else
            // each character goes to the first face that has it (marks stay with their base), and
            // characters no face has stay in the requested face.
            std::vector<OpenFace*>& faces = S.Faces;
            faces.assign(1, main);
            for (OpenFace* o : FallbacksFor(S, it.Start, it.End, AFont.Name))
                if (o != main)
                    faces.push_back(o);
            for (size_t k = 1; k < faces.size() && !shapedWhole; ++k) {
                bool all = true;
                for (int i = it.Start; i < it.End && all; ++i)
                    all = IsIgnorable(cps[size_t(i)]) || Covers(faces[k], cps[size_t(i)]);
                if (!all)
                    continue;
                ShapeIn(faces[k], cps, it.Start, it.End, rtl, it.Script, S.Trial);
                if (!AnyMissing(S.Trial)) {
                    pieces.assign(1, {faces[k], it.Start, it.End});
                    std::swap(S.PieceGlyphs[0], S.Trial);
                    shapedWhole = true;
                }
            }
            if (!shapedWhole) {
                // A character none of these faces has asks for a face of its own.
                for (int i = it.Start; i < it.End; ++i) {
                    const char32_t c = cps[size_t(i)];
                    if (IsIgnorable(c) ||
                        std::any_of(faces.begin(), faces.end(), [&](OpenFace* o) { return Covers(o, c); }))
                        continue;
                    if (OpenFace* o = FaceForChar(c, AFont))
                        faces.push_back(o);
                }
                pieces.clear();
                size_t prev = 0;
                for (int i = it.Start; i < it.End; ++i) {
                    const char32_t c = cps[size_t(i)];
                    size_t pick = 0;
                    if (i > it.Start && (IsIgnorable(c) || (IsMark(c) && Covers(faces[prev], c)))) {
                        pick = prev;
                    } else {
                        for (size_t k = 0; k < faces.size(); ++k)
                            if (Covers(faces[k], c)) {
                                pick = k;
                                break;
                            }
                    }
                    if (!pieces.empty() && pick == prev)
                        pieces.back().End = i + 1;
                    else
                        pieces.push_back({faces[pick], i, i + 1});
                    prev = pick;
                }
                if (S.PieceGlyphs.size() < pieces.size())
                    S.PieceGlyphs.resize(pieces.size());
                for (size_t k = 0; k < pieces.size(); ++k)
                    ShapeIn(pieces[k].Face, cps, pieces[k].Start, pieces[k].End, rtl, it.Script, S.PieceGlyphs[k]);
            }
        }

        const int runStart16 = u16[size_t(it.Start)];
        TqvGlyphList& glyphs = S.Glyphs;
        glyphs.clear();
        size_t glyphCount = 0;
        for (size_t k = 0; k < pieces.size(); ++k)
            glyphCount += S.PieceGlyphs[k].size();
        glyphs.reserve(glyphCount);
        std::vector<uint32_t>& starts = S.Starts;
        // Pieces of a right-to-left run stand in reverse order on the line.
        for (size_t n = 0; n < pieces.size(); ++n) {
            const size_t k = rtl ? pieces.size() - 1 - n : n;
            const Piece& pc = pieces[k];
            const std::vector<Shaped>& gl = S.PieceGlyphs[k];
            // Cluster starts in logical order: glyphs come in visual order, so they are mostly
            // sorted one way or the other already.
            starts.clear();
            for (const Shaped& g : gl)
                if (starts.empty() || starts.back() != g.Cluster)
                    starts.push_back(g.Cluster);
            if (!std::is_sorted(starts.begin(), starts.end())) {
                if (std::is_sorted(starts.rbegin(), starts.rend()))
                    std::reverse(starts.begin(), starts.end());
                else
                    std::sort(starts.begin(), starts.end());
                starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            }
            const double scale = pxPerEm / pc.Face->Scale;
            // Glyphs visit the cluster starts in order (backwards in right-to-left runs), so the
            // start of a glyph's cluster is mostly the one of the glyph before or its neighbour.
            size_t at = 0;
            for (const Shaped& g : gl) {
                if (starts[at] != g.Cluster) {
                    if (at + 1 < starts.size() && starts[at + 1] == g.Cluster)
                        ++at;
                    else if (at > 0 && starts[at - 1] == g.Cluster)
                        --at;
                    else
                        at = size_t(std::lower_bound(starts.begin(), starts.end(), g.Cluster) - starts.begin());
                }
                const uint32_t end = at + 1 < starts.size() ? starts[at + 1] : uint32_t(pc.End);
                const uint32_t first = std::clamp<uint32_t>(g.Cluster, uint32_t(pc.Start), uint32_t(pc.End));
                const hb_glyph_extents_t ext = ExtentsOf(pc.Face, g.Gid);
                TqvABC abc;
                abc.A = ext.x_bearing * scale;
                abc.B = ext.width * scale;
                abc.C = g.Ax * scale - abc.A - abc.B;
                auto info = std::make_unique<TqvGlyphInfo>(g.Gid, g.Ax * scale, abc, position++, pc.Face->Names);
                info->FClusterStart = u16[first] - runStart16;
                info->FClusterLength = u16[std::max(first, end)] - u16[first];
                info->FRunStart = runStart16;
                info->FXOffset = g.Dx * scale;
                info->FYOffset = g.Dy * scale;
                glyphs.push_back(std::move(info));
            }
        }
        std::u16string& runText = S.RunText;
        runText.assign(AText, size_t(runStart16), size_t(u16[size_t(it.End)] - runStart16));
        const bool complex = rtl || IsComplexScript(it.Script);
        // The callback may shape text itself.
        lock.unlock();
        AScriptRunCallback(runText, p, runCount, complex, glyphs);
        glyphs.clear();
        lock.lock();
    }
}

namespace {

// Blocks of freed glyphs, per thread. Builds that check the heap leave every block to it, so that
// a glyph used after it was freed is still caught.
constexpr bool kPoolGlyphs = !kHeapChecked;
constexpr size_t kMaxPooledGlyphs = size_t(1) << 16;

thread_local bool tGlyphPoolGone = false;

struct GlyphPool {
    std::vector<void*> Free;
    ~GlyphPool()
    {
        tGlyphPoolGone = true;
        for (void* p : Free)
            ::operator delete(p);
    }
};
thread_local GlyphPool tGlyphPool;

} // namespace

void* TqvGlyphInfo::operator new(size_t ASize)
{
    if (kPoolGlyphs && ASize == sizeof(TqvGlyphInfo) && !tGlyphPoolGone && !tGlyphPool.Free.empty()) {
        void* p = tGlyphPool.Free.back();
        tGlyphPool.Free.pop_back();
        return p;
    }
    return ::operator new(ASize);
}

void TqvGlyphInfo::operator delete(void* APtr, size_t ASize) noexcept
{
    if (!APtr)
        return;
    if (kPoolGlyphs && ASize == sizeof(TqvGlyphInfo) && !tGlyphPoolGone) {
        std::vector<void*>& free = tGlyphPool.Free;
        if (free.size() == free.capacity() && free.capacity() < kMaxPooledGlyphs) {
            try {
                free.reserve(std::max<size_t>(1024, free.capacity() * 2));
            } catch (...) {
            }
        }
        if (free.size() < free.capacity()) {
            free.push_back(APtr);
            return;
        }
    }
    ::operator delete(APtr);
}

} // namespace qv
