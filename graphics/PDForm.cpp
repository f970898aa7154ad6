#include "graphics/PDForm.h"

#include <cstdint>

#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDResource.h"

namespace qv {

TqvPDGroup::TqvPDGroup(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AResourceElement, ABaseObject)
{
    if (!ABaseObject || !ABaseObject->IsDict())
        return;
    auto* dict = static_cast<TqvPDDictionary*>(ABaseObject);
    auto flag = [dict](const char* Key) {
        TqvPDBaseObject* value = dict->LookUp(Key);
        return value && value->IsBoolean() && static_cast<TqvPDBoolean*>(value)->GetValue();
    };
    FIsIsolatedGroup = flag("I");
    FIsKnockoutGroup = flag("K");
}

TGrouptype TqvPDGroup::GetGroupSubtype()
{
    if (FGroupSubtype == none && FBaseObject && FBaseObject->IsDict())
        if (TqvPDBaseObject* s = static_cast<TqvPDDictionary*>(FBaseObject)->LookUp("S"); s && s->IsName("Transparency"))
            FGroupSubtype = transparency;
    return FGroupSubtype;
}

TqvPDForm::TqvPDForm(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement, TqvPDBaseObject* ABaseObject)
    : TqvPDXObject(AParentDoc, AResourceElement, ABaseObject)
{
    FSubType = xtForm;
}

TqvPDForm::~TqvPDForm() = default;

TqvPDDictionary* TqvPDForm::FormDict() const
{
    return FBaseObject && FBaseObject->IsStream() ? static_cast<TqvPDStream*>(FBaseObject)->Dict() : nullptr;
}

TqvPDRect* TqvPDForm::GetBBox()
{
    if (!FBBox)
        if (TqvPDDictionary* dict = FormDict())
            if (TqvPDBaseObject* box = dict->LookUp("BBox"); box && box->IsArray())
                FBBox = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(box));
    return FBBox.get();
}

TqvPDMatrix* TqvPDForm::GetMatrix()
{
    if (!FMatrix)
        if (TqvPDDictionary* dict = FormDict())
            if (TqvPDBaseObject* matrix = dict->LookUp("Matrix"))
                FMatrix = std::make_unique<TqvPDMatrix>(matrix);
    return FMatrix.get();
}

int TqvPDForm::GetFormType()
{
    if (FFormType == -1)
        if (TqvPDDictionary* dict = FormDict())
            if (TqvPDBaseObject* type = dict->LookUp("FormType"); type && type->IsInteger()) {
                const int64_t v = static_cast<TqvPDInteger*>(type)->GetValue();
                FFormType = v >= 0 && v <= INT32_MAX ? static_cast<int>(v) : -1;
            }
    return FFormType;
}

TqvPDResource* TqvPDForm::GetResources()
{
    if (!FResources)
        if (TqvPDDictionary* dict = FormDict())
            if (TqvPDBaseObject* resources = dict->LookUp("Resources")) {
                FOwnResources = std::make_unique<TqvPDResource>(FParentDoc, this, resources);
                FResources = FOwnResources.get();
            }
    return FResources;
}

void TqvPDForm::SetResources(TqvPDResource* Value)
{
    if (Value == FResources)
        return;
    FOwnResources.reset();
    FResources = Value;
    FResourcesInherited = Value != nullptr;
}

TqvPDGroup* TqvPDForm::GetGroup()
{
    if (!FGroup)
        if (TqvPDDictionary* dict = FormDict())
            if (TqvPDBaseObject* group = dict->LookUp("Group"); group && group->IsDict())
                FGroup = std::make_unique<TqvPDGroup>(FParentDoc, FParentElement, group);
    return FGroup.get();
}

} // namespace qv
