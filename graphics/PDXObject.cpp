#include "graphics/PDXObject.h"

#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "graphics/PDForm.h"
#include "graphics/PDImage.h"
#include "graphics/PDPostScript.h"

namespace qv {

namespace {

std::unique_ptr<TqvPDXObject> MakeImageXObject(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement,
                                               TqvPDBaseObject* AXObjectDict)
{
    return std::make_unique<TqvPDImage>(AParentDoc, AXObjectDict, AResourceElement);
}

} // namespace

std::unique_ptr<TqvPDXObject> TqvPDXObject::MakeXObject(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement,
                                                        TqvPDBaseObject* AXObjectDict, const AnsiString& ATagName)
{
    TqvPDDictionary* dict = nullptr;
    if (AXObjectDict && AXObjectDict->IsStream())
        dict = static_cast<TqvPDStream*>(AXObjectDict)->Dict();
    else if (AXObjectDict && AXObjectDict->IsDict())
        dict = static_cast<TqvPDDictionary*>(AXObjectDict);
    TqvPDBaseObject* subtype = dict ? dict->LookUp("Subtype") : nullptr;
    if (!subtype && AXObjectDict && AResourceElement && AResourceElement->IsAppearanceElement())
        return std::make_unique<TqvPDForm>(AParentDoc, AResourceElement, AXObjectDict);
    if (!subtype || !subtype->IsName())
        return nullptr;
    const AnsiString& name = static_cast<TqvPDName*>(subtype)->GetValue();
    std::unique_ptr<TqvPDXObject> out;
    if (name == "Image")
        out = MakeImageXObject(AParentDoc, AResourceElement, AXObjectDict);
    else if (name == "Form")
        out = std::make_unique<TqvPDForm>(AParentDoc, AResourceElement, AXObjectDict);
    else if (name == "PS")
        out = std::make_unique<TqvPDPostScript>(AParentDoc, AResourceElement, AXObjectDict);
    if (out)
        out->FTagName = ATagName;
    return out;
}

} // namespace qv
