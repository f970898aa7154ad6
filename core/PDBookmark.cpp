#include "core/PDBookmark.h"

#include <algorithm>
#include <cstdint>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"

namespace qv {

namespace {

// Letter case folded for the title search: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic.
char16_t FoldCase(char16_t C)
{
    if ((C >= u'A' && C <= u'Z') || (C >= 0xC0 && C <= 0xDE && C != 0xD7) || (C >= 0x391 && C <= 0x3AB && C != 0x3A2) ||
        (C >= 0x410 && C <= 0x42F))
        return static_cast<char16_t>(C + 32);
    if (C >= 0x400 && C <= 0x40F)
        return static_cast<char16_t>(C + 80);
    if (C >= 0x100 && C <= 0x17F && C != 0x130 && C != 0x131 && C != 0x138 && C != 0x149 && C != 0x17F) {
        // Pairs: even upper, odd lower, except 0139..0148 and 0179..017E where odd is upper.
        bool oddUpper = (C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E);
        bool upper = oddUpper ? (C & 1) : !(C & 1);
        return upper ? static_cast<char16_t>(C + 1) : C;
    }
    return C;
}

bool SameTextIgnoringCase(const WideString& A, const WideString& B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (FoldCase(A[i]) != FoldCase(B[i]))
            return false;
    return true;
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

void SetRef(TqvPDDictionary* ADict, const char* AKey, const TqvPDBaseObject* ATarget)
{
    if (ADict)
        ADict->SetKeyValue(AKey, MakeReferenceTo(ATarget));
}

std::unique_ptr<TqvPDArray> ColorArray(const TqvPDColorValue& Color, TqvPDObjectDoc* ADoc)
{
    auto a = std::make_unique<TqvPDArray>(ADoc);
    for (int i = 0; i < 3; ++i)
        a->Add(std::make_unique<TqvPDReal>(Color.Values[i]));
    return a;
}

} // namespace

// ---- TqvBookmarkList ----

TqvPDBookmark* TqvBookmarkList::GetItem(int Index) const
{
    return Index >= 0 && Index < GetCount() ? FItems[Index].get() : nullptr;
}

void TqvBookmarkList::Add(std::unique_ptr<TqvPDBookmark> Item)
{
    FItems.push_back(std::move(Item));
}

void TqvBookmarkList::Insert(int Index, std::unique_ptr<TqvPDBookmark> Item)
{
    Index = std::clamp(Index, 0, GetCount());
    FItems.insert(FItems.begin() + Index, std::move(Item));
}

void TqvBookmarkList::Delete(int Index)
{
    if (Index < 0 || Index >= GetCount())
        return;
    // Taken out of the list before it is freed: its destructor may look at its siblings.
    std::unique_ptr<TqvPDBookmark> item = std::move(FItems[Index]);
    FItems.erase(FItems.begin() + Index);
}

// ---- TqvPDBookmark ----

TqvPDBookmark::TqvPDBookmark() : FLoaded(std::make_shared<TLoadedSet>()) {}

TqvPDBookmark::TqvPDBookmark(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
    if (auto* parent = dynamic_cast<TqvPDBookmark*>(AParentElement)) {
        FLevel = parent->FLevel + 1;
        FLoaded = parent->FLoaded;
    } else {
        // The top of a tree: a child that leads back here ends its chain.
        FLoaded = std::make_shared<TLoadedSet>();
        if (ABaseObject)
            FRegistered = FLoaded->insert(ABaseObject).second;
    }
}

TqvPDBookmark::~TqvPDBookmark()
{
    // Children go first: they share this item's loaded set. Their nesting is bounded by
    // kMaxOutlineDepth.
    FBookmarkList.reset();
    if (FRegistered)
        FLoaded->erase(FBaseObject);
}

TqvPDDictionary* TqvPDBookmark::Dict() const
{
    return AsDict(FBaseObject);
}

TqvPDObjectDoc* TqvPDBookmark::ObjectDoc() const
{
    TqvPDDictionary* d = Dict();
    return d ? d->GetParentDoc() : nullptr;
}

TqvPDDictionary* TqvPDBookmark::ParentDict()
{
    TqvPDBookmark* p = GetParent();
    return p ? p->Dict() : nullptr;
}

TqvBookmarkList* TqvPDBookmark::ParentList()
{
    TqvPDBookmark* p = GetParent();
    return p ? p->FBookmarkList.get() : nullptr;
}

TqvPDDictionary* TqvPDBookmark::Loadable(TqvPDDictionary* ADict, const char* Key) const
{
    // Items are indirect objects: a dictionary written in place would be freed by the first edit
    // that rewrites the key holding it, under the item that points at it.
    TqvPDBaseObject* raw = ADict ? ADict->LookupRefObj(Key) : nullptr;
    TqvPDDictionary* d = raw && raw->IsIndirectRef() ? AsDict(ADict->LookUp(Key)) : nullptr;
    return d && !FLoaded->count(d) ? d : nullptr;
}

std::unique_ptr<TqvPDBookmark> TqvPDBookmark::MakeLoaded(TqvPDDictionary* ADict, int AIndex)
{
    auto item = std::make_unique<TqvPDBookmark>(FParentDoc, this, ADict);
    item->FIndex = AIndex;
    item->FRegistered = FLoaded->insert(ADict).second;
    return item;
}

void TqvPDBookmark::Renumber(TqvBookmarkList* AList, int AFrom)
{
    for (int i = std::max(AFrom, 0); i < AList->GetCount(); ++i)
        AList->GetItem(i)->FIndex = i;
}

// ---- Outline root of a catalog ----

std::unique_ptr<TqvPDBookmark> TqvPDBookmark::MakeOutlineRoot(TqvPDElementDoc* ADoc, TqvPDDictionary* ACatalogDict)
{
    if (!ACatalogDict)
        return std::make_unique<TqvPDBookmark>();
    if (TqvPDBaseObject* outlines = ACatalogDict->LookUp("Outlines"))
        return std::make_unique<TqvPDBookmark>(ADoc, nullptr, outlines);
    if (!ADoc)
        return std::make_unique<TqvPDBookmark>();
    TqvPDBaseObject* root = ADoc->AddNewObject(std::make_unique<TqvPDDictionary>(ACatalogDict->GetParentDoc()));
    SetRef(ACatalogDict, "Outlines", root);
    return std::make_unique<TqvPDBookmark>(ADoc, nullptr, root);
}

std::unique_ptr<TqvPDBookmark> TqvPDBookmark::CreateFirstOutline(TqvPDElementDoc* ADoc, TqvPDElement* ACatalog,
                                                                 const WideString& Title,
                                                                 TqvPDDestination* ADestination, TqvPDAction* AAction,
                                                                 const TqvPDOutlineFlag& AOutlineFlag)
{
    TqvPDDictionary* catalog = ACatalog ? AsDict(ACatalog->GetBaseObject()) : nullptr;
    if (!catalog || !ADoc)
        return nullptr;
    TqvPDObjectDoc* doc = catalog->GetParentDoc();
    auto* item = static_cast<TqvPDDictionary*>(ADoc->AddNewObject(std::make_unique<TqvPDDictionary>(doc)));
    // Text that PDFDocEncoding cannot hold is written as UTF-16 with its byte-order mark.
    item->Add("Title", std::make_unique<TqvPDString>(WideToPDFTextBytes(Title), false));
    item->Add("F", std::make_unique<TqvPDInteger>(FlagValue(AOutlineFlag)));
    WriteTarget(ADoc, item, ADestination, AAction);
    auto* outlines = static_cast<TqvPDDictionary*>(ADoc->AddNewObject(std::make_unique<TqvPDDictionary>(doc)));
    SetRef(outlines, "First", item);
    SetRef(outlines, "Last", item);
    outlines->Add("Count", std::make_unique<TqvPDInteger>(1));
    SetRef(catalog, "Outlines", outlines);
    return std::make_unique<TqvPDBookmark>(ADoc, ACatalog, item);
}

// ---- Navigation ----

TqvPDBookmark* TqvPDBookmark::GetParent()
{
    if (!FParent)
        FParent = dynamic_cast<TqvPDBookmark*>(FParentElement);
    return FParent;
}

TqvPDBookmark* TqvPDBookmark::GetFirstChild()
{
    if (FBookmarkList && FBookmarkList->GetCount() > 0)
        return FBookmarkList->GetItem(0);
    if (!FBookmarkList)
        FBookmarkList = std::make_unique<TqvBookmarkList>();
    if (FLevel + 1 > kMaxOutlineDepth)
        return nullptr;
    TqvPDDictionary* first = Loadable(Dict(), "First");
    if (!first)
        return nullptr;
    FBookmarkList->Add(MakeLoaded(first, 0));
    return FBookmarkList->GetItem(0);
}

TqvPDBookmark* TqvPDBookmark::GetNext()
{
    TqvPDBookmark* parent = GetParent();
    TqvBookmarkList* list = parent ? parent->FBookmarkList.get() : nullptr;
    if (!list)
        return nullptr;
    if (TqvPDBookmark* loaded = list->GetItem(FIndex + 1))
        return loaded;
    // Only the last loaded item extends the list, so that each item stays at its index.
    if (FIndex + 1 != list->GetCount() || list->GetItem(FIndex) != this)
        return nullptr;
    TqvPDDictionary* next = Loadable(Dict(), "Next");
    if (!next)
        return nullptr;
    list->Add(parent->MakeLoaded(next, FIndex + 1));
    return list->GetItem(FIndex + 1);
}

TqvPDBookmark* TqvPDBookmark::GetPrev()
{
    TqvBookmarkList* list = ParentList();
    if (!list || FIndex < 1 || FIndex > list->GetCount() - 1)
        return nullptr;
    return list->GetItem(FIndex - 1);
}

TqvPDBookmark* TqvPDBookmark::GetLastChild()
{
    TqvPDBookmark* item = GetFirstChild();
    if (!item)
        return nullptr;
    while (TqvPDBookmark* next = item->GetNext())
        item = next;
    return FBookmarkList->GetItem(item->FIndex);
}

TqvPDBookmark* TqvPDBookmark::GetChild(int AIndex)
{
    if (AIndex < 0 || !GetFirstChild())
        return nullptr;
    if (FBookmarkList->GetCount() > AIndex)
        return FBookmarkList->GetItem(AIndex);
    TqvPDBookmark* item = FBookmarkList->GetItem(FBookmarkList->GetCount() - 1);
    while (FBookmarkList->GetCount() < AIndex + 1) {
        item = item->GetNext();
        if (!item)
            break;
    }
    return FBookmarkList->GetCount() == AIndex + 1 ? FBookmarkList->GetItem(AIndex) : nullptr;
}

bool TqvPDBookmark::IsSame(const TqvPDBookmark* ABookmark) const
{
    if (!ABookmark || !FBaseObject || !ABookmark->FBaseObject)
        return false;
    return FBaseObject->GetObjNumber() == ABookmark->FBaseObject->GetObjNumber() &&
           FBaseObject->GetGenNumber() == ABookmark->FBaseObject->GetGenNumber();
}

TqvPDBookmark* TqvPDBookmark::GetByTitle(const WideString& Name, TqvOutlineTaversalType TraversalType,
                                         TqvOutlineTraversalDepth MaxDepth)
{
    FTitleFound = false;
    if (TraversalType != ottDepthFirst)
        return nullptr;
    // Depth first with an explicit stack: an item's first child is visited before its next
    // sibling. Long sibling chains would otherwise nest as deep as they are long.
    std::vector<TqvPDBookmark*> stack{this};
    while (!stack.empty()) {
        TqvPDBookmark* x = stack.back();
        stack.pop_back();
        if (!x)
            continue;
        if (SameTextIgnoringCase(x->GetTitle(), Name)) {
            FTitleFound = true;
            return x;
        }
        switch (MaxDepth) {
        case otdSiblingsOnly:
            stack.push_back(x->GetNext());
            break;
        case otdChildrenOnly:
            stack.push_back(x->GetNext());
            if (x->FLevel <= FLevel + 1)
                stack.push_back(x->GetFirstChild());
            break;
        case otdFullSubtree:
            stack.push_back(x->GetNext());
            stack.push_back(x->GetFirstChild());
            break;
        }
    }
    return nullptr;
}

// ---- Attributes ----

WideString TqvPDBookmark::GetTitle()
{
    TqvPDDictionary* d = Dict();
    if (FTitle.empty() && d) {
        TqvPDBaseObject* t = d->LookUp("Title");
        if (t && t->IsString())
            FTitle = static_cast<TqvPDString*>(t)->GetText();
    }
    return FTitle;
}

void TqvPDBookmark::SetTitle(const WideString& Value)
{
    if (TqvPDDictionary* d = Dict()) {
        d->SetKeyValue("Title", TqvPDString::CreateForHex(Value));
        FTitle = Value;
    }
}

TqvPDOutlineFlag TqvPDBookmark::GetFlags()
{
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* f = d ? d->LookUp("F") : nullptr;
    if (!f) {
        FOutlineFlags.Italic = false;
        FOutlineFlags.Bold = false;
    } else if (f->IsInteger()) {
        int64_t v = static_cast<TqvPDInteger*>(f)->GetValue();
        FOutlineFlags.Italic = (v & 1) != 0;
        FOutlineFlags.Bold = (v & 2) != 0;
    }
    return FOutlineFlags;
}

int TqvPDBookmark::FlagValue(const TqvPDOutlineFlag& AFlag)
{
    return (AFlag.Italic ? 1 : 0) + (AFlag.Bold ? 2 : 0);
}

void TqvPDBookmark::SetFlags(const TqvPDOutlineFlag& Value)
{
    if (TqvPDDictionary* d = Dict()) {
        TqvPDBaseObject* f = d->LookUp("F");
        if (f && f->IsInteger()) {
            static_cast<TqvPDInteger*>(f)->SetValue(FlagValue(Value));
            f->SetIsChanged(true);
            d->SetIsChanged(true);
        } else {
            d->SetKeyValue("F", std::make_unique<TqvPDInteger>(FlagValue(Value)));
        }
    }
    FOutlineFlags = Value;
}

bool TqvPDBookmark::GetColor(TqvPDColorValue& Color)
{
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* c = d ? d->LookUp("C") : nullptr;
    bool found = c && c->IsArray();
    if (found) {
        auto* a = static_cast<TqvPDArray*>(c);
        for (int i = 0; i < 4 && i < a->GetLength(); ++i) {
            TqvPDBaseObject* e = a->Get(i);
            FColor.Values[i] = e ? e->GetNumberValue() : 0;
        }
        FColor.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    }
    Color = FColor;
    return found;
}

void TqvPDBookmark::SetColor(const TqvPDColorValue& Color)
{
    if (TqvPDDictionary* d = Dict())
        d->SetKeyValue("C", ColorArray(Color, ObjectDoc()));
    FColor = Color;
}

int TqvPDBookmark::GetCount()
{
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* c = d ? d->LookUp("Count") : nullptr;
    if (c && c->IsInteger())
        FCount = static_cast<int>(std::clamp<int64_t>(static_cast<TqvPDInteger*>(c)->GetValue(), INT32_MIN, INT32_MAX));
    return FCount;
}

TqvPDAction* TqvPDBookmark::GetAction()
{
    TqvPDDictionary* d = Dict();
    if (!FAction && d)
        if (TqvPDBaseObject* a = d->LookUp("A"))
            FAction = TqvPDAction::MakeAction(FParentDoc, this, a);
    return FAction.get();
}

void TqvPDBookmark::SetAction(std::unique_ptr<TqvPDAction> AAction)
{
    FAction = std::move(AAction);
    TqvPDDictionary* d = Dict();
    if (!d)
        return;
    // The held destination may view the /Dest array that goes now.
    FDestination.reset();
    d->Remove("A");
    d->Remove("Dest");
    if (FAction)
        WriteAction(FParentDoc, d, FAction.get());
}

void TqvPDBookmark::RemoveAction()
{
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* a = d ? d->LookUp("A") : nullptr;
    if (!a)
        return;
    const bool wasDict = a->IsDict();
    // The held action views the dictionary that goes now.
    FAction.reset();
    d->Remove("A");
    if (!wasDict)
        throw PDModelException::ExBadAction();
}

TqvPDDestination* TqvPDBookmark::GetDestination()
{
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* dest = d && !FDestination ? d->LookUp("Dest") : nullptr;
    if (!dest)
        return FDestination.get();
    // A name the catalog holds as a named destination leads to its array; any other is a view name.
    if (dest->IsName())
        if (TqvPDArray* named = NamedDestinationArray(FParentDoc, dest))
            dest = named;
    if (dest->IsArray()) {
        FDestination = std::make_unique<TqvPDDestination>(FParentDoc, this, dest);
    } else if (dest->IsName()) {
        FDestination = std::make_unique<TqvPDDestination>();
        FDestination->SetDisplayOptions(DisplayOptionFromName(static_cast<TqvPDName*>(dest)->GetValue()));
        FDestination->GetRect()->SetValues(0, 0, 0, 0);
    } else if (dest->IsString() && FParentDoc) {
        // A name the catalog does not hold leads nowhere.
        TqvPDBaseObject* named = FParentDoc->GetNamedDestination(static_cast<TqvPDString*>(dest)->GetBytes());
        if (named && named->IsArray())
            FDestination = std::make_unique<TqvPDDestination>(FParentDoc, this, named);
    }
    return FDestination.get();
}

void TqvPDBookmark::SetDestination(std::unique_ptr<TqvPDDestination> ADestination)
{
    FDestination.reset();
    TqvPDDictionary* d = Dict();
    if (d) {
        TqvPDBaseObject* old = d->LookUp("Dest");
        if (ADestination) {
            auto array = MakeDestinationArray(ADestination.get(), ObjectDoc());
            TqvPDArray* written = array.get();
            d->SetKeyValue("Dest", std::move(array));
            // A destination made over the array just replaced views the new one instead.
            if (old && ADestination->GetBaseObject() == old)
                ADestination->SetBaseObject(written);
        } else {
            d->Remove("Dest");
        }
        FAction.reset();
        d->Remove("A");
    }
    FDestination = std::move(ADestination);
}

// ---- Editing: linking existing items ----

void TqvPDBookmark::AddChild(TqvPDBookmark* NewChild)
{
    TqvPDDictionary* d = Dict();
    TqvPDDictionary* c = NewChild ? NewChild->Dict() : nullptr;
    if (!d || !c)
        return;
    if (TqvPDBookmark* last = GetLastChild()) {
        SetRef(last->Dict(), "Next", c);
        SetRef(c, "Prev", last->Dict());
    } else {
        SetRef(d, "First", c);
    }
    SetRef(d, "Last", c);
    SetRef(c, "Parent", d);
}

void TqvPDBookmark::LinkSibling(TqvPDBookmark* ANew, bool AAfter)
{
    TqvPDDictionary* d = Dict();
    TqvPDDictionary* n = ANew ? ANew->Dict() : nullptr;
    if (!d || !n)
        return;
    // The mirror of "next" is "previous": the same steps with the keys swapped.
    const char* ahead = AAfter ? "Next" : "Prev";
    const char* back = AAfter ? "Prev" : "Next";
    if (TqvPDBookmark* old = AAfter ? GetNext() : GetPrev()) {
        SetRef(old->Dict(), back, n);
        SetRef(n, ahead, old->Dict());
    } else {
        n->SetKeyValue(ahead, std::make_unique<TqvPDNull>());
    }
    SetRef(d, ahead, n);
    SetRef(n, back, d);
}

void TqvPDBookmark::AddNext(TqvPDBookmark* NewNext)
{
    LinkSibling(NewNext, true);
}

void TqvPDBookmark::AddPrev(TqvPDBookmark* NewPrev)
{
    LinkSibling(NewPrev, false);
}

// ---- Editing: new items ----

void TqvPDBookmark::WriteAction(TqvPDElementDoc* ADoc, TqvPDDictionary* ADict, TqvPDAction* AAction)
{
    TqvPDBaseObject* a = ADoc->AddNewObject(MakeActionDictionary(AAction, ADict->GetParentDoc()));
    SetRef(ADict, "A", a);
}

void TqvPDBookmark::WriteTarget(TqvPDElementDoc* ADoc, TqvPDDictionary* ADict, TqvPDDestination* ADestination,
                                TqvPDAction* AAction)
{
    if (ADestination && ADestination->GetDisplayOptions() != TqvPageDisplayOptions::None) {
        // Callers give positions measured down from the top of the page.
        TqvPDRect* r = ADestination->GetRect();
        const double h = DestinationPageHeight(ADestination->GetPage());
        r->SetTop(h - r->GetTop());
        r->SetBottom(h - r->GetBottom());
        ADict->Add("Dest", MakeDestinationArray(ADestination, ADict->GetParentDoc()));
    } else if (AAction) {
        WriteAction(ADoc, ADict, AAction);
    }
}

TqvPDBookmark* TqvPDBookmark::AddNewItem(TPlace APlace, const WideString& Title, TqvPDDestination* ADestination,
                                         TqvPDAction* AAction, const TqvPDOutlineFlag& AOutlineFlag)
{
    TqvPDDictionary* self = Dict();
    if (!self || !FParentDoc)
        return nullptr;
    TqvPDBookmark* parent = GetParent();
    if (APlace != TPlace::Child && (!parent || !parent->Dict()))
        return nullptr;
    TqvPDObjectDoc* doc = self->GetParentDoc();
    auto* item = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::make_unique<TqvPDDictionary>(doc)));
    SetRef(item, "Parent", APlace == TPlace::Child ? self : parent->Dict());
    item->Add("Title", TqvPDString::CreateForHex(Title));

    // Sibling forms insert into the parent's list; an item not loaded through its parent
    // gives the parent a list of its own.
    if (APlace != TPlace::Child && !parent->FBookmarkList)
        parent->FBookmarkList = std::make_unique<TqvBookmarkList>();
    int childIndex = 0;
    switch (APlace) {
    case TPlace::Child: {
        TqvPDBookmark* last = GetLastChild();
        if (!FBookmarkList)
            FBookmarkList = std::make_unique<TqvBookmarkList>();
        childIndex = last ? last->FIndex + 1 : 0;
        if (last) {
            SetRef(item, "Prev", last->Dict());
            SetRef(last->Dict(), "Next", item);
        }
        SetRef(self, "Last", item);
        if (!last)
            SetRef(self, "First", item);
        break;
    }
    case TPlace::Next:
    case TPlace::Prev: {
        const bool after = APlace == TPlace::Next;
        const char* ahead = after ? "Next" : "Prev";
        const char* back = after ? "Prev" : "Next";
        if (TqvPDBookmark* old = after ? GetNext() : GetPrev()) {
            SetRef(old->Dict(), back, item);
            SetRef(item, ahead, old->Dict());
        } else {
            SetRef(parent->Dict(), after ? "Last" : "First", item);
        }
        SetRef(item, back, self);
        SetRef(self, ahead, item);
        break;
    }
    }
    item->Add("C", ColorArray(FColor, doc));
    item->Add("F", std::make_unique<TqvPDInteger>(FlagValue(AOutlineFlag)));
    WriteTarget(FParentDoc, item, ADestination, AAction);

    // The new element: last child (its index found before the links, since GetLastChild would
    // now load the new dictionary from /Next), after this item, or at this item's place (this
    // one and the later ones move up by one).
    TqvPDBookmark* owner = APlace == TPlace::Child ? this : parent;
    const int index = APlace == TPlace::Child ? childIndex : APlace == TPlace::Next ? FIndex + 1 : FIndex;
    auto element = owner->MakeLoaded(item, index);
    TqvPDBookmark* raw = element.get();
    owner->FBookmarkList->Insert(index, std::move(element));
    Renumber(owner->FBookmarkList.get(), index);
    return raw;
}

TqvPDBookmark* TqvPDBookmark::AddNewChild(const WideString& Title, TqvPDDestination* ADestination,
                                          TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Child, Title, ADestination, nullptr, AOutlineFlag);
}

TqvPDBookmark* TqvPDBookmark::AddNewChild(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Child, Title, nullptr, Action, AOutlineFlag);
}

TqvPDBookmark* TqvPDBookmark::AddNewNext(const WideString& Title, TqvPDDestination* ADestination,
                                         TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Next, Title, ADestination, nullptr, AOutlineFlag);
}

TqvPDBookmark* TqvPDBookmark::AddNewNext(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Next, Title, nullptr, Action, AOutlineFlag);
}

TqvPDBookmark* TqvPDBookmark::AddNewPrev(const WideString& Title, TqvPDDestination* ADestination,
                                         TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Prev, Title, ADestination, nullptr, AOutlineFlag);
}

TqvPDBookmark* TqvPDBookmark::AddNewPrev(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag)
{
    return AddNewItem(TPlace::Prev, Title, nullptr, Action, AOutlineFlag);
}

// ---- Editing: deleting ----

bool TqvPDBookmark::DeleteChild(int AIndex)
{
    TqvPDBookmark* c = GetChild(AIndex);
    if (!c)
        return false;
    TqvPDDictionary* self = Dict();
    TqvPDBookmark* n = c->GetNext();
    if (AIndex == 0) {
        if (n) {
            SetRef(self, "First", n->Dict());
            if (!n->GetNext())
                SetRef(self, "Last", n->Dict());
            if (n->Dict())
                n->Dict()->Remove("Prev");
        } else if (self) {
            self->Remove("First");
            self->Remove("Last");
        }
    } else {
        TqvPDBookmark* p = c->GetPrev();
        if (n) {
            SetRef(n->Dict(), "Prev", p ? p->Dict() : nullptr);
            if (p)
                SetRef(p->Dict(), "Next", n->Dict());
        } else {
            if (p && p->Dict())
                p->Dict()->Remove("Next");
            SetRef(self, "Last", p ? p->Dict() : nullptr);
        }
    }
    FBookmarkList->Delete(AIndex);
    Renumber(FBookmarkList.get(), AIndex);
    return true;
}

bool TqvPDBookmark::DeleteSibling(bool AAfter)
{
    TqvPDBookmark* gone = AAfter ? GetNext() : GetPrev();
    if (!gone)
        return false;
    TqvPDDictionary* self = Dict();
    const char* ahead = AAfter ? "Next" : "Prev";
    if (TqvPDBookmark* beyond = AAfter ? gone->GetNext() : gone->GetPrev()) {
        SetRef(beyond->Dict(), AAfter ? "Prev" : "Next", self);
        SetRef(self, ahead, beyond->Dict());
    } else {
        if (self)
            self->Remove(ahead);
        SetRef(ParentDict(), AAfter ? "Last" : "First", self);
    }
    TqvBookmarkList* list = ParentList();
    const int index = gone->FIndex;
    list->Delete(index);
    Renumber(list, index);
    return true;
}

bool TqvPDBookmark::DeleteNext()
{
    return DeleteSibling(true);
}

bool TqvPDBookmark::DeletePrev()
{
    return DeleteSibling(false);
}

void TqvPDBookmark::UnLink()
{
    if (TqvPDDictionary* d = Dict()) {
        if (d->LookupRefObj("Next"))
            d->SetKeyValue("Next", std::make_unique<TqvPDNull>());
        if (d->LookupRefObj("Prev"))
            d->SetKeyValue("Prev", std::make_unique<TqvPDNull>());
    }
    FNext = nullptr;
    FPrev = nullptr;
}

} // namespace qv
