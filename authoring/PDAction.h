// Base of every action: wraps one action dictionary, knows its type from /S, reads the
// destination of the go-to family from /D, and carries the factory that turns an action
// dictionary into an action object. Each type is served by this base class until the
// classes of the single action kinds take over in the factory.
#pragma once

#include <memory>

#include "core/PDElement.h"
#include "core/PDRect.h"

namespace qv {

class TqvPDDestination;
class TqvPDDictionary;

enum TqvPDActionType {
    actionNone, actionGoTo, actionGoToR, actionGoToE, actionLaunch, actionThread, actionURI, actionSound,
    actionMovie, actionHide, actionNamed, actionSubmitForm, actionResetForm, actionImportData,
    actionJavaScript, actionSetOCGState, actionRendition, actionTrans, actionGoTo3DView
};

class TqvPDAction : public TqvPDElement {
public:
    TqvPDAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new action of the given type without dictionary.
    explicit TqvPDAction(TqvPDActionType AActionType);
    ~TqvPDAction() override;

    // The action for an action dictionary, owned by the caller; nullptr for ImportData,
    // SetOCGState, an unknown or missing /S, or anything that is not a dictionary.
    static std::unique_ptr<TqvPDAction> MakeAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                   TqvPDBaseObject* ABaseObject);

    // /S mapped once; ExBadAction when /S is present and not a name.
    TqvPDActionType GetActionType();
    void SetActionType(TqvPDActionType Value) { FActionType = Value; }
    // /D read into the held destination (made when missing): an array gives page, display
    // option and positions (FitR: element 3 into Bottom, element 5 into Top); a name gives its
    // display option when it is a view name, no page and zero sides. Owned by the action.
    TqvPDDestination* GetDestination();
    // Takes ADestination over (a go-to action made from values).
    void SetDestination(std::unique_ptr<TqvPDDestination> ADestination);

    void Update() override {}

protected:
    std::unique_ptr<TqvPDDestination> FViewDestination;

private:
    TqvPDActionType FActionType = actionNone;
};

// The /S name of an action type; empty for actionNone.
AnsiString ActionTypeName(TqvPDActionType AType);

// ARect turned from top-down into page space (Top := H - Top, Bottom := H - Bottom); sides that
// are -1 (unset) become NaN, which destination arrays write as null.
TqvPDRect PageSpaceRect(const TqvPDRect& ARect, double APageHeight);

// A new direct action dictionary << /Type /Action ... >> for ADoc. GoTo: /S /GoTo and /D
// [page reference, view name, values] with a copy of the destination's rectangle in page space
// (PageSpaceRect with the page's height; the destination is not changed) and FitR written Left,
// Bottom, Right, Top. Other types: /S and, for an action over a dictionary,
// copies of that dictionary's other entries.
std::unique_ptr<TqvPDDictionary> MakeActionDictionary(TqvPDAction* AAction, TqvPDObjectDoc* ADoc);

} // namespace qv
