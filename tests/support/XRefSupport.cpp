#include "support/XRefSupport.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "support/TestSupport.h"

using namespace qv;

namespace qvtest {

PdfBuilder::PdfBuilder(const std::string& Header) : FData(Header) {}

void PdfBuilder::Object(int Num, const std::string& Body, int Gen)
{
    FOffsets[Num] = FData.size();
    FGens[Num] = Gen;
    FData += std::to_string(Num) + " " + std::to_string(Gen) + " obj\n" + Body + "\nendobj\n";
}

size_t PdfBuilder::ClassicTable(const std::string& TrailerBody)
{
    const size_t at = FData.size();
    const int highest = FOffsets.empty() ? 0 : FOffsets.rbegin()->first;
    FData += "xref\n0 " + std::to_string(highest + 1) + "\n";
    char line[32];
    for (int n = 0; n <= highest; ++n) {
        auto it = FOffsets.find(n);
        if (it == FOffsets.end())
            std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, n == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010zu %05d n\r\n", it->second, FGens.at(n));
        FData += line;
    }
    FData += "trailer\n<< /Size " + std::to_string(highest + 1) + " " + TrailerBody + " >>\n";
    StartXref(at);
    return at;
}

size_t PdfBuilder::XRefStream(int Num, const std::string& DictExtra, const std::map<int, std::pair<int, int>>& Compressed)
{
    const size_t at = FData.size();
    FOffsets[Num] = at;
    int highest = Num;
    if (!FOffsets.empty())
        highest = std::max(highest, FOffsets.rbegin()->first);
    if (!Compressed.empty())
        highest = std::max(highest, Compressed.rbegin()->first);
    std::string data;
    auto put = [&](int Type, uint64_t A, int B) {
        data.push_back(static_cast<char>(Type));
        for (int s = 24; s >= 0; s -= 8)
            data.push_back(static_cast<char>((A >> s) & 0xFF));
        data.push_back(static_cast<char>((B >> 8) & 0xFF));
        data.push_back(static_cast<char>(B & 0xFF));
    };
    for (int n = 0; n <= highest; ++n) {
        if (auto c = Compressed.find(n); c != Compressed.end())
            put(2, static_cast<uint64_t>(c->second.first), c->second.second);
        else if (auto o = FOffsets.find(n); o != FOffsets.end())
            put(1, o->second, 0);
        else
            put(0, 0, n == 0 ? 65535 : 0);
    }
    FData += std::to_string(Num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(highest + 1) + " /W [1 4 2] " +
             DictExtra + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    StartXref(at);
    return at;
}

void PdfBuilder::StartXref(size_t Offset)
{
    FData += "startxref\n" + std::to_string(Offset) + "\n%%EOF\n";
}

void CatalogAndPages(PdfBuilder& B)
{
    B.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    B.Object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
}

std::string ObjStmBody(const std::vector<std::pair<int, std::string>>& Objects, const std::string& APad)
{
    std::string header, body = APad;
    for (const auto& [num, text] : Objects) {
        header += std::to_string(num) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    header += "\n";
    const std::string data = header + body;
    return "<< /Type /ObjStm /N " + std::to_string(Objects.size()) + " /First " + std::to_string(header.size()) +
           " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

LoadedDoc LoadPdf(const std::string& Bytes, const std::string& Password)
{
    LoadedDoc loaded;
    loaded.Data = std::make_unique<TMemoryStream>(qv::Bytes(Bytes.begin(), Bytes.end()));
    loaded.Doc = std::make_unique<TqvPDBaseDoc>();
    loaded.Doc->LoadDocument(loaded.Data.get(), Password);
    return loaded;
}

std::string Text(TqvPDBaseObject* Obj)
{
    if (!Obj)
        return "<nil>";
    try {
        if (Obj->IsStream())
            return "stream " + SaveText(static_cast<TqvPDStream*>(Obj)->GetDict());
        return SaveText(Obj);
    } catch (const std::exception& e) {
        return std::string("<cannot write: ") + e.what() + ">";
    }
}

QpdfView QpdfRead(const std::string& Path, const std::string& Password)
{
    std::string out;
    const int rc = RunCommand("qpdf --json=2 --json-key=qpdf --password='" + Password + "' '" + Path + "' 2>/dev/null", &out);
    if (rc != 0 && rc != 3)
        throw std::runtime_error("qpdf cannot read " + Path);
    JsonValue root = ParseJson(out);
    QpdfView view;
    for (const auto& [key, value] : root["qpdf"][1].members) {
        if (key == "trailer") {
            view.Trailer = value["value"];
            continue;
        }
        if (key.rfind("obj:", 0) != 0)
            continue;
        const std::string id = key.substr(4, key.size() - 6); // "N G"
        if (value.members.count("stream")) {
            view.Objects[id] = value["stream"]["dict"];
            view.IsStream[id] = true;
        } else {
            view.Objects[id] = value["value"];
            view.IsStream[id] = false;
        }
    }
    return view;
}

namespace {

bool Fail(std::string& Why, const std::string& Text)
{
    Why = Text;
    return false;
}

WideString TextOf(const std::string& Bytes)
{
    if (Bytes.size() >= 2 && static_cast<uint8_t>(Bytes[0]) == 0xFE && static_cast<uint8_t>(Bytes[1]) == 0xFF)
        return UTF16BEToWide(Bytes);
    WideString text;
    for (char c : Bytes)
        text.push_back(PDFDocCharToWide(static_cast<uint8_t>(c)));
    return text;
}

} // namespace

bool SameAsQpdf(TqvPDBaseObject* Obj, const JsonValue& Value, std::string& Why)
{
    if (!Obj)
        return Value.kind == JsonValue::Null || Fail(Why, "missing object");
    if (Obj->IsStream())
        return SameAsQpdf(static_cast<TqvPDStream*>(Obj)->GetDict(), Value, Why);
    switch (Value.kind) {
    case JsonValue::Null:
        return Obj->IsNull() || Fail(Why, "null expected, got " + Text(Obj));
    case JsonValue::Bool:
        return (Obj->IsBoolean() && static_cast<TqvPDBoolean*>(Obj)->GetValue() == Value.boolean) ||
               Fail(Why, "boolean expected, got " + Text(Obj));
    case JsonValue::Number:
        return (Obj->IsNumber() && std::fabs(Obj->GetNumberValue() - Value.number) <= 1e-6 * (1 + std::fabs(Value.number))) ||
               Fail(Why, "number " + std::to_string(Value.number) + " expected, got " + Text(Obj));
    case JsonValue::String: {
        const std::string& t = Value.text;
        if (t.rfind("u:", 0) == 0 || t.rfind("b:", 0) == 0) {
            if (!Obj->IsString())
                return Fail(Why, "string expected, got " + Text(Obj));
            auto* s = static_cast<TqvPDString*>(Obj);
            std::string bytes = s->GetString();
            if (s->IsHexString()) {
                qv::Bytes raw;
                HexTextToBytes(bytes, raw);
                bytes.assign(raw.begin(), raw.end());
            }
            // qpdf shows text strings as UTF-8: UTF-16 with a byte-order mark, else PDFDocEncoding.
            if (t[0] == 'u')
                return WideToUtf8(TextOf(bytes)) == t.substr(2) ||
                       Fail(Why, "text " + t + " expected, got " + Text(Obj));
            qv::Bytes expected;
            HexTextToBytes(t.substr(2), expected);
            return bytes == std::string(expected.begin(), expected.end()) || Fail(Why, "string " + t + " expected, got " + Text(Obj));
        }
        if (t.size() > 2 && t.compare(t.size() - 2, 2, " R") == 0) {
            if (!Obj->IsIndirectRef())
                return Fail(Why, "reference " + t + " expected, got " + Text(Obj));
            const std::string ref = std::to_string(Obj->GetObjNumber()) + " " + std::to_string(Obj->GetGenNumber()) + " R";
            return ref == t || Fail(Why, "reference " + t + " expected, got " + ref);
        }
        return (Obj->IsName() && static_cast<TqvPDName*>(Obj)->GetValue() == QpdfNameBytes(t)) ||
               Fail(Why, "name " + t + " expected, got " + Text(Obj));
    }
    case JsonValue::Array: {
        if (!Obj->IsArray())
            return Fail(Why, "array expected, got " + Text(Obj));
        auto* a = static_cast<TqvPDArray*>(Obj);
        if (static_cast<size_t>(a->GetLength()) != Value.items.size())
            return Fail(Why, "array length differs: " + Text(Obj));
        for (size_t i = 0; i < Value.items.size(); ++i)
            if (!SameAsQpdf(a->GetRefObj(static_cast<int>(i)), Value.items[i], Why))
                return Fail(Why, "[" + std::to_string(i) + "] " + Why);
        return true;
    }
    case JsonValue::Object: {
        if (!Obj->IsDict())
            return Fail(Why, "dictionary expected, got " + Text(Obj));
        auto* d = static_cast<TqvPDDictionary*>(Obj);
        for (const auto& [key, member] : Value.members) {
            TqvPDBaseObject* mine = d->LookupRefObj(QpdfNameBytes(key));
            if (!mine && member.kind == JsonValue::Null)
                continue;
            if (!SameAsQpdf(mine, member, Why))
                return Fail(Why, key + ": " + Why);
        }
        return true;
    }
    }
    return false;
}

} // namespace qvtest
