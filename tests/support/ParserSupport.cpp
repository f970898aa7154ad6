#include "support/ParserSupport.h"

#include <cctype>

#include "core/FilterStream.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"

using namespace qv;

namespace qvtest {

TqvPDBaseObject* TestDoc::GetObject(uint32_t ObjectNumber)
{
    ++Fetches;
    auto it = Objects.find(ObjectNumber);
    return it == Objects.end() ? nullptr : it->second.get();
}

bool TestDoc::IsObjectWritten(uint32_t ObjectNumber)
{
    auto it = Objects.find(ObjectNumber);
    return it != Objects.end() && it->second->GetIsWritten();
}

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

AnsiString TestDoc::EncryptForSave(const AnsiString& Plain, TqvObjNum AObjNum, TqvGenNum)
{
    return XorBytes(Plain, AObjNum.Value);
}

namespace {

class XorStream : public TqvFilterStream {
public:
    using TqvStream::Read;
    using TqvFilterStream::Write;

    XorStream(TqvStream* AStream, uint8_t AKey) : TqvFilterStream(AStream, true), FKey(AKey) { FRef = 1; }
    int LookChar() override
    {
        int c = FStream->LookChar();
        return c < 0 ? c : c ^ FKey;
    }
    int GetChar() override
    {
        int c = FStream->GetChar();
        return c < 0 ? c : c ^ FKey;
    }
    void Reset() override { FStream->Reset(); }
    uint64_t Write(const Bytes&, uint64_t) override { return 0; }
    uint64_t GetSize() override { return 0; }
    TqvStreamType GetType() override { return stCrypt; }

private:
    uint8_t FKey;
};

TqvStream* MakeXor(TqvStream* ASource, TqvPDObjectDoc*, uint32_t AObjNum, uint32_t, TqvCryptTarget ATarget)
{
    ScopedXorDecrypter::Targets().push_back(ATarget);
    return new XorStream(ASource, XorKey(AObjNum));
}

} // namespace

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

const Json* Json::Find(const std::string& Key) const
{
    for (size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == Key)
            return &items[k];
    return nullptr;
}

namespace {

struct JsonReader {
    const std::string& s;
    size_t i = 0;
    int depth = 0;

    void Blank()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    }

    static void PutUtf8(std::string& out, uint32_t cp)
    {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool Hex4(uint32_t& v)
    {
        if (i + 4 > s.size())
            return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s[i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool String(std::string& out)
    {
        if (i >= s.size() || s[i] != '"')
            return false;
        ++i;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size())
                return false;
            char e = s[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp;
                if (!Hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
                    i += 2;
                    uint32_t low;
                    if (!Hex4(low))
                        return false;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            default: out += e; break;
            }
        }
        if (i >= s.size())
            return false;
        ++i;
        return true;
    }

    bool Value(Json& v)
    {
        if (++depth > 512)
            return false;
        Blank();
        if (i >= s.size())
            return false;
        bool ok = true;
        char c = s[i];
        if (c == '{') {
            v.kind = Json::Object;
            ++i;
            Blank();
            if (i < s.size() && s[i] == '}') {
                ++i;
            } else {
                for (;;) {
                    Blank();
                    std::string key;
                    if (!String(key))
                        return false;
                    Blank();
                    if (i >= s.size() || s[i++] != ':')
                        return false;
                    v.keys.push_back(std::move(key));
                    v.items.emplace_back();
                    if (!Value(v.items.back()))
                        return false;
                    Blank();
                    if (i < s.size() && s[i] == ',') {
                        ++i;
                        continue;
                    }
                    if (i < s.size() && s[i] == '}') {
                        ++i;
                        break;
                    }
                    return false;
                }
            }
        } else if (c == '[') {
            v.kind = Json::Array;
            ++i;
            Blank();
            if (i < s.size() && s[i] == ']') {
                ++i;
            } else {
                for (;;) {
                    v.items.emplace_back();
                    if (!Value(v.items.back()))
                        return false;
                    Blank();
                    if (i < s.size() && s[i] == ',') {
                        ++i;
                        continue;
                    }
                    if (i < s.size() && s[i] == ']') {
                        ++i;
                        break;
                    }
                    return false;
                }
            }
        } else if (c == '"') {
            v.kind = Json::String;
            ok = String(v.text);
        } else if (s.compare(i, 4, "true") == 0) {
            v.kind = Json::Bool;
            v.boolean = true;
            i += 4;
        } else if (s.compare(i, 5, "false") == 0) {
            v.kind = Json::Bool;
            i += 5;
        } else if (s.compare(i, 4, "null") == 0) {
            v.kind = Json::Null;
            i += 4;
        } else {
            v.kind = Json::Number;
            size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '-' || s[i] == '+' ||
                                    s[i] == '.' || s[i] == 'e' || s[i] == 'E'))
                ++i;
            v.text = s.substr(start, i - start);
            ok = !v.text.empty();
        }
        --depth;
        return ok;
    }
};

} // namespace

bool ParseJson(const std::string& Text, Json& Out)
{
    JsonReader reader{Text};
    if (!reader.Value(Out))
        return false;
    reader.Blank();
    return reader.i == Text.size();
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
