// Base of the document elements: a typed view over one PDF object of the document.
#pragma once

#include "core/PDBaseObject.h"
#include "core/PDElementDoc.h"

namespace qv {

class TqvPDElement : public TqvObject {
public:
    // Writes the element's state back into its PDF object; the base has nothing to write.
    virtual void Update() {}
    // An annotation's appearance stream answers true: an XObject made for it is a form even
    // without /Subtype.
    virtual bool IsAppearanceElement() const { return false; }

    // The object belongs to the document, not to the element.
    TqvPDBaseObject* GetBaseObject() const { return FBaseObject; }
    void SetBaseObject(TqvPDBaseObject* Value) { FBaseObject = Value; }
    TqvPDElementDoc* GetParentDoc() const { return FParentDoc; }
    void SetParentDoc(TqvPDElementDoc* Value) { FParentDoc = Value; }
    TqvPDElement* GetParentElement() const { return FParentElement; }
    void SetParentElement(TqvPDElement* Value) { FParentElement = Value; }
    bool GetChanged() const { return FIsChanged; }
    void SetChanged(bool Value) { FIsChanged = Value; }

protected:
    // Descendants fill the fields, or have this constructor fill them.
    TqvPDElement() = default;
    TqvPDElement(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : FBaseObject(ABaseObject), FParentDoc(AParentDoc), FParentElement(AParentElement)
    {
    }

    TqvPDBaseObject* FBaseObject = nullptr;
    TqvPDElementDoc* FParentDoc = nullptr;
    TqvPDElement* FParentElement = nullptr;
    bool FIsChanged = false;
};

} // namespace qv
