#include "support/OutlineSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDBookmark.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"
#include "support/TestSupport.h"

using namespace qv;

namespace qvtest {

namespace {

std::unique_ptr<TqvPDIndirectRef> Ref(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

std::string Quote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Page numbers by the page dictionaries' references ("N 0 R"), from qpdf's "pages".
using TPageIndex = std::map<std::string, int>;

void FlattenQpdf(const JsonValue& Items, int Level, const TPageIndex& Pages, std::vector<OutlineLine>& Out)
{
    for (const JsonValue& item : Items.items) {
        OutlineLine line;
        line.level = Level;
        line.title = item["title"].text;
        const JsonValue& page = item["destpageposfrom1"];
        line.page = page.kind == JsonValue::Number ? static_cast<int>(page.number) : 0;
        // qpdf resolves a named destination to its value but finds no page in a dictionary
        // holding the array as /D: take the page from that array.
        if (const JsonValue& held = item["dest"]["/D"]; line.page == 0 && held.kind == JsonValue::Array)
            if (auto at = Pages.find(held[0].text); at != Pages.end())
                line.page = at->second;
        Out.push_back(line);
        FlattenQpdf(item["kids"], Level + 1, Pages, Out);
    }
}

} // namespace

std::string Utf8(const WideString& W)
{
    return WideToUtf8(W);
}

std::ostream& operator<<(std::ostream& Out, const OutlineLine& Line)
{
    return Out << "{" << Line.level << ", \"" << Line.title << "\", " << Line.page << "}";
}

TFakeFacade::TFakeFacade(int PageCount, double PageHeight)
{
    Catalog = NewDict();
    Catalog->Add("Type", std::make_unique<TqvPDName>("Catalog"));
    PageTree = NewDict();
    PageTree->Add("Type", std::make_unique<TqvPDName>("Pages"));
    auto kids = std::make_unique<TqvPDArray>(&Objects);
    for (int i = 0; i < PageCount; ++i) {
        TqvPDDictionary* page = NewDict();
        page->Add("Type", std::make_unique<TqvPDName>("Page"));
        page->Add("Parent", Ref(PageTree));
        auto box = std::make_unique<TqvPDArray>(&Objects);
        for (double v : {0.0, 0.0, 612.0, PageHeight})
            box->Add(std::make_unique<TqvPDInteger>(static_cast<int64_t>(v)));
        page->Add("MediaBox", std::move(box));
        kids->Add(Ref(page));
        Pages.push_back(std::make_unique<TFakePage>(this, page));
    }
    PageTree->Add("Kids", std::move(kids));
    PageTree->Add("Count", std::make_unique<TqvPDInteger>(PageCount));
    Catalog->Add("Pages", Ref(PageTree));
}

TFakeFacade::~TFakeFacade() = default;

void TFakeFacade::AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject)
{
    Objects.Put(std::move(AObject));
}

TqvPDDictionary* TFakeFacade::NewDict()
{
    return static_cast<TqvPDDictionary*>(AddNewObject(std::make_unique<TqvPDDictionary>(&Objects)));
}

TqvPDElement* TFakeFacade::GetPageByIndRef(TqvPDBaseObject* ARef)
{
    if (!ARef || !ARef->IsIndirectRef())
        return nullptr;
    for (auto& page : Pages)
        if (page->GetBaseObject()->GetObjNumber() == ARef->GetObjNumber())
            return page.get();
    return nullptr;
}

TqvPDBaseObject* TFakeFacade::GetNamedDestination(const AnsiString& AName)
{
    auto it = Named.find(AName);
    return it == Named.end() ? nullptr : it->second;
}

int TFakeFacade::PageNumber(TqvPDElement* APage) const
{
    for (size_t i = 0; i < Pages.size(); ++i)
        if (Pages[i].get() == APage)
            return static_cast<int>(i) + 1;
    return 0;
}

TqvPDDictionary* BuildOutline(TFakeFacade& Doc, const std::vector<OutlineEntry>& Items)
{
    TqvPDDictionary* root = Doc.NewDict();
    root->Add("Type", std::make_unique<TqvPDName>("Outlines"));
    // The open item of each level: parent at [level], last child so far at [level + 1].
    std::vector<TqvPDDictionary*> parents{root};
    std::vector<TqvPDDictionary*> lastChild{nullptr};
    std::map<TqvPDDictionary*, int> counts;
    for (const OutlineEntry& entry : Items) {
        if (entry.level + 1 > static_cast<int>(parents.size()))
            throw std::logic_error("outline level jumps");
        parents.resize(entry.level + 1);
        lastChild.resize(entry.level + 1);
        TqvPDDictionary* parent = parents[entry.level];
        TqvPDDictionary* item = Doc.NewDict();
        item->Add("Title", std::make_unique<TqvPDString>(entry.title, entry.hex));
        item->Add("Parent", Ref(parent));
        if (entry.page > 0) {
            auto dest = std::make_unique<TqvPDArray>(&Doc.Objects);
            dest->Add(Ref(Doc.Page(entry.page)->GetBaseObject()));
            dest->Add(std::make_unique<TqvPDName>("Fit"));
            item->Add("Dest", std::move(dest));
        }
        if (TqvPDDictionary* prev = lastChild[entry.level]) {
            prev->Add("Next", Ref(item));
            item->Add("Prev", Ref(prev));
        } else {
            parent->Add("First", Ref(item));
        }
        parent->SetKeyValue("Last", Ref(item));
        ++counts[parent];
        lastChild[entry.level] = item;
        parents.push_back(item);
        lastChild.push_back(nullptr);
    }
    for (auto& [dict, count] : counts)
        dict->Add("Count", std::make_unique<TqvPDInteger>(count));
    Doc.Catalog->SetKeyValue("Outlines", Ref(root));
    return root;
}

std::vector<OutlineLine> FlattenOutline(TqvPDBookmark* Root, const std::function<int(TqvPDElement*)>& PageNumber)
{
    std::vector<OutlineLine> out;
    // Depth first: children pushed in reverse so that the first comes off first.
    std::vector<TqvPDBookmark*> stack;
    auto pushChildren = [&](TqvPDBookmark* Parent) {
        std::vector<TqvPDBookmark*> kids;
        for (TqvPDBookmark* c = Parent->GetFirstChild(); c; c = c->GetNext())
            kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back(*it);
    };
    pushChildren(Root);
    while (!stack.empty()) {
        TqvPDBookmark* item = stack.back();
        stack.pop_back();
        OutlineLine line;
        line.level = item->GetLevel() - Root->GetLevel() - 1;
        line.title = Utf8(item->GetTitle());
        TqvPDElement* page = nullptr;
        if (TqvPDDestination* dest = item->GetDestination())
            page = dest->GetPage();
        else if (TqvPDAction* action = item->GetAction(); action && action->GetActionType() == actionGoTo)
            if (TqvPDDestination* d = action->GetDestination())
                page = d->GetPage();
        line.page = page ? PageNumber(page) : 0;
        out.push_back(line);
        pushChildren(item);
    }
    return out;
}

std::vector<OutlineLine> QpdfOutline(const std::string& Path, const std::string& Password)
{
    std::string json;
    std::string cmd = "timeout 20 qpdf --json --json-key=outlines --json-key=pages";
    if (!Password.empty())
        cmd += " --password=" + Quote(Password);
    cmd += " " + Quote(Path) + " 2>/dev/null";
    RunCommand(cmd, &json);
    std::vector<OutlineLine> out;
    if (json.empty())
        return out;
    const JsonValue parsed = ParseJson(json);
    TPageIndex pages;
    for (const JsonValue& page : parsed["pages"].items)
        pages.emplace(page["object"].text, static_cast<int>(pages.size()) + 1);
    FlattenQpdf(parsed["outlines"], 0, pages, out);
    return out;
}

std::vector<OutlineLine> MutoolOutline(const std::string& Path, std::string* Errors)
{
    const std::string dir = MakeTempDir();
    std::string text;
    RunCommand("timeout 20 mutool show " + Quote(Path) + " outline 2>" + Quote(dir + "/err"), &text);
    if (Errors) {
        const Bytes err = ReadFileBytes(dir + "/err");
        Errors->assign(err.begin(), err.end());
    }
    // A line: '|' or '-', a tab per level, the quoted title, a tab, "#page=N..." or "(null)".
    std::vector<OutlineLine> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t open = line.find('"');
        const size_t close = line.rfind('"');
        if (open == std::string::npos || close <= open)
            continue;
        OutlineLine item;
        item.level = static_cast<int>(std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(open), '\t')) - 1;
        item.title = line.substr(open + 1, close - open - 1);
        const size_t page = line.find("#page=", close);
        item.page = page == std::string::npos ? 0 : std::atoi(line.c_str() + page + 6);
        out.push_back(item);
    }
    return out;
}

namespace {

std::string PdfInfoCommand(const std::string& Path, const std::string& Password)
{
    // pdfinfo spins on a few damaged files.
    std::string cmd = "timeout 5 pdfinfo -isodates -enc UTF-8";
    if (!Password.empty())
        cmd += " -upw " + Quote(Password);
    return cmd + " " + Quote(Path) + " 2>/dev/null";
}

InfoFields ParsePdfInfo(const std::string& text)
{
    InfoFields out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // "Key:" padded to 17 columns, then the value as it is (leading spaces included).
        size_t colon = line.find(':');
        if (colon == std::string::npos || line.size() < 17 || line.find_first_not_of(' ', colon + 1) < 17)
            continue;
        out[line.substr(0, colon)] = line.substr(17);
    }
    return out;
}

} // namespace

InfoFields PdfInfo(const std::string& Path, const std::string& Password)
{
    std::string text;
    RunCommand(PdfInfoCommand(Path, Password), &text);
    return ParsePdfInfo(text);
}

std::vector<InfoFields> PdfInfoBatch(const std::vector<std::pair<std::string, std::string>>& Files)
{
    const std::string dir = MakeTempDir();
    // One script per file, as many at a time as the run has jobs.
    for (size_t i = 0; i < Files.size(); ++i) {
        const std::string script =
            PdfInfoCommand(Files[i].first, Files[i].second) + " > " + dir + "/" + std::to_string(i) + ".txt\n";
        WriteFileBytes(dir + "/" + std::to_string(i) + ".sh", Bytes(script.begin(), script.end()));
    }
    RunCommand("ls " + dir + "/*.sh | xargs -P " + std::to_string(Jobs()) + " -n 1 sh");
    std::vector<InfoFields> out;
    for (size_t i = 0; i < Files.size(); ++i) {
        Bytes b = ReadFileBytes(dir + "/" + std::to_string(i) + ".txt");
        out.push_back(ParsePdfInfo(std::string(b.begin(), b.end())));
    }
    return out;
}

} // namespace qvtest
