#include "fonts/Type1Glyphs.h"

#include <cmath>

#include "fonts/PDEncoding.h"
#include "platform/base/ConvertError.h"

namespace qv {

namespace {

// Bounds against hostile charstrings: subroutines that call themselves, charstrings that grow
// without end through expansion, accented characters built from accented characters.
constexpr int kMaxExpansions = 65536;
constexpr size_t kMaxNesting = 64;
constexpr int kMaxAccentDepth = 2;

double Round(double V) { return std::nearbyint(V); }

// Operands made by div can grow without end; codes and coordinates stay in a sane range.
double Clamp(double V) { return std::max(-1e9, std::min(1e9, V)); }
int ToInt(double V) { return static_cast<int>(Clamp(V)); }

} // namespace

const std::map<int, std::string>& StdCharcodeAdobeProperties()
{
    static const std::map<int, std::string> Table = [] {
        std::map<int, std::string> M;
        for (int Code = 0; Code < 256; ++Code)
            if (*StandardEncoding[static_cast<size_t>(Code)])
                M[Code] = StandardEncoding[static_cast<size_t>(Code)];
        static const char* const Extra[] = {
            "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring", "Atilde", "Ccedilla",
            "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Eth", "Euro", "Iacute", "Icircumflex",
            "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis", "Ograve",
            "Otilde", "Scaron", "Thorn", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute",
            "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave", "aring",
            "atilde", "brokenbar", "ccedilla", "copyright", "degree", "divide", "eacute",
            "ecircumflex", "edieresis", "egrave", "eth", "iacute", "icircumflex", "idieresis",
            "igrave", "logicalnot", "minus", "mu", "multiply", "ntilde", "oacute", "ocircumflex",
            "odieresis", "ograve", "onehalf", "onequarter", "onesuperior", "otilde", "plusminus",
            "registered", "scaron", "thorn", "threequarters", "threesuperior", "trademark",
            "twosuperior", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis",
            "zcaron"};
        for (int I = 0; I < 80; ++I)
            M[-1 - I] = Extra[I];
        return M;
    }();
    return Table;
}

TqvType1Glyphs::TqvType1Glyphs() { StdCharcodeAdobeProperties(); }

Bytes TqvType1Glyphs::WithoutPrefix(const Bytes& B) const
{
    size_t Skip = static_cast<size_t>(std::max(SkipbytesForPFB, 0));
    if (B.size() <= Skip)
        return {};
    return Bytes(B.begin() + static_cast<long>(Skip), B.end());
}

void TqvType1Glyphs::SetType2(const TqvCharStringIndex* ALocal, const TqvCharStringIndex* AGlobal,
                              const std::map<std::string, Bytes>* ACharStrings)
{
    isCFFnCFFCID = true;
    SkipbytesForPFB = 0;
    CFFLocalSubr = ALocal;
    CFFGlobalSubr = AGlobal;
    CharStringsDictHere = ACharStrings;
    CharStringsByNameHere = nullptr;
}

void TqvType1Glyphs::SetType2(const TqvCharStringIndex* ALocal, const TqvCharStringIndex* AGlobal,
                              const TqvCharStringsByName* AByName)
{
    SetType2(ALocal, AGlobal);
    CharStringsByNameHere = AByName;
}

int TqvType1Glyphs::GetTwoArrLists(std::vector<float>& ACoords, std::vector<TqvPathCommand>& ACommands,
                                   const std::string& AGlyphName,
                                   const std::map<std::string, Bytes>* ACharStrings,
                                   const std::vector<Bytes>* ASubrs, bool AisCFFnCFFCID,
                                   const std::map<std::string, std::string>* APrivateDict,
                                   const TqvCharStringIndex* ACFFLocalSubr,
                                   const TqvCharStringIndex* ACFFGlobalSubr)
{
    CharStringsDictHere = ACharStrings;
    CharStringsByNameHere = nullptr;
    SubrDictHere = ASubrs;
    isCFFnCFFCID = AisCFFnCFFCID;
    CFFLocalSubr = ACFFLocalSubr;
    CFFGlobalSubr = ACFFGlobalSubr;
    SkipbytesForPFB = 0;
    if (!isCFFnCFFCID) {
        SkipbytesForPFB = 4;
        if (APrivateDict) {
            auto It = APrivateDict->find("lenIV");
            if (It != APrivateDict->end()) {
                try {
                    size_t Used = 0;
                    SkipbytesForPFB = std::stoi(It->second, &Used);
                    if (Used != It->second.size())
                        throw EConvertError::InvalidInteger(It->second);
                } catch (const std::logic_error&) {
                    throw EConvertError::InvalidInteger(It->second);
                }
            }
        }
    }
    if (AGlyphName.empty() || !ACharStrings)
        return 0;
    auto It = ACharStrings->find(AGlyphName);
    if (It == ACharStrings->end())
        return 0;
    InterpretCharString(WithoutPrefix(It->second), ACoords, ACommands);
    return static_cast<int>(ACommands.size());
}

void TqvType1Glyphs::InterpretCharString(Bytes ABuffer, std::vector<float>& ACoords,
                                         std::vector<TqvPathCommand>& ACommands)
{
    FExpansions = 0;
    Run(ABuffer, ACoords, ACommands, 0);
}

int64_t TqvType1Glyphs::GetNumber(const Bytes& A, int64_t P, int ASlot)
{
    const int64_t N = static_cast<int64_t>(A.size());
    const int B0 = A[static_cast<size_t>(P)];
    auto At = [&](int64_t I) { return static_cast<int>(A[static_cast<size_t>(I)]); };
    double V;
    int64_t Next;
    if (B0 >= 32 && B0 <= 246) {
        V = B0 - 139;
        Next = P + 1;
    } else if (B0 >= 247 && B0 <= 250) {
        if (P + 1 >= N)
            return -1;
        V = (B0 - 247) * 256 + At(P + 1) + 108;
        Next = P + 2;
    } else if (B0 >= 251 && B0 <= 254) {
        if (P + 1 >= N)
            return -1;
        V = -(B0 - 251) * 256 - At(P + 1) - 108;
        Next = P + 2;
    } else if (B0 == 28) {
        if (P + 2 >= N)
            return -1;
        V = static_cast<int16_t>((At(P + 1) << 8) | At(P + 2));
        Next = P + 3;
    } else { // 255
        if (P + 4 >= N)
            return -1;
        uint32_t U = (static_cast<uint32_t>(At(P + 1)) << 24) | (At(P + 2) << 16) | (At(P + 3) << 8) | At(P + 4);
        V = isCFFnCFFCID ? static_cast<int32_t>(U) / 65536.0 : static_cast<double>(static_cast<int32_t>(U));
        Next = P + 5;
    }
    if (ASlot >= 0 && ASlot < SizeCoordsArr)
        FStack[ASlot] = V;
    return Next;
}

const Bytes* TqvType1Glyphs::FindCharString(int Code, bool& Found)
{
    Found = false;
    const auto& Std = StdCharcodeAdobeProperties();
    auto It = Std.find(Code);
    if (It != Std.end() && !CharStringsDictHere && CharStringsByNameHere) {
        if (!CharStringsByNameHere->FindCharString(It->second, FFoundCharString))
            throw EItemNotFound();
        Found = true;
        return &FFoundCharString;
    }
    if (It == Std.end() || !CharStringsDictHere)
        throw EItemNotFound();
    auto C = CharStringsDictHere->find(It->second);
    if (C == CharStringsDictHere->end())
        throw EItemNotFound();
    Found = true;
    return &C->second;
}

Bytes TqvType1Glyphs::AccentPart(int Code)
{
    // A part the font lacks is drawn as nothing: the other part still shows.
    try {
        bool found = false;
        return WithoutPrefix(*FindCharString(Code, found));
    } catch (const EItemNotFound&) {
        return {};
    }
}

void TqvType1Glyphs::Run(Bytes& Buf, std::vector<float>& Coords, std::vector<TqvPathCommand>& Cmds,
                         int Depth)
{
    using PC = TqvPathCommand;
    CoordPtr = 0;
    HintCount = 0;
    bool InFlex = false;
    int FlexPts = 0;
    float FlexBuf[16] = {};
    bool FirstOp = true;
    bool AfterReturn = false;
    if (isCFFnCFFCID)
        HsbwNsbwFirst = true;
    else
        HsbwNsbwFirst = false;
    int LastNumber = 0;

    auto Arg = [&](int I) -> double { return I >= 0 && I < CoordPtr ? FStack[I] : 0.0; };
    auto Emit = [&](double PX, double PY) {
        Coords.push_back(static_cast<float>(Clamp(PX)));
        Coords.push_back(static_cast<float>(Clamp(PY)));
    };
    auto Curve = [&](double D1x, double D1y, double D2x, double D2y, double D3x, double D3y) {
        X += D1x;
        Y += D1y;
        Emit(X, Y);
        X += D2x;
        Y += D2y;
        Emit(X, Y);
        X += D3x;
        Y += D3y;
        Emit(X, Y);
        Cmds.push_back(PC::pcCurveTo);
    };
    auto Line = [&]() {
        Emit(X, Y);
        Cmds.push_back(PC::pcLineTo);
    };
    auto RememberStart = [&]() {
        xs = X;
        ys = Y;
    };

    // Subroutines run as if their bodies stood in place of the call: a return changes nothing,
    // and the end of a body continues the caller. A stack of bodies does this without copying.
    struct TBody {
        const Bytes* Data; // nullptr: the body is Owned
        size_t Pos;
        Bytes Owned;
        const Bytes& Get() const { return Data ? *Data : Owned; }
    };
    std::vector<TBody> Bodies;
    Bodies.reserve(16);
    Bodies.push_back({&Buf, 0, {}});
    for (;;) {
        while (!Bodies.empty() && Bodies.back().Pos >= Bodies.back().Get().size())
            Bodies.pop_back();
        if (Bodies.empty())
            break;
        const Bytes& Cur = Bodies.back().Get();
        size_t& Pos = Bodies.back().Pos;
        const int B = Cur[Pos];
        if (B > 31 || B == 28) {
            // A stack that is full takes no more operands: the charstring is broken.
            if (CoordPtr >= SizeCoordsArr)
                return;
            int64_t Next = GetNumber(Cur, static_cast<int64_t>(Pos), CoordPtr);
            if (Next < 0)
                return;
            LastNumber = static_cast<int>(std::max(-2e9, std::min(2e9, Round(FStack[CoordPtr]))));
            ++CoordPtr;
            Pos = static_cast<size_t>(Next);
            continue;
        }
        int Op = B;
        ++Pos;
        if (Op == 12) {
            if (Pos >= Cur.size())
                return;
            Op = 1200 + Cur[Pos++];
        }
        CoordNxt = 0;
        const bool WasAfterReturn = AfterReturn;
        AfterReturn = false;
        // Before hsbw or sbw only they act, and div, which may compute their operands.
        if (!HsbwNsbwFirst && Op != 13 && Op != 1207 && Op != 1212)
            continue;
        bool Clear = true;
        switch (Op) {
        case 0:
            Clear = false;
            break;
        case 13: // hsbw
            X += Arg(0);
            if (!FHasWidth) {
                FHasWidth = true;
                FWidth = Arg(1);
            }
            Emit(X, 0);
            Cmds.push_back(PC::pcMoveTo);
            HsbwNsbwFirst = true;
            break;
        case 1207: // sbw
            X = Arg(0);
            Y = Arg(1);
            if (!FHasWidth) {
                FHasWidth = true;
                FWidth = Arg(2);
            }
            RememberStart();
            HsbwNsbwFirst = true;
            break;
        case 21: // rmoveto
            if (InFlex) {
                X += Arg(0);
                Y += Arg(1);
                if (FlexPts + 2 <= 16) {
                    FlexBuf[FlexPts++] = static_cast<float>(Clamp(X));
                    FlexBuf[FlexPts++] = static_cast<float>(Clamp(Y));
                }
            } else {
                int I = (FirstOp && CoordPtr == 3) ? 1 : 0;
                X += Arg(I);
                Y += Arg(I + 1);
                Emit(X, Y);
                Cmds.push_back(PC::pcMoveTo);
                RememberStart();
            }
            break;
        case 22: // hmoveto
        case 4: { // vmoveto
            int I = (FirstOp && CoordPtr == 2) ? 1 : 0;
            if (Op == 22)
                X += Arg(I);
            else
                Y += Arg(I);
            if (InFlex) {
                if (FlexPts + 2 <= 16) {
                    FlexBuf[FlexPts++] = static_cast<float>(Clamp(X));
                    FlexBuf[FlexPts++] = static_cast<float>(Clamp(Y));
                }
            } else {
                Emit(X, Y);
                Cmds.push_back(PC::pcMoveTo);
                RememberStart();
            }
            break;
        }
        case 5: { // rlineto
            int N = static_cast<int>(Round(CoordPtr / 2.0));
            for (int K = 0; K < N; ++K) {
                X += Arg(2 * K);
                Y += Arg(2 * K + 1);
                Line();
            }
            break;
        }
        case 6: // hlineto
        case 7: { // vlineto
            bool Horizontal = Op == 6;
            for (int K = 0; K < CoordPtr; ++K) {
                if (Horizontal)
                    X += Arg(K);
                else
                    Y += Arg(K);
                Line();
                Horizontal = !Horizontal;
            }
            break;
        }
        case 8: { // rrcurveto
            int N = static_cast<int>(Round(CoordPtr / 6.0));
            for (int K = 0; K < N; ++K)
                Curve(Arg(6 * K), Arg(6 * K + 1), Arg(6 * K + 2), Arg(6 * K + 3), Arg(6 * K + 4), Arg(6 * K + 5));
            break;
        }
        case 24: { // rcurveline
            int N = static_cast<int>(Round((CoordPtr - 2) / 6.0));
            for (int K = 0; K < N; ++K)
                Curve(Arg(6 * K), Arg(6 * K + 1), Arg(6 * K + 2), Arg(6 * K + 3), Arg(6 * K + 4), Arg(6 * K + 5));
            X += Arg(CoordPtr - 2);
            Y += Arg(CoordPtr - 1);
            Line();
            break;
        }
        case 25: { // rlinecurve
            int N = static_cast<int>(Round((CoordPtr - 6) / 2.0));
            for (int K = 0; K < N; ++K) {
                X += Arg(2 * K);
                Y += Arg(2 * K + 1);
                Line();
            }
            int L = CoordPtr - 6;
            Curve(Arg(L), Arg(L + 1), Arg(L + 2), Arg(L + 3), Arg(L + 4), Arg(L + 5));
            break;
        }
        case 26: // vvcurveto
        case 27: { // hhcurveto
            int I = 0;
            double D0 = 0;
            if (CoordPtr % 2 == 1)
                D0 = Arg(I++);
            bool First = true;
            while (CoordPtr - I >= 4) {
                double A = Arg(I), Bx = Arg(I + 1), By = Arg(I + 2), D = Arg(I + 3);
                I += 4;
                if (Op == 26)
                    Curve(First ? D0 : 0, A, Bx, By, 0, D);
                else
                    Curve(A, First ? D0 : 0, Bx, By, D, 0);
                First = false;
            }
            break;
        }
        case 30: // vhcurveto
        case 31: { // hvcurveto
            bool Vertical = Op == 30;
            int I = 0;
            while (CoordPtr - I > 3) {
                double A = Arg(I), Bx = Arg(I + 1), By = Arg(I + 2), D = Arg(I + 3);
                I += 4;
                double Extra = (CoordPtr - I == 1) ? Arg(I++) : 0;
                if (Vertical)
                    Curve(0, A, Bx, By, D, Extra);
                else
                    Curve(A, 0, Bx, By, Extra, D);
                Vertical = !Vertical;
            }
            break;
        }
        case 9: // closepath
            if (xs != -1.0) {
                Emit(xs, ys);
                Cmds.push_back(PC::pcLineTo);
            }
            xs = -1.0;
            break;
        case 14: { // endchar
            int Base = 0;
            if (CoordPtr == 5)
                Base = 1;
            if (CoordPtr - Base == 4 && Depth < kMaxAccentDepth) {
                double Adx = Arg(Base), Ady = Arg(Base + 1);
                int BChar = ToInt(Arg(Base + 2)), AChar = ToInt(Arg(Base + 3));
                double AX = X + Adx, AY = Y + Ady;
                Bytes BaseCs = AccentPart(BChar);
                Bytes AccCs = AccentPart(AChar);
                if (xs == -1.0)
                    RememberStart();
                std::vector<float> C1, C2;
                std::vector<PC> K1, K2;
                X = Y = 0;
                Run(BaseCs, C1, K1, Depth + 1);
                K1.push_back(PC::pcClosePath);
                K1.push_back(PC::pcMoveTo);
                C1.push_back(static_cast<float>(Clamp(AX)));
                C1.push_back(static_cast<float>(Clamp(AY)));
                X = AX;
                Y = AY;
                Run(AccCs, C2, K2, Depth + 1);
                Coords.insert(Coords.end(), C1.begin(), C1.end());
                Coords.insert(Coords.end(), C2.begin(), C2.end());
                Cmds.insert(Cmds.end(), K1.begin(), K1.end());
                Cmds.insert(Cmds.end(), K2.begin(), K2.end());
            } else {
                Cmds.push_back(PC::pcClosePath);
            }
            CoordPtr = 0;
            return;
        }
        case 1206: { // seac
            if (Depth >= kMaxAccentDepth)
                return;
            double Asb = Arg(0), Adx = Arg(1), Ady = Arg(2);
            int BChar = ToInt(Arg(3)), AChar = ToInt(Arg(4));
            Bytes BaseCs = AccentPart(BChar);
            Bytes AccCs = AccentPart(AChar);
            std::vector<float> C1, C2;
            std::vector<PC> K1, K2;
            // The base sits at the glyph origin; the accent's side bearing point lands at adx from
            // the composite's own side bearing point (its origin moves by adx - asb).
            const double Sbx = X;
            X = 0;
            Y = 0;
            Run(BaseCs, C1, K1, Depth + 1);
            K1.push_back(PC::pcMoveTo);
            C1.push_back(0);
            C1.push_back(0);
            X = Sbx + Adx - Asb;
            Y = Ady;
            Run(AccCs, C2, K2, Depth + 1);
            Coords.insert(Coords.end(), C1.begin(), C1.end());
            Coords.insert(Coords.end(), C2.begin(), C2.end());
            Cmds.insert(Cmds.end(), K1.begin(), K1.end());
            Cmds.insert(Cmds.end(), K2.begin(), K2.end());
            return;
        }
        case 1:
        case 3:
        case 18:
        case 23:
            HintCount += CoordPtr / 2;
            break;
        case 19:
        case 20: {
            HintCount += static_cast<int>(Round(CoordPtr / 2.0));
            Pos = std::min(Cur.size(), Pos + static_cast<size_t>((HintCount + 7) / 8));
            break;
        }
        case 10:
        case 29: { // callsubr, callgsubr
            int Number;
            const Bytes* Body = nullptr;
            Bytes Owned;
            if (!isCFFnCFFCID) {
                if (Op != 10) {
                    Clear = false;
                    break;
                }
                Number = LastNumber;
                if (Number >= 0 && Number <= 2 && CoordPtr >= 6 && !WasAfterReturn) {
                    // The flex form: handled as the other-subroutine call itself.
                    goto Flex;
                }
                if (SubrDictHere && Number >= 0 && Number < static_cast<int>(SubrDictHere->size()))
                    Body = &(*SubrDictHere)[static_cast<size_t>(Number)];
            } else {
                const TqvCharStringIndex* Index = Op == 10 ? CFFLocalSubr : CFFGlobalSubr;
                if (Index && CoordPtr > 0) {
                    int Count = Index->Count();
                    int Bias = Count <= 1239 ? 107 : Count <= 33899 ? 1131 : 32768;
                    double N = Bias + FStack[CoordPtr - 1];
                    if (N >= 0 && N < Count) {
                        Owned = Index->GetBytes(static_cast<int>(N));
                        Body = &Owned;
                    }
                }
            }
            Clear = false;
            const size_t Skip = static_cast<size_t>(std::max(SkipbytesForPFB, 0));
            if (!Body || Body->size() <= Skip)
                break;
            if (++FExpansions > kMaxExpansions || Bodies.size() >= kMaxNesting)
                return;
            if (CoordPtr > 0)
                --CoordPtr;
            // The bodies below are not used again in this step, so growing the list is safe.
            if (Body == &Owned)
                Bodies.push_back({nullptr, Skip, std::move(Owned)});
            else
                Bodies.push_back({Body, Skip, {}});
            break;
        }
        case 11: // return
            Clear = false;
            AfterReturn = true;
            break;
        case 1216: // callothersubr
        Flex : {
            int K = LastNumber;
            if (InFlex && FlexPts == 14 && K == 0) {
                InFlex = false;
                // Points 2 to 4 and 5 to 7; point 1 is the reference point.
                for (int P = 2; P <= 7; ++P)
                    Emit(FlexBuf[2 * (P - 1)], FlexBuf[2 * (P - 1) + 1]);
                Cmds.push_back(PC::pcCurveTo);
                Cmds.push_back(PC::pcCurveTo);
            } else if (!InFlex && K >= 0 && K <= 2) {
                InFlex = true;
                FlexPts = 0;
            }
            break;
        }
        case 1217: // pop
            Clear = false;
            if (CoordPtr > 0)
                --CoordPtr;
            break;
        case 1212: // div
            Clear = false;
            if (CoordPtr >= 2) {
                double D = FStack[CoordPtr - 1];
                FStack[CoordPtr - 2] = D != 0 ? Clamp(FStack[CoordPtr - 2] / D) : 0;
                --CoordPtr;
            }
            break;
        case 1235: // flex
            Curve(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5));
            Curve(Arg(6), Arg(7), Arg(8), Arg(9), Arg(10), Arg(11));
            break;
        case 1234: { // hflex
            double Y0 = Y;
            Curve(Arg(0), 0, Arg(1), Arg(2), Arg(3), 0);
            Curve(Arg(4), 0, Arg(5), -Arg(2), Arg(6), 0);
            Y = Y0;
            break;
        }
        case 1236: { // hflex1
            double Y0 = Y;
            Curve(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), 0);
            Curve(Arg(5), 0, Arg(6), Arg(7), Arg(8), -(Arg(1) + Arg(3) + Arg(7)));
            Y = Y0;
            break;
        }
        case 1237: { // flex1
            double X0 = X, Y0 = Y, Dx = 0, Dy = 0;
            for (int K = 0; K < 5; ++K) {
                Dx += Arg(2 * K);
                Dy += Arg(2 * K + 1);
            }
            Curve(Arg(0), Arg(1), Arg(2), Arg(3), Arg(4), Arg(5));
            X += Arg(6);
            Y += Arg(7);
            Emit(X, Y);
            X += Arg(8);
            Y += Arg(9);
            Emit(X, Y);
            if (std::fabs(Dx) > std::fabs(Dy)) {
                X += Arg(10);
                Y = Y0;
            } else {
                X = X0;
                Y += Arg(10);
            }
            Emit(X, Y);
            Cmds.push_back(PC::pcCurveTo);
            break;
        }
        default:
            break;
        }
        if (Clear)
            CoordPtr = 0;
        // Subroutine calls and returns clear nothing: a width may still come from a subroutine.
        if (Op != 19 && Op != 10 && Op != 29 && Op != 11)
            FirstOp = false;
    }
}

std::unique_ptr<TqvGlyphDrawingData> TqvType1Glyphs::GetGraphicsPath(const std::string&,
                                                                     const std::vector<float>& ACoords,
                                                                     double AScale,
                                                                     const std::vector<TqvPathCommand>& ACommands,
                                                                     double AUnitsPerEm)
{
    auto R = std::make_unique<TqvGlyphDrawingData>();
    const double S = AUnitsPerEm != 0 ? AScale / AUnitsPerEm : 0;
    size_t I = 0;
    double CX = 0, CY = 0, SX = 0, SY = 0;
    auto Pt = [&](size_t K, double& PX, double& PY) {
        PX = S * ACoords[K];
        PY = -S * ACoords[K + 1];
    };
    for (TqvPathCommand C : ACommands) {
        TqvGlyphDrawingInstruction In;
        switch (C) {
        case TqvPathCommand::pcMoveTo:
            if (I + 2 > ACoords.size())
                return R;
            Pt(I, CX, CY);
            SX = CX;
            SY = CY;
            In.Command = TqvGlyphDrawingCommand::otMoveTo;
            In.Arguments[0] = CX;
            In.Arguments[1] = CY;
            R->Add(In);
            I += 2;
            break;
        case TqvPathCommand::pcLineTo:
            if (I + 2 <= ACoords.size()) {
                In.Command = TqvGlyphDrawingCommand::otLineTo;
                In.Arguments[0] = CX;
                In.Arguments[1] = CY;
                Pt(I, CX, CY);
                In.Arguments[2] = CX;
                In.Arguments[3] = CY;
                R->Add(In);
            }
            I += 2;
            break;
        case TqvPathCommand::pcCurveTo:
            if (I + 6 > ACoords.size())
                return R;
            In.Command = TqvGlyphDrawingCommand::otCurveTo;
            In.Arguments[0] = CX;
            In.Arguments[1] = CY;
            Pt(I, In.Arguments[2], In.Arguments[3]);
            Pt(I + 2, In.Arguments[4], In.Arguments[5]);
            Pt(I + 4, CX, CY);
            In.Arguments[6] = CX;
            In.Arguments[7] = CY;
            R->Add(In);
            I += 6;
            break;
        case TqvPathCommand::pcClosePath:
            In.Command = TqvGlyphDrawingCommand::otClosePath;
            In.Arguments[0] = CX;
            In.Arguments[1] = CY;
            In.Arguments[2] = SX;
            In.Arguments[3] = SY;
            R->Add(In);
            break;
        }
    }
    return R;
}

} // namespace qv
