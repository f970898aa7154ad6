#include "fonts/CFFStructure.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Utils/qvMethods.h"

namespace qv {

TqvByteWindow ReadWholeStream(TStream* AStream)
{
    if (!AStream)
        return {};
    const int64_t Size = AStream->GetSize();
    if (Size <= 0)
        return {};
    AStream->SetPosition(0);
    // A large CJK program is not copied just to be read.
    if (auto* Mem = dynamic_cast<TMemoryStream*>(AStream))
        return TqvByteWindow::Borrowed(Mem->Memory(), static_cast<uint64_t>(Size));
    auto Data = std::make_shared<Bytes>(static_cast<size_t>(Size));
    Data->resize(static_cast<size_t>(std::max<int64_t>(AStream->Read(Data->data(), Size), 0)));
    AStream->SetPosition(0);
    return Data->empty() ? TqvByteWindow() : TqvByteWindow(std::move(Data));
}

int TqvByteArrayReader::ReadCard8()
{
    if (FPos >= Size())
        return -1;
    return FData[FPos++];
}

int TqvByteArrayReader::ReadCard16()
{
    if (Remaining() < 2) {
        FPos = Size();
        return -1;
    }
    int V = (FData[FPos] << 8) | FData[FPos + 1];
    FPos += 2;
    return V;
}

int64_t TqvByteArrayReader::ReadOffset(int AOffSize)
{
    if (AOffSize < 1 || AOffSize > 4)
        return -1;
    if (Remaining() < static_cast<uint64_t>(AOffSize)) {
        FPos = Size();
        return -1;
    }
    int64_t V = 0;
    for (int I = 0; I < AOffSize; ++I)
        V = (V << 8) | FData[FPos++];
    return V;
}

std::string TqvByteArrayReader::ReadLine()
{
    std::string S;
    while (FPos < Size()) {
        const char C = static_cast<char>(FData[FPos++]);
        if (C == '\n')
            break;
        if (C == '\r') {
            // CR LF ends one line, not two.
            if (FPos < Size() && FData[FPos] == '\n')
                ++FPos;
            break;
        }
        S.push_back(C);
    }
    return S;
}

int TqvByteArrayReader::ReadShort()
{
    const int A = Read(), B = Read();
    return static_cast<int16_t>(static_cast<uint16_t>((A << 8) + B));
}

int32_t TqvByteArrayReader::ReadInt()
{
    uint32_t V = 0;
    for (int I = 0; I < 4; ++I)
        V = (V << 8) + static_cast<uint32_t>(Read());
    return static_cast<int32_t>(V);
}

int64_t TqvByteArrayReader::ReadLong()
{
    uint64_t V = 0;
    for (int I = 0; I < 8; ++I)
        V = (V << 8) + static_cast<uint64_t>(static_cast<int64_t>(Read()));
    return static_cast<int64_t>(V);
}

Bytes TqvByteArrayReader::ReadBytes(uint64_t ALen)
{
    const uint64_t N = std::min(ALen, Remaining());
    Bytes R(FData.data() + FPos, FData.data() + FPos + N);
    FPos += N;
    return R;
}

uint64_t TqvByteArrayReader::SkipBytes(uint64_t ANum)
{
    const uint64_t N = std::min(ANum, Remaining());
    FPos += N;
    return N;
}

Bytes TqvCFFIndex::GetBytes(int index) const
{
    if (index < 0 || index >= Fcount)
        throw EListError();
    return GetBytes1(index);
}

Bytes TqvCFFIndex::GetBytes1(int index) const
{
    if (index < 0 || index >= Fcount || FSource.empty() || static_cast<size_t>(index) + 1 >= FOffset.size())
        return {};
    const uint64_t A = FOffset[static_cast<size_t>(index)], B = FOffset[static_cast<size_t>(index) + 1];
    if (A < 1 || B < A)
        return {};
    const uint64_t Start = FDataStart + A, End = FDataStart + B;
    if (End > FSource.size())
        return {};
    return Bytes(FSource.data() + Start, FSource.data() + End);
}

std::string TqvCFFIndex::GetString(int index) const
{
    Bytes B = GetBytes1(index);
    return std::string(B.begin(), B.end());
}

namespace {
struct TOpName {
    int Key;
    const char* Name;
};
// Sorted by key.
constexpr TOpName OperatorTable[] = {
    {0, "version"},           {1, "Notice"},          {2, "FullName"},
    {3, "FamilyName"},        {4, "Weight"},          {5, "FontBBox"},
    {6, "BlueValues"},        {7, "OtherBlues"},      {8, "FamilyBlues"},
    {9, "FamilyOtherBlues"},  {10, "StdHW"},          {11, "StdVW"},
    {13, "UniqueID"},         {14, "XUID"},           {15, "charset"},
    {16, "Encoding"},         {17, "Charstrings"},    {18, "Private"},
    {19, "Subrs"},            {20, "defaultWidthX"},  {21, "nominalWidthX"},
    {120, "Copyright"},       {121, "isFixedPitch"},  {122, "ItalicAngle"},
    {123, "UnderlinePosition"}, {124, "UnderlineThickness"}, {125, "PaintType"},
    {126, "CharstringType"},  {127, "FontMatrix"},    {128, "StrokeWidth"},
    {129, "BlueScale"},       {1210, "BlueShift"},    {1211, "BlueFuzz"},
    {1212, "StemSnapH"},      {1213, "StemSnapV"},    {1214, "ForceBold"},
    {1217, "LanguageGroup"},  {1218, "ExpansionFactor"}, {1219, "initialRandomSeed"},
    {1220, "SyntheticBase"},  {1221, "PostScript"},   {1222, "BaseFontName"},
    {1223, "BaseFontBlend"},  {1230, "ROS"},          {1231, "CIDFontVersion"},
    {1232, "CIDFontRevision"}, {1233, "CIDFontType"}, {1234, "CIDCount"},
    {1235, "UIDBase"},        {1236, "FDArray"},      {1237, "FDSelect"},
    {1238, "FontName"},
};
} // namespace

const char* CFFOperatorName(int AKey)
{
    for (const auto& E : OperatorTable)
        if (E.Key == AKey)
            return E.Name;
    return "";
}

int CFFOperatorKey(const std::string& AName)
{
    for (const auto& E : OperatorTable)
        if (AName == E.Name)
            return E.Key;
    return -1;
}

bool TqvCFFDictEntry::GetOperandAsBoolean(size_t Index) const
{
    return GetOperandAsInt(Index) != 0;
}

int64_t TqvCFFDictEntry::GetOperandAsInt(size_t Index) const
{
    const double V = GetOperand(Index);
    if (!std::isfinite(V) || std::fabs(V) > 2147483647.0)
        return -1;
    return static_cast<int64_t>(std::nearbyint(V));
}

const TqvCFFDictEntry* TqvCFFData::GetEntry(int AValueKey) const
{
    if (AValueKey < 0)
        return nullptr;
    for (auto It = FDictEntries.rbegin(); It != FDictEntries.rend(); ++It)
        if (It->FOperatorKey == AValueKey)
            return &*It;
    return nullptr;
}

const TqvCFFDictEntry* TqvCFFData::GetEntry(const std::string& Aname) const
{
    return GetEntry(CFFOperatorKey(Aname));
}

TqvCFFHeader TqvCFFHeaderAndIndexReader::ReadHeader(TqvByteArrayReader& R)
{
    TqvCFFHeader H;
    H.FMajor = R.ReadCard8();
    H.FMinor = R.ReadCard8();
    H.FHdrsize = R.ReadCard8();
    H.FOffsize = R.ReadCard8();
    return H;
}

std::unique_ptr<TqvCFFIndex> TqvCFFHeaderAndIndexReader::ReadIndexData(TqvByteArrayReader& R)
{
    auto Index = std::make_unique<TqvCFFIndex>();
    Index->FSource = R.Window();
    int Count = R.ReadCard16();
    if (Count <= 0)
        return Index;
    int OffSize = R.ReadCard8();
    Index->FOffsize = OffSize;
    if (OffSize < 1 || OffSize > 4) {
        R.SetPosition(R.Size());
        return Index;
    }
    // A count that the data cannot hold keeps only the offsets that are there.
    const uint64_t Room = R.Remaining() / static_cast<uint64_t>(OffSize);
    if (Room == 0)
        return Index;
    if (static_cast<uint64_t>(Count) + 1 > Room)
        Count = static_cast<int>(Room - 1);
    Index->FOffset.reserve(static_cast<size_t>(Count) + 1);
    for (int I = 0; I <= Count; ++I)
        Index->FOffset.push_back(static_cast<uint32_t>(R.ReadOffset(OffSize)));
    Index->Fcount = Count;
    Index->FDataStart = R.GetPosition() - 1;
    const uint64_t Last = Index->FOffset.back();
    R.SetPosition(Last >= 1 ? Index->FDataStart + Last : R.GetPosition());
    return Index;
}

namespace {
double ReadReal(const TqvByteWindow& D, uint64_t& P, uint64_t End)
{
    static constexpr const char* Nibbles[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                              ".", "E", "E-", "", "-", ""};
    std::string Text;
    bool Done = false;
    while (!Done && P < End) {
        const int B = D[P++];
        for (int N : {B >> 4, B & 15}) {
            if (N == 15)
                Done = true;
            else if (!Done)
                Text += Nibbles[N];
        }
        // A real longer than any sensible number is not a number.
        if (Text.size() > 64)
            throw CFFStructure::ExBadReal();
    }
    // A real without a digit before its exponent (1E FF, "E-0396") has a mantissa of 0, as other
    // readers take it.
    if (Text.find_first_of("0123456789") >= Text.find('E'))
        return 0.0;
    try {
        return StrToFloatDot(Text);
    } catch (...) {
        throw CFFStructure::ExBadReal();
    }
}
} // namespace

TqvCFFData TqvCFFHeaderAndIndexReader::ReadDictData(const Bytes& AData, uint64_t APos, uint64_t ALength)
{
    return ReadDictData(TqvByteWindow::Borrowed(AData.data(), AData.size()), APos, ALength);
}

TqvCFFData TqvCFFHeaderAndIndexReader::ReadDictData(const TqvByteWindow& D, uint64_t APos, uint64_t ALength)
{
    TqvCFFData Dict;
    if (APos >= D.size())
        return Dict;
    const uint64_t End = ALength > D.size() - APos ? D.size() : APos + ALength;
    uint64_t P = APos;
    TqvCFFDictEntry Cur;
    auto Push = [&](double V) {
        if (Cur.FOperands.size() < TqvCFFDictEntry::MaxOperands)
            Cur.FOperands.push_back(V);
    };
    while (P < End) {
        const int B0 = D[P++];
        if (B0 <= 21) {
            int Key = B0;
            if (B0 == 12) {
                if (P >= End)
                    break;
                const int B1 = D[P++];
                Key = B1 <= 9 ? 120 + B1 : 1200 + B1;
            }
            Cur.FOperatorKey = *CFFOperatorName(Key) ? Key : -1;
            Dict.FDictEntries.push_back(std::move(Cur));
            Cur = TqvCFFDictEntry();
        } else if (B0 >= 32 && B0 <= 246) {
            Push(B0 - 139);
        } else if (B0 >= 247 && B0 <= 254) {
            if (P >= End)
                break;
            const int B1 = D[P++];
            Push(B0 <= 250 ? (B0 - 247) * 256 + B1 + 108 : -(B0 - 251) * 256 - B1 - 108);
        } else if (B0 == 28) {
            if (End - P < 2)
                break;
            Push(static_cast<int16_t>((D[P] << 8) | D[P + 1]));
            P += 2;
        } else if (B0 == 29) {
            if (End - P < 4)
                break;
            uint32_t U = (static_cast<uint32_t>(D[P]) << 24) | (D[P + 1] << 16) | (D[P + 2] << 8) | D[P + 3];
            Push(static_cast<int32_t>(U));
            P += 4;
        } else if (B0 == 30) {
            Push(ReadReal(D, P, End));
        } else {
            Push(0.0);
        }
    }
    return Dict;
}

} // namespace qv
