// Opens the input as a document and walks its outline and information dictionary the way a
// viewer does: every item, title, style, destination and action, a title search, then a few
// edits of the tree.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDBaseDoc.h"
#include "core/PDBookmark.h"
#include "core/PDDictionary.h"
#include "core/PDDocInfo.h"
#include "core/PDRect.h"
#include "core/PDXRef.h"

using namespace qv;

namespace {

class TElement : public TqvPDElement {
public:
    TElement(TqvPDElementDoc* ADoc, TqvPDBaseObject* AObject)
    {
        FParentDoc = ADoc;
        FBaseObject = AObject;
    }
};

// Any referenced dictionary stands for a page.
class TFacade : public TqvPDElementDoc {
public:
    explicit TFacade(TqvPDBaseDoc& ACore) : FCore(ACore) {}
    TqvPDBaseDoc* GetBaseDoc() override { return &FCore; }
    TqvPDVersion GetVersion() override { return v17; }
    AnsiString GetFileName() override { return {}; }
    int GetPageCount() override { return 0; }
    TqvPDPage* GetPage(int) override { return nullptr; }
    uint32_t GetLastObjectNumber() override { return FCore.GetXRef()->GetLastObjectNumber(); }
    void SetLastObjectNumber(uint32_t Value) override { FCore.GetXRef()->SetLastObjectNumber(Value); }
    AnsiString GetXMPMetadata() override { return {}; }
    void AddToCollection(std::unique_ptr<TqvPDBaseObject> AObject) override { FCore.AddToCollection(std::move(AObject)); }
    TqvPDElement* GetPageByIndRef(TqvPDBaseObject* ARef) override
    {
        if (!ARef || !ARef->IsIndirectRef())
            return nullptr;
        TqvPDBaseObject* obj = FCore.GetObject(ARef->GetObjNumber());
        if (!obj || !obj->IsDict())
            return nullptr;
        auto& page = FPages[ARef->GetObjNumber()];
        if (!page)
            page = std::make_unique<TElement>(this, obj);
        return page.get();
    }
    TqvPDBaseObject* GetNamedDestination(const AnsiString&) override { return nullptr; }

    TqvPDBaseDoc& FCore;
    std::map<uint32_t, std::unique_ptr<TElement>> FPages;
};

void Visit(TqvPDBookmark* Item)
{
    Item->GetTitle();
    Item->GetFlags();
    Item->GetCount();
    TqvPDColorValue colour;
    Item->GetColor(colour);
    if (TqvPDDestination* d = Item->GetDestination()) {
        d->GetPage();
        d->GetRect();
    }
    try {
        if (TqvPDAction* a = Item->GetAction()) {
            a->GetActionType();
            if (TqvPDDestination* d = a->GetDestination())
                d->GetPage();
        }
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TMemoryStream file(Bytes(Data, Data + Size));
    TqvPDBaseDoc core;
    TqvPDDictionary* catalog = nullptr;
    try {
        core.LoadDocument(&file, "");
        catalog = static_cast<TqvPDDictionary*>(core.GetDocRoot());
    } catch (const std::exception&) {
        return 0;
    }
    TFacade doc(core);
    TElement catalogElement(&doc, catalog);
    try {
        auto root = TqvPDBookmark::MakeOutlineRoot(&doc, catalog);
        std::vector<TqvPDBookmark*> stack{root.get()};
        size_t visited = 0;
        while (!stack.empty() && ++visited < 100000) {
            TqvPDBookmark* item = stack.back();
            stack.pop_back();
            Visit(item);
            if (TqvPDBookmark* next = item->GetNext())
                stack.push_back(next);
            if (TqvPDBookmark* first = item->GetFirstChild())
                stack.push_back(first);
        }
        root->GetByTitle(u"a", ottDepthFirst, otdFullSubtree);
        root->GetLastChild();
        TqvPDOutlineFlag flags;
        TqvPDRect rect(1, 2, 3, 4);
        TqvPDDestination dest(&doc, nullptr, TqvPageDisplayOptions::FitRect, &rect);
        if (TqvPDBookmark* first = root->GetFirstChild()) {
            first->AddNewNext(u"n", &dest, flags);
            first->AddNewChild(u"c", &dest, flags);
            first->SetDestination(std::make_unique<TqvPDDestination>());
            first->DeletePrev();
        }
        root->AddNewChild(u"last", &dest, flags);
        root->DeleteChild(0);
    } catch (const std::exception&) {
    }
    try {
        TqvPDDocInfo info(&doc, &catalogElement);
        info.GetTitle();
        info.GetAuthor();
        info.GetCreateDate();
        info.GetModeDate();
        info.SetTitle(u"FEFF0041");
    } catch (const std::exception&) {
    }
    return 0;
}
