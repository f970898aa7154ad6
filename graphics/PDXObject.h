// External objects of content: the common base and the factory that picks the class by
// /Subtype (forms, images, PostScript).
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

enum TqvXObjectType { xtImage, xtForm, xtPostScript };

class TqvPDXObject : public TqvPDElement {
public:
    // The object AXObjectDict (a stream, or a bare dictionary) describes, tagged ATagName;
    // nullptr for an unknown or missing /Subtype. AResourceElement is the resource object (or
    // the annotation appearance) the object is made for. The result belongs to the caller.
    static std::unique_ptr<TqvPDXObject> MakeXObject(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement,
                                                     TqvPDBaseObject* AXObjectDict, const AnsiString& ATagName);

    virtual bool IsImage() const { return false; }
    virtual bool IsForm() const { return false; }
    virtual bool IsPostScript() const { return false; }

    // The tag equals TagName exactly.
    bool IsName(const AnsiString& TagName) const { return FTagName == TagName; }
    const AnsiString& GetTagName() const { return FTagName; }
    TqvXObjectType GetSubType() const { return FSubType; }
    void SetSubType(TqvXObjectType Value) { FSubType = Value; }

protected:
    TqvPDXObject(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDElement(AParentDoc, AParentElement, ABaseObject)
    {
    }
    TqvPDXObject() = default;

    TqvXObjectType FSubType = xtForm;
    AnsiString FTagName;
};

} // namespace qv
