#include "support/CryptTestSupport.h"

#include <cctype>
#include <cstdlib>

#include "core/Utils/qvMethods.h"

namespace qvtest {

std::string ToHex(const qv::Bytes& Data)
{
    std::string s = qv::BytesToHexText(Data, static_cast<int64_t>(Data.size()));
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

namespace {

bool IsWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(char c)
{
    return std::string("()<>[]{}/%").find(c) != std::string::npos;
}

void SkipWhite(const std::string& t, size_t& p)
{
    while (p < t.size()) {
        if (IsWhite(t[p])) {
            ++p;
        } else if (t[p] == '%') {
            while (p < t.size() && t[p] != '\n' && t[p] != '\r')
                ++p;
        } else {
            break;
        }
    }
}

std::string Regular(const std::string& t, size_t& p)
{
    size_t start = p;
    while (p < t.size() && !IsWhite(t[p]) && !IsDelimiter(t[p]))
        ++p;
    return t.substr(start, p - start);
}

std::string LiteralString(const std::string& t, size_t& p)
{
    std::string out;
    int depth = 1;
    ++p;
    while (p < t.size()) {
        char c = t[p++];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\\' && p < t.size()) {
            char e = t[p++];
            switch (e) {
            case 'n': out.push_back('\n'); continue;
            case 'r': out.push_back('\r'); continue;
            case 't': out.push_back('\t'); continue;
            case 'b': out.push_back('\b'); continue;
            case 'f': out.push_back('\f'); continue;
            case '\r':
                if (p < t.size() && t[p] == '\n')
                    ++p;
                continue;
            case '\n': continue;
            default:
                if (e >= '0' && e <= '7') {
                    int v = e - '0';
                    for (int k = 0; k < 2 && p < t.size() && t[p] >= '0' && t[p] <= '7'; ++k)
                        v = v * 8 + (t[p++] - '0');
                    out.push_back(static_cast<char>(v & 0xFF));
                } else {
                    out.push_back(e);
                }
                continue;
            }
        } else if (c == '\r') {
            // An end of line inside a string reads as LF.
            if (p < t.size() && t[p] == '\n')
                ++p;
            out.push_back('\n');
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

qv::Bytes FromHex(const std::string& Hex)
{
    qv::Bytes out;
    qv::HexTextToBytes(Hex, out);
    return out;
}

const PdfValue* PdfValue::Get(const std::string& Key) const
{
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == Key)
            return &values[i];
    return nullptr;
}

bool ParsePdfValue(const std::string& t, size_t& p, PdfValue& out)
{
    out = PdfValue{};
    SkipWhite(t, p);
    if (p >= t.size())
        return false;
    char c = t[p];
    if (c == '/') {
        ++p;
        out.kind = PdfValue::Name;
        out.text = Regular(t, p);
        return true;
    }
    if (c == '(') {
        out.kind = PdfValue::String;
        out.text = LiteralString(t, p);
        return true;
    }
    if (c == '<' && p + 1 < t.size() && t[p + 1] == '<') {
        p += 2;
        out.kind = PdfValue::Dict;
        for (;;) {
            SkipWhite(t, p);
            if (p + 1 < t.size() && t[p] == '>' && t[p + 1] == '>') {
                p += 2;
                return true;
            }
            PdfValue key, value;
            if (!ParsePdfValue(t, p, key) || key.kind != PdfValue::Name || !ParsePdfValue(t, p, value))
                return false;
            out.keys.push_back(key.text);
            out.values.push_back(std::move(value));
        }
    }
    if (c == '<') {
        size_t end = t.find('>', p);
        if (end == std::string::npos)
            return false;
        out.kind = PdfValue::String;
        out.hexString = true;
        qv::Bytes b = FromHex(t.substr(p + 1, end - p - 1));
        out.text.assign(b.begin(), b.end());
        p = end + 1;
        return true;
    }
    if (c == '[') {
        ++p;
        out.kind = PdfValue::Array;
        for (;;) {
            SkipWhite(t, p);
            if (p < t.size() && t[p] == ']') {
                ++p;
                return true;
            }
            PdfValue item;
            if (!ParsePdfValue(t, p, item))
                return false;
            out.items.push_back(std::move(item));
        }
    }
    if (IsDelimiter(c)) {
        return false;
    }
    std::string word = Regular(t, p);
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (!word.empty() && end && *end == '\0') {
        out.kind = PdfValue::Number;
        out.number = v;
        // "N G R" is a reference.
        size_t q = p;
        SkipWhite(t, q);
        std::string gen = Regular(t, q);
        SkipWhite(t, q);
        if (!gen.empty() && gen.find_first_not_of("0123456789") == std::string::npos && q < t.size() && t[q] == 'R' &&
            (q + 1 == t.size() || IsWhite(t[q + 1]) || IsDelimiter(t[q + 1]))) {
            out.kind = PdfValue::Ref;
            out.objNum = static_cast<int>(v);
            out.gen = std::atoi(gen.c_str());
            p = q + 1;
        }
        return true;
    }
    if (word == "true" || word == "false") {
        out.kind = PdfValue::Bool;
        out.boolean = word == "true";
    } else if (word == "null") {
        out.kind = PdfValue::Null;
    } else {
        out.kind = PdfValue::Keyword;
        out.text = word;
    }
    return true;
}

} // namespace qvtest
