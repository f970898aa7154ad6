/*
 * Reads a Type 1 font, either in PFB segments or as plain PostScript text with a binary or
 * hexadecimal encrypted part, and turns its glyphs into outlines. Check loads the stream and hands
 * the bytes to ReadPFBData, which separates the clear text from the encrypted part, decrypts the
 * latter and fills the dictionaries through ReadClearText and ReadPrivatePart. The lookups and
 * outline methods work from those tables, so they need a successful Check first. An outline
 * request goes from code to glyph name to charstring, then through the font matrix to a scaled
 * path kept in a cache. Advance widths are gathered as a by-product of running charstrings.
 */
#include "fonts/Type1PFBHandler.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// The zero byte counts as white space, as it does in PostScript. Raw cipher and charstring data
// must therefore be taken by length, not by tokens.
bool IsSpace(uint8_t C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '\f' || C == 0; }

bool IsHex(uint8_t C) { return std::isxdigit(C) != 0; }

// Binary-safe tokens of PostScript text: runs of bytes between white space.
struct TTokenReader {
    // Held by reference, so the bytes must outlive the reader.
    const Bytes& D;
    size_t Pos = 0;
    bool Next(std::string& T)
    {
        while (Pos < D.size() && IsSpace(D[Pos]))
            ++Pos;
        if (Pos >= D.size())
            return false;
        size_t Start = Pos;
        while (Pos < D.size() && !IsSpace(D[Pos]))
            ++Pos;
        T.assign(D.begin() + static_cast<long>(Start), D.begin() + static_cast<long>(Pos));
        return true;
    }
    // Reads a token of at most nine characters, so the value fits a 32-bit long. A failed read has
    // still consumed its token; callers that want to resume save Pos beforehand.
    bool NextInt(long& V)
    {
        std::string T;
        if (!Next(T) || T.empty() || T.size() > 9)
            return false;
        for (size_t I = 0; I < T.size(); ++I)
            if (!std::isdigit(static_cast<unsigned char>(T[I])) && !(I == 0 && T[I] == '-'))
                return false;
        V = std::stol(T);
        return true;
    }
    // The binary data of an entry: Len bytes after the RD token and its single space.
    bool Binary(long Len, Bytes& Out)
    {
        // The token's spelling is not checked, since fonts name this operator differently, for
        // example "RD" or "-|".
        std::string Rd;
        if (!Next(Rd) || Len < 0)
            return false;
        // Exactly one byte is skipped, because the data itself may begin with a byte that looks
        // like white space. At the end of the input this leaves Pos one past the size, so the next
        // line tests that before subtracting.
        ++Pos; // the one space after RD
        if (Pos > D.size() || static_cast<size_t>(Len) > D.size() - Pos)
            return false;
        Out.assign(D.begin() + static_cast<long>(Pos), D.begin() + static_cast<long>(Pos) + Len);
        Pos += static_cast<size_t>(Len);
        return true;
    }
};

// Searches bytes rather than a C string, because the decrypted part holds zero bytes. Answers npos
// when nothing matches.
size_t Find(const Bytes& D, const char* What, size_t From = 0)
{
    const size_t N = std::strlen(What);
    if (N == 0 || D.size() < N)
        return std::string::npos;
    for (size_t I = From; I + N <= D.size(); ++I)
        if (D[I] == static_cast<uint8_t>(What[0]) && std::memcmp(&D[I], What, N) == 0)
            return I;
    return std::string::npos;
}

// The published decryption: eexec with 55665, charstrings with 4330.
Bytes Decrypt(const Bytes& Cipher, uint16_t R)
{
    // Each plain byte is the cipher byte XORed with the high byte of the 16-bit key; for 55665 the
    // first such byte is 217. The key then advances from the cipher byte, not the plain one, so
    // bytes must be processed in order from the start.
    Bytes Plain(Cipher.size());
    for (size_t I = 0; I < Cipher.size(); ++I) {
        uint8_t C = Cipher[I];
        Plain[I] = static_cast<uint8_t>(C ^ (R >> 8));
        R = static_cast<uint16_t>((C + R) * 52845u + 22719u);
    }
    return Plain;
}

std::string Trim(const std::string& S)
{
    size_t B = 0, E = S.size();
    while (B < E && IsSpace(static_cast<uint8_t>(S[B])))
        ++B;
    while (E > B && IsSpace(static_cast<uint8_t>(S[E - 1])))
        --E;
    return S.substr(B, E - B);
}

// Nine significant digits tell any two float sizes apart. "A" at size 12 and 96 dpi gives
// "A_12_96".
std::string CacheKey(const std::string& Name, float Size, int Dpi)
{
    char Buf[64];
    std::snprintf(Buf, sizeof Buf, "_%.9g_%d", static_cast<double>(Size), Dpi);
    return Name + Buf;
}

} // namespace

TqvType1PFBHandler::TqvType1PFBHandler() { StdCharcodeAdobeProperties(); }

TqvType1PFBHandler::~TqvType1PFBHandler() = default;

// Accepts a whole number with an optional sign. An empty string, a lone sign and "1.5" are
// refused.
bool TqvType1PFBHandler::IsDigit(const std::string& S)
{
    if (S.empty())
        return false;
    for (size_t I = 0; I < S.size(); ++I)
        if (!std::isdigit(static_cast<unsigned char>(S[I])) && !(I == 0 && (S[I] == '-' || S[I] == '+') && S.size() > 1))
            return false;
    return true;
}

bool TqvType1PFBHandler::Check(TStream* AStream)
{
    // The stream is remembered before any test, so it is set even when the answer is false.
    FStream = AStream;
    if (!AStream)
        return false;
    const int64_t Size = AStream->GetSize();
    if (Size <= 0)
        return false;
    Bytes Data(static_cast<size_t>(Size));
    AStream->SetPosition(0);
    // Read may deliver less than asked, or a negative result. The buffer is cut to what arrived,
    // so that its zero filling is not parsed as font data.
    Data.resize(static_cast<size_t>(std::max<int64_t>(AStream->Read(Data.data(), Size), 0)));
    AStream->SetPosition(0);
    if (Data.empty())
        return false;
    // Data starting with bytes 128 and 1 is taken as PFB without a further look. Anything else
    // must carry a Type 1 signature in its first line, which ends at the first CR or LF.
    if (!(Data.size() >= 2 && Data[0] == 128 && Data[1] == 1)) {
        size_t E = 0;
        while (E < Data.size() && Data[E] != '\r' && Data[E] != '\n')
            ++E;
        std::string First(Data.begin(), Data.begin() + static_cast<long>(E));
        if (First.find("%!PS-AdobeFont") == std::string::npos && First.find("%!FontType") == std::string::npos)
            return false;
    }
    ReadPFBData(Data);
    return true;
}

void TqvType1PFBHandler::ReadPFBData(const Bytes& AData)
{
    Bytes Clear, Cipher;
    if (AData.size() >= 2 && AData[0] == 128 && AData[1] == 1) {
        // PFB: ASCII segments before the first binary one are the clear text; the binary
        // segments that follow are the encrypted part.
        size_t Pos = 0;
        bool SeenBinary = false;
        // Each segment starts with six bytes: the marker 128, a type, and a length with its lowest
        // byte first. Length bytes 52, 18, 0, 0 mean 52 + 18 * 256 = 4660.
        while (Pos + 6 <= AData.size() && AData[Pos] == 128) {
            int Type = AData[Pos + 1];
            if (Type == 3)
                break;
            uint64_t Len = AData[Pos + 2] | (AData[Pos + 3] << 8) | (AData[Pos + 4] << 16) |
                           (static_cast<uint64_t>(AData[Pos + 5]) << 24);
            Pos += 6;
            // A length beyond the end of the file is cut to what remains, so a truncated font
            // still yields the part that is there.
            Len = std::min<uint64_t>(Len, AData.size() - Pos);
            auto B = AData.begin() + static_cast<long>(Pos);
            if (Type == 1 && !SeenBinary)
                Clear.insert(Clear.end(), B, B + static_cast<long>(Len));
            else if (Type == 2) {
                Cipher.insert(Cipher.end(), B, B + static_cast<long>(Len));
                // From here on an ASCII segment is the trailer after the encrypted part, and it
                // ends the loop.
                SeenBinary = true;
            } else if (Type == 1)
                break;
            Pos += Len;
        }
    } else {
        size_t E = Find(AData, "currentfile eexec");
        // Skip is the length of the marker found: 17 for "currentfile eexec", 5 for "eexec" alone.
        // With neither, the whole input is clear text and the cipher stays empty.
        size_t Skip = 17;
        if (E == std::string::npos) {
            E = Find(AData, "eexec");
            Skip = 5;
        }
        if (E == std::string::npos)
            E = AData.size(), Skip = 0;
        Clear.assign(AData.begin(), AData.begin() + static_cast<long>(E));
        size_t P = std::min(E + Skip, AData.size());
        // IsSpace would be wrong here: a zero or form feed can be the first byte of a binary
        // encrypted part and must not be dropped.
        while (P < AData.size() && (AData[P] == ' ' || AData[P] == '\t' || AData[P] == '\r' || AData[P] == '\n'))
            ++P;
        // The encrypted part is binary, or hexadecimal text in some programs.
        bool Hex = P + 4 <= AData.size() && IsHex(AData[P]) && IsHex(AData[P + 1]) && IsHex(AData[P + 2]) &&
                   IsHex(AData[P + 3]);
        if (Hex) {
            // Hi holds the first digit of a pair, or -1 between pairs, so white space may even
            // split a pair. "A3" gives 10 * 16 + 3 = 163. Decoding stops at the first character
            // that is neither a digit nor space, and an unpaired last digit is dropped.
            int Hi = -1;
            for (; P < AData.size(); ++P) {
                uint8_t C = AData[P];
                if (IsSpace(C))
                    continue;
                if (!IsHex(C))
                    break;
                int V = std::isdigit(C) ? C - '0' : (std::tolower(C) - 'a' + 10);
                if (Hi < 0)
                    Hi = V;
                else {
                    Cipher.push_back(static_cast<uint8_t>(Hi * 16 + V));
                    Hi = -1;
                }
            }
        } else
            Cipher.assign(AData.begin() + static_cast<long>(P), AData.end());
    }
    ReadClearText(std::string(Clear.begin(), Clear.end()));
    Bytes Plain = Decrypt(Cipher, 55665);
    // The first four decrypted bytes are random filler that eexec puts in front of the text.
    if (Plain.size() > 4)
        ReadPrivatePart(Bytes(Plain.begin() + 4, Plain.end()));
}

void TqvType1PFBHandler::ReadClearText(const std::string& Text)
{
    // Answers whether the key occurs and the value after it, either a parenthesised string or a
    // single token. With KeepSlash a name keeps its leading slash, so "/FontName /Foo def" gives
    // "/Foo".
    auto ValueAfter = [&](const std::string& Key, bool KeepSlash) -> std::pair<bool, std::string> {
        size_t P = Text.find(Key);
        // The key must end there (so "/FontName" does not match "/FontNameX").
        while (P != std::string::npos) {
            size_t E = P + Key.size();
            if (E >= Text.size() || IsSpace(static_cast<uint8_t>(Text[E])) || Text[E] == '(' ||
                Text[E] == '/' || Text[E] == '[' || Text[E] == '{')
                break;
            P = Text.find(Key, E);
        }
        if (P == std::string::npos)
            return {false, {}};
        size_t I = P + Key.size();
        while (I < Text.size() && IsSpace(static_cast<uint8_t>(Text[I])))
            ++I;
        if (I < Text.size() && Text[I] == '(') {
            // The opening parenthesis is already consumed, so the string ends at a closing one met
            // at depth 0: "(a(b)c)" gives "a(b)c". A backslash is dropped and the next character
            // is taken as it stands, so an escaped parenthesis does not count.
            int Depth = 0;
            std::string V;
            for (++I; I < Text.size(); ++I) {
                char C = Text[I];
                if (C == '\\' && I + 1 < Text.size()) {
                    V.push_back(Text[++I]);
                    continue;
                }
                if (C == '(')
                    ++Depth;
                else if (C == ')' && Depth-- == 0)
                    break;
                V.push_back(C);
            }
            return {true, V};
        }
        size_t S = I;
        if (KeepSlash && I < Text.size() && Text[I] == '/')
            ++I;
        while (I < Text.size() && !IsSpace(static_cast<uint8_t>(Text[I])) && Text[I] != '/' && Text[I] != '[' &&
               Text[I] != '{' && Text[I] != '(')
            ++I;
        return {true, Text.substr(S, I - S)};
    };
    static const std::pair<const char*, const char*> Keys[] = {
        {"/version", "version"},       {"/Notice", "Notice"},
        {"/FullName", "FullName"},     {"/FamilyName", "FamilyName"},
        {"/Weight", "Weight"},         {"/isFixedPitch", "FixedPitch"},
        {"/ItalicAngle", "ItalicAngle"}, {"/UnderlinePosition", "UnderlinePosition"},
        {"/UnderlineThickness", "UnderlineThickness"}, {"/PaintType", "PaintType"},
        {"/FontType", "FontType"}};
    for (const auto& [Key, Name] : Keys) {
        auto [Found, V] = ValueAfter(Key, false);
        if (Found)
            FFontinfo.emplace(Name, Trim(V));
    }
    // Records just that the entry exists; its text is not kept.
    if (Text.find("/Copyright") != std::string::npos)
        FFontinfo.emplace("copyright", "");
    if (auto [Found, V] = ValueAfter("/FontName", true); Found)
        FFontinfo.emplace("FontName", V);

    // Answers the text between the first bracket or brace after the key and the next closer of the
    // same kind. Both forms occur in fonts, as in "[0.001 0 0 0.001 0 0]" and "{0 -200 1000 900}".
    auto Bracketed = [&](const std::string& Key) -> std::pair<bool, std::string> {
        size_t P = Text.find(Key);
        if (P == std::string::npos)
            return {false, {}};
        size_t Open = Text.find_first_of("[{", P);
        if (Open == std::string::npos)
            return {false, {}};
        size_t Close = Text.find(Text[Open] == '[' ? ']' : '}', Open);
        if (Close == std::string::npos)
            return {false, {}};
        return {true, Text.substr(Open + 1, Close - Open - 1)};
    };
    auto Split = [](const std::string& S) {
        std::vector<std::string> R;
        std::string T;
        for (char C : S) {
            if (IsSpace(static_cast<uint8_t>(C))) {
                if (!T.empty())
                    R.push_back(T);
                T.clear();
            } else
                T.push_back(C);
        }
        if (!T.empty())
            R.push_back(T);
        return R;
    };
    if (auto [Found, V] = Bracketed("/FontMatrix"); Found) {
        FHaveFontMatrix = true;
        auto T = Split(V);
        for (size_t I = 0; I < T.size() && I < 6; ++I) {
            try {
                size_t Used = 0;
                double D = std::stod(T[I], &Used);
                // A token must be a number to its last character. Otherwise, or when stod throws,
                // that element keeps the value it had while the rest are still read.
                if (Used == T[I].size())
                    FFontMatrix[I] = D;
            } catch (const std::exception&) {
            }
        }
    }
    if (auto [Found, V] = Bracketed("/FontBBox"); Found) {
        auto T = Split(V);
        // The box is kept as text, at most four entries in the order left, bottom, right, top,
        // which Fontascender and Fontdescender rely on.
        T.resize(std::min<size_t>(T.size(), 4));
        FFontBBox = T;
    }

    // Encoding: a predefined one by name, or the font's own array of "dup code /name put".
    size_t P = Text.find("/Encoding");
    if (P != std::string::npos) {
        // The reader refers to this copy, so it needs a name and must live as long as the reader
        // does.
        Bytes Rest(Text.begin() + static_cast<long>(P + 9), Text.end());
        TTokenReader R{Rest};
        std::string T;
        if (R.Next(T)) {
            // A word here names a predefined encoding, stored without a leading slash. A number is
            // the size of the font's own array: "256 array ... dup 65 /A put ... readonly def"
            // leads to code 65 with the name "A".
            if (T == "StandardEncoding" || (!T.empty() && !IsDigit(T) && T != "def")) {
                FFontdict["Encoding"] = T.size() > 1 && T[0] == '/' ? T.substr(1) : T;
            } else if (IsDigit(T)) {
                FHaveOwnEncoding = true;
                while (R.Next(T)) {
                    if (T == "def" || T == "readonly")
                        break;
                    if (T != "dup")
                        continue;
                    long Code = 0;
                    std::string Name;
                    size_t Save = R.Pos;
                    if (!R.NextInt(Code) || !R.Next(Name) || Name.size() < 2 || Name[0] != '/') {
                        // After a malformed entry, reading resumes just behind "dup", so a valid
                        // "dup" among the tokens tried is not lost.
                        R.Pos = Save;
                        continue;
                    }
                    if (Code >= 0 && Code <= 255)
                        FEncodings.emplace(static_cast<int>(Code), Name.substr(1));
                }
            }
        }
    }
}

void TqvType1PFBHandler::ReadPrivatePart(const Bytes& Plain)
{
    // Four is the Type 1 default when the font gives no lenIV. The entry is also stored in
    // FPrivatedict, where the charstring interpreter gets it.
    int LenIV = 4;
    size_t P = Find(Plain, "/lenIV");
    if (P != std::string::npos) {
        TTokenReader R{Plain, P + 6};
        std::string T;
        if (R.Next(T)) {
            FLenIVVal = T;
            FPrivatedict.emplace("lenIV", T);
            if (IsDigit(T))
                LenIV = std::stoi(T);
        }
    }
    // A negative lenIV marks charstrings that are not encrypted, so they are stored as read.
    // Otherwise the leading lenIV bytes stay on the decrypted data, and the interpreter has to
    // skip them.
    auto DecryptCs = [&](const Bytes& B) { return LenIV < 0 ? B : Decrypt(B, 4330); };

    size_t S = Find(Plain, "/Subrs");
    size_t CsFrom = 0;
    if (S != std::string::npos) {
        TTokenReader R{Plain, S + 6};
        long Count = 0;
        R.NextInt(Count);
        std::string T;
        while (R.Next(T)) {
            // Entries look like "dup 5 23 RD", 23 bytes of data, then "NP" or its variants. These
            // filler words are passed over, and any other word but "dup" ends the list.
            if (T == "array" || T == "NP" || T == "|" || T == "noaccess" || T == "put")
                continue;
            if (T != "dup")
                break;
            long Index = 0, Len = 0;
            Bytes Data;
            if (!R.NextInt(Index) || !R.NextInt(Len) || !R.Binary(Len, Data))
                break;
            // Numbers from the file never size the list by themselves.
            if (Index < 0 || Index >= 65536)
                continue;
            if (static_cast<size_t>(Index) < Fsubr.size())
                Fsubr[static_cast<size_t>(Index)] = DecryptCs(Data);
            else if (static_cast<size_t>(Index) <= Fsubr.size() + 4096) {
                // Charstrings call subroutines by number, so an entry must land at its own index.
                // With three entries and index 5, the list grows to five, slots 3 and 4 staying
                // empty, and the push fills slot 5.
                Fsubr.resize(static_cast<size_t>(Index));
                Fsubr.push_back(DecryptCs(Data));
            } else
                Fsubr.push_back(DecryptCs(Data));
        }
        // The search for the charstrings starts behind the subroutines, so that their binary data
        // cannot be mistaken for the key. If nothing is found there, the whole text is searched,
        // which covers fonts with the two in the other order.
        CsFrom = R.Pos;
    }
    size_t C = Find(Plain, "/CharStrings", CsFrom);
    if (C == std::string::npos)
        C = Find(Plain, "/CharStrings");
    if (C == std::string::npos)
        return;
    TTokenReader R{Plain, C + 12};
    std::string T;
    // Entries look like "/A 123 RD" and 123 bytes of data. Binary steps over the data as a whole,
    // so an "end" inside a charstring does not stop the loop. When a name occurs twice, the later
    // charstring replaces the earlier.
    while (R.Next(T)) {
        if (T == "end")
            break;
        if (T.size() < 2 || T[0] != '/')
            continue;
        long Len = 0;
        Bytes Data;
        size_t Save = R.Pos;
        if (!R.NextInt(Len) || !R.Binary(Len, Data)) {
            R.Pos = Save;
            continue;
        }
        FCharStringsDict[T.substr(1)] = DecryptCs(Data);
    }
}

// Works together with Units_per_em: that takes the size of the fourth matrix element, and this
// applies the rest. For [0.001 0 0.0002 0.001 0 0] the slant C is 0.2, so the point (100, 500)
// moves to (200, 500).
void TqvType1PFBHandler::ApplyFontMatrix(std::vector<float>& Coords)
{
    // The scale of the matrix is the units per em; what remains (a slant, a mirror, an offset)
    // is applied to the glyph units.
    const double D = std::fabs(FFontMatrix[3]);
    if (!FHaveFontMatrix || D == 0 || !std::isfinite(D))
        return;
    const double A = FFontMatrix[0] / D, B = FFontMatrix[1] / D, C = FFontMatrix[2] / D,
                 Dd = FFontMatrix[3] / D, E = FFontMatrix[4] / D, F = FFontMatrix[5] / D;
    if (A == 1 && B == 0 && C == 0 && Dd == 1 && E == 0 && F == 0)
        return;
    for (double V : {A, B, C, E, F})
        if (!std::isfinite(V) || std::fabs(V) > 1e6)
            return; // not a matrix a font can mean
    // Keeps results in a range that a float can hold before the narrowing cast.
    auto Clamp = [](double V) { return static_cast<float>(std::max(-1e9, std::min(1e9, V))); };
    for (size_t I = 0; I + 1 < Coords.size(); I += 2) {
        double X = Coords[I], Y = Coords[I + 1];
        Coords[I] = Clamp(A * X + C * Y + E);
        Coords[I + 1] = Clamp(B * X + Dd * Y + F);
    }
}

double TqvType1PFBHandler::Units_per_em()
{
    FUnitPerEm = 1000;
    if (FHaveFontMatrix) {
        // The tiny offset keeps a zero element from dividing by zero: it gives -1e10, which the
        // range test rejects, leaving 1000. For 0.001 the quotient is about 1000.0001, which
        // rounds to 1000.
        double V = std::nearbyint(1.0 / (FFontMatrix[3] - 0.0000000001));
        if (std::isfinite(V) && V != 0 && std::fabs(V) < 1e7)
            FUnitPerEm = V;
    }
    return FUnitPerEm;
}

// The font's own encoding decides alone when present: a code it lacks gives an empty name, with no
// fallback to the standard table. With a predefined encoding, a name is answered just when the
// font has a charstring for it.
std::string TqvType1PFBHandler::GetGlyphName(int GlyphId)
{
    if (FHaveOwnEncoding) {
        auto It = FEncodings.find(GlyphId);
        return It != FEncodings.end() ? It->second : std::string();
    }
    if (FFontdict.count("Encoding")) {
        const auto& Std = StdCharcodeAdobeProperties();
        auto It = Std.find(GlyphId);
        if (It != Std.end() && FCharStringsDict.count(It->second))
            return It->second;
    }
    return {};
}

// Answers the code as decimal text. Both loops run on after a match, so when several codes carry
// the name, the last one visited wins.
std::string TqvType1PFBHandler::GetGlyphID(const std::string& GlyphName)
{
    std::string R;
    if (FHaveOwnEncoding) {
        for (const auto& [Code, Name] : FEncodings)
            if (Name == GlyphName)
                R = std::to_string(Code);
        return R;
    }
    if (FFontdict.count("Encoding")) {
        if (!FCharStringsDict.count(GlyphName))
            R = "-1";
        for (const auto& [Code, Name] : StdCharcodeAdobeProperties())
            if (Name == GlyphName)
                R = std::to_string(Code);
    }
    return R;
}

std::map<int, std::string> TqvType1PFBHandler::GetGlyphIdNameDict()
{
    std::map<int, std::string> R;
    if (FHaveOwnEncoding) {
        for (const auto& [Code, Name] : FEncodings)
            if (!Name.empty())
                R[Code] = Name;
        return R;
    }
    auto It = FFontdict.find("Encoding");
    // No encoding at all is an error here, whereas a predefined encoding other than
    // StandardEncoding gives an empty map.
    if (It == FFontdict.end())
        throw EItemNotFound();
    // The table's names are unique, so each name's code (GetGlyphID) is its own entry's.
    if (It->second == "StandardEncoding")
        for (const auto& [Code, Name] : StdCharcodeAdobeProperties())
            if (FCharStringsDict.count(Name))
                R[Code] = Name;
    return R;
}

// Counts encoded codes, not charstrings: a glyph reachable by two codes of the font's own encoding
// counts twice, and one without a code is left out.
int TqvType1PFBHandler::GetNumGlyph()
{
    try {
        return static_cast<int>(GetGlyphIdNameDict().size());
    } catch (const std::exception&) {
        return 0;
    }
}

int TqvType1PFBHandler::GetTwoArrLists(std::vector<float>& ACoords, std::vector<TqvPathCommand>& ACommands,
                                       const std::string& AGlyphName)
{
    // A fresh interpreter for each glyph, so no stack, current point or width carries over from
    // the one before. The false flag and the null INDEXes select the Type 1 dialect.
    TqvType1Glyphs G;
    int N = G.GetTwoArrLists(ACoords, ACommands, AGlyphName, &FCharStringsDict, &Fsubr, false, &FPrivatedict,
                             nullptr, nullptr);
    if (G.HasWidth())
        FWidths[AGlyphName] = G.GetWidth();
    return N;
}

// In charstring units, without the font matrix or the font size applied. An unknown width is found
// by running the glyph and discarding its path, since GetTwoArrLists records the width on the way.
// Answers 0 when the charstring gives none.
double TqvType1PFBHandler::GetAdvanceWidth(const std::string& AGlyphName)
{
    auto It = FWidths.find(AGlyphName);
    if (It == FWidths.end()) {
        std::vector<float> C;
        std::vector<TqvPathCommand> K;
        GetTwoArrLists(C, K, AGlyphName);
        It = FWidths.find(AGlyphName);
    }
    return It != FWidths.end() ? It->second : 0;
}

// The cache owns the outline, so the caller must not delete it. A later request that finds the
// cache full empties it, after which pointers handed out earlier must not be used. An empty name,
// as GetGlyphName gives for an unmapped code, yields null.
TqvGlyphDrawingData* TqvType1PFBHandler::GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize,
                                                               int Adpi, TqvFontEncoding)
{
    // Keyed by size and resolution too: one glyph asked at two sizes gets two outlines.
    std::string Key = CacheKey(AGlyphName, AFontsize, Adpi);
    auto It = FCache.find(Key);
    if (It != FCache.end())
        return It->second.get();
    if (AGlyphName.empty())
        return nullptr;
    // Callers keep their own outlines where they need many: the cache stays small.
    if (FCache.size() >= kMaxCachedOutlines)
        FCache.clear();
    std::vector<float> Coords;
    std::vector<TqvPathCommand> Commands;
    GetTwoArrLists(Coords, Commands, AGlyphName);
    // Must come before the conversion, because the matrix remainder is expressed in glyph units
    // and not in device units.
    ApplyFontMatrix(Coords);
    TqvType1Glyphs Converter;
    // The scale is the em size in device pixels: 12 points at 96 dpi give 96 * 12 / 72 = 16.
    auto Outline = Converter.GetGraphicsPath(AGlyphName, Coords, static_cast<double>(Adpi) * AFontsize / 72.0,
                                             Commands, Units_per_em());
    auto& Slot = FCache[Key];
    Slot = std::move(Outline);
    return Slot.get();
}

TqvGlyphDrawingData* TqvType1PFBHandler::GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                              TqvFontEncoding AEncoding)
{
    return GetOutlineForGlyphName(GetGlyphName(ACharCode), AFontsize, Adpi, AEncoding);
}

// A glyph id is treated as a character code here, so it passes through the encoding as well.
TqvGlyphDrawingData* TqvType1PFBHandler::GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                             TqvFontEncoding AEncoding)
{
    return GetOutlineForCharCode(AGlyphId, AFontsize, Adpi, AEncoding);
}

void TqvType1PFBHandler::Close()
{
    FFontinfo.clear();
    FFontdict.clear();
    FPrivatedict.clear();
    FCharStringsDict.clear();
    Fsubr.clear();
    FEncodings.clear();
}

std::string TqvType1PFBHandler::Info(const std::string& Key, const std::string& Missing) const
{
    auto It = FFontinfo.find(Key);
    return It != FFontinfo.end() ? It->second : Missing;
}

// Names a predefined encoding. A font with its own array gets "Key not Found", because
// ReadClearText stores no name for it.
std::string TqvType1PFBHandler::FontEncodingTypeVa() const
{
    auto It = FFontdict.find("Encoding");
    return It != FFontdict.end() ? It->second : "Key not Found";
}

std::string TqvType1PFBHandler::FontBBoxVa() const
{
    if (FFontBBox.empty())
        return "Key not Found";
    std::string R;
    for (const auto& T : FFontBBox)
        R += (R.empty() ? "" : ", ") + T;
    return R;
}

// The result starts with a slash in both cases: the stored FontName kept its own, and the FullName
// fallback gets one added.
std::string TqvType1PFBHandler::FontnameVa() const
{
    auto It = FFontinfo.find("FontName");
    if (It != FFontinfo.end())
        return It->second;
    return "/" + Info("FullName", "");
}

// Taken from the top of the bounding box, as text. A single space stands for a missing or
// incomplete box, so callers must not expect a number every time.
std::string TqvType1PFBHandler::Fontascender() const { return FFontBBox.size() >= 4 ? FFontBBox[3] : " "; }

std::string TqvType1PFBHandler::Fontdescender() const { return FFontBBox.size() >= 2 ? FFontBBox[1] : " "; }

} // namespace qv
