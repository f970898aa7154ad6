#include "support/PDObjectsSupport.h"

#include <cstdio>
#include <stdexcept>

#include "support/TestSupport.h"
#include "core/MemoryStream.h"
#include "core/Utils/qvMethods.h"

namespace qvtest {

using namespace qv;

TqvPDBaseObject* TFakeDoc::GetObject(uint32_t ObjectNumber)
{
    ++Lookups;
    auto it = FObjects.find(ObjectNumber);
    return it == FObjects.end() ? nullptr : it->second.get();
}

bool TFakeDoc::IsObjectWritten(uint32_t ObjectNumber)
{
    auto it = FObjects.find(ObjectNumber);
    return it != FObjects.end() && it->second->GetIsWritten();
}

AnsiString TFakeDoc::EncryptForSave(const AnsiString& Plain, TqvObjNum AObjNum, TqvGenNum AGenNum)
{
    Calls.push_back({Plain, AObjNum.Value, AGenNum.Value});
    AnsiString out(1, static_cast<char>(AObjNum.Value & 0xFF));
    for (char c : Plain)
        out += static_cast<char>(c ^ 0x5A);
    return out;
}

AnsiString TFakeDoc::Decrypt(const AnsiString& Cipher)
{
    AnsiString out;
    for (size_t i = 1; i < Cipher.size(); ++i)
        out += static_cast<char>(Cipher[i] ^ 0x5A);
    return out;
}

std::string SaveText(TqvPDBaseObject* Obj, bool OnlyChanged, TqvPDXRef* XRef)
{
    TMemoryStream mem;
    TqvMemoryStream out(&mem, 0, 0, false, false);
    Obj->SaveToStream(&out, OnlyChanged, XRef);
    return std::string(mem.Data().begin(), mem.Data().end());
}

std::string WriteTestFile(TqvPDBaseObject* Catalog, TqvPDBaseObject* Info)
{
    TMemoryStream mem;
    TqvMemoryStream out(&mem, 0, 0, false, false);
    out.Write(AnsiString("%PDF-1.7\r\n%\xE2\xE3\xCF\xD3\r\n"));
    TqvPDXRef xref(nullptr, nullptr);
    Catalog->SaveToStream(&out, false, &xref);
    if (Info)
        Info->SaveToStream(&out, false, &xref);
    const uint64_t xrefAt = static_cast<uint64_t>(out.GetPosition());
    const uint32_t last = xref.GetLastObjectNumber();
    std::string table = "xref\r\n0 " + std::to_string(last + 1) + "\r\n0000000000 65535 f\r\n";
    char line[32];
    for (uint32_t i = 1; i <= last; ++i) {
        const bool used = i < xref.GetSize() && !xref.IsEntryFree(i);
        if (used)
            std::snprintf(line, sizeof line, "%010llu 00000 n\r\n",
                          static_cast<unsigned long long>(xref.GetEntry(i).GetOffset()));
        else
            std::snprintf(line, sizeof line, "0000000000 00000 f\r\n");
        table += line;
    }
    table += "trailer\r\n<</Size " + std::to_string(last + 1) + " /Root " +
             std::to_string(Catalog->GetObjNumber()) + " 0 R" +
             (Info ? " /Info " + std::to_string(Info->GetObjNumber()) + " 0 R" : std::string()) +
             ">>\r\nstartxref\r\n" + std::to_string(xrefAt) +
             "\r\n%%EOF\r\n";
    out.Write(table);
    return std::string(mem.Data().begin(), mem.Data().end());
}

// ---- JSON ----

namespace {

struct JsonParser {
    const std::string& s;
    size_t i = 0;

    void Ws()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\r' || s[i] == '\t'))
            ++i;
    }
    [[noreturn]] void Fail() { throw std::runtime_error("bad JSON at " + std::to_string(i)); }
    void Expect(char c)
    {
        Ws();
        if (i >= s.size() || s[i] != c)
            Fail();
        ++i;
    }
    static void PutUtf8(std::string& out, unsigned cp)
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
    unsigned Hex4()
    {
        if (i + 4 > s.size())
            Fail();
        unsigned v = static_cast<unsigned>(std::stoul(s.substr(i, 4), nullptr, 16));
        i += 4;
        return v;
    }
    std::string Str()
    {
        Expect('"');
        std::string out;
        while (i < s.size() && s[i] != '"') {
            char c = s[i++];
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i >= s.size())
                Fail();
            char e = s[i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                unsigned cp = Hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
                    i += 2;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
                }
                PutUtf8(out, cp);
                break;
            }
            default: out += e; break;
            }
        }
        Expect('"');
        return out;
    }
    JsonValue Value()
    {
        Ws();
        if (i >= s.size())
            Fail();
        JsonValue v;
        char c = s[i];
        if (c == '{') {
            v.kind = JsonValue::Object;
            ++i;
            Ws();
            if (s[i] == '}') {
                ++i;
                return v;
            }
            for (;;) {
                std::string key = Str();
                Expect(':');
                v.members[key] = Value();
                Ws();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = JsonValue::Array;
            ++i;
            Ws();
            if (s[i] == ']') {
                ++i;
                return v;
            }
            for (;;) {
                v.items.push_back(Value());
                Ws();
                if (s[i] == ',') {
                    ++i;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = JsonValue::String;
            v.text = Str();
            return v;
        }
        if (s.compare(i, 4, "true") == 0 || s.compare(i, 5, "false") == 0) {
            v.kind = JsonValue::Bool;
            v.boolean = s[i] == 't';
            i += v.boolean ? 4 : 5;
            return v;
        }
        if (s.compare(i, 4, "null") == 0) {
            i += 4;
            return v;
        }
        size_t end = i;
        while (end < s.size() && std::string("+-.0123456789eE").find(s[end]) != std::string::npos)
            ++end;
        if (end == i)
            Fail();
        v.kind = JsonValue::Number;
        v.text = s.substr(i, end - i);
        v.number = std::stod(v.text);
        i = end;
        return v;
    }
};

const JsonValue kMissing;

} // namespace

const JsonValue& JsonValue::operator[](const std::string& Key) const
{
    auto it = members.find(Key);
    return it == members.end() ? kMissing : it->second;
}

const JsonValue& JsonValue::operator[](size_t Index) const
{
    return Index < items.size() ? items[Index] : kMissing;
}

JsonValue ParseJson(const std::string& Text)
{
    JsonParser p{Text};
    return p.Value();
}

std::map<std::string, JsonValue> QpdfObjects(const std::string& Path)
{
    std::string out;
    if (RunCommand("qpdf --json=2 --json-key=qpdf '" + Path + "'", &out) != 0)
        throw std::runtime_error("qpdf --json failed on " + Path);
    JsonValue root = ParseJson(out);
    std::map<std::string, JsonValue> objects;
    for (const auto& [key, value] : root["qpdf"][1].members)
        objects[key] = value["value"];
    return objects;
}

std::string QpdfStringBytes(const std::string& Value)
{
    if (Value.rfind("u:", 0) == 0)
        return Value.substr(2);
    if (Value.rfind("b:", 0) != 0)
        throw std::runtime_error("not a qpdf string: " + Value);
    return HexTextToAnsi(Value.substr(2));
}

std::string QpdfNameBytes(const std::string& Value)
{
    if (Value.rfind("n:/", 0) != 0)
        return Value.rfind('/', 0) == 0 ? Value.substr(1) : Value;
    std::string out;
    for (size_t i = 3; i < Value.size(); ++i) {
        uint8_t byte = 0;
        if (Value[i] == '#' && i + 2 < Value.size() && !HexPairToByte(Value.substr(i + 1, 2), byte)) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += Value[i];
        }
    }
    return out;
}

} // namespace qvtest
