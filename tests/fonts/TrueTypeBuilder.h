// Small sfnt fonts made in the tests: tables from parts, glyphs from points and components.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

inline void Put16(qv::Bytes& B, int V)
{
    B.push_back(static_cast<uint8_t>((V >> 8) & 0xFF));
    B.push_back(static_cast<uint8_t>(V & 0xFF));
}

inline void Put32(qv::Bytes& B, uint32_t V)
{
    Put16(B, static_cast<int>(V >> 16));
    Put16(B, static_cast<int>(V & 0xFFFF));
}

struct GlyphPoint {
    int x, y;
    bool on = true;
};

// A simple glyph with 16-bit coordinates.
inline qv::Bytes SimpleGlyph(const std::vector<std::vector<GlyphPoint>>& Contours)
{
    qv::Bytes B;
    Put16(B, static_cast<int>(Contours.size()));
    for (int I = 0; I < 4; ++I)
        Put16(B, 0);
    int End = -1;
    std::vector<GlyphPoint> All;
    for (const auto& C : Contours) {
        End += static_cast<int>(C.size());
        Put16(B, End);
        All.insert(All.end(), C.begin(), C.end());
    }
    Put16(B, 0); // no instructions
    for (const auto& P : All)
        B.push_back(P.on ? 1 : 0);
    int Prev = 0;
    for (const auto& P : All) {
        Put16(B, P.x - Prev);
        Prev = P.x;
    }
    Prev = 0;
    for (const auto& P : All) {
        Put16(B, P.y - Prev);
        Prev = P.y;
    }
    return B;
}

struct Component {
    Component(int Glyph, int Dx = 0, int Dy = 0, bool ByteArgs = false, std::vector<int> Scale = {})
        : glyph(Glyph), dx(Dx), dy(Dy), byteArgs(ByteArgs), scale(std::move(Scale)) {}
    int glyph;
    int dx = 0, dy = 0;
    bool byteArgs = false;
    std::vector<int> scale; // empty, 1 (uniform), 2 (x, y) or 4 (2x2), as 2.14 raw values
    int extraFlags = 0;
};

inline qv::Bytes CompositeGlyph(const std::vector<Component>& Parts)
{
    qv::Bytes B;
    Put16(B, -1);
    for (int I = 0; I < 4; ++I)
        Put16(B, 0);
    for (size_t I = 0; I < Parts.size(); ++I) {
        const auto& P = Parts[I];
        int Flags = 2 | P.extraFlags; // x/y offsets
        if (!P.byteArgs)
            Flags |= 1;
        if (P.scale.size() == 1)
            Flags |= 8;
        else if (P.scale.size() == 2)
            Flags |= 0x40;
        else if (P.scale.size() == 4)
            Flags |= 0x80;
        if (I + 1 < Parts.size())
            Flags |= 0x20;
        Put16(B, Flags);
        Put16(B, P.glyph);
        if (P.byteArgs) {
            B.push_back(static_cast<uint8_t>(P.dx));
            B.push_back(static_cast<uint8_t>(P.dy));
        } else {
            Put16(B, P.dx);
            Put16(B, P.dy);
        }
        for (int S : P.scale)
            Put16(B, S);
    }
    return B;
}

// A cmap subtable record and its bytes.
struct CmapSub {
    int platform, encoding;
    qv::Bytes data;
};

inline qv::Bytes CmapFormat0(const std::map<int, int>& Map)
{
    qv::Bytes B;
    Put16(B, 0);
    Put16(B, 262);
    Put16(B, 0);
    for (int C = 0; C < 256; ++C) {
        auto It = Map.find(C);
        B.push_back(static_cast<uint8_t>(It == Map.end() ? 0 : It->second));
    }
    return B;
}

// Format 4 with one delta segment per entry (start, end, delta) and the 0xFFFF end marker.
struct Seg {
    int start, end, delta;
};
inline qv::Bytes CmapFormat4(std::vector<Seg> Segs)
{
    Segs.push_back({0xFFFF, 0xFFFF, 1});
    qv::Bytes B;
    const int N = static_cast<int>(Segs.size());
    Put16(B, 4);
    Put16(B, 16 + 8 * N);
    Put16(B, 0);
    Put16(B, 2 * N);
    Put16(B, 0);
    Put16(B, 0);
    Put16(B, 0);
    for (auto& S : Segs)
        Put16(B, S.end);
    Put16(B, 0);
    for (auto& S : Segs)
        Put16(B, S.start);
    for (auto& S : Segs)
        Put16(B, S.delta);
    for (int I = 0; I < N; ++I)
        Put16(B, 0);
    return B;
}

inline qv::Bytes CmapFormat6(int First, const std::vector<int>& Glyphs)
{
    qv::Bytes B;
    Put16(B, 6);
    Put16(B, 10 + 2 * static_cast<int>(Glyphs.size()));
    Put16(B, 0);
    Put16(B, First);
    Put16(B, static_cast<int>(Glyphs.size()));
    for (int G : Glyphs)
        Put16(B, G);
    return B;
}

// Format 12: groups (first code, last code, first glyph).
struct Group12 {
    uint32_t first, last, glyph;
};
inline qv::Bytes CmapFormat12(const std::vector<Group12>& Groups)
{
    qv::Bytes B;
    Put16(B, 12);
    Put16(B, 0);
    Put32(B, 16 + 12 * static_cast<uint32_t>(Groups.size()));
    Put32(B, 0);
    Put32(B, static_cast<uint32_t>(Groups.size()));
    for (const auto& G : Groups) {
        Put32(B, G.first);
        Put32(B, G.last);
        Put32(B, G.glyph);
    }
    return B;
}

// A format 2 'post' table naming every glyph with a name of its own (index 258 on).
inline qv::Bytes PostFormat2(const std::vector<std::string>& Names)
{
    qv::Bytes B;
    Put32(B, 0x00020000);
    for (int I = 0; I < 7; ++I)
        Put32(B, 0);
    Put16(B, static_cast<int>(Names.size()));
    for (size_t I = 0; I < Names.size(); ++I)
        Put16(B, I == 0 ? 0 : 258 + static_cast<int>(I) - 1);
    for (size_t I = 1; I < Names.size(); ++I) {
        B.push_back(static_cast<uint8_t>(Names[I].size()));
        B.insert(B.end(), Names[I].begin(), Names[I].end());
    }
    return B;
}

inline qv::Bytes CmapTable(const std::vector<CmapSub>& Subs)
{
    qv::Bytes B;
    Put16(B, 0);
    Put16(B, static_cast<int>(Subs.size()));
    uint32_t Off = 4 + 8 * static_cast<uint32_t>(Subs.size());
    for (const auto& S : Subs) {
        Put16(B, S.platform);
        Put16(B, S.encoding);
        Put32(B, Off);
        Off += static_cast<uint32_t>(S.data.size());
    }
    for (const auto& S : Subs)
        B.insert(B.end(), S.data.begin(), S.data.end());
    return B;
}

struct FontSpec {
    int upem = 1000;
    std::vector<qv::Bytes> glyphs; // an empty entry is an empty glyph
    std::vector<int> advances;     // per glyph (all long metrics)
    qv::Bytes cmap;                // raw "cmap", optional
    std::map<std::string, qv::Bytes> extra;
};

inline qv::Bytes Sfnt(const std::map<std::string, qv::Bytes>& Tables)
{
    qv::Bytes B;
    Put32(B, 0x00010000);
    Put16(B, static_cast<int>(Tables.size()));
    Put16(B, 0);
    Put16(B, 0);
    Put16(B, 0);
    uint32_t Off = 12 + 16 * static_cast<uint32_t>(Tables.size());
    qv::Bytes Body;
    for (const auto& [Tag, Data] : Tables) {
        for (int I = 0; I < 4; ++I)
            B.push_back(static_cast<uint8_t>(I < static_cast<int>(Tag.size()) ? Tag[static_cast<size_t>(I)] : ' '));
        Put32(B, 0);
        Put32(B, Off + static_cast<uint32_t>(Body.size()));
        Put32(B, static_cast<uint32_t>(Data.size()));
        Body.insert(Body.end(), Data.begin(), Data.end());
        while (Body.size() % 4)
            Body.push_back(0);
    }
    B.insert(B.end(), Body.begin(), Body.end());
    return B;
}

inline qv::Bytes BuildFont(const FontSpec& F)
{
    std::map<std::string, qv::Bytes> T = F.extra;
    qv::Bytes Head;
    Put32(Head, 0x00010000);
    Put32(Head, 0x00010000);
    Put32(Head, 0);
    Put32(Head, 0x5F0F3CF5);
    Put16(Head, 0);
    Put16(Head, F.upem);
    for (int I = 0; I < 16; ++I)
        Head.push_back(0);
    for (int I = 0; I < 4; ++I)
        Put16(Head, 0);
    Put16(Head, 0);
    Put16(Head, 8);
    Put16(Head, 2);
    Put16(Head, 1); // long loca
    Put16(Head, 0);
    T["head"] = Head;
    qv::Bytes Maxp;
    Put32(Maxp, 0x00005000);
    Put16(Maxp, static_cast<int>(F.glyphs.size()));
    T["maxp"] = Maxp;
    qv::Bytes Loca, Glyf;
    for (const auto& G : F.glyphs) {
        Put32(Loca, static_cast<uint32_t>(Glyf.size()));
        Glyf.insert(Glyf.end(), G.begin(), G.end());
        while (Glyf.size() % 2)
            Glyf.push_back(0);
    }
    Put32(Loca, static_cast<uint32_t>(Glyf.size()));
    T["loca"] = Loca;
    T["glyf"] = Glyf;
    if (!F.advances.empty()) {
        qv::Bytes Hhea;
        Put32(Hhea, 0x00010000);
        for (int I = 0; I < 15; ++I)
            Put16(Hhea, 0);
        Put16(Hhea, static_cast<int>(F.advances.size()));
        T["hhea"] = Hhea;
        qv::Bytes Hmtx;
        for (int A : F.advances) {
            Put16(Hmtx, A);
            Put16(Hmtx, 0);
        }
        T["hmtx"] = Hmtx;
    }
    if (!F.cmap.empty())
        T["cmap"] = F.cmap;
    return Sfnt(T);
}

} // namespace qvtest
