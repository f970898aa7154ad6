// A read-only view of one page-tree node answering the attributes a page may inherit from it:
// /Resources, /MediaBox, /CropBox, /Rotate and the form-field entries. Box, rotation and
// resources fall back on the node's ancestors (the parent element) when the node lacks them.
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

class TqvPDDictionary;
class TqvPDRect;
class TqvPDResource;

class TqvPDInheritedProperty : public TqvPDElement {
public:
    // AParentElement is the property of the node's parent (nullptr for the root).
    TqvPDInheritedProperty(TqvPDElementDoc* AParentDoc, TqvPDInheritedProperty* AParentElement,
                           TqvPDBaseObject* AInheritedObj);
    ~TqvPDInheritedProperty() override;

    // The nearest /Resources of this node or an ancestor, as an element made once and owned by
    // the property holding the entry; nullptr when none has one.
    TqvPDResource* GetResource();
    // The nearest /MediaBox or /CropBox array of this node or an ancestor as a rectangle made
    // once and owned by the property holding it; nullptr when none has one.
    TqvPDRect* GetMediaBox();
    TqvPDRect* GetCropBox();
    // The nearest /Rotate, not normalised; 0 when none is found or the nearest is not an integer.
    int GetRotate();
    // The node's own /FT and /Ff (looked up on every call); nullptr when absent.
    TqvPDBaseObject* GetFormFieldType();
    TqvPDBaseObject* GetFormFieldFlag();
    // The node's /V, kept once found; /DV, replaced by each lookup that finds one.
    TqvPDBaseObject* GetFormFieldValue();
    TqvPDBaseObject* GetFormFieldDefaultValue();
    // Always nullptr: a node's /T is read by the form fields themselves, never kept here.
    TqvPDBaseObject* GetFormFiledName() { return nullptr; }

    TqvPDInheritedProperty* GetParentProperty() const;
    // The property of the nearest node (this one or an ancestor) whose dictionary holds Key
    // itself; nullptr when none does.
    TqvPDInheritedProperty* Holder(const AnsiString& Key);
    // Frees the rectangles and the resource element this property made (those of ancestors
    // may be in use by other pages and stay); they are made again on the next request.
    void FreeCaches();

private:
    TqvPDDictionary* NodeDict() const;
    TqvPDRect* OwnBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache);

    bool FFreeResource = false;
    std::unique_ptr<TqvPDResource> FResource;
    std::unique_ptr<TqvPDRect> FMediaBox;
    std::unique_ptr<TqvPDRect> FCropBox;
    int FRotate = 0;
    TqvPDBaseObject* FFormFieldValue = nullptr;
    TqvPDBaseObject* FFormFieldDefaultValu = nullptr;
};

} // namespace qv
