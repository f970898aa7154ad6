#include "fonts/CFFHandler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "fonts/Type1Glyphs.h"

namespace qv {

using TqvFontEncoding = qvFontEngine::TqvFontEncoding;

namespace {

int Rounded(float V, int Fallback)
{
    if (!std::isfinite(V) || std::fabs(V) > 2e9f)
        return Fallback;
    return static_cast<int>(std::nearbyint(static_cast<double>(V)));
}

std::vector<float> ArrayOf(const TqvCFFData& D, const char* Name, std::vector<float> Default)
{
    const TqvCFFDictEntry* E = D.GetEntry(Name);
    return E ? std::vector<float>(E->FOperands.begin(), E->FOperands.end()) : Default;
}

double NumberOf(const TqvCFFData& D, const char* Name, double Default)
{
    const TqvCFFDictEntry* E = D.GetEntry(Name);
    if (!E || E->FOperands.empty() || !std::isfinite(E->FOperands[0]))
        return Default;
    return static_cast<double>(E->FOperands[0]);
}

std::string JoinNumbers(const std::vector<float>& V)
{
    std::string S;
    for (float F : V) {
        if (!S.empty())
            S += ", ";
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%g", static_cast<double>(F));
        S += Buf;
    }
    return S;
}

using TCFFMatrix = std::array<double, 6>;
constexpr TCFFMatrix kCFFDefaultMatrix = {0.001, 0, 0, 0.001, 0, 0};

// A DICT's FontMatrix as stored; false when it has none of six numbers.
bool CFFDictMatrix(const TqvCFFData& D, TCFFMatrix& M)
{
    const TqvCFFDictEntry* E = D.GetEntry("FontMatrix");
    if (!E || E->FOperands.size() < 6)
        return false;
    for (size_t I = 0; I < 6; ++I)
        M[I] = E->FOperands[I];
    return true;
}

// A then B, as PostScript concatenates them (a point goes through A first).
TCFFMatrix ConcatCFFMatrices(const TCFFMatrix& A, const TCFFMatrix& B)
{
    return {A[0] * B[0] + A[1] * B[2], A[0] * B[1] + A[1] * B[3],
            A[2] * B[0] + A[3] * B[2], A[2] * B[1] + A[3] * B[3],
            A[4] * B[0] + A[5] * B[2] + B[4], A[4] * B[1] + A[5] * B[3] + B[5]};
}

// Matrices that cannot size a glyph (degenerate, huge, not numbers) give way to the usual one.
TCFFMatrix UsableCFFMatrix(const TCFFMatrix& M)
{
    for (double V : M)
        if (!std::isfinite(V))
            return kCFFDefaultMatrix;
    const double Det = M[0] * M[3] - M[1] * M[2];
    if (std::fabs(Det) < 1e-12 || std::max({std::fabs(M[0]), std::fabs(M[1]), std::fabs(M[2]), std::fabs(M[3])}) > 1 ||
        std::fabs(M[4]) > 100 || std::fabs(M[5]) > 100)
        return kCFFDefaultMatrix;
    return M;
}

// The first stack-clearing operator of a Type 2 charstring tells whether the charstring starts
// with its width: that operator then finds one operand more than it takes.
struct TWidthScan {
    const TqvCharStringIndex* Local;
    const TqvCharStringIndex* Global;
    int Depth = 0;
    int Args = 0;
    double First = 0;

    static int Bias(int Count) { return Count < 1240 ? 107 : Count < 33900 ? 1131 : 32768; }

    // 1: width found in First, 0: no width, -1: undecided.
    int Run(const Bytes& B)
    {
        if (++Depth > 10)
            return 0;
        double Last = 0;
        for (size_t P = 0; P < B.size();) {
            const int B0 = B[P];
            double V;
            if (B0 == 28) {
                if (P + 2 >= B.size())
                    return 0;
                V = static_cast<int16_t>((B[P + 1] << 8) | B[P + 2]);
                P += 3;
            } else if (B0 >= 32 && B0 <= 246) {
                V = B0 - 139;
                ++P;
            } else if (B0 >= 247 && B0 <= 254) {
                if (P + 1 >= B.size())
                    return 0;
                V = B0 <= 250 ? (B0 - 247) * 256 + B[P + 1] + 108 : -(B0 - 251) * 256 - B[P + 1] - 108;
                P += 2;
            } else if (B0 == 255) {
                if (P + 4 >= B.size())
                    return 0;
                uint32_t U = (static_cast<uint32_t>(B[P + 1]) << 24) | (B[P + 2] << 16) | (B[P + 3] << 8) | B[P + 4];
                V = static_cast<int32_t>(U) / 65536.0;
                P += 5;
            } else {
                ++P;
                int Taken;
                switch (B0) {
                case 1: case 3: case 18: case 23: case 19: case 20:
                    Taken = Args & ~1;
                    break;
                case 21:
                    Taken = 2;
                    break;
                case 22: case 4:
                    Taken = 1;
                    break;
                case 14:
                    Taken = Args >= 4 ? 4 : 0;
                    break;
                case 10: case 29: {
                    const TqvCharStringIndex* I = B0 == 10 ? Local : Global;
                    if (!I || Args == 0)
                        return 0;
                    const int N = I->Count();
                    const double Index = Last + Bias(N);
                    if (!(Index >= 0 && Index < N))
                        return 0;
                    --Args;
                    int R = Run(I->GetBytes(static_cast<int>(Index)));
                    if (R >= 0)
                        return R;
                    continue;
                }
                case 11: // return
                    return -1;
                default:
                    return 0;
                }
                return Args > Taken ? 1 : 0;
            }
            if (Args == 0)
                First = V;
            Last = V;
            if (++Args > 48)
                return 0;
        }
        return -1;
    }
};

} // namespace

std::string TqvCFFDataLayout::GlyphName(int AGlyph) const
{
    if (AGlyph == 0)
        return ".notdef";
    const auto& Pairs = FCFFCharset.GetSIDNamePairs();
    if (AGlyph < 0 || AGlyph >= NumGlyphs() || static_cast<size_t>(AGlyph) - 1 >= Pairs.size())
        return {};
    return Pairs[static_cast<size_t>(AGlyph) - 1].second;
}

int TqvCFFDataLayout::GlyphOfName(const std::string& AName) const
{
    if (!FNameToGlyph) {
        FNameToGlyph = std::make_unique<std::unordered_map<std::string, int>>();
        FNameToGlyph->reserve(static_cast<size_t>(NumGlyphs()));
        for (int G = 0; G < NumGlyphs(); ++G)
            if (std::string Name = GlyphName(G); !Name.empty())
                FNameToGlyph->emplace(std::move(Name), G);
    }
    auto It = FNameToGlyph->find(AName);
    return It == FNameToGlyph->end() ? -1 : It->second;
}

int TqvCFFDataLayout::GlyphOfKey(int AKey) const
{
    // Keys with their glyphs, sorted once: a CJK font's charset is mostly already in order.
    if (!FKeyToGlyph) {
        FKeyToGlyph = std::make_unique<std::vector<std::pair<int, int>>>();
        FKeyToGlyph->reserve(FGlyphKeys.size());
        for (size_t G = 0; G < FGlyphKeys.size(); ++G)
            if (FGlyphKeys[G] >= 0)
                FKeyToGlyph->emplace_back(FGlyphKeys[G], static_cast<int>(G));
        if (!std::is_sorted(FKeyToGlyph->begin(), FKeyToGlyph->end()))
            std::sort(FKeyToGlyph->begin(), FKeyToGlyph->end());
    }
    // The first glyph of the key.
    auto It = std::lower_bound(FKeyToGlyph->begin(), FKeyToGlyph->end(), std::make_pair(AKey, INT_MIN));
    return It == FKeyToGlyph->end() || It->first != AKey ? -1 : It->second;
}

const std::map<std::string, Bytes>& TqvCFFDataLayout::CharStringDict() const
{
    if (!FCharStringDict) {
        FCharStringDict = std::make_unique<std::map<std::string, Bytes>>();
        for (int G = 0; G < NumGlyphs(); ++G)
            if (std::string Name = GlyphName(G); !Name.empty() && !FCharStringDict->count(Name))
                FCharStringDict->emplace(std::move(Name), CharString(G));
    }
    return *FCharStringDict;
}

bool TqvCFFDataLayout::FindCharString(const std::string& AName, Bytes& ACharString) const
{
    const int G = GlyphOfName(AName);
    if (G < 0)
        return false;
    ACharString = CharString(G);
    return true;
}

const TqvCFFPrivate* TqvCFFDataLayout::PrivateOf(int AGlyph) const
{
    if (FPrivates.empty())
        return nullptr;
    size_t Fd = 0;
    if (AGlyph >= 0 && static_cast<size_t>(AGlyph) < FFDSelect.size())
        Fd = FFDSelect[static_cast<size_t>(AGlyph)];
    return &FPrivates[Fd < FPrivates.size() ? Fd : 0];
}

uint64_t SkipFontSetHeader(TqvByteArrayReader& R, int AMaxLines)
{
    R.SetPosition(0);
    std::string Line = R.ReadLine();
    if (Line.find("%!PS-Adobe-3.0 Resource-FontSet") == std::string::npos)
        return 0;
    for (int I = 0; I < AMaxLines && R.Remaining() > 0; ++I) {
        Line = R.ReadLine();
        if (Line.find('/') != std::string::npos && Line.find("StartData") != std::string::npos)
            return R.GetPosition();
    }
    return R.Size(); // no data follows a header without StartData
}

bool AcceptCFFHeader(const uint8_t* D, uint64_t Size, uint64_t P)
{
    if (!D || P > Size || Size - P < 4)
        return false;
    return D[P] == 1 && D[P + 2] >= 4 && D[P + 3] <= 4;
}

TqvType1CFFHandler::~TqvType1CFFHandler() = default;

bool TqvType1CFFHandler::Check(TStream* AStream)
{
    FStream = AStream;
    TqvByteWindow Data = ReadWholeStream(AStream);
    if (Data.empty())
        return false;
    TqvByteArrayReader Reader(std::move(Data));
    return Check(Reader);
}

bool TqvType1CFFHandler::Check(TqvByteArrayReader& ApByteArr)
{
    FPointerAfterDSC = SkipFontSetHeader(ApByteArr, kMaxHeaderLines);
    if (!AcceptCFFHeader(ApByteArr.Window().data(), ApByteArr.Size(), FPointerAfterDSC))
        return false;
    FTypeOfFont1 = TqvFontType::ftCFF;
    auto List = ReadCFFData(ApByteArr);
    if (List.empty())
        return false;
    FListCFFDataLayout = std::move(List);
    FInput = std::make_unique<TqvByteArrayReader>(ApByteArr.Window());
    FCache.clear();
    const TqvCFFDataLayout& L = *FListCFFDataLayout.front();
    FNumGlyphs = NumGlyphs();
    FUnits_per_em = Units_per_em();
    if (L.FFontBBox.size() >= 4) {
        FFontBbox = {L.FFontBBox[0], L.FFontBBox[1], L.FFontBBox[2], L.FFontBBox[3]};
        FAscender = Rounded(L.FFontBBox[3], -1);
        FDescender = Rounded(L.FFontBBox[1], -1);
    } else {
        FAscender = FDescender = -1;
    }
    FSupportedEncodings = {TqvFontEncoding::None};
    return true;
}

uint64_t TqvType1CFFHandler::Abs(int64_t AOffset) const
{
    // Offsets are relative to the CFF data; a negative one points past the end.
    return AOffset < 0 ? UINT64_MAX : FPointerAfterDSC + static_cast<uint64_t>(AOffset);
}

std::vector<std::unique_ptr<TqvCFFDataLayout>> TqvType1CFFHandler::ReadCFFData(TqvByteArrayReader& R)
{
    std::vector<std::unique_ptr<TqvCFFDataLayout>> List;
    // FInput serves ParseFont while the FontSet is read.
    FInput = std::make_unique<TqvByteArrayReader>(R.Window());
    R.SetPosition(FPointerAfterDSC);
    FHeader = TqvCFFHeaderAndIndexReader::ReadHeader(R);
    R.SetPosition(FPointerAfterDSC + static_cast<uint64_t>(std::max(FHeader.FHdrsize, 0)));
    FNameIndex = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    FTopDictIndex = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    FStringIndex = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    FGlobalsubrindex = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    const int Fonts = std::min(FNameIndex->Count(), kMaxFonts);
    for (int I = 0; I < Fonts; ++I) {
        auto L = ParseFont(I);
        if (!L)
            return {};
        L->FGlobalsubrindex = FGlobalsubrindex;
        List.push_back(std::move(L));
    }
    return List;
}

std::string TqvType1CFFHandler::ReadString(int AIndex) const
{
    if (AIndex >= 0 && AIndex < TqvCFFStandardStrings::Count)
        return TqvCFFStandardStrings::GetName(AIndex);
    if (!FStringIndex || AIndex < 0)
        return {};
    return FStringIndex->GetString(AIndex - TqvCFFStandardStrings::Count);
}

std::unique_ptr<TqvCFFCharset> TqvType1CFFHandler::ReadCharset(TqvByteArrayReader& R, int AnGlyphs)
{
    const int Format = R.ReadCard8();
    if (Format < 0 || Format > 2)
        return nullptr;
    auto C = std::make_unique<TqvCFFCharset>();
    C->FFormat = Format;
    auto NameOf = [&](int Key) {
        std::string N = LisCID ? std::string() : ReadString(Key);
        return N.empty() ? "glyph" + std::to_string(Key) : N;
    };
    const int Wanted = AnGlyphs - 1;
    // The glyph count comes from the charstrings INDEX, which the data holds.
    C->Reserve(static_cast<size_t>(std::max(Wanted, 0)));
    if (Format == 0) {
        for (int I = 0; I < Wanted; ++I) {
            const int V = R.ReadCard16();
            if (V < 0)
                break;
            C->Add(V, NameOf(V));
        }
        return C;
    }
    int Covered = 0;
    while (Covered < Wanted) {
        const int First = R.ReadCard16();
        const int NLeft = Format == 1 ? R.ReadCard8() : R.ReadCard16();
        if (First < 0 || NLeft < 0)
            break;
        // Ranges never name more glyphs than the font has.
        for (int J = 0; J <= NLeft && Covered < Wanted; ++J, ++Covered)
            C->Add(First + J, NameOf(First + J));
    }
    return C;
}

TqvCFFEncoding TqvType1CFFHandler::ReadEncoding(TqvByteArrayReader& R, const std::vector<int>& AKeys)
{
    TqvCFFEncoding E;
    const int Format = R.ReadCard8();
    if (Format < 0 || ((Format & 0x7F) != 0 && (Format & 0x7F) != 1))
        throw CFFHandler::ExBadEncoding();
    E.FFormat = Format;
    auto KeyOf = [&](size_t Glyph) { return Glyph < AKeys.size() ? AKeys[Glyph] : -1; };
    if ((Format & 0x7F) == 0) {
        const int NCodes = std::max(R.ReadCard8(), 0);
        for (int I = 0; I < NCodes; ++I) {
            const int Code = R.ReadCard8();
            if (Code < 0)
                break;
            // The i-th code belongs to glyph i + 1; codes beyond the glyphs get no pair.
            if (KeyOf(static_cast<size_t>(I) + 1) >= 0)
                E.Add(Code, KeyOf(static_cast<size_t>(I) + 1));
        }
    } else {
        const int NRanges = std::max(R.ReadCard8(), 0);
        size_t G = 1;
        for (int I = 0; I < NRanges; ++I) {
            const int First = R.ReadCard8(), NLeft = R.ReadCard8();
            if (First < 0 || NLeft < 0)
                break;
            for (int J = 0; J <= NLeft; ++J, ++G)
                if (KeyOf(G) >= 0 && First + J < 256)
                    E.Add(First + J, KeyOf(G));
        }
    }
    if (Format & 0x80) {
        const int NSups = std::max(R.ReadCard8(), 0);
        for (int I = 0; I < NSups; ++I) {
            const int Code = R.ReadCard8(), SID = R.ReadCard16();
            if (Code < 0 || SID < 0)
                break;
            E.FSupplement.emplace_back(Code, SID);
            // A supplement names a further code of a glyph by its SID.
            E.Add(Code, SID);
        }
    }
    return E;
}

void TqvType1CFFHandler::ReadPrivate(TqvCFFPrivate& P, const TqvCFFData& AFontDict)
{
    P.FLocalsubrindex = std::make_unique<TqvCFFIndex>(0);
    const TqvCFFDictEntry* E = AFontDict.GetEntry("Private");
    if (!E || E->FOperands.size() < 2)
        return;
    const int64_t Size = E->GetOperandAsInt(0), Offset = E->GetOperandAsInt(1);
    const TqvByteWindow& D = FInput->Window();
    const uint64_t Start = Abs(Offset);
    if (Size <= 0 || Start >= D.size())
        return;
    P.FDict = TqvCFFHeaderAndIndexReader::ReadDictData(D, Start, static_cast<uint64_t>(Size));
    P.FDefaultWidthX = NumberOf(P.FDict, "defaultWidthX", 0);
    P.FNominalWidthX = NumberOf(P.FDict, "nominalWidthX", 0);
    const TqvCFFDictEntry* S = P.FDict.GetEntry("Subrs");
    const int64_t Subrs = S ? S->GetOperandAsInt(0) : 0;
    if (Subrs > 0 && Start + static_cast<uint64_t>(Subrs) < D.size()) {
        TqvByteArrayReader R(FInput->Window(), Start + static_cast<uint64_t>(Subrs));
        P.FLocalsubrindex = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    }
}

std::unique_ptr<TqvCFFDataLayout> TqvType1CFFHandler::ParseFont(int AIndex)
{
    LisCID = false;
    auto L = std::make_unique<TqvCFFDataLayout>();
    L->FFontName = FNameIndex->GetString(AIndex);
    L->FStringIndex = FStringIndex;
    const Bytes Top = FTopDictIndex->GetBytes1(AIndex);
    L->FTopDict = TqvCFFHeaderAndIndexReader::ReadDictData(Top, 0, Top.size());
    const TqvCFFData& T = L->FTopDict;
    LisCID = T.GetEntry("ROS") != nullptr;
    if (LisCID && !FisCID1)
        return nullptr;
    L->FIsCID = LisCID;
    L->FFontMatrix = ArrayOf(T, "FontMatrix", {0.001f, 0, 0, 0.001f, 0, 0});
    TCFFMatrix TopMatrix = kCFFDefaultMatrix;
    const bool HasTopMatrix = CFFDictMatrix(T, TopMatrix);
    L->FFontBBox = ArrayOf(T, "FontBBox", {0, 0, 0, 0});

    // CharStrings
    const TqvCFFDictEntry* CsEntry = T.GetEntry("Charstrings");
    if (!CsEntry)
        return nullptr;
    const uint64_t CsPos = Abs(CsEntry->GetOperandAsInt(0));
    if (CsPos >= FInput->Size())
        return nullptr;
    TqvByteArrayReader R(FInput->Window(), CsPos);
    auto CharStrings = TqvCFFHeaderAndIndexReader::ReadIndexData(R);
    const int NGlyphs = CharStrings->Count();
    if (NGlyphs <= 0)
        return nullptr;

    // Charset
    const TqvCFFDictEntry* CsetEntry = T.GetEntry("charset");
    const int64_t CharsetOffset = CsetEntry ? CsetEntry->GetOperandAsInt(0) : 0;
    if (CharsetOffset == 0 && !LisCID) {
        L->FCFFCharset = TqvCFFCharset::ISOAdobe();
    } else if (CharsetOffset == 1 && !LisCID) {
        L->FCFFCharset = TqvCFFCharset::Expert();
    } else if (CharsetOffset == 2 && !LisCID) {
        L->FCFFCharset = TqvCFFCharset::ExpertSubset();
    } else if (CharsetOffset == 1 || CharsetOffset == 2 || (CharsetOffset == 0 && LisCID)) {
        // A CID-keyed font has no predefined charset: its glyphs are reached by index only.
        L->FCFFCharset = TqvCFFCharset();
    } else {
        const uint64_t P = Abs(CharsetOffset);
        if (P >= FInput->Size())
            return nullptr;
        TqvByteArrayReader CR(FInput->Window(), P);
        auto C = ReadCharset(CR, NGlyphs);
        if (!C)
            return nullptr;
        L->FCFFCharset = std::move(*C);
    }

    // Glyphs by index and key; the charstrings stay where they are.
    const auto& Pairs = L->FCFFCharset.GetSIDNamePairs();
    L->FCharStrings = std::move(CharStrings);
    L->FGlyphKeys.reserve(static_cast<size_t>(NGlyphs));
    for (int G = 0; G < NGlyphs; ++G) {
        int Key = 0;
        if (G > 0)
            Key = static_cast<size_t>(G) - 1 < Pairs.size() ? Pairs[static_cast<size_t>(G) - 1].first : -1;
        L->FGlyphKeys.push_back(Key);
    }

    // Encoding
    const TqvCFFDictEntry* EncEntry = T.GetEntry("Encoding");
    const int64_t EncOffset = EncEntry ? EncEntry->GetOperandAsInt(0) : 0;
    // An encoding outside the data leaves the font with the Standard one.
    if (EncOffset == 0 || Abs(EncOffset) >= FInput->Size())
        L->FCFFEncoding = TqvCFFEncoding::Standard();
    else if (EncOffset == 1)
        L->FCFFEncoding = TqvCFFEncoding::Expert();
    else if (!LisCID) {
        TqvByteArrayReader ER(FInput->Window(), Abs(EncOffset));
        L->FCFFEncoding = ReadEncoding(ER, L->FGlyphKeys);
    }

    if (LisCID) {
        const TqvCFFDictEntry* FdArray = T.GetEntry("FDArray");
        if (FdArray) {
            TqvByteArrayReader FR(FInput->Window(), Abs(FdArray->GetOperandAsInt(0)));
            auto Fds = TqvCFFHeaderAndIndexReader::ReadIndexData(FR);
            const int NFd = std::min(Fds->Count(), kMaxFontDicts);
            for (int I = 0; I < NFd; ++I) {
                const Bytes B = Fds->GetBytes1(I);
                TqvCFFData FontDict = TqvCFFHeaderAndIndexReader::ReadDictData(B, 0, B.size());
                TqvCFFPrivate& P = L->FPrivates.emplace_back();
                ReadPrivate(P, FontDict);
                // A font dictionary's matrix maps its glyphs into the Top DICT's space.
                TCFFMatrix Own;
                if (CFFDictMatrix(FontDict, Own)) {
                    P.FFontMatrix = UsableCFFMatrix(HasTopMatrix ? ConcatCFFMatrices(Own, TopMatrix) : Own);
                    if (I == 0)
                        L->FFontMatrix.assign(P.FFontMatrix.begin(), P.FFontMatrix.end());
                } else {
                    P.FFontMatrix = UsableCFFMatrix(TopMatrix);
                }
            }
        }
        if (L->FPrivates.empty()) {
            TqvCFFPrivate& P = L->FPrivates.emplace_back();
            P.FLocalsubrindex = std::make_unique<TqvCFFIndex>(0);
            P.FFontMatrix = UsableCFFMatrix(TopMatrix);
        }
        const TqvCFFDictEntry* FdSelect = T.GetEntry("FDSelect");
        if (FdSelect) {
            TqvByteArrayReader SR(FInput->Window(), Abs(FdSelect->GetOperandAsInt(0)));
            const int Format = SR.ReadCard8();
            if (Format == 0) {
                for (int G = 0; G < NGlyphs; ++G) {
                    const int Fd = SR.ReadCard8();
                    if (Fd < 0)
                        break;
                    L->FFDSelect.push_back(static_cast<uint8_t>(Fd));
                }
            } else if (Format == 3) {
                const int NRanges = SR.ReadCard16();
                int First = SR.ReadCard16();
                L->FFDSelect.assign(static_cast<size_t>(NGlyphs), 0);
                for (int I = 0; I < NRanges && First >= 0; ++I) {
                    const int Fd = SR.ReadCard8();
                    const int Next = SR.ReadCard16();
                    if (Fd < 0 || Next < 0)
                        break;
                    for (int G = First; G < Next && G < NGlyphs; ++G)
                        L->FFDSelect[static_cast<size_t>(G)] = static_cast<uint8_t>(Fd);
                    First = Next;
                }
            }
        }
    } else {
        TqvCFFPrivate& P = L->FPrivates.emplace_back();
        ReadPrivate(P, T);
        P.FFontMatrix = UsableCFFMatrix(TopMatrix);
    }
    return L;
}

const std::map<std::string, Bytes>& TqvType1CFFHandler::GetCharStringsDict() const
{
    static const std::map<std::string, Bytes> Empty;
    return FirstLayout() ? FirstLayout()->CharStringDict() : Empty;
}

int TqvType1CFFHandler::NumGlyphs() const
{
    return FirstLayout() ? FirstLayout()->NumGlyphs() : 0;
}

int TqvType1CFFHandler::Units_per_em() const
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L || L->FFontMatrix.size() <= 3)
        return 1000;
    const double M = static_cast<double>(L->FFontMatrix[3]);
    // Matrices that do not give a usable size of the em keep the usual one.
    if (!std::isfinite(M) || M <= 1.0 / 65536 || M > 1)
        return 1000;
    // Rounded, not cut: the matrix is kept as a 32-bit float, and 1/1400 stored so gives 1399.99...
    return static_cast<int>(std::nearbyint(1.0 / M));
}

std::string TqvType1CFFHandler::FontName() const
{
    return FirstLayout() ? FirstLayout()->FFontName : std::string();
}

int TqvType1CFFHandler::GlyphIndexOfName(const std::string& AName) const
{
    const TqvCFFDataLayout* L = FirstLayout();
    return L ? L->GlyphOfName(AName) : -1;
}

int TqvType1CFFHandler::GlyphIndexOfKey(int AKey) const
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return -1;
    if (AKey == 0)
        return 0;
    return L->GlyphOfKey(AKey);
}

int TqvType1CFFHandler::GlyphIndexOfCode(int ACode) const
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return -1;
    const int Key = L->FCFFEncoding.GetSID(ACode);
    return Key < 0 ? -1 : GlyphIndexOfKey(Key);
}

std::string TqvType1CFFHandler::GetGlyphName(int AGlyphId) const
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return {};
    std::string Name = AGlyphId == 0 ? ".notdef" : L->FCFFCharset.GetName(AGlyphId);
    return L->GlyphOfName(Name) >= 0 ? Name : std::string();
}

TqvGlyphDrawingData* TqvType1CFFHandler::GetOutlineForGlyphIndex(int AGlyph, float AFontsize, int Adpi)
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L || AGlyph < 0 || AGlyph >= L->NumGlyphs())
        return nullptr;
    auto Key = std::make_tuple(AGlyph, AFontsize, Adpi);
    auto It = FCache.find(Key);
    if (It != FCache.end())
        return It->second.get();
    // Callers keep their own outlines where they need many: the cache stays small.
    if (FCache.size() >= kMaxCachedOutlines)
        FCache.clear();
    const TqvCFFPrivate* P = L->PrivateOf(AGlyph);
    TqvType1Glyphs Interpreter;
    Interpreter.SetType2(P ? P->FLocalsubrindex.get() : nullptr, L->FGlobalsubrindex.get(),
                         static_cast<const TqvCharStringsByName*>(L));
    std::vector<float> Coords;
    std::vector<TqvPathCommand> Commands;
    Interpreter.InterpretCharString(L->CharString(AGlyph), Coords, Commands);
    const TCFFMatrix& M = P ? P->FFontMatrix : kCFFDefaultMatrix;
    double UnitsPerEm = 1000;
    if (M[1] == 0 && M[2] == 0 && M[4] == 0 && M[5] == 0 && M[0] == M[3] && M[3] > 0) {
        // A plain scale sizes the em; whole units per em as the matrix means them (1/2048 as a
        // real reads 2047.99...).
        UnitsPerEm = 1 / M[3];
        if (std::fabs(UnitsPerEm - std::nearbyint(UnitsPerEm)) < 1e-3)
            UnitsPerEm = std::nearbyint(UnitsPerEm);
    } else {
        // A slant, a turn, a mirror or an offset moves the points themselves, in thousandths of an em.
        for (size_t I = 0; I + 1 < Coords.size(); I += 2) {
            const double X = Coords[I], Y = Coords[I + 1];
            Coords[I] = static_cast<float>(1000 * (M[0] * X + M[2] * Y + M[4]));
            Coords[I + 1] = static_cast<float>(1000 * (M[1] * X + M[3] * Y + M[5]));
        }
    }
    auto Outline = Interpreter.GetGraphicsPath(std::string(), Coords, static_cast<double>(Adpi) * AFontsize / 72.0,
                                               Commands, UnitsPerEm);
    auto& Slot = FCache[Key];
    Slot = std::move(Outline);
    return Slot.get();
}

double TqvType1CFFHandler::GetAdvanceWidth(int AGlyph)
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L || AGlyph < 0 || AGlyph >= L->NumGlyphs())
        return 0;
    const TqvCFFPrivate* P = L->PrivateOf(AGlyph);
    if (!P)
        return 0;
    TWidthScan Scan{P->FLocalsubrindex.get(), L->FGlobalsubrindex.get()};
    if (Scan.Run(L->CharString(AGlyph)) == 1)
        return P->FNominalWidthX + Scan.First;
    return P->FDefaultWidthX;
}

TqvGlyphDrawingData* TqvType1CFFHandler::GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize,
                                                                int Adpi, TqvFontEncoding)
{
    const int G = GlyphIndexOfName(AGlyphName);
    if (G < 0) {
        // An unknown name gives an empty outline.
        auto& Slot = FCache[std::make_tuple(-1, AFontsize, Adpi)];
        if (!Slot)
            Slot = std::make_unique<TqvGlyphDrawingData>();
        return Slot.get();
    }
    return GetOutlineForGlyphIndex(G, AFontsize, Adpi);
}

TqvGlyphDrawingData* TqvType1CFFHandler::GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                                               TqvFontEncoding AEncoding)
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return nullptr;
    const int Key = L->FCFFEncoding.GetSID(ACharCode);
    return GetOutlineForGlyphName(Key == 0 ? ".notdef" : L->FCFFCharset.GetName(Key), AFontsize, Adpi, AEncoding);
}

TqvGlyphDrawingData* TqvType1CFFHandler::GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                                              TqvFontEncoding AEncoding)
{
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return nullptr;
    if (L->FIsCID) {
        const int G = GlyphIndexOfKey(AGlyphId);
        return G < 0 ? nullptr : GetOutlineForGlyphIndex(G, AFontsize, Adpi);
    }
    return GetOutlineForGlyphName(AGlyphId == 0 ? ".notdef" : L->FCFFCharset.GetName(AGlyphId), AFontsize, Adpi,
                                  AEncoding);
}

std::map<int, std::string> TqvType1CFFHandler::GetGlyphIdNameDict()
{
    std::map<int, std::string> R;
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return R;
    // The names alone, in the order the charstrings by name would give them: no charstring is
    // read for this.
    std::set<std::string> Names;
    for (int G = 0; G < L->NumGlyphs(); ++G)
        if (std::string Name = L->GlyphName(G); !Name.empty())
            Names.insert(std::move(Name));
    for (const std::string& Name : Names)
        R[Name == ".notdef" ? 0 : L->FCFFCharset.GetSID(Name)] = Name;
    return R;
}

std::map<std::string, std::string> TqvType1CFFHandler::GetAllProperties()
{
    std::map<std::string, std::string> R;
    const TqvCFFDataLayout* L = FirstLayout();
    if (!L)
        return R;
    const TqvCFFData& T = L->FTopDict;
    auto Str = [&](const char* Name) {
        const TqvCFFDictEntry* E = T.GetEntry(Name);
        return E && !E->FOperands.empty() ? ReadString(static_cast<int>(E->GetOperandAsInt(0))) : std::string();
    };
    auto Num = [&](const TqvCFFData& D, const char* Name, double Def) {
        char Buf[32];
        std::snprintf(Buf, sizeof Buf, "%g", NumberOf(D, Name, Def));
        return std::string(Buf);
    };
    static const TqvCFFData NoPrivate;
    const TqvCFFData& P = L->FPrivates.empty() ? NoPrivate : L->FPrivates.front().FDict;
    R["Version"] = Str("version");
    R["Glyph Count"] = std::to_string(NumGlyphs());
    R["FontName"] = L->FFontName;
    R["Ascender"] = std::to_string(FAscender);
    R["Descender"] = std::to_string(FDescender);
    R["Units_per_em"] = std::to_string(Units_per_em());
    R["Notice"] = Str("Notice");
    R["Weight"] = Str("Weight");
    R["Copyright"] = Str("Copyright");
    R["FullName"] = Str("FullName");
    R["ItalicAngle"] = Num(T, "ItalicAngle", 0);
    R["PaintType"] = Num(T, "PaintType", 0);
    R["CharstringType"] = Num(T, "CharstringType", 2);
    R["UniqueID"] = Num(T, "UniqueID", 0);
    R["StrokeWidth"] = Num(T, "StrokeWidth", 0);
    R["FontMatrix"] = JoinNumbers(L->FFontMatrix);
    R["XUID"] = JoinNumbers(ArrayOf(T, "XUID", {}));
    for (const char* A : {"BlueValues", "OtherBlues", "FamilyBlues", "FamilyOtherBlues", "StemSnapH", "StemSnapV"})
        R[A] = JoinNumbers(ArrayOf(P, A, {}));
    R["BlueScale"] = Num(P, "BlueScale", 0.039625);
    R["BlueShift"] = Num(P, "BlueShift", 7);
    R["BlueFuzz"] = Num(P, "BlueFuzz", 1);
    R["StdHW"] = Num(P, "StdHW", 0);
    R["StdVW"] = Num(P, "StdVW", 0);
    R["LanguageGroup"] = Num(P, "LanguageGroup", 0);
    const TqvCFFDictEntry* FB = P.GetEntry("ForceBold");
    R["ForceBold"] = FB && FB->GetOperandAsBoolean(0) ? "-1" : "0";
    return R;
}

} // namespace qv
