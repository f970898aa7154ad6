// Charstrings and Type 1 font programs made in the tests.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/qvTypes.h"

namespace qvtest {

// Encodes a charstring written as text: numbers, operator names, and #XX for a raw byte.
inline qv::Bytes Charstring(const std::string& Program, bool Type2 = false)
{
    static const std::map<std::string, std::vector<int>> Ops = {
        {"hstem", {1}}, {"vstem", {3}}, {"vmoveto", {4}}, {"rlineto", {5}}, {"hlineto", {6}},
        {"vlineto", {7}}, {"rrcurveto", {8}}, {"closepath", {9}}, {"callsubr", {10}},
        {"return", {11}}, {"hsbw", {13}}, {"endchar", {14}}, {"hstemhm", {18}}, {"hintmask", {19}},
        {"cntrmask", {20}}, {"rmoveto", {21}}, {"hmoveto", {22}}, {"vstemhm", {23}},
        {"rcurveline", {24}}, {"rlinecurve", {25}}, {"vvcurveto", {26}}, {"hhcurveto", {27}},
        {"callgsubr", {29}}, {"vhcurveto", {30}}, {"hvcurveto", {31}}, {"dotsection", {12, 0}},
        {"seac", {12, 6}}, {"sbw", {12, 7}}, {"div", {12, 12}}, {"callothersubr", {12, 16}},
        {"pop", {12, 17}}, {"setcurrentpoint", {12, 33}}, {"hflex", {12, 34}}, {"flex", {12, 35}},
        {"hflex1", {12, 36}}, {"flex1", {12, 37}}};
    qv::Bytes B;
    std::istringstream In(Program);
    std::string T;
    while (In >> T) {
        auto It = Ops.find(T);
        if (It != Ops.end()) {
            for (int V : It->second)
                B.push_back(static_cast<uint8_t>(V));
            continue;
        }
        if (T[0] == '#') {
            B.push_back(static_cast<uint8_t>(std::stoi(T.substr(1), nullptr, 16)));
            continue;
        }
        int V = std::stoi(T);
        if (V >= -107 && V <= 107)
            B.push_back(static_cast<uint8_t>(V + 139));
        else if (V >= 108 && V <= 1131) {
            B.push_back(static_cast<uint8_t>((V - 108) / 256 + 247));
            B.push_back(static_cast<uint8_t>((V - 108) % 256));
        } else if (V <= -108 && V >= -1131) {
            B.push_back(static_cast<uint8_t>((-V - 108) / 256 + 251));
            B.push_back(static_cast<uint8_t>((-V - 108) % 256));
        } else if (Type2) {
            B.push_back(28);
            B.push_back(static_cast<uint8_t>((V >> 8) & 0xFF));
            B.push_back(static_cast<uint8_t>(V & 0xFF));
        } else {
            B.push_back(255);
            for (int S = 24; S >= 0; S -= 8)
                B.push_back(static_cast<uint8_t>((V >> S) & 0xFF));
        }
    }
    return B;
}

inline qv::Bytes Encrypt(const qv::Bytes& Plain, uint16_t R, size_t Prefix)
{
    qv::Bytes In(Prefix, 0);
    In.insert(In.end(), Plain.begin(), Plain.end());
    qv::Bytes Out;
    for (uint8_t P : In) {
        uint8_t C = static_cast<uint8_t>(P ^ (R >> 8));
        R = static_cast<uint16_t>((C + R) * 52845u + 22719u);
        Out.push_back(C);
    }
    return Out;
}

struct Type1Spec {
    std::string encoding = "/Encoding StandardEncoding def\n";
    std::string fontMatrix = "";
    std::map<std::string, std::string> glyphs; // name -> charstring program
    std::vector<std::string> subrs;
    std::string eexecLineEnd = "\r";
    bool pfb = false;
    bool hex = false;
};

inline qv::Bytes Type1Font(const Type1Spec& S)
{
    std::string Clear = "%!PS-AdobeFont-1.0: Test 001.000\n"
                        "/FontName /Test def\n/FontInfo 2 dict dup begin\n/FullName (Test Font) readonly def\n"
                        "/ItalicAngle 0 def\nend readonly def\n" + S.fontMatrix + S.encoding + "currentfile eexec" +
                        S.eexecLineEnd;
    std::string Private = "dup /Private 8 dict dup begin\n/lenIV 4 def\n";
    qv::Bytes P(Private.begin(), Private.end());
    auto Add = [&](const std::string& T) { P.insert(P.end(), T.begin(), T.end()); };
    Add("/Subrs " + std::to_string(S.subrs.size()) + " array\n");
    for (size_t I = 0; I < S.subrs.size(); ++I) {
        qv::Bytes Cs = Encrypt(Charstring(S.subrs[I]), 4330, 4);
        Add("dup " + std::to_string(I) + " " + std::to_string(Cs.size()) + " RD ");
        P.insert(P.end(), Cs.begin(), Cs.end());
        Add(" NP\n");
    }
    Add("ND\n2 index /CharStrings " + std::to_string(S.glyphs.size()) + " dict dup begin\n");
    for (const auto& [Name, Prog] : S.glyphs) {
        qv::Bytes Cs = Encrypt(Charstring(Prog), 4330, 4);
        Add("/" + Name + " " + std::to_string(Cs.size()) + " RD ");
        P.insert(P.end(), Cs.begin(), Cs.end());
        Add(" ND\n");
    }
    Add("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\nmark currentfile closefile\n");
    qv::Bytes Cipher = Encrypt(P, 55665, 4);
    if (S.hex) {
        static const char* Digits = "0123456789ABCDEF";
        qv::Bytes H;
        for (size_t I = 0; I < Cipher.size(); ++I) {
            H.push_back(static_cast<uint8_t>(Digits[Cipher[I] >> 4]));
            H.push_back(static_cast<uint8_t>(Digits[Cipher[I] & 15]));
            if (I % 32 == 31)
                H.push_back('\n');
        }
        Cipher = H;
    }
    std::string Trailer = "\n" + std::string(64, '0') + "\ncleartomark\n";
    qv::Bytes Out;
    if (S.pfb) {
        auto Segment = [&](int Type, const qv::Bytes& D) {
            Out.push_back(128);
            Out.push_back(static_cast<uint8_t>(Type));
            for (int K = 0; K < 4; ++K)
                Out.push_back(static_cast<uint8_t>((D.size() >> (8 * K)) & 0xFF));
            Out.insert(Out.end(), D.begin(), D.end());
        };
        Segment(1, qv::Bytes(Clear.begin(), Clear.end()));
        Segment(2, Cipher);
        Segment(1, qv::Bytes(Trailer.begin(), Trailer.end()));
        Out.push_back(128);
        Out.push_back(3);
        return Out;
    }
    Out.assign(Clear.begin(), Clear.end());
    Out.insert(Out.end(), Cipher.begin(), Cipher.end());
    Out.insert(Out.end(), Trailer.begin(), Trailer.end());
    return Out;
}

} // namespace qvtest
