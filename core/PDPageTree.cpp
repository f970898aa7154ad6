#include "core/PDPageTree.h"

#include <algorithm>
#include <atomic>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDReal.h"
#include "core/MemoryStream.h"
#include "core/PDStream.h"
#include "core/Utils/qvMethods.h"
#include "filters/PDFilterManager.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDContents.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/RtlStreams.h"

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

// Only a /Kids array lists kids: a dictionary with any other /Kids is no inner node.
bool HasKidsArray(TqvPDDictionary* ADict)
{
    TqvPDBaseObject* kids = ADict->LookUp("Kids");
    return kids && kids->IsArray();
}

// A kid that is no node and not typed a page is still a page when it has no /Type at all, or
// holds what only pages hold (/Contents, /MediaBox) under another type.
bool LeafReadsAsPage(TqvPDDictionary* ADict)
{
    if (ADict->IsDict("Page") || ADict->IsDict("Pages") || HasKidsArray(ADict))
        return false;
    return !ADict->LookupRefObj("Type") || ADict->LookupRefObj("Contents") || ADict->LookupRefObj("MediaBox");
}

// Object numbers the walk reached: a flag per number for those a file uses (one bit each),
// a set for numbers far out.
class TqvReached {
public:
    // Marks ANumber; false when it was marked before.
    bool Mark(uint32_t ANumber)
    {
        if (ANumber >= kFlagged)
            return FFar.insert(ANumber).second;
        if (ANumber >= FFlags.size())
            FFlags.resize(std::max<size_t>(size_t(ANumber) + 1, FFlags.size() * 2));
        if (FFlags[ANumber])
            return false;
        FFlags[ANumber] = true;
        return true;
    }

private:
    static constexpr uint32_t kFlagged = uint32_t(1) << 22;
    std::vector<bool> FFlags;
    std::unordered_set<uint32_t> FFar;
};

} // namespace

TqvPDPageTree::TqvPDPageTree(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
    static std::atomic<uint64_t> serials{0};
    FSerial = ++serials;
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
    FIndexValid = false;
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
    TqvReached visited;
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
        // Room for every kid read being a page, taken at once rather than doubled up to it.
        const size_t wanted = FPageList.size() + static_cast<size_t>(static_cast<TqvPDArray*>(kids)->GetLength());
        if (wanted > FPageList.capacity())
            FPageList.reserve(std::max(wanted, 2 * FPageList.capacity()));
    };

    if (!root->IsDirect())
        visited.Mark(root->GetObjNumber());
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
        const bool seen = stored->IsIndirectRef() && !visited.Mark(stored->GetObjNumber());
        // Such a leaf is a page whose writer left the type out or got it wrong; it gets
        // /Type /Page, so that every later check and a saved file see a page. A stray /Kids
        // (no array) goes: other readers take a page that has one for an empty node.
        if (LeafReadsAsPage(dict)) {
            dict->SetKeyValue("Type", std::make_unique<TqvPDName>("Page"));
            if (dict->LookupRefObj("Kids"))
                dict->Remove("Kids");
            dict->SetIsChanged(true);
        }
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
                visited.Mark(stored->GetObjNumber());
            }
            if (!dict->LookupRefObj("Resources")) {
                if (TqvPDInheritedProperty* h = q->Holder("Resources"))
                    if (auto copy = CopyOfEntry(static_cast<TqvPDDictionary*>(h->GetBaseObject()), "Resources",
                                                dict->GetParentDoc()))
                        dict->Add("Resources", std::move(copy));
            }
            TPageSlot slot;
            slot.Dict = dict;
            slot.Node = q;
            slot.ObjNumber = stored->GetObjNumber();
            slot.GenNumber = stored->GetGenNumber();
            FPageList.push_back(std::move(slot));
        } else if (!seen && (dict->IsDict("Pages") || HasKidsArray(dict))) {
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
    return PageAt(static_cast<size_t>(Index - 1));
}

TqvPDPage* TqvPDPageTree::PageAt(size_t Index)
{
    TPageSlot& slot = FPageList[Index];
    if (!slot.Page) {
        // The page's own view of the node it hangs from, as the walk would have made it.
        auto page = std::make_unique<TqvPDPage>(FParentDoc, this, slot.Dict);
        page->SetPageNum(static_cast<int>(Index) + 1);
        page->SetInheritedProp(
            std::make_unique<TqvPDInheritedProperty>(FParentDoc, slot.Node, slot.Node->GetBaseObject()));
        slot.Page = std::move(page);
    }
    return slot.Page.get();
}

TqvPDPageTree::TPageSlot TqvPDPageTree::SlotOf(std::unique_ptr<TqvPDPage> APage)
{
    TPageSlot slot;
    slot.Dict = APage->PageDict();
    slot.ObjNumber = slot.Dict->GetObjNumber();
    slot.GenNumber = slot.Dict->GetGenNumber();
    slot.Page = std::move(APage);
    return slot;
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
        for (size_t i = 0; i < FPageList.size(); ++i)
            FIndexOfNumber.emplace(FPageList[i].ObjNumber, i);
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
        if (FPageList[i].Page)
            FPageList[i].Page->SetPageNum(static_cast<int>(i) + 1);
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
    KeepOrderBeforeEdit();
    FPageList.insert(FPageList.begin() + at, SlotOf(std::move(page)));
    Renumber(at);
    SyncCount();
    return raw;
}

void TqvPDPageTree::RemoveAt(size_t At)
{
    KeepOrderBeforeEdit();
    // A page that still named the tree as its parent would be one of its pages to readers that
    // climb from a page to find its number, although no /Kids lists it.
    TPageSlot& slot = FPageList[At];
    if (TqvPDDictionary* dict = slot.Page ? slot.Page->PageDict() : slot.Dict) {
        dict->Remove("Parent");
        if (!dict->IsDirect())
            FDeletedPages.insert(dict->GetObjNumber());
    }
    FPageList.erase(FPageList.begin() + static_cast<std::ptrdiff_t>(At));
}

void TqvPDPageTree::DeletePage(int PageNumber)
{
    BuildIfNeeded();
    if (PageNumber < 1 || PageNumber > static_cast<int>(FPageList.size()))
        return;
    const size_t at = static_cast<size_t>(PageNumber - 1);
    RemoveAt(at);
    Renumber(at);
    SyncCount();
}

void TqvPDPageTree::DeletePages(int FirstPage, int LastPage)
{
    BuildIfNeeded();
    const int count = static_cast<int>(FPageList.size());
    if (FirstPage < 1 || FirstPage > count || LastPage < 1 || LastPage > count)
        return;
    for (int n = LastPage; n >= FirstPage; --n)
        RemoveAt(static_cast<size_t>(n - 1));
    Renumber(static_cast<size_t>(std::max(FirstPage, 1) - 1));
    SyncCount();
}

void TqvPDPageTree::KeepOrderBeforeEdit()
{
    if (FOrderKept)
        return;
    FOrderKept = true;
    FOrderBeforeEdit.clear();
    for (const TPageSlot& slot : FPageList)
        FOrderBeforeEdit.push_back(slot.ObjNumber);
}

std::vector<int> TqvPDPageTree::TakePageMoves()
{
    std::vector<int> moves;
    if (!FOrderKept)
        return moves;
    FOrderKept = false;
    bool moved = false;
    for (size_t i = 0; i < FOrderBeforeEdit.size(); ++i) {
        moves.push_back(IndexOfObjNumber(FOrderBeforeEdit[i]) - 1);
        moved = moved || moves.back() != static_cast<int>(i);
    }
    FOrderBeforeEdit.clear();
    if (!moved)
        moves.clear();
    return moves;
}

std::unordered_set<uint32_t> TqvPDPageTree::TakeDeletedPages()
{
    std::unordered_set<uint32_t> out;
    for (uint32_t number : FDeletedPages)
        if (IndexOfObjNumber(number) == 0)
            out.insert(number);
    FDeletedPages.clear();
    return out;
}

void TqvPDPageTree::MovePage(int MoveToAfterPage, int PageToMove)
{
    BuildIfNeeded();
    const int count = static_cast<int>(FPageList.size());
    if (MoveToAfterPage < 0 || MoveToAfterPage > count || PageToMove < 1 || PageToMove > count)
        return;
    KeepOrderBeforeEdit();
    const size_t from = static_cast<size_t>(PageToMove - 1);
    TPageSlot slot = std::move(FPageList[from]);
    FPageList.erase(FPageList.begin() + from);
    // Moving after the last page appends.
    const size_t to = std::min(static_cast<size_t>(MoveToAfterPage), FPageList.size());
    FPageList.insert(FPageList.begin() + to, std::move(slot));
    Renumber(std::min(from, to));
    SyncCount();
}

TqvPDPage* TqvPDPageTree::InsertPage(int AfterPage, TqvPDPage* Page, TqvPageInsertFlage,
                                     TqvObjNumberMapping& AOldObjNumberMappingList)
{
    BuildIfNeeded();
    TqvPDDictionary* root = RootDict();
    if (!root || !FParentDoc || !Page || !Page->PageDict() || AfterPage < 0 ||
        AfterPage > static_cast<int>(FPageList.size()))
        return nullptr;
    auto page = std::make_unique<TqvPDPage>(FParentDoc, this, nullptr);
    page->Assign(Page, AOldObjNumberMappingList);
    TqvPDDictionary* dict = page->PageDict();
    if (!dict || dict->IsDirect())
        return nullptr;
    page->SetRotate(Page->GetRotate());
    if (!root->IsDirect())
        dict->SetKeyValue("Parent", RefTo(root));
    TqvPDPage* raw = page.get();
    const size_t at = static_cast<size_t>(AfterPage);
    KeepOrderBeforeEdit();
    FPageList.insert(FPageList.begin() + at, SlotOf(std::move(page)));
    Renumber(at);
    SyncCount();
    return raw;
}

void TqvPDPageTree::InsertPages(int AfterPage, TqvPDElementDoc* SourceDoc, int SourceStartPage, int NumOfPages,
                                TqvPageInsertFlage InsertFlags)
{
    BuildIfNeeded();
    if (!SourceDoc || AfterPage < 0 || AfterPage > static_cast<int>(FPageList.size()) || NumOfPages < 1 ||
        SourceStartPage < 1)
        return;
    const int sourceCount = SourceDoc->GetPageCount();
    if (SourceStartPage > sourceCount || NumOfPages > sourceCount - SourceStartPage + 1)
        return;
    // Taken before inserting: the source may be this document.
    std::vector<TqvPDPage*> sources;
    for (int i = 0; i < NumOfPages; ++i)
        sources.push_back(SourceDoc->GetPage(SourceStartPage + i));
    auto* sourceTree = sources.front() ? dynamic_cast<TqvPDPageTree*>(sources.front()->GetParentElement()) : nullptr;
    TqvObjNumberMapping local;
    TqvObjNumberMapping& mapping = sourceTree ? sourceTree->OldObjNumberMappingList() : local;
    int after = AfterPage;
    for (TqvPDPage* source : sources)
        if (InsertPage(after, source, InsertFlags, mapping))
            ++after;
}

void TqvPDPageTree::ReplacePages(int StartPage, TqvPDElementDoc* SourceDoc, int SourceStartPage, int NumOfPages,
                                 bool)
{
    DeletePages(StartPage, StartPage + NumOfPages - 1);
    InsertPages(StartPage - 1, SourceDoc, SourceStartPage, NumOfPages, InsertAll);
}

int TqvPDPageTree::GetPagesMade() const
{
    return static_cast<int>(
        std::count_if(FPageList.begin(), FPageList.end(), [](const TPageSlot& S) { return S.Page != nullptr; }));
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
    for (size_t i = 0; i < FPageList.size(); ++i)
        CopyInherited(PageAt(i));
    for (TPageSlot& slot : FPageList)
        slot.Page->Update();
    FIsChanged = true;
    TqvPDDictionary* root = RootDict();
    if (!root)
        return;
    // A root without /Type still heads the tree the pages were read from, and the pages now name
    // it as their parent: it is written flat like any other, so that edits are not lost.
    if (!root->IsDict("Pages")) {
        if (root->LookupRefObj("Type") || root->LookupRefObj("Types"))
            return;
        root->Add("Type", std::make_unique<TqvPDName>("Pages"));
    }
    auto kids = std::make_unique<TqvPDArray>(root->GetParentDoc());
    for (const TPageSlot& slot : FPageList)
        kids->Add(std::make_unique<TqvPDIndirectRef>(TqvObjNum(slot.ObjNumber), TqvGenNum(slot.GenNumber)));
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

// ---- stitching ----

namespace qv {

namespace {

// A page box as plain values; Exists is false when the page has no such box.
struct TBoxValues {
    double Left = 0, Top = 0, Right = 612, Bottom = 792;
    bool Exists = false;
};

TBoxValues ValuesOf(const TqvPDRect* Rect)
{
    TBoxValues v;
    if (Rect) {
        v.Left = Rect->GetLeft();
        v.Top = Rect->GetTop();
        v.Right = Rect->GetRight();
        v.Bottom = Rect->GetBottom();
        v.Exists = true;
    }
    return v;
}

// The stream objects of a page's contents, in order (entries that are no streams left out).
std::vector<TqvPDBaseObject*> ContentStreamsOf(TqvPDPage* Page)
{
    std::vector<TqvPDBaseObject*> out;
    TqvPDContents* contents = Page->GetContents();
    if (!contents)
        return out;
    const int count = contents->GetStreamCount();
    for (int i = 0; i < count; ++i)
        if (TqvPDContentStream* cs = contents->GetContentStream(i))
            out.push_back(cs->GetBaseObject());
    return out;
}

// A contents array the target shares with the source is copied first: the source never changes.
void SeparateContents(TqvPDPage* Target, TqvPDPage* Source)
{
    TqvPDContents* target = Target->GetContents();
    TqvPDContents* source = Source->GetContents();
    if (target && source && Target != Source && target->GetBaseObject() == source->GetBaseObject())
        target->MakeOwnArray();
}

void AppendStreams(TqvPDElementDoc* Doc, TqvPDPage* Target, const std::vector<TqvPDBaseObject*>& Streams)
{
    TqvPDContents* contents = Target->GetOrMakeContents();
    if (!contents)
        return;
    for (TqvPDBaseObject* s : Streams)
        contents->AddStream(std::make_unique<TqvPDContentStream>(Doc, Target, s), false, -1);
}

// A new indirect stream object of Data with the entries of Dict (its /Length is set here).
TqvPDBaseObject* AddStreamObject(TqvPDElementDoc* Doc, std::unique_ptr<TqvPDDictionary> Dict, Bytes Data)
{
    Dict->SetKeyValue("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(Data.size())));
    const uint64_t size = Data.size();
    auto* store = new TMemoryStream(std::move(Data));
    auto* data = new TqvMemoryStream(store, 0, size, true, true);
    auto stream = TqvPDFilterManager::GetFilter(std::move(Dict), data);
    stream->SetIsChanged(true);
    return Doc->AddNewObject(std::move(stream));
}

// A new indirect content stream holding Text, added to the target's contents first or last.
void AddTextStream(TqvPDElementDoc* Doc, TqvPDPage* Target, const AnsiString& Text, bool AtFirst)
{
    TqvPDDictionary* page = Target->PageDict();
    TqvPDContents* contents = Target->GetOrMakeContents();
    if (!page || !contents)
        return;
    TqvPDBaseObject* added = AddStreamObject(Doc, std::make_unique<TqvPDDictionary>(page->GetParentDoc()),
                                             Bytes(Text.begin(), Text.end()));
    contents->AddStream(std::make_unique<TqvPDContentStream>(Doc, Target, added), AtFirst, -1);
}

// The named categories a stitch brings over (procedure sets are merged apart).
constexpr TqvPDResourceType kStitchedKinds[] = {resFont,    resExtGState, resColorSpace, resPattern,
                                                resShading, resXObject,   resProperties};

// The same object under a name in two resource dictionaries: one value, or references to one
// object number.
bool SameResource(const TqvPDBaseObject* A, const TqvPDBaseObject* B)
{
    if (A == B)
        return true;
    if (!A || !B)
        return false;
    const bool indirectA = A->IsIndirectRef() || !A->IsDirect();
    const bool indirectB = B->IsIndirectRef() || !B->IsDirect();
    return indirectA && indirectB && A->GetObjNumber() == B->GetObjNumber();
}

// True when a resource name of the source stands for another object in the target, so that
// listing the source's entries in the target would change what the target draws.
bool NamesCollide(TqvPDPage* Target, TqvPDPage* Source)
{
    TqvPDResource* from = Source->GetResource();
    TqvPDResource* to = Target->GetResource();
    if (!from || !to || from->GetBaseObject() == to->GetBaseObject())
        return false;
    for (TqvPDResourceType kind : kStitchedKinds) {
        const std::vector<TqvPDResourceEntry> theirs = to->GetEntries(kind);
        if (theirs.empty())
            continue;
        // By name: two large resource dictionaries are compared in linear time.
        std::unordered_multimap<AnsiString, const TqvPDBaseObject*> byName;
        for (const TqvPDResourceEntry& t : theirs)
            byName.emplace(t.Name, t.Object);
        for (const TqvPDResourceEntry& e : from->GetEntries(kind)) {
            const auto [first, last] = byName.equal_range(e.Name);
            for (auto t = first; t != last; ++t)
                if (!SameResource(t->second, e.Object))
                    return true;
        }
    }
    return false;
}

// Decoded content joined into one form at most this long; the rest is left out.
constexpr uint64_t kMaxFormContent = uint64_t(1) << 28;

// The source's content as one form XObject (its streams decoded and joined, /BBox its media box,
// its /Resources), listed in the target's XObjects under a name of the target's own; answers that
// name, empty when nothing could be made.
AnsiString AddSourceForm(TqvPDElementDoc* Doc, TqvPDPage* Target, TqvPDPage* Source,
                         const std::vector<TqvPDBaseObject*>& Streams)
{
    TqvPDDictionary* page = Target->PageDict();
    if (!page)
        return {};
    TqvPDObjectDoc* objDoc = page->GetParentDoc();
    Bytes content;
    for (TqvPDBaseObject* s : Streams) {
        if (!s || !s->IsStream() || content.size() >= kMaxFormContent)
            continue;
        Bytes part;
        try {
            part = static_cast<TqvPDStream*>(s)->ReadAll(kMaxFormContent - content.size());
        } catch (const std::exception&) {
            continue;
        }
        content.insert(content.end(), part.begin(), part.end());
        // Streams of one page may split tokens only at stream ends; a line end keeps them apart.
        content.push_back('\n');
    }
    auto dict = std::make_unique<TqvPDDictionary>(objDoc);
    dict->Add("Type", std::make_unique<TqvPDName>("XObject"));
    dict->Add("Subtype", std::make_unique<TqvPDName>("Form"));
    auto bbox = std::make_unique<TqvPDArray>(objDoc);
    const TqvPDRect* media = Source->GetMediabox();
    const TqvPDRect letter(0, 0, 612, 792);
    if (!media)
        media = &letter;
    for (double v : {media->GetLeft(), media->GetTop(), media->GetRight(), media->GetBottom()})
        bbox->Add(std::make_unique<TqvPDReal>(v));
    dict->Add("BBox", std::move(bbox));
    TqvPDDictionary* holder = nullptr;
    Source->FindInheritable("Resources", &holder);
    if (auto copy = holder ? CopyOfEntry(holder, "Resources", objDoc) : nullptr)
        dict->Add("Resources", std::move(copy));
    TqvPDBaseObject* form = AddStreamObject(Doc, std::move(dict), std::move(content));
    TqvPDResource* res = Target->GetResource();
    TqvPDDictionary* xobjects = res ? res->SubDict(resXObject) : nullptr;
    AnsiString name;
    for (int n = 1;; ++n) {
        name = "KXFrm" + std::to_string(n);
        if (!xobjects || xobjects->GetDict()->FindEntry(name) < 0)
            break;
    }
    Target->AddResource(resXObject, name, form);
    return name;
}

// Appends the source's content to the target: its streams themselves, or, when its resource
// names collide with the target's, one form of it drawn under a state save.
void AppendSource(TqvPDElementDoc* Doc, TqvPDPage* Target, TqvPDPage* Source,
                  const std::vector<TqvPDBaseObject*>& Streams, bool AsForm)
{
    if (!AsForm) {
        AppendStreams(Doc, Target, Streams);
        return;
    }
    const AnsiString name = AddSourceForm(Doc, Target, Source, Streams);
    if (!name.empty())
        AddTextStream(Doc, Target, "q /" + name + " Do Q\r\n", false);
}

AnsiString F(double Value)
{
    return FloatToPDFStr(Value);
}

} // namespace

void TqvPDPageTree::CopyResource(int AFromPage, int AToPage)
{
    TqvPDPage *to, *from;
    if (AFromPage == AToPage || !PagePair(AToPage, AFromPage, to, from))
        return;
    TqvPDResource* res = from->GetResource();
    if (!res)
        return;
    // Every entry is copied before the target changes: the target may share the source's objects,
    // and a change to it may free what the source's lists pointed at.
    struct TPending {
        TqvPDResourceType Kind;
        AnsiString Name;
        std::unique_ptr<TqvPDBaseObject> Object;
    };
    std::vector<TPending> pending;
    for (TqvPDResourceType kind : kStitchedKinds) {
        for (const TqvPDResourceEntry& e : res->GetEntries(kind)) {
            if (!e.Object)
                continue;
            std::unique_ptr<TqvPDBaseObject> own;
            if (e.Object->IsIndirectRef() || !e.Object->IsDirect())
                own = std::make_unique<TqvPDIndirectRef>(TqvObjNum(e.Object->GetObjNumber()),
                                                         TqvGenNum(e.Object->GetGenNumber()));
            else
                own = e.Object->Clone();
            pending.push_back({kind, e.Name, std::move(own)});
        }
    }
    std::vector<AnsiString> procSets;
    if (auto* dict = dynamic_cast<TqvPDDictionary*>(res->GetBaseObject()))
        if (TqvPDBaseObject* list = dict->LookUp("ProcSet"); list && list->IsArray())
            for (int i = 0; i < static_cast<TqvPDArray*>(list)->GetLength(); ++i)
                if (TqvPDBaseObject* name = static_cast<TqvPDArray*>(list)->Get(i); name && name->IsName())
                    procSets.push_back(static_cast<TqvPDName*>(name)->GetValue());
    for (const TPending& p : pending)
        to->AddResource(p.Kind, p.Name, p.Object.get());
    for (const AnsiString& name : procSets)
        to->AddResource(resProcSet, name, nullptr);
}

bool TqvPDPageTree::PagePair(int ATo, int AFrom, TqvPDPage*& Target, TqvPDPage*& Source)
{
    const int count = GetCount();
    if (ATo < 1 || ATo > count || AFrom < 1 || AFrom > count)
        return false;
    Target = GetPage(ATo);
    Source = GetPage(AFrom);
    return Target && Source;
}

void TqvPDPageTree::StitchPages(int AStitchToPage, int AStitchFromPage)
{
    TqvPDPage *target, *source;
    if (!PagePair(AStitchToPage, AStitchFromPage, target, source))
        return;
    // Taken first: stitching a page onto itself must not walk the streams it is adding.
    const std::vector<TqvPDBaseObject*> streams = ContentStreamsOf(source);
    const bool asForm = NamesCollide(target, source);
    SeparateContents(target, source);
    if (target->GetPageWidth() < source->GetPageWidth()) {
        // The target's own box: a box of a node above it is shared with other pages.
        if (TqvPDRect* sm = source->GetMediabox()) {
            const TBoxValues v = ValuesOf(sm);
            target->SetMediaBox(v.Left, v.Top, v.Right, v.Bottom);
        }
    }
    // The target's own content runs in a state of its own: a matrix or colour it leaves set must
    // not reach the source.
    AddTextStream(FParentDoc, target, "q\r\n", true);
    AddTextStream(FParentDoc, target, "Q\r\n", false);
    AppendSource(FParentDoc, target, source, streams, asForm);
    if (!asForm)
        CopyResource(AStitchFromPage, AStitchToPage);
}

void TqvPDPageTree::StitchPagesSideBySide(int AStitchToPage, int AStitchFromPage)
{
    TqvPDPage *target, *source;
    if (!PagePair(AStitchToPage, AStitchFromPage, target, source))
        return;

    // The source as it is before anything changes (its boxes may be the very arrays the target
    // would otherwise grow).
    const TBoxValues sm = ValuesOf(source->GetMediabox());
    const TBoxValues sc = ValuesOf(source->GetCropbox());
    int sourceRotate = source->GetRotate();
    const std::vector<TqvPDBaseObject*> streams = ContentStreamsOf(source);
    const bool asForm = NamesCollide(target, source);
    SeparateContents(target, source);
    const int targetRotate = target->GetRotate();
    // A source turned by another angle than a quarter turn is placed as an upright one, so that
    // the state save of the first wrapper is always restored.
    if (sourceRotate % 90 != 0)
        sourceRotate = 0;

    TBoxValues tm = ValuesOf(target->GetMediabox());
    TBoxValues tc = ValuesOf(target->GetCropbox());
    auto putMedia = [&] { target->SetMediaBox(tm.Left, tm.Top, tm.Right, tm.Bottom); };
    auto putCrop = [&] { target->SetCropBox(tc.Left, tc.Top, tc.Right, tc.Bottom); };

    // 1. Box growth.
    if (targetRotate == 0 || targetRotate == 180) {
        if (tm.Exists) {
            tm.Right += sm.Right;
            putMedia();
        }
        if (tc.Exists) {
            tc.Right += sm.Right;
            putCrop();
        }
    } else {
        if (tm.Exists) {
            tm.Bottom += sm.Bottom;
            putMedia();
        }
        if (tc.Exists) {
            tc.Bottom += sm.Bottom;
            putCrop();
        }
    }

    // A box read that the page lacks falls back on the one it always has.
    const TBoxValues& tcOrTm = tc.Exists ? tc : tm;
    const TBoxValues& scOrSm = sc.Exists ? sc : sm;

    // 2. First wrapper.
    AnsiString w1;
    switch (targetRotate) {
    case 0:
        w1 = "q\r\n";
        break;
    case 90:
        w1 = sc.Exists ? "q\r\n1 0 0 1  " + F(tcOrTm.Left) + " " + F(tcOrTm.Top) + "   cm"
                       : "q\r\n1 0 0 1  " + F(tm.Left) + " " + F(tm.Top) + "   cm";
        break;
    case 180:
        w1 = sc.Exists ? "q\r\n1 0 0 1 " + F(sc.Right - sc.Left) + " 0   cm"
                       : "q\r\n1 0 0 1 " + F(sm.Right - sm.Left) + " 0   cm";
        break;
    case 270:
        w1 = sc.Exists ? "q\r\n1 0 0 1         " + F(tcOrTm.Right) + " " + F(tcOrTm.Right) + " cm"
                       : "q\r\n1 0 0 1 " + F(sm.Right - sm.Left) + " 0   cm";
        break;
    default:
        break;
    }
    // 3.
    AddTextStream(FParentDoc, target, w1, true);

    // 4. Second wrapper.
    const AnsiString plainShift = "Q\r\n1 0 0 1                  " + F(tm.Right - sm.Right) + " 0 cm";
    AnsiString w2;
    switch (targetRotate) {
    case 0:
        switch (sourceRotate) {
        case 0:
            w2 = "Q\r\n1 0 0 1  " + F(tm.Right - sm.Right) + " 0 cm";
            break;
        case 90:
            tm.Right = tm.Right - sm.Right + sm.Bottom;
            if (tm.Exists)
                putMedia();
            w2 = "Q\r\n0 -1 1 0    " + F(tm.Right - sm.Bottom) + "  " + F(tm.Bottom - sm.Top) + "  cm";
            if (tc.Exists) {
                tc.Right = tc.Right - sm.Right + sm.Bottom;
                putCrop();
                const TBoxValues& s = sc.Exists ? sc : sm;
                w2 = "Q\r\n0 -1 1 0    " + F(tc.Right - s.Bottom) + "   " + F(tc.Bottom - s.Top) + " cm";
            }
            break;
        case 180:
            w2 = "Q\r\n-1 0 0 -1  " + F(tm.Right) + "  " + F(tm.Top + tm.Bottom) + " cm";
            if (tc.Exists) {
                tc.Right = tc.Right - sm.Right + scOrSm.Right;
                w2 = "Q\r\n-1 0 0 -1   " + F(tc.Right) + " " + F(tc.Top + tc.Bottom) + " cm";
                tc.Right -= scOrSm.Left;
                putCrop();
            }
            break;
        default:
            w2 = plainShift;
            break;
        }
        break;
    case 90:
        w2 = sourceRotate == 90 ? "Q\r\n1 0 0 1 0  " + F(sm.Bottom) + "   cm" : plainShift;
        break;
    case 180:
        switch (sourceRotate) {
        case 0:
            w2 = "Q\r\n-1 0 0 -1          " + F(tm.Bottom - tm.Top) + " " + F(tm.Top + tm.Bottom) + "  cm";
            if (tc.Exists) {
                tc.Right = tc.Right - sm.Right + scOrSm.Right;
                w2 = "Q\r\n-1 0 0 -1        " + F(tc.Bottom - tc.Top) + " " + F(tc.Top + tc.Bottom) + "  cm";
                tc.Right -= scOrSm.Left;
                putCrop();
            }
            break;
        case 90:
            w2 = tc.Exists ? "Q\r\n0 1 -1 0          " + F(tc.Right - sm.Right) + "  " + F(tc.Top - sm.Top) + "  cm"
                           : "Q\r\n0 1 -1 0          " + F(tm.Right - sm.Right) + "  " + F(tm.Top - sm.Top) + "  cm";
            break;
        case 180:
            w2 = "Q\r\n1 0 0 1         " + F(tm.Right - sm.Right) + " 0 cm";
            if (tc.Exists) {
                tc.Right = tc.Right - sm.Right + scOrSm.Right;
                w2 = "Q\r\n1 0 0 1 0 0     cm";
                tc.Right -= scOrSm.Left;
                putCrop();
            }
            break;
        default:
            w2 = "Q\r\n1 0 0 1                  " + F(tm.Right - sm.Right) + " 0  cm";
            break;
        }
        break;
    case 270:
        w2 = plainShift;
        break;
    default:
        w2 = w1;
        break;
    }
    // 5.
    AddTextStream(FParentDoc, target, w2, false);
    // 6.
    AppendSource(FParentDoc, target, source, streams, asForm);
    // 7.
    if (!asForm)
        CopyResource(AStitchFromPage, AStitchToPage);
}

} // namespace qv
