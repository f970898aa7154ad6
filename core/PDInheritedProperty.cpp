#include "core/PDInheritedProperty.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDRect.h"
#include "graphics/PDResource.h"

namespace qv {

TqvPDInheritedProperty::TqvPDInheritedProperty(TqvPDElementDoc* AParentDoc, TqvPDInheritedProperty* AParentElement,
                                               TqvPDBaseObject* AInheritedObj)
    : TqvPDElement(AParentDoc, AParentElement, AInheritedObj)
{
}

TqvPDInheritedProperty::~TqvPDInheritedProperty() = default;

TqvPDDictionary* TqvPDInheritedProperty::NodeDict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

TqvPDInheritedProperty* TqvPDInheritedProperty::GetParentProperty() const
{
    return static_cast<TqvPDInheritedProperty*>(FParentElement);
}

TqvPDInheritedProperty* TqvPDInheritedProperty::Holder(const AnsiString& Key)
{
    // The chain mirrors the path of the tree walk, so it is finite and acyclic.
    for (TqvPDInheritedProperty* p = this; p; p = p->GetParentProperty()) {
        TqvPDDictionary* d = p->NodeDict();
        if (d && d->LookupRefObj(Key))
            return p;
    }
    return nullptr;
}

TqvPDRect* TqvPDInheritedProperty::OwnBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache)
{
    if (!Cache) {
        TqvPDBaseObject* box = NodeDict() ? NodeDict()->LookUp(Key) : nullptr;
        if (box && box->IsArray())
            Cache = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    }
    return Cache.get();
}

TqvPDRect* TqvPDInheritedProperty::GetMediaBox()
{
    TqvPDInheritedProperty* h = Holder("MediaBox");
    return h ? h->OwnBox("MediaBox", h->FMediaBox) : nullptr;
}

TqvPDRect* TqvPDInheritedProperty::GetCropBox()
{
    TqvPDInheritedProperty* h = Holder("CropBox");
    return h ? h->OwnBox("CropBox", h->FCropBox) : nullptr;
}

TqvPDResource* TqvPDInheritedProperty::GetResource()
{
    TqvPDInheritedProperty* h = Holder("Resources");
    if (!h)
        return nullptr;
    if (!h->FResource) {
        TqvPDBaseObject* res = h->NodeDict()->LookUp("Resources");
        if (!res)
            return nullptr;
        h->FResource = std::make_unique<TqvPDResource>(h->FParentDoc, h->FParentElement, res);
        h->FFreeResource = true;
    }
    return h->FResource.get();
}

int TqvPDInheritedProperty::GetRotate()
{
    TqvPDInheritedProperty* h = Holder("Rotate");
    if (!h)
        return FRotate;
    TqvPDBaseObject* r = h->NodeDict()->LookUp("Rotate");
    if (r && r->IsInteger())
        FRotate = static_cast<int>(static_cast<TqvPDInteger*>(r)->GetValue() % 360);
    else
        FRotate = 0;
    return FRotate;
}

TqvPDBaseObject* TqvPDInheritedProperty::GetFormFieldType()
{
    return NodeDict() ? NodeDict()->LookUp("FT") : nullptr;
}

TqvPDBaseObject* TqvPDInheritedProperty::GetFormFieldFlag()
{
    return NodeDict() ? NodeDict()->LookUp("Ff") : nullptr;
}

TqvPDBaseObject* TqvPDInheritedProperty::GetFormFieldValue()
{
    if (!FFormFieldValue && NodeDict())
        FFormFieldValue = NodeDict()->LookUp("V");
    return FFormFieldValue;
}

TqvPDBaseObject* TqvPDInheritedProperty::GetFormFieldDefaultValue()
{
    if (TqvPDBaseObject* dv = NodeDict() ? NodeDict()->LookUp("DV") : nullptr)
        FFormFieldDefaultValu = dv;
    return FFormFieldDefaultValu;
}

void TqvPDInheritedProperty::FreeCaches()
{
    FMediaBox.reset();
    FCropBox.reset();
    FResource.reset();
    FFreeResource = false;
}

} // namespace qv
