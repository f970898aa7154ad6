#include "authoring/PDAppearanceStream.h"

#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "graphics/PDForm.h"
#include "graphics/PDXObject.h"

namespace qv {

namespace {

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

} // namespace

TqvPDAppearanceStream::TqvPDAppearanceStream(TqvPDElementDoc* AParentDoc, TqvPDBaseObject* AAnnotObject,
                                             const AnsiString& AValue)
    : TqvPDElement(AParentDoc, nullptr, AAnnotObject), FValue(AValue)
{
}

TqvPDAppearanceStream::~TqvPDAppearanceStream() = default;

TqvPDRect* TqvPDAppearanceStream::GetDestRect()
{
    if (!FDestRect) {
        TqvPDDictionary* annot = AsDict(FBaseObject);
        TqvPDBaseObject* rect = annot ? annot->LookUp("Rect") : nullptr;
        if (!rect || !rect->IsArray())
            return nullptr;
        FDestRect = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(rect));
    }
    if (FDestRect->GetLeft() > FDestRect->GetRight()) {
        const double left = FDestRect->GetLeft();
        FDestRect->SetLeft(FDestRect->GetRight());
        FDestRect->SetRight(left);
    }
    return FDestRect.get();
}

TqvPDBaseObject* TqvPDAppearanceStream::Choose(TqvPDBaseObject* AAP)
{
    TqvPDDictionary* ap = AsDict(AAP);
    TqvPDBaseObject* n = ap ? ap->LookUp("N") : nullptr;
    if (!n)
        return nullptr;
    TqvPDDictionary* states = AsDict(n);
    if (!states)
        return n;
    if (FValue.empty())
        if (TqvPDBaseObject* as = AsDict(FBaseObject)->LookUp("AS"); as && as->IsName())
            FValue = static_cast<TqvPDName*>(as)->GetValue();
    if (TqvPDBaseObject* chosen = FValue.empty() ? nullptr : states->LookUp(FValue))
        return chosen;
    return states->LookUp("Off");
}

TqvPDForm* TqvPDAppearanceStream::GetFormXObject()
{
    if (FXObject)
        return static_cast<TqvPDForm*>(FXObject.get());
    TqvPDDictionary* annot = AsDict(FBaseObject);
    if (!annot)
        return nullptr;
    TqvPDBaseObject* appearance = nullptr;
    if (TqvPDDictionary* ap = AsDict(annot->LookUp("AP"))) {
        appearance = Choose(ap);
    } else {
        TqvPDBaseDoc* core = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
        if (core && core->GetNeedAppearance())
            return nullptr;
        TqvPDDictionary* parent = AsDict(annot->LookUp("Parent"));
        TqvPDBaseObject* subtype = annot->LookUp("Subtype");
        const bool widget = !subtype || (subtype->IsName() && static_cast<TqvPDName*>(subtype)->GetValue() == "Widget");
        if (parent && parent != annot && widget)
            appearance = Choose(parent->LookUp("AP"));
    }
    // Only a stream can be drawn as a form.
    if (!appearance || !appearance->IsStream())
        return nullptr;
    std::unique_ptr<TqvPDXObject> xobject = TqvPDXObject::MakeXObject(FParentDoc, this, appearance, "");
    if (!xobject || xobject->GetSubType() != xtForm || !xobject->IsForm())
        return nullptr;
    FXObject = std::move(xobject);
    return static_cast<TqvPDForm*>(FXObject.get());
}

} // namespace qv
