// Builds small CFF fonts for the handler tests: every structure given as bytes, offsets filled
// in by the builder.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

inline qv::Bytes CffIndex(const std::vector<qv::Bytes>& Items, int OffSize = 1)
{
    qv::Bytes R;
    R.push_back(static_cast<uint8_t>(Items.size() >> 8));
    R.push_back(static_cast<uint8_t>(Items.size()));
    if (Items.empty())
        return R;
    R.push_back(static_cast<uint8_t>(OffSize));
    uint32_t Off = 1;
    auto PutOff = [&](uint32_t V) {
        for (int I = OffSize - 1; I >= 0; --I)
            R.push_back(static_cast<uint8_t>(V >> (8 * I)));
    };
    PutOff(Off);
    for (const auto& I : Items)
        PutOff(Off += static_cast<uint32_t>(I.size()));
    for (const auto& I : Items)
        R.insert(R.end(), I.begin(), I.end());
    return R;
}

// A DICT real (operator 30): its decimal digits as nibbles.
inline qv::Bytes CffReal(double V)
{
    char Text[40];
    std::snprintf(Text, sizeof Text, "%.9g", V);
    std::vector<uint8_t> N;
    for (const char* P = Text; *P; ++P) {
        if (*P >= '0' && *P <= '9')
            N.push_back(static_cast<uint8_t>(*P - '0'));
        else if (*P == '.')
            N.push_back(0xA);
        else if (*P == '-')
            N.push_back(0xE);
        else if (*P == 'e' && P[1] == '-')
            N.push_back(0xC), ++P;
        else if (*P == 'e')
            N.push_back(0xB), P += P[1] == '+';
    }
    N.push_back(0xF);
    if (N.size() % 2)
        N.push_back(0xF);
    qv::Bytes R = {30};
    for (size_t I = 0; I < N.size(); I += 2)
        R.push_back(static_cast<uint8_t>(N[I] << 4 | N[I + 1]));
    return R;
}

// A FontMatrix entry of six reals.
inline qv::Bytes CffMatrix(std::initializer_list<double> M)
{
    qv::Bytes R;
    for (double V : M) {
        const qv::Bytes B = CffReal(V);
        R.insert(R.end(), B.begin(), B.end());
    }
    R.push_back(12);
    R.push_back(7);
    return R;
}

// A DICT integer in its five-byte form, so that sizes are known before offsets are.
inline qv::Bytes CffInt(int32_t V)
{
    return {29, static_cast<uint8_t>(V >> 24), static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 8),
            static_cast<uint8_t>(V)};
}

inline qv::Bytes Cat(std::initializer_list<qv::Bytes> Parts)
{
    qv::Bytes R;
    for (const auto& P : Parts)
        R.insert(R.end(), P.begin(), P.end());
    return R;
}

struct CffFont {
    std::vector<qv::Bytes> CharStrings = {{14}};
    qv::Bytes Charset;       // empty: the ISOAdobe charset
    qv::Bytes Encoding;      // empty: the Standard encoding
    qv::Bytes Private = Cat({CffInt(0), {20}}); // defaultWidthX 0
    std::vector<qv::Bytes> LocalSubrs;
    std::vector<qv::Bytes> GlobalSubrs;
    std::vector<std::string> Strings;
    qv::Bytes TopExtra;      // further Top DICT entries
    qv::Bytes TopTail;       // entries after the builder's own (the last of an operator wins)
    bool CID = false;        // ROS, FDArray (one Font DICT with the Private DICT) and FDSelect
    qv::Bytes FDSelect;      // CID fonts: empty gives format 3 with one range of FD 0
    qv::Bytes FontDictExtra; // CID fonts: further entries of the Font DICT

    qv::Bytes Build() const
    {
        std::vector<qv::Bytes> Strs;
        for (const auto& S : Strings)
            Strs.emplace_back(S.begin(), S.end());
        const qv::Bytes Header = {1, 0, 4, 4};
        const qv::Bytes Names = CffIndex({{'T', 'e', 's', 't'}});
        const qv::Bytes StrIdx = CffIndex(Strs), GSubrs = CffIndex(GlobalSubrs);
        const qv::Bytes Cs = CffIndex(CharStrings, 2);
        qv::Bytes Priv = Private;
        if (!LocalSubrs.empty())
            Priv = Cat({Priv, CffInt(static_cast<int32_t>(Priv.size() + 6)), {19}});
        const qv::Bytes Subrs = LocalSubrs.empty() ? qv::Bytes() : CffIndex(LocalSubrs);
        qv::Bytes FdSel = FDSelect;
        if (CID && FdSel.empty())
            FdSel = {3, 0, 1, 0, 0, 0, static_cast<uint8_t>(CharStrings.size() >> 8),
                     static_cast<uint8_t>(CharStrings.size())};
        // Top DICT: fixed-size offset entries, so its size does not depend on their values.
        auto Top = [&](int32_t CsOff, int32_t CsetOff, int32_t EncOff, int32_t PrivOff, int32_t FdOff, int32_t SelOff) {
            qv::Bytes T;
            if (CID)
                T = Cat({T, CffInt(391), CffInt(392), CffInt(0), {12, 30}});
            T = Cat({T, TopExtra, CffInt(CsOff), {17}});
            if (!Charset.empty())
                T = Cat({T, CffInt(CsetOff), {15}});
            if (!Encoding.empty())
                T = Cat({T, CffInt(EncOff), {16}});
            if (CID)
                T = Cat({T, CffInt(FdOff), {12, 36}, CffInt(SelOff), {12, 37}});
            else
                T = Cat({T, CffInt(static_cast<int32_t>(Priv.size())), CffInt(PrivOff), {18}});
            return Cat({T, TopTail});
        };
        const size_t TopSize = CffIndex({Top(0, 0, 0, 0, 0, 0)}).size();
        size_t P = Header.size() + Names.size() + TopSize + StrIdx.size() + GSubrs.size();
        const int32_t CsOff = static_cast<int32_t>(P);
        P += Cs.size();
        const int32_t CsetOff = static_cast<int32_t>(P);
        P += Charset.size();
        const int32_t EncOff = static_cast<int32_t>(P);
        P += Encoding.size();
        const int32_t PrivOff = static_cast<int32_t>(P);
        P += Priv.size() + Subrs.size();
        qv::Bytes FdArray;
        if (CID)
            FdArray = CffIndex({Cat({FontDictExtra, CffInt(static_cast<int32_t>(Priv.size())), CffInt(PrivOff), {18}})});
        const int32_t FdOff = static_cast<int32_t>(P);
        P += FdArray.size();
        const int32_t SelOff = static_cast<int32_t>(P);
        return Cat({Header, Names, CffIndex({Top(CsOff, CsetOff, EncOff, PrivOff, FdOff, SelOff)}), StrIdx, GSubrs, Cs,
                    Charset, Encoding, Priv, Subrs, FdArray, FdSel});
    }
};

} // namespace qvtest

namespace qvtest {

// An "OTTO" font of the given tables (tag, data), each padded to four bytes.
inline qv::Bytes OpenTypeOf(const std::vector<std::pair<std::string, qv::Bytes>>& Tables)
{
    qv::Bytes R = {'O', 'T', 'T', 'O', 0, static_cast<uint8_t>(Tables.size()), 0, 0, 0, 0, 0, 0};
    auto Put32 = [](qv::Bytes& B, uint32_t V) {
        for (int I = 3; I >= 0; --I)
            B.push_back(static_cast<uint8_t>(V >> (8 * I)));
    };
    uint32_t Offset = static_cast<uint32_t>(12 + 16 * Tables.size());
    qv::Bytes Body;
    for (const auto& [Tag, Data] : Tables) {
        R.insert(R.end(), Tag.begin(), Tag.end());
        Put32(R, 0);
        Put32(R, Offset + static_cast<uint32_t>(Body.size()));
        Put32(R, static_cast<uint32_t>(Data.size()));
        Body.insert(Body.end(), Data.begin(), Data.end());
        Body.resize((Body.size() + 3) & ~size_t(3));
    }
    R.insert(R.end(), Body.begin(), Body.end());
    return R;
}

// A version 0.5 'maxp' table.
inline qv::Bytes MaxpOf(int NumGlyphs)
{
    return {0, 0, 0x50, 0, static_cast<uint8_t>(NumGlyphs >> 8), static_cast<uint8_t>(NumGlyphs)};
}

} // namespace qvtest
