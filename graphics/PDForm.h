// A form XObject (its box, matrix, resources and transparency group, each read once) and the
// group dictionary of a form.
#pragma once

#include <memory>

#include "graphics/PDXObject.h"

namespace qv {

class TqvPDColorSpace;
class TqvPDDictionary;
class TqvPDMatrix;
class TqvPDRect;
class TqvPDResource;

enum TGrouptype { transparency, none };

class TqvPDGroup : public TqvPDElement {
public:
    // /I and /K are read at once (booleans only).
    TqvPDGroup(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement, TqvPDBaseObject* ABaseObject);

    // transparency once /S is the name Transparency; read again while it is not.
    TGrouptype GetGroupSubtype();
    // Not read from the file.
    TqvPDColorSpace* GetGroupColorSpace() const { return nullptr; }
    bool GetIsIsolatedGroup() const { return FIsIsolatedGroup; }
    bool GetIsKnockoutGroup() const { return FIsKnockoutGroup; }

private:
    TGrouptype FGroupSubtype = none;
    bool FIsIsolatedGroup = false;
    bool FIsKnockoutGroup = false;
};

class TqvPDForm : public TqvPDXObject {
public:
    TqvPDForm(TqvPDElementDoc* AParentDoc, TqvPDElement* AResourceElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDForm() override;

    bool IsForm() const override { return true; }

    // Each nullptr (-1 for the type) when the entry is missing or the form is no stream.
    TqvPDRect* GetBBox();
    // The identity when /Matrix holds fewer than six numbers.
    TqvPDMatrix* GetMatrix();
    int GetFormType();
    // Made on first use; nullptr (looked up again next time) while /Resources is missing.
    TqvPDResource* GetResources();
    TqvPDGroup* GetGroup();
    // Value is another object's resources (not freed with the form).
    void SetResources(TqvPDResource* Value);
    bool GetResourcesInherited() const { return FResourcesInherited; }

private:
    TqvPDDictionary* FormDict() const;

    int FFormType = -1;
    std::unique_ptr<TqvPDRect> FBBox;
    std::unique_ptr<TqvPDMatrix> FMatrix;
    std::unique_ptr<TqvPDResource> FOwnResources;
    TqvPDResource* FResources = nullptr;
    bool FResourcesInherited = false;
    std::unique_ptr<TqvPDGroup> FGroup;
};

} // namespace qv
