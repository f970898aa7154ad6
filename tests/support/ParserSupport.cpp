#include "support/ParserSupport.h"

#include "core/FilterStream.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"

using namespace qv;

namespace qvtest {

uint8_t XorKey(uint32_t ObjNum)
{
    return static_cast<uint8_t>(0x5A ^ (ObjNum & 0xFF));
}

std::string XorBytes(const std::string& Data, uint32_t ObjNum)
{
    std::string out = Data;
    for (char& c : out)
        c = static_cast<char>(static_cast<uint8_t>(c) ^ XorKey(ObjNum));
    return out;
}

namespace {

// Adds a constant to every byte, or XORs it with one (the stand-in decryption).
class ByteMapStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    ByteMapStream(TqvStream* AStream, int AValue, bool AXor)
        : TqvFilterStream(AStream, true), FValue(AValue), FXor(AXor)
    {
        FRef = 1;
    }
    int LookChar() override { return Map(FStream->LookChar()); }
    int GetChar() override { return Map(FStream->GetChar()); }
    void Reset() override { FStream->Reset(); }
    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return FXor ? stCrypt : stRunLength; }

private:
    int Map(int C) const { return C < 0 ? C : FXor ? C ^ FValue : (C + FValue) & 0xFF; }

    int FValue;
    bool FXor;
};

TqvStream* CreateAdd(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    return new ByteMapStream(ASource, static_cast<int>(TqvPDFilterManager::IntParam(AParms, "Add", 1)), false);
}

TqvStream* CreateImage(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return new ByteMapStream(ASource, 0, false);
}

TqvStream* MakeXor(TqvStream* ASource, TqvPDObjectDoc*, uint32_t AObjNum, uint32_t, TqvCryptTarget ATarget)
{
    ScopedXorDecrypter::Targets().push_back(ATarget);
    return new ByteMapStream(ASource, XorKey(AObjNum), true);
}

} // namespace

void RegisterTestFilters()
{
    TqvPDFilterManager::RegisterFilter("TestAdd", "TA", CreateAdd, true);
    TqvPDFilterManager::RegisterFilter("TestImage", "", CreateImage, false);
}

TqvStream* NewAddStream(TqvStream* Source, int Add)
{
    return new ByteMapStream(Source, Add, false);
}

ScopedXorDecrypter::ScopedXorDecrypter() : FPrevious(TqvPDFilterManager::RegisterDecrypter(MakeXor))
{
    Targets().clear();
}

ScopedXorDecrypter::~ScopedXorDecrypter()
{
    TqvPDFilterManager::RegisterDecrypter(FPrevious);
}

std::vector<TqvCryptTarget>& ScopedXorDecrypter::Targets()
{
    static std::vector<TqvCryptTarget> targets;
    return targets;
}

TqvMemoryStream* MemoryOver(const std::string& Data)
{
    // The stores live as long as the test program: windows made over them (stream data) may
    // outlive the parser that read them, as they outlive it over a file.
    static std::vector<std::unique_ptr<TMemoryStream>> stores;
    stores.push_back(std::make_unique<TMemoryStream>(std::vector<uint8_t>(Data.begin(), Data.end())));
    return new TqvMemoryStream(stores.back().get(), 0, Data.size(), false, false);
}

std::unique_ptr<TqvPDLexer> LexerOver(const std::string& Data)
{
    return std::make_unique<TqvPDLexer>(MemoryOver(Data), true);
}

std::unique_ptr<TqvPDParser> ParserOver(const std::string& Data, TqvPDObjectDoc* Doc, bool AllowStreams)
{
    return std::make_unique<TqvPDParser>(Doc, new TqvPDLexer(MemoryOver(Data), true), AllowStreams);
}

std::string StreamText(TqvPDBaseObject* Stream)
{
    if (!Stream || !Stream->IsStream())
        return "<not a stream>";
    Bytes data = static_cast<TqvPDStream*>(Stream)->ReadAll();
    return std::string(data.begin(), data.end());
}

std::string Base64Decode(const std::string& Text)
{
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : Text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace qvtest
