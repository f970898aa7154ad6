#include "graphics/PDPage.h"

#include <cmath>
#include <unordered_set>

#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInheritedProperty.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/Utils/qvMethods.h"
#include "graphics/PDContents.h"
#include "graphics/PDResource.h"

namespace qv {

using PDModelException::ExBadPage;

namespace {

// /Parent chains longer than this are not followed (a hostile file may make them long or cyclic).
constexpr int kMaxParentChain = 4096;

bool IsTreeNode(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() && (Obj->IsDict("Pages") || static_cast<TqvPDDictionary*>(Obj)->LookupRefObj("Kids"));
}

} // namespace

TqvPDPage::TqvPDPage(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

TqvPDPage::~TqvPDPage() = default;

TqvPDContents* TqvPDPage::GetContents()
{
    if (FContents)
        return FContents.get();
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* contents = page ? page->LookUp("Contents") : nullptr;
    if (!contents)
        return nullptr;
    FContents = std::make_unique<TqvPDContents>(FParentDoc, this, contents);
    return FContents.get();
}

TqvPDContents* TqvPDPage::GetOrMakeContents()
{
    if (TqvPDContents* contents = GetContents())
        return contents;
    if (!PageDict())
        return nullptr;
    FContents = std::make_unique<TqvPDContents>(FParentDoc, this, nullptr);
    return FContents.get();
}

void TqvPDPage::AddResource(TqvPDResourceType ResType, const AnsiString& ResName, TqvPDBaseObject* ResObject)
{
    if (ResType != resFont && ResType != resExtGState && ResType != resColorSpace && ResType != resXObject)
        return;
    TqvPDDictionary* page = PageDict();
    if (!page || !FParentDoc || !ResObject)
        return;
    TqvPDObjectDoc* doc = page->GetParentDoc();
    if (!FOwnResources) {
        // Resources are often shared by many pages: this page gets a copy of its own.
        auto own = std::make_unique<TqvPDDictionary>(doc);
        TqvPDBaseObject* current = FindInheritable("Resources");
        if (current && current->IsDict()) {
            auto* from = static_cast<TqvPDDictionary*>(current);
            for (int i = 0; i < from->GetLength(); ++i) {
                TqvPDBaseObject* value = from->GetValue(i);
                if (value)
                    own->SetKeyValue(from->GetKey(i), value->AssignedCopy(doc));
            }
        }
        TqvPDBaseObject* added = FParentDoc->AddNewObject(std::move(own));
        page->SetKeyValue("Resources", std::make_unique<TqvPDIndirectRef>(TqvObjNum(added->GetObjNumber()),
                                                                          TqvGenNum(added->GetGenNumber())));
        page->SetIsChanged(true);
        FResource.reset();
        FOwnResources = true;
    }
    TqvPDBaseObject* resObj = page->LookUp("Resources");
    if (!resObj || !resObj->IsDict())
        return;
    auto* resources = static_cast<TqvPDDictionary*>(resObj);
    const char* key = TqvPDResource::KeyOf(ResType);
    TqvPDBaseObject* subObj = resources->LookUp(key);
    if (!subObj || !subObj->IsDict()) {
        resources->SetKeyValue(key, std::make_unique<TqvPDDictionary>(doc));
        subObj = resources->LookUp(key);
    }
    auto* sub = static_cast<TqvPDDictionary*>(subObj);
    std::unique_ptr<TqvPDBaseObject> value;
    if (ResObject->IsIndirectRef() || !ResObject->IsDirect())
        value = std::make_unique<TqvPDIndirectRef>(TqvObjNum(ResObject->GetObjNumber()),
                                                   TqvGenNum(ResObject->GetGenNumber()));
    else
        value = ResObject->AssignedCopy(doc);
    sub->SetKeyValue(ResName, std::move(value));
    sub->SetIsChanged(true);
    resources->SetIsChanged(true);
}

int TqvPDPage::GetFormFieldCount()
{
    if (FFormFieldsRead)
        return static_cast<int>(FFormFields.size());
    FFormFieldsRead = true;
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    if (!annots || !annots->IsArray())
        return 0;
    auto* list = static_cast<TqvPDArray*>(annots);
    std::unordered_set<uint32_t> seenNumbers;
    std::unordered_set<const TqvPDBaseObject*> seenDirect;
    for (int i = 0; i < list->GetLength(); ++i) {
        TqvPDBaseObject* annot = list->Get(i);
        if (!annot || !annot->IsDict())
            continue;
        if (!(annot->IsDirect() ? seenDirect.insert(annot).second : seenNumbers.insert(annot->GetObjNumber()).second))
            continue;
        std::unique_ptr<TqvPDFormField> group;
        if (auto field = TqvPDFormField::MakeWidgetField(FParentDoc, this, annot, group)) {
            FFormFields.push_back(std::move(field));
            if (group)
                FGroupParents.push_back(std::move(group));
        }
    }
    return static_cast<int>(FFormFields.size());
}

TqvPDFormField* TqvPDPage::GetFormField(int Index)
{
    if (Index < 1 || Index > GetFormFieldCount())
        return nullptr;
    return FFormFields[static_cast<size_t>(Index - 1)].get();
}

TqvPDDictionary* TqvPDPage::PageDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

void TqvPDPage::SetInheritedProp(std::unique_ptr<TqvPDInheritedProperty> Value)
{
    FInheritedProp = std::move(Value);
}

TqvPDDictionary* TqvPDPage::ParentHolding(const AnsiString& Key) const
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return nullptr;
    std::unordered_set<const TqvPDBaseObject*> seen;
    TqvPDBaseObject* node = page->LookUp("Parent");
    for (int i = 0; i < kMaxParentChain && IsTreeNode(node) && seen.insert(node).second; ++i) {
        auto* d = static_cast<TqvPDDictionary*>(node);
        if (d->LookupRefObj(Key))
            return d;
        node = d->LookUp("Parent");
    }
    return nullptr;
}

TqvPDBaseObject* TqvPDPage::FindInheritable(const AnsiString& Key, TqvPDDictionary** Holder)
{
    TqvPDDictionary* holder = nullptr;
    if (TqvPDDictionary* page = PageDict(); page && page->LookupRefObj(Key))
        holder = page;
    else if (FInheritedProp) {
        if (TqvPDInheritedProperty* p = FInheritedProp->Holder(Key))
            holder = static_cast<TqvPDDictionary*>(p->GetBaseObject());
    } else
        holder = ParentHolding(Key);
    if (Holder)
        *Holder = holder;
    return holder ? holder->LookUp(Key) : nullptr;
}

TqvPDRect* TqvPDPage::OwnBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache)
{
    TqvPDDictionary* page = PageDict();
    TqvPDBaseObject* box = page ? page->LookUp(Key) : nullptr;
    if (!box)
        return nullptr;
    if (!box->IsArray())
        throw ExBadPage();
    Cache = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    return Cache.get();
}

TqvPDRect* TqvPDPage::GetMediabox()
{
    if (FMediaBox)
        return FMediaBox.get();
    if (OwnBox("MediaBox", FMediaBox)) {
        FOwnMediaBox = true;
        FIsInheritedMediaBox = false;
        return FMediaBox.get();
    }
    // Up the /Parent chain: a node whose /MediaBox is not an array is passed over.
    TqvPDDictionary* page = PageDict();
    std::unordered_set<const TqvPDBaseObject*> seen;
    TqvPDBaseObject* node = page ? page->LookUp("Parent") : nullptr;
    for (int i = 0; i < kMaxParentChain && node && node->IsDict("Pages") && seen.insert(node).second; ++i) {
        auto* d = static_cast<TqvPDDictionary*>(node);
        TqvPDBaseObject* box = d->LookUp("MediaBox");
        if (box && box->IsArray()) {
            FMediaBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
            FOwnMediaBox = false;
            FIsInheritedMediaBox = false;
            return FMediaBox.get();
        }
        node = d->LookUp("Parent");
    }
    if (!FInheritedProp)
        return nullptr;
    FIsInheritedMediaBox = true;
    return FInheritedProp->GetMediaBox();
}

TqvPDRect* TqvPDPage::GetCropbox()
{
    if (FCropBox)
        return FCropBox.get();
    if (OwnBox("CropBox", FCropBox)) {
        FOwnCropBox = true;
        FIsInheritedCropBox = false;
        return FCropBox.get();
    }
    if (FInheritedProp) {
        FIsInheritedCropBox = true;
        return FInheritedProp->GetCropBox();
    }
    TqvPDDictionary* holder = ParentHolding("CropBox");
    TqvPDBaseObject* box = holder ? holder->LookUp("CropBox") : nullptr;
    if (!box || !box->IsArray())
        return nullptr;
    FCropBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    FOwnCropBox = false;
    FIsInheritedCropBox = true;
    return FCropBox.get();
}

TqvPDRect* TqvPDPage::GetBleedbox()
{
    if (!FBleedBox && !OwnBox("BleedBox", FBleedBox))
        FBleedBox = std::make_unique<TqvPDRect>();
    return FBleedBox.get();
}

TqvPDRect* TqvPDPage::GetTrimBox()
{
    if (!FTrimBox && !OwnBox("TrimBox", FTrimBox))
        FTrimBox = std::make_unique<TqvPDRect>();
    return FTrimBox.get();
}

int TqvPDPage::GetRotate()
{
    TqvPDBaseObject* r = FindInheritable("Rotate");
    if (!r || !r->IsInteger())
        return 0;
    return static_cast<int>(NormalizeRotation(static_cast<TqvPDInteger*>(r)->GetValue()));
}

void TqvPDPage::SetRotate(int Value)
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    const int64_t stored = Value % 360;
    TqvPDBaseObject* own = page->LookUp("Rotate");
    if (own && own->IsInteger()) {
        static_cast<TqvPDInteger*>(own)->SetValue(stored);
        own->SetIsChanged(true);
        page->SetIsChanged(true);
    } else
        page->SetKeyValue("Rotate", std::make_unique<TqvPDInteger>(stored));
}

TqvPageSize TqvPDPage::GetPageSize()
{
    TqvPDRect* box = GetCropbox();
    if (!box)
        box = GetMediabox();
    if (!box)
        return {612, 792};
    return {std::fabs(box->GetRight() - box->GetLeft()), std::fabs(box->GetBottom() - box->GetTop())};
}

double TqvPDPage::TopDownY(double Y)
{
    const TqvPageSize size = GetPageSize();
    const int rotate = GetRotate();
    const double h = (rotate == 90 || rotate == 270) ? size.Width : size.Height;
    return h == 0 ? 0 : std::fabs(h - Y);
}

void TqvPDPage::SetBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache, bool& Own, bool& Inherited,
                       double ALeft, double ATop, double ARight, double ABottom)
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    if (!Cache || !Own) {
        TqvPDBaseObject* existing = page->LookUp(Key);
        if (existing && existing->IsArray()) {
            Cache = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(existing));
        } else {
            auto array = std::make_unique<TqvPDArray>(page->GetParentDoc());
            for (double v : {ALeft, ATop, ARight, ABottom})
                array->Add(std::make_unique<TqvPDReal>(v));
            auto* raw = array.get();
            page->SetKeyValue(Key, std::move(array));
            Cache = std::make_unique<TqvPDRect>(raw);
            Own = true;
            Inherited = false;
            return;
        }
    }
    Cache->SetLeft(ALeft);
    Cache->SetRight(ARight);
    Cache->SetTop(ATop);
    Cache->SetBottom(ABottom);
    if (TqvPDArray* array = Cache->GetArray())
        array->SetIsChanged(true);
    page->SetIsChanged(true);
    Own = true;
    Inherited = false;
}

void TqvPDPage::SetMediaBox(double ALeft, double ATop, double ARight, double Abottom)
{
    SetBox("MediaBox", FMediaBox, FOwnMediaBox, FIsInheritedMediaBox, ALeft, ATop, ARight, Abottom);
}

void TqvPDPage::SetCropBox(double ALeft, double ATop, double ARight, double Abottom)
{
    SetBox("CropBox", FCropBox, FOwnCropBox, FIsInheritedCropBox, ALeft, ATop, ARight, Abottom);
}

int TqvPDPage::GetDuration()
{
    if (!FDuration) {
        TqvPDDictionary* page = PageDict();
        TqvPDBaseObject* dur = page ? page->LookUp("Dur") : nullptr;
        if (!dur)
            return 0;
        if (!dur->IsInteger())
            throw ExBadPage();
        FDuration = static_cast<TqvPDInteger*>(dur);
    }
    return static_cast<int>(FDuration->GetValue());
}

void TqvPDPage::SetDuration(int Value)
{
    if (FDuration) {
        FDuration->SetValue(Value);
        FDuration->SetIsChanged(true);
    }
}

TqvPDResource* TqvPDPage::GetResource()
{
    if (FResource)
        return FResource.get();
    TqvPDDictionary* page = PageDict();
    if (TqvPDBaseObject* res = page ? page->LookUp("Resources") : nullptr) {
        FResource = std::make_unique<TqvPDResource>(FParentDoc, this, res);
        return FResource.get();
    }
    if (FInheritedProp)
        return FInheritedProp->GetResource();
    TqvPDDictionary* holder = ParentHolding("Resources");
    if (TqvPDBaseObject* res = holder ? holder->LookUp("Resources") : nullptr) {
        FResource = std::make_unique<TqvPDResource>(FParentDoc, this, res);
        return FResource.get();
    }
    return nullptr;
}

void TqvPDPage::Update()
{
    TqvPDDictionary* page = PageDict();
    if (!page)
        return;
    page->SetIsChanged(true);
    page->SetIsWritten(false);
    if (TqvPDResource* res = GetResource())
        res->Update();
    TqvPDBaseObject* parent = FParentElement ? FParentElement->GetBaseObject() : nullptr;
    if (parent && !parent->IsDirect()) {
        page->Remove("Parent");
        page->Add("Parent", std::make_unique<TqvPDIndirectRef>(TqvObjNum(parent->GetObjNumber()),
                                                               TqvGenNum(parent->GetGenNumber())));
    }
}

void TqvPDPage::FreeResources()
{
    FMediaBox.reset();
    FCropBox.reset();
    FBleedBox.reset();
    FTrimBox.reset();
    FResource.reset();
    if (!DoNotFreeContents)
        FContents.reset();
    FOwnMediaBox = FOwnCropBox = false;
    // The property cannot be made again by the page: only its caches go.
    if (FInheritedProp)
        FInheritedProp->FreeCaches();
}

} // namespace qv
