#include "support/PagesSupport.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <stdexcept>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "filters/PDFilterManager.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDPageTree.h"
#include "graphics/PDPage.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "support/TestSupport.h"

namespace qvtest {

using namespace qv;

TPagesDoc::TPagesDoc() = default;
TPagesDoc::~TPagesDoc() = default;

TqvPDBaseObject* TPagesDoc::Obj(uint32_t Number, const std::string& Text)
{
    auto obj = ParseObjectText(Text, &Objects);
    obj->SetObjNumber(Number);
    obj->SetGenNumber(0);
    if (Number > FLast)
        FLast = Number;
    return Objects.Put(std::move(obj));
}

TqvPDBaseObject* TPagesDoc::StreamObj(uint32_t Number, const std::string& DictText, const std::string& Data)
{
    auto* store = new TMemoryStream(qv::Bytes(Data.begin(), Data.end()));
    auto* data = new TqvMemoryStream(store, 0, Data.size(), true, true);
    std::unique_ptr<TqvPDBaseObject> stream = TqvPDFilterManager::GetFilter(ParseObjectText(DictText, &Objects), data);
    stream->SetObjNumber(Number);
    stream->SetGenNumber(0);
    if (Number > FLast)
        FLast = Number;
    return Objects.Put(std::move(stream));
}

std::unique_ptr<TqvPDBaseObject> TPagesDoc::Direct(const std::string& Text)
{
    return ParseObjectText(Text, &Objects);
}

TqvPDDictionary* TPagesDoc::Dict(uint32_t Number)
{
    TqvPDBaseObject* obj = Objects.GetObject(Number);
    return obj && obj->IsDict() ? static_cast<TqvPDDictionary*>(obj) : nullptr;
}

int TPagesDoc::GetPageCount()
{
    return Tree ? Tree->GetCount() : 0;
}

TqvPDPage* TPagesDoc::GetPage(int Index)
{
    return Tree ? Tree->GetPage(Index) : nullptr;
}

TqvPDElement* TPagesDoc::GetPageByIndRef(TqvPDBaseObject* ARef)
{
    return Tree ? Tree->GetPageByIndRef(ARef) : nullptr;
}

void TPagesDoc::AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject)
{
    ++Added;
    Objects.Put(std::move(AObject));
}

// ---- object text ----

namespace {

struct TObjectText {
    const std::string& s;
    TqvPDObjectDoc* doc;
    size_t i = 0;

    [[noreturn]] void Fail() { throw std::runtime_error("bad object text at " + std::to_string(i) + ": " + s); }
    void Ws()
    {
        while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '%')) {
            if (s[i] == '%')
                while (i < s.size() && s[i] != '\n')
                    ++i;
            else
                ++i;
        }
    }
    bool Regular(char c) const
    {
        return !std::isspace(static_cast<unsigned char>(c)) && std::string("()<>[]{}/%").find(c) == std::string::npos;
    }
    std::string Token()
    {
        size_t start = i;
        while (i < s.size() && Regular(s[i]))
            ++i;
        return s.substr(start, i - start);
    }

    std::unique_ptr<TqvPDBaseObject> Value()
    {
        Ws();
        if (i >= s.size())
            Fail();
        char c = s[i];
        if (c == '/') {
            ++i;
            return std::make_unique<TqvPDName>(TqvPDName::DecodeName(Token()));
        }
        if (c == '[') {
            ++i;
            auto a = std::make_unique<TqvPDArray>(doc);
            for (;;) {
                Ws();
                if (i < s.size() && s[i] == ']') {
                    ++i;
                    return a;
                }
                a->Add(Value());
            }
        }
        if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
            i += 2;
            auto d = std::make_unique<TqvPDDictionary>(doc);
            for (;;) {
                Ws();
                if (s.compare(i, 2, ">>") == 0) {
                    i += 2;
                    return d;
                }
                if (i >= s.size() || s[i] != '/')
                    Fail();
                ++i;
                std::string key = TqvPDName::DecodeName(Token());
                d->Add(key, Value());
            }
        }
        if (c == '<') {
            size_t end = s.find('>', i);
            if (end == std::string::npos)
                Fail();
            std::string digits = s.substr(i + 1, end - i - 1);
            i = end + 1;
            return std::make_unique<TqvPDString>(digits, true);
        }
        if (c == '(') {
            ++i;
            std::string bytes;
            int depth = 1;
            while (i < s.size()) {
                char ch = s[i++];
                if (ch == '\\' && i < s.size()) {
                    char e = s[i++];
                    switch (e) {
                    case 'n': bytes += '\n'; break;
                    case 'r': bytes += '\r'; break;
                    case 't': bytes += '\t'; break;
                    default:
                        if (e >= '0' && e <= '7') {
                            int v = e - '0';
                            for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k)
                                v = v * 8 + (s[i++] - '0');
                            bytes += static_cast<char>(v);
                        } else
                            bytes += e;
                    }
                    continue;
                }
                if (ch == '(')
                    ++depth;
                if (ch == ')' && --depth == 0)
                    return std::make_unique<TqvPDString>(bytes, false);
                bytes += ch;
            }
            Fail();
        }
        std::string tok = Token();
        if (tok.empty())
            Fail();
        if (tok == "true" || tok == "false")
            return std::make_unique<TqvPDBoolean>(tok == "true");
        if (tok == "null")
            return std::make_unique<TqvPDNull>();
        // "N G R" after an integer.
        if (tok.find_first_not_of("0123456789") == std::string::npos) {
            size_t save = i;
            Ws();
            std::string gen = Token();
            Ws();
            if (!gen.empty() && gen.find_first_not_of("0123456789") == std::string::npos && i < s.size() &&
                s[i] == 'R' && (i + 1 == s.size() || !Regular(s[i + 1]))) {
                ++i;
                return std::make_unique<TqvPDIndirectRef>(TqvObjNum(static_cast<uint32_t>(std::stoul(tok))),
                                                          TqvGenNum(static_cast<uint32_t>(std::stoul(gen))));
            }
            i = save;
        }
        if (tok.find('.') != std::string::npos)
            return std::make_unique<TqvPDReal>(StrToFloatDot(tok));
        return std::make_unique<TqvPDInteger>(std::stoll(tok));
    }
};

std::unique_ptr<TqvPDBaseObject> FromJson(const JsonValue& V, TqvPDObjectDoc* Doc)
{
    switch (V.kind) {
    case JsonValue::Null:
        return std::make_unique<TqvPDNull>();
    case JsonValue::Bool:
        return std::make_unique<TqvPDBoolean>(V.boolean);
    case JsonValue::Number:
        if (V.number == std::floor(V.number) && std::fabs(V.number) < 9e15)
            return std::make_unique<TqvPDInteger>(static_cast<int64_t>(V.number));
        return std::make_unique<TqvPDReal>(V.number);
    case JsonValue::String: {
        const std::string& t = V.text;
        if (t.rfind("u:", 0) == 0) {
            // Text: kept as UTF-16BE so that nothing is lost.
            std::string bytes = "\xFE\xFF";
            const std::string utf8 = t.substr(2);
            bool ascii = true;
            for (unsigned char c : utf8)
                ascii = ascii && c < 0x80;
            if (ascii)
                return std::make_unique<TqvPDString>(utf8, false);
            for (size_t k = 0; k < utf8.size();) {
                unsigned char c = static_cast<unsigned char>(utf8[k]);
                uint32_t cp;
                int n;
                if (c < 0x80) { cp = c; n = 1; }
                else if (c < 0xE0) { cp = c & 0x1F; n = 2; }
                else if (c < 0xF0) { cp = c & 0x0F; n = 3; }
                else { cp = c & 0x07; n = 4; }
                for (int m = 1; m < n && k + m < utf8.size(); ++m)
                    cp = (cp << 6) | (static_cast<unsigned char>(utf8[k + m]) & 0x3F);
                k += n;
                auto unit = [&](uint32_t u) {
                    bytes += static_cast<char>(u >> 8);
                    bytes += static_cast<char>(u & 0xFF);
                };
                if (cp >= 0x10000) {
                    cp -= 0x10000;
                    unit(0xD800 + (cp >> 10));
                    unit(0xDC00 + (cp & 0x3FF));
                } else
                    unit(cp);
            }
            return std::make_unique<TqvPDString>(bytes, false);
        }
        if (t.rfind("b:", 0) == 0)
            return std::make_unique<TqvPDString>(t.substr(2), true);
        if (t.rfind("/", 0) == 0 || t.rfind("n:/", 0) == 0)
            return std::make_unique<TqvPDName>(QpdfNameBytes(t));
        // "N G R"
        unsigned num = 0, gen = 0;
        char r = 0;
        if (std::sscanf(t.c_str(), "%u %u %c", &num, &gen, &r) == 3 && r == 'R')
            return std::make_unique<TqvPDIndirectRef>(TqvObjNum(num), TqvGenNum(gen));
        return std::make_unique<TqvPDNull>();
    }
    case JsonValue::Array: {
        auto a = std::make_unique<TqvPDArray>(Doc);
        for (const auto& item : V.items)
            a->Add(FromJson(item, Doc));
        return a;
    }
    case JsonValue::Object: {
        auto d = std::make_unique<TqvPDDictionary>(Doc);
        for (const auto& [key, value] : V.members)
            d->Add(QpdfNameBytes(key), FromJson(value, Doc));
        return d;
    }
    }
    return std::make_unique<TqvPDNull>();
}

} // namespace

std::unique_ptr<TqvPDBaseObject> ParseObjectText(const std::string& Text, TqvPDObjectDoc* Doc)
{
    TObjectText p{Text, Doc};
    return p.Value();
}

std::unique_ptr<TPagesDoc> LoadQpdfObjects(const std::string& Path, uint32_t& Root)
{
    std::string out;
    if (RunCommand("qpdf --json=2 --json-key=qpdf '" + Path + "' 2>/dev/null", &out) != 0 &&
        out.find("\"qpdf\"") == std::string::npos)
        throw std::runtime_error("qpdf --json failed on " + Path);
    return QpdfObjectsDoc(out, Root);
}

std::unique_ptr<TPagesDoc> QpdfObjectsDoc(const std::string& Json, uint32_t& Root)
{
    JsonValue json = ParseJson(Json);
    auto doc = std::make_unique<TPagesDoc>();
    Root = 0;
    for (const auto& [key, entry] : json["qpdf"][1].members) {
        if (key == "trailer") {
            const JsonValue& root = entry["value"]["/Root"];
            unsigned num = 0, gen = 0;
            if (root.kind == JsonValue::String && std::sscanf(root.text.c_str(), "%u %u", &num, &gen) == 2)
                Root = num;
            continue;
        }
        unsigned num = 0, gen = 0;
        if (std::sscanf(key.c_str(), "obj:%u %u", &num, &gen) != 2)
            continue;
        const JsonValue& value = entry.members.count("stream") ? entry["stream"]["dict"] : entry["value"];
        auto obj = FromJson(value, &doc->Objects);
        obj->SetObjNumber(num);
        obj->SetGenNumber(gen);
        doc->Objects.Put(std::move(obj));
        if (num > doc->GetLastObjectNumber())
            doc->SetLastObjectNumber(num);
    }
    return doc;
}

std::ostream& operator<<(std::ostream& Out, const TPageInfo& Info)
{
    auto side = [&](const std::vector<double>& Box) {
        Out << "[";
        for (size_t k = 0; k < Box.size(); ++k)
            Out << (k ? " " : "") << Box[k];
        Out << "]";
    };
    Out << "MediaBox ";
    side(Info.MediaBox);
    Out << " CropBox ";
    side(Info.CropBox);
    return Out << " Rotate " << Info.Rotate;
}

std::vector<double> Sides(const TqvPDRect* Rect)
{
    if (!Rect)
        return {};
    return {Rect->GetLeft(), Rect->GetTop(), Rect->GetRight(), Rect->GetBottom()};
}

TPageInfo InfoOf(TqvPDPage* Page)
{
    return {Sides(Page->GetMediabox()), Sides(Page->GetCropbox()), Page->GetRotate()};
}

std::string QpdfPagesCommand(const std::string& Path, const std::string& Password, const std::string& Out)
{
    const std::string flat = Out + ".flat.pdf";
    return "qpdf --password='" + Password + "' --empty --pages '" + Path + "' -- '" + flat +
           "' >/dev/null 2>&1; qpdf --json=2 --json-key=qpdf '" + flat + "' > '" + Out + "' 2>/dev/null";
}

bool QpdfPageInfo(const std::string& Path, std::vector<TPageInfo>& Pages)
{
    const std::string out = MakeTempDir() + "/pages.json";
    RunCommand(QpdfPagesCommand(Path, "", out));
    return QpdfPageInfoFromJson(ReadFileText(out), Pages);
}

bool QpdfPageInfoFromJson(const std::string& Json, std::vector<TPageInfo>& Pages)
{
    Pages.clear();
    uint32_t rootNumber = 0;
    std::unique_ptr<TPagesDoc> doc;
    try {
        doc = QpdfObjectsDoc(Json, rootNumber);
    } catch (const std::exception&) {
        return false;
    }
    TqvPDDictionary* root = doc->Dict(rootNumber);
    TqvPDBaseObject* pages = root ? root->LookUp("Pages") : nullptr;
    TqvPDBaseObject* kids = pages && pages->IsDict() ? static_cast<TqvPDDictionary*>(pages)->LookUp("Kids") : nullptr;
    if (!kids || !kids->IsArray())
        return false;
    auto box = [](TqvPDDictionary* Page, const char* Key) {
        TqvPDBaseObject* b = Page->LookUp(Key);
        std::vector<double> out;
        if (b && b->IsArray())
            for (int k = 0; k < 4; ++k) {
                TqvPDBaseObject* e = static_cast<TqvPDArray*>(b)->Get(k);
                out.push_back(e ? e->GetNumberValue() : 0);
            }
        return out;
    };
    auto* list = static_cast<TqvPDArray*>(kids);
    for (int i = 0; i < list->GetLength(); ++i) {
        TqvPDBaseObject* p = list->Get(i);
        if (!p || !p->IsDict())
            return false;
        auto* page = static_cast<TqvPDDictionary*>(p);
        TPageInfo info{box(page, "MediaBox"), box(page, "CropBox"), 0};
        if (TqvPDBaseObject* r = page->LookUp("Rotate"); r && r->IsNumber())
            info.Rotate = static_cast<int>(NormalizeRotation(static_cast<int64_t>(r->GetNumberValue())));
        Pages.push_back(info);
    }
    return true;
}

std::string ReadFileText(const std::string& Path)
{
    const qv::Bytes b = ReadFileBytes(Path);
    return std::string(b.begin(), b.end());
}

void RunInParallel(const std::vector<std::string>& Commands, const std::string& Dir)
{
    const std::string script = Dir + "/commands";
    std::string text;
    for (const std::string& c : Commands)
        text += c + '\0';
    WriteFileBytes(script, qv::Bytes(text.begin(), text.end()));
    RunCommand("xargs -0 -P " + std::to_string(Jobs()) +
               " -I{} sh -c {} < '" + script + "'");
}

std::unique_ptr<TPagesDoc> LoadMutoolObjects(const std::string& Path, uint32_t& Root,
                                             std::map<uint32_t, int>& PageOfObject)
{
    auto doc = std::make_unique<TPagesDoc>();
    Root = 0;
    PageOfObject.clear();
    std::string out;
    RunCommand("mutool show -g '" + Path + "' grep 2>/dev/null", &out);
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        unsigned num = 0, gen = 0;
        int used = 0;
        if (std::sscanf(line.c_str(), "%u %u obj %n", &num, &gen, &used) != 2 || used == 0)
            continue;
        try {
            auto obj = ParseObjectText(line.substr(static_cast<size_t>(used)), &doc->Objects);
            obj->SetObjNumber(num);
            obj->SetGenNumber(gen);
            doc->Objects.Put(std::move(obj));
            if (num > doc->GetLastObjectNumber())
                doc->SetLastObjectNumber(num);
        } catch (const std::exception&) {
        }
    }
    RunCommand("mutool show -g '" + Path + "' trailer 2>/dev/null", &out);
    if (size_t r = out.find("/Root "); r != std::string::npos)
        Root = static_cast<uint32_t>(std::strtoul(out.c_str() + r + 6, nullptr, 10));
    RunCommand("mutool show '" + Path + "' pages 2>/dev/null", &out);
    at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        int page = 0;
        unsigned num = 0;
        if (std::sscanf(out.c_str() + at, "page %d = %u", &page, &num) == 2)
            PageOfObject.emplace(num, page);
        at = end + 1;
    }
    return doc;
}

} // namespace qvtest
