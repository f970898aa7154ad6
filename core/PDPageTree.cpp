#include "core/PDPageTree.h"

#include <algorithm>
#include <strings.h>
#include <unordered_set>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// Nodes deeper than this are not walked: real trees are a few levels deep, and every inherited
// lookup climbs the whole chain.
constexpr size_t kMaxTreeDepth = 4096;

// The entries a page inherits from the nodes above it.
const char* const kInheritable[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(Obj->GetGenNumber()));
}

// A value for another dictionary: a reference stays a reference, a direct value is copied.
std::unique_ptr<TqvPDBaseObject> CopyOfEntry(TqvPDDictionary* Holder, const AnsiString& Key, TqvPDObjectDoc* Doc)
{
    TqvPDBaseObject* stored = Holder->LookupRefObj(Key);
    if (!stored)
        return nullptr;
    if (stored->IsIndirectRef())
        return RefTo(stored);
    return stored->AssignedCopy(Doc);
}

} // namespace

TqvPDPageTree::TqvPDPageTree(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDPageTree::~TqvPDPageTree()
{
    // Pages point into the node properties: they go first.
    FPageList.clear();
    FInheritedPropList.clear();
}

TqvPDDictionary* TqvPDPageTree::RootDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

void TqvPDPageTree::BuildIfNeeded()
{
    if (!FBuilt)
        CollectPages();
}

void TqvPDPageTree::CollectPages()
{
    FBuilt = true;
    FPageList.clear();
    FPageRefs.clear();
    FIndexValid = false;
    FPageNumber = 0;
    TqvPDDictionary* root = RootDict();
    if (!root)
        return;

    struct TNodeFrame {
        TqvPDDictionary* Node;
        TqvPDInheritedProperty* Prop;
        TqvPDArray* Kids;
        int Next;
    };
    // Object numbers already reached, and the direct nodes on the current path (a direct node
    // can only come back through a list shared with itself).
    std::unordered_set<uint32_t> visited;
    std::unordered_set<const TqvDict*> onPath;
    std::vector<TNodeFrame> stack;

    auto enter = [&](TqvPDDictionary* Node, TqvPDInheritedProperty* ParentProp) {
        auto prop = std::make_unique<TqvPDInheritedProperty>(FParentDoc, ParentProp, Node);
        TqvPDInheritedProperty* q = prop.get();
        FInheritedPropList.push_back(std::move(prop));
        // A node without a /Kids array holds no pages; its siblings are still walked.
        TqvPDBaseObject* kids = Node->LookUp("Kids");
        if (!kids || !kids->IsArray() || stack.size() >= kMaxTreeDepth || onPath.count(Node->GetDict()))
            return;
        onPath.insert(Node->GetDict());
        stack.push_back({Node, q, static_cast<TqvPDArray*>(kids), 0});
    };

    if (!root->IsDirect())
        visited.insert(root->GetObjNumber());
    enter(root, nullptr);
    while (!stack.empty()) {
        TNodeFrame& top = stack.back();
        if (top.Next >= top.Kids->GetLength()) {
            onPath.erase(top.Node->GetDict());
            stack.pop_back();
            continue;
        }
        const int index = top.Next++;
        TqvPDDictionary* node = top.Node;
        TqvPDInheritedProperty* q = top.Prop;
        TqvPDArray* kids = top.Kids;
        TqvPDBaseObject* stored = kids->GetRefObj(index);
        TqvPDBaseObject* kid = kids->Get(index);
        if (!stored || !kid || !kid->IsDict())
            continue;
        auto* dict = static_cast<TqvPDDictionary*>(kid);
        const bool seen = stored->IsIndirectRef() && !visited.insert(stored->GetObjNumber()).second;
        if (dict->IsDict("Page")) {
            if (seen || !stored->IsIndirectRef()) {
                // A page listed twice is two pages, and pages are listed by reference when the
                // tree is written back: the second listing, or a page stored directly in /Kids,
                // becomes a new indirect object of its own.
                auto copy = FParentDoc ? dict->AssignedCopy(dict->GetParentDoc()) : nullptr;
                if (!copy || !copy->IsDict())
                    continue;
                TqvPDBaseObject* moved = FParentDoc->AddNewObject(std::move(copy));
                moved->SetIsChanged(true);
                kids->SetValue(RefTo(moved), index);
                kids->SetIsChanged(true);
                node->SetIsChanged(true);
                dict = static_cast<TqvPDDictionary*>(moved);
                stored = kids->GetRefObj(index);
                visited.insert(stored->GetObjNumber());
            }
            auto prop = std::make_unique<TqvPDInheritedProperty>(FParentDoc, q, node);
            if (!dict->LookupRefObj("Resources")) {
                if (TqvPDInheritedProperty* h = prop->Holder("Resources"))
                    if (auto copy = CopyOfEntry(static_cast<TqvPDDictionary*>(h->GetBaseObject()), "Resources",
                                                dict->GetParentDoc()))
                        dict->Add("Resources", std::move(copy));
            }
            FPageRefs.push_back(RefTo(stored));
            auto page = std::make_unique<TqvPDPage>(FParentDoc, this, dict);
            page->SetPageNum(++FPageNumber);
            page->SetInheritedProp(std::move(prop));
            FPageList.push_back(std::move(page));
        } else if (!seen && (dict->IsDict("Pages") || dict->LookupRefObj("Kids"))) {
            // A node reached a second time (a cycle, or a node listed twice) is walked once.
            enter(dict, q);
        }
    }
}

int TqvPDPageTree::GetCount()
{
    BuildIfNeeded();
    return static_cast<int>(FPageList.size());
}

TqvPDPage* TqvPDPageTree::GetPage(int Index)
{
    BuildIfNeeded();
    if (Index < 1 || Index > static_cast<int>(FPageList.size()))
        return nullptr;
    return FPageList[Index - 1].get();
}

TqvPDBaseObject* TqvPDPageTree::GetPageBaseObject(int PageNumber)
{
    TqvPDPage* page = GetPage(PageNumber);
    return page ? page->GetBaseObject() : nullptr;
}

int TqvPDPageTree::IndexOfObjNumber(uint32_t ObjNumber)
{
    BuildIfNeeded();
    if (!FIndexValid) {
        FIndexOfNumber.clear();
        for (size_t i = 0; i < FPageRefs.size(); ++i)
            FIndexOfNumber.emplace(FPageRefs[i]->GetObjNumber(), i);
        FIndexValid = true;
    }
    auto it = FIndexOfNumber.find(ObjNumber);
    return it == FIndexOfNumber.end() ? 0 : static_cast<int>(it->second) + 1;
}

TqvPDPage* TqvPDPageTree::GetPageByIndRef(TqvPDBaseObject* APageRef)
{
    if (!APageRef || APageRef->IsDirect())
        return nullptr;
    return GetPage(IndexOfObjNumber(APageRef->GetObjNumber()));
}

void TqvPDPageTree::Renumber(size_t From)
{
    for (size_t i = From; i < FPageList.size(); ++i)
        FPageList[i]->SetPageNum(static_cast<int>(i) + 1);
    FIndexValid = false;
}

void TqvPDPageTree::SyncCount()
{
    FIsChanged = true;
    TqvPDDictionary* root = RootDict();
    if (!root)
        return;
    TqvPDBaseObject* count = root->LookUp("Count");
    if (count && count->IsInteger()) {
        static_cast<TqvPDInteger*>(count)->SetValue(static_cast<int64_t>(FPageList.size()));
        count->SetIsChanged(true);
    }
    root->SetIsChanged(true);
}

TqvPDPage* TqvPDPageTree::CreatePage(int AfterPage, const TqvPDRect& MediaBox)
{
    BuildIfNeeded();
    TqvPDDictionary* root = RootDict();
    if (!root || !FParentDoc || AfterPage < 1 || AfterPage > static_cast<int>(FPageList.size()) + 1)
        return nullptr;
    auto dict = std::make_unique<TqvPDDictionary>(root->GetParentDoc());
    dict->Add("Type", std::make_unique<TqvPDName>("Page"));
    dict->Add("Contents", std::make_unique<TqvPDArray>(root->GetParentDoc()));
    if (!root->IsDirect())
        dict->Add("Parent", RefTo(root));
    dict->SetIsChanged(true);
    dict->SetIsWritten(false);
    TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(dict));

    auto page = std::make_unique<TqvPDPage>(FParentDoc, this, added);
    page->SetMediaBox(MediaBox.GetLeft(), MediaBox.GetTop(), MediaBox.GetRight(), MediaBox.GetBottom());
    TqvPDPage* raw = page.get();
    const size_t at = static_cast<size_t>(AfterPage - 1);
    FPageList.insert(FPageList.begin() + at, std::move(page));
    FPageRefs.insert(FPageRefs.begin() + at, RefTo(added));
    Renumber(at);
    SyncCount();
    return raw;
}

void TqvPDPageTree::DeletePage(int PageNumber)
{
    BuildIfNeeded();
    if (PageNumber < 1 || PageNumber > static_cast<int>(FPageList.size()))
        return;
    const size_t at = static_cast<size_t>(PageNumber - 1);
    FPageList.erase(FPageList.begin() + at);
    FPageRefs.erase(FPageRefs.begin() + at);
    Renumber(at);
    SyncCount();
}

void TqvPDPageTree::DeletePages(int FirstPage, int LastPage)
{
    BuildIfNeeded();
    const int count = static_cast<int>(FPageList.size());
    if (FirstPage < 1 || FirstPage > count || LastPage < 1 || LastPage > count)
        return;
    for (int n = LastPage; n >= FirstPage; --n) {
        const size_t at = static_cast<size_t>(n - 1);
        if (TqvPDDictionary* dict = FPageList[at]->PageDict())
            dict->Remove("Parent");
        FPageList.erase(FPageList.begin() + at);
        FPageRefs.erase(FPageRefs.begin() + at);
    }
    Renumber(static_cast<size_t>(std::max(FirstPage, 1) - 1));
    SyncCount();
}

void TqvPDPageTree::MovePage(int MoveToAfterPage, int PageToMove)
{
    BuildIfNeeded();
    const int count = static_cast<int>(FPageList.size());
    if (MoveToAfterPage < 0 || MoveToAfterPage > count || PageToMove < 1 || PageToMove > count)
        return;
    const size_t from = static_cast<size_t>(PageToMove - 1);
    auto page = std::move(FPageList[from]);
    auto ref = std::move(FPageRefs[from]);
    FPageList.erase(FPageList.begin() + from);
    FPageRefs.erase(FPageRefs.begin() + from);
    // Moving after the last page appends.
    const size_t to = std::min(static_cast<size_t>(MoveToAfterPage), FPageList.size());
    FPageList.insert(FPageList.begin() + to, std::move(page));
    FPageRefs.insert(FPageRefs.begin() + to, std::move(ref));
    Renumber(std::min(from, to));
    SyncCount();
}

void TqvPDPageTree::RequestPages(int StartPages, int NumOfPages)
{
    for (int i = 0; i < NumOfPages; ++i)
        GetPage(StartPages + i);
}

void TqvPDPageTree::CopyInherited(TqvPDPage* Page)
{
    TqvPDDictionary* dict = Page->PageDict();
    TqvPDDictionary* root = RootDict();
    if (!dict)
        return;
    bool copied = false;
    for (const char* key : kInheritable) {
        if (dict->LookupRefObj(key))
            continue;
        TqvPDDictionary* holder = nullptr;
        Page->FindInheritable(key, &holder);
        // What the root holds is still inherited once every page hangs on the root.
        if (!holder || holder == root || holder == dict)
            continue;
        if (auto copy = CopyOfEntry(holder, key, dict->GetParentDoc())) {
            dict->Add(key, std::move(copy));
            copied = true;
        }
    }
    if (copied)
        Page->FreeResources();
}

void TqvPDPageTree::Update()
{
    if (!FBuilt)
        return;
    for (auto& page : FPageList)
        CopyInherited(page.get());
    for (auto& page : FPageList)
        page->Update();
    FIsChanged = true;
    TqvPDDictionary* root = RootDict();
    if (!root || !root->IsDict("Pages"))
        return;
    auto kids = std::make_unique<TqvPDArray>(root->GetParentDoc());
    for (auto& ref : FPageRefs)
        kids->Add(std::make_unique<TqvPDIndirectRef>(TqvObjNum(ref->GetObjNumber()), TqvGenNum(ref->GetGenNumber())));
    // The old /Kids may hold direct nodes that properties still view.
    for (const char* key : {"Kids", "Count"}) {
        // Every entry a lookup could find is taken out first, so that removing frees none.
        for (int i = 0; i < root->GetLength(); ++i)
            if (strcasecmp(root->GetKey(i).c_str(), key) == 0)
                FRetired.push_back(root->SetValue(i, std::make_unique<TqvPDInteger>(0)));
        while (root->GetDict()->FindEntry(key) >= 0)
            root->Remove(key);
    }
    root->Add("Kids", std::move(kids));
    root->Add("Count", std::make_unique<TqvPDInteger>(static_cast<int64_t>(FPageList.size())));
}

} // namespace qv
