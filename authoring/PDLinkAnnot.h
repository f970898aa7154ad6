// A link: an area of the page with an action or a destination.
#pragma once

#include <memory>

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDAction;
class TqvPDArray;
class TqvPDDestination;

enum TqvLinkHighlightType { lhInvert, lhOutline, lhPush, lhNone };

class TqvPDLinkAnnot : public TqvPDAnnot {
public:
    TqvPDLinkAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new link, inverting when clicked.
    TqvPDLinkAnnot();
    ~TqvPDLinkAnnot() override;

    // The action of /A (a dictionary), made once with the link as parent; the one set last wins.
    // Owned by the link; nullptr without one.
    TqvPDAction* GetAction();
    // Holds Value; the dictionary is not changed.
    void SetAction(std::unique_ptr<TqvPDAction> Value);
    // /Dest, else /D of /A: an array, or a string or name the catalog holds as a named
    // destination (for /A only a go-to action's); made once, owned by the link.
    TqvPDDestination* GetDestination();
    // /H: N, I, O, P; anything else leaves the value. The setter writes a name.
    TqvLinkHighlightType GetHighLightType();
    void SetHighLightType(TqvLinkHighlightType Value);
    // Not read: always nullptr.
    TqvPDDictionary* GetDest() const { return nullptr; }
    TqvPDArray* GetQuadPoints() const { return nullptr; }

private:
    TqvLinkHighlightType FHighLightType = lhInvert;
    std::unique_ptr<TqvPDAction> FAction;
    std::unique_ptr<TqvPDDestination> FDestination;
};

} // namespace qv
