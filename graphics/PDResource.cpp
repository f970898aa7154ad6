#include "graphics/PDResource.h"

#include "core/PDDictionary.h"

namespace qv {

TqvPDResource::TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
{
}

const char* TqvPDResource::KeyOf(TqvPDResourceType ResType)
{
    switch (ResType) {
    case resFont: return "Font";
    case resExtGState: return "ExtGState";
    case resColorSpace: return "ColorSpace";
    case resPattern: return "Pattern";
    case resShading: return "Shading";
    case resXObject: return "XObject";
    case resProperties: return "Properties";
    case resProcSet: return "ProcSet";
    }
    return "";
}

TqvPDDictionary* TqvPDResource::SubDict(TqvPDResourceType ResType) const
{
    if (!FBaseObject || !FBaseObject->IsDict())
        return nullptr;
    TqvPDBaseObject* sub = static_cast<TqvPDDictionary*>(FBaseObject)->LookUp(KeyOf(ResType));
    return sub && sub->IsDict() ? static_cast<TqvPDDictionary*>(sub) : nullptr;
}

std::vector<TqvPDResourceEntry> TqvPDResource::GetEntries(TqvPDResourceType ResType) const
{
    std::vector<TqvPDResourceEntry> out;
    TqvPDDictionary* sub = SubDict(ResType);
    if (!sub)
        return out;
    out.reserve(static_cast<size_t>(sub->GetLength()));
    for (int i = 0; i < sub->GetLength(); ++i)
        out.push_back({sub->GetKey(i), sub->GetValueRefObj(i)});
    return out;
}

} // namespace qv
