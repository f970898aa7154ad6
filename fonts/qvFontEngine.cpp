/*
 * Finds the handler that understands a font program and keeps it for the engine's lifetime. A file
 * is read into memory and then goes the same way as a stream: MakeHandler offers it to one handler
 * type after another until a Check accepts. The base handler stores the stream, deletes it only
 * when told to, and throws EAbstractError from outline methods that a derived class leaves out.
 * The rest is outline storage and small helpers for reading lines and converting numbers.
 */
#include "fonts/qvFontEngine.h"

#include <algorithm>

#include "fonts/BinaryReader.h"
#include "fonts/CFFHandler.h"
#include "fonts/CIDFontHandler.h"
#include "fonts/OTFHandler.h"
#include "fonts/TTFHandler.h"
#include "fonts/Type1PFBHandler.h"
#include "platform/base/ConvertError.h"

namespace qv {

namespace qvFontEngine {
std::string FontEncodingName(TqvFontEncoding Value)
{
    // Indexed by ordinal, so the entries must stay in the enum's order: a name added or moved in
    // one place only makes later answers wrong. A value past the table gives an empty string.
    static const char* const Names[] = {
        "Unicode_1_0", "Unicode_1_1", "Unicode_ISO_10646_1993", "Unicode_2_0_BMPonly",
        "Unicode_2_0_Full", "Macintosh_Roman", "Macintosh_Japanese", "Macintosh_Chinese_Traditional",
        "Macintosh_Korean", "Macintosh_Arabic", "Macintosh_Hebrew", "Macintosh_Greek",
        "Macintosh_Russian", "Macintosh_RSymbol", "Macintosh_Devanagari", "Macintosh_Gurmukhi",
        "Macintosh_Gujarati", "Macintosh_Oriya", "Macintosh_Bengali", "Macintosh_Tamil",
        "Macintosh_Telugu", "Macintosh_Kannada", "Macintosh_Malayalam", "Macintosh_Sinhalese",
        "Macintosh_Burmese", "Macintosh_Khmer", "Macintosh_Thai", "Macintosh_Laotian",
        "Macintosh_Georgian", "Macintosh_Armenian", "Macintosh_Chinese_Simplified",
        "Macintosh_Tibetan", "Macintosh_Mongolian", "Macintosh_Geez", "Macintosh_Slavic",
        "Macintosh_Vietnamese", "Macintosh_Sindhi", "Microsoft_Symbol", "Microsoft_Unicode_BMPonly",
        "Microsoft_ShiftJIS", "Microsoft_PRC", "Microsoft_Big5", "Microsoft_Wansung",
        "Microsoft_Johab", "Microsoft_Unicode_Full", "Standard", "Expert", "None"};
    auto I = static_cast<size_t>(Value);
    return I < sizeof(Names) / sizeof(Names[0]) ? Names[I] : std::string();
}
} // namespace qvFontEngine

int TqvGlyphDrawingData::Add(const TqvGlyphDrawingInstruction& Value)
{
    FItems.push_back(Value);
    return static_cast<int>(FItems.size()) - 1;
}

void TqvGlyphDrawingData::Add(const TqvGlyphDrawingData& Value)
{
    // Inserting a vector's own range into itself is undefined, since growth may free the elements
    // being read, so a self-append works from a copy.
    if (&Value == this) {
        auto Copy = FItems;
        FItems.insert(FItems.end(), Copy.begin(), Copy.end());
        return;
    }
    FItems.insert(FItems.end(), Value.FItems.begin(), Value.FItems.end());
}

const TqvGlyphDrawingInstruction& TqvGlyphDrawingData::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError();
    return FItems[static_cast<size_t>(Index)];
}

namespace {
// Font files larger than this are not read.
constexpr int64_t kMaxFontFileBytes = int64_t(256) << 20;

// Offers the stream to a new handler of type T. An exception from Check counts as a refusal, so
// broken data moves on to the next type instead of ending the search.
template <class T>
std::unique_ptr<TqvBaseFontHandler> Probe(TStream* Stream)
{
    auto H = std::make_unique<T>();
    bool Accepted = false;
    try {
        Accepted = H->Check(Stream);
    } catch (...) {
        Accepted = false;
    }
    if (!Accepted)
        return nullptr;
    return H;
}
} // namespace

TqvFontEngine::TqvFontEngine() = default;
TqvFontEngine::~TqvFontEngine() = default;

std::unique_ptr<TqvBaseFontHandler> TqvFontEngine::MakeHandler(TStream* Stream)
{
    if (!Stream)
        return nullptr;
    using TProbe = std::unique_ptr<TqvBaseFontHandler> (*)(TStream*);
    static constexpr TProbe Probes[] = {Probe<TqvOTFHandler>, Probe<TqvTTFHandler>, Probe<TqvType1PFBHandler>,
                                        Probe<TqvType1CFFHandler>, Probe<TqvCIDFontHandler>};
    for (TProbe P : Probes) {
        // An earlier probe may have read part of the stream, so each one starts from 0.
        Stream->SetPosition(0);
        if (auto H = P(Stream))
            return H;
    }
    return nullptr;
}

TqvBaseFontHandler* TqvFontEngine::CreateFontFromStream(TStream* Stream)
{
    std::unique_ptr<TqvBaseFontHandler> H = MakeHandler(Stream);
    if (!H)
        return nullptr;
    FHandlers.push_back(std::move(H));
    return FHandlers.back().get();
}

TqvBaseFontHandler* TqvFontEngine::CreateFontFromFile(const std::string& FileName)
{
    auto Data = std::make_unique<TMemoryStream>();
    try {
        TFileStream F(FileName, TFileMode::fmOpenRead);
        const int64_t Size = F.GetSize();
        if (Size <= 0 || Size > kMaxFontFileBytes)
            return nullptr;
        Data->Data().resize(static_cast<size_t>(Size));
        const int64_t Got = F.Read(Data->Data().data(), Size);
        // Read may deliver less than asked; the buffer is cut to what arrived so that no zero
        // padding is parsed as font data.
        Data->Data().resize(static_cast<size_t>(std::max<int64_t>(Got, 0)));
    } catch (const std::exception&) {
        return nullptr;
    }
    TqvBaseFontHandler* H = CreateFontFromStream(Data.get());
    if (H) {
        // Ownership moves in two steps: the handler is told to delete the stream it stored, then
        // the unique_ptr lets go. On refusal neither runs and Data frees the bytes.
        H->SetFreeStream(true);
        Data.release();
    }
    return H;
}

TqvBaseFontHandler::~TqvBaseFontHandler()
{
    if (FFreeStream)
        delete FStream;
}

bool TqvBaseFontHandler::Check(TStream* AStream)
{
    FStream = AStream;
    return false;
}

TqvGlyphDrawingData* TqvBaseFontHandler::GetOutlineForGlyphName(const std::string&, float, int,
                                                                qvFontEngine::TqvFontEncoding)
{
    throw EAbstractError();
}

TqvGlyphDrawingData* TqvBaseFontHandler::GetOutlineForCharCode(int, float, int,
                                                               qvFontEngine::TqvFontEncoding)
{
    throw EAbstractError();
}

TqvGlyphDrawingData* TqvBaseFontHandler::GetOutlineForGlyphID(int, float, int,
                                                              qvFontEngine::TqvFontEncoding)
{
    throw EAbstractError();
}

bool TqvBaseFontHandler::IsCharCodeAvailable(int, qvFontEngine::TqvFontEncoding)
{
    throw EAbstractError();
}

std::map<int, std::string> TqvBaseFontHandler::GetGlyphIdNameDict() { throw EAbstractError(); }

void TqvBaseFontHandler::Close() { throw EAbstractError(); }

std::map<std::string, std::string> TqvBaseFontHandler::GetAllProperties() { throw EAbstractError(); }

void ReadStreamLine(TStream& Stream, std::string& Line)
{
    Line.clear();
    uint8_t B = 0;
    while (Stream.Read(&B, 1) == 1) {
        if (B == '\n')
            return;
        if (B == '\r') {
            // CR may stand alone or start CR LF, so one byte is read ahead and handed back when it
            // belongs to the next line. At the end of the stream there is nothing to hand back.
            uint8_t Next = 0;
            if (Stream.Read(&Next, 1) == 1 && Next != '\n')
                Stream.Seek(-1, TSeekOrigin::soCurrent);
            return;
        }
        Line.push_back(static_cast<char>(B));
    }
}

// Unlike ReadStreamLine, it keeps the terminator and does not pair CR with LF: for "A", CR, LF the
// first call gives "A" with CR and the next gives LF alone.
void ReadReaderLine(TqvBinaryReader& Reader, std::string& Line)
{
    Line.clear();
    TStream& S = *Reader.GetBaseStream();
    while (S.GetPosition() < S.GetSize()) {
        uint8_t B = Reader.ReadByte();
        Line.push_back(static_cast<char>(B));
        if (B == '\r' || B == '\n')
            return;
    }
}

bool ReaderAtEnd(TqvBinaryReader& Reader)
{
    TStream& S = *Reader.GetBaseStream();
    return S.GetPosition() >= S.GetSize();
}

char DigitToChar(uint8_t ADigit)
{
    if (ADigit <= 9)
        return static_cast<char>('0' + ADigit);
    if (ADigit <= 37)
        return static_cast<char>(ADigit + 55);
    return '?';
}

std::string IntToRadix(int AValue, uint8_t ARadix)
{
    // Radix 0 would divide by zero and radix 1 would never shrink the value. Zero and negative
    // values also come out as "0".
    if (AValue <= 0 || ARadix < 2)
        return "0";
    std::string R;
    while (AValue > 0) {
        // Digits come lowest first, so each goes in front: 26 in radix 16 gives 10, 'A', then 1,
        // making "1A".
        R.insert(R.begin(), DigitToChar(static_cast<uint8_t>(AValue % ARadix)));
        AValue /= ARadix;
    }
    return R;
}

int OctalToInt(const std::string& S)
{
    int64_t R = 0;
    for (char C : S) {
        if (C < '0' || C > '9')
            throw EConvertError::InvalidInteger(S);
        // The mask keeps the low 32 bits, so long input wraps instead of overflowing: "101" gives
        // 65, and "37777777777" gives -1.
        R = (R * 8 + (C - '0')) & 0xFFFFFFFF;
    }
    return static_cast<int>(static_cast<uint32_t>(R));
}

} // namespace qv
