// Base of every action: wraps one action dictionary, knows its type from /S, reads the
// destination of the go-to family from /D, and carries the factory that turns an action
// dictionary into an action object. Each type is served by this base class until the
// classes of the single action kinds take over in the factory.
#pragma once

#include <memory>
#include <optional>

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

enum TqvLaunchActionType { ltOpen, ltPrint };
enum TqvFormSubmitFormat { fsfHTML, fsfFDF, fsfXML };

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

    // Properties of the single kinds. A value set wins; else an action over a dictionary reads
    // it there (URI: /URI; IsMap; GoToR and Launch: /F as a string or a file reference's /F,
    // Launch: /Win /F and /O first; the GoToR page number from /D; NewWindow; SubmitForm: /F and
    // the format from /Flags; JavaScript: /JS as a string or stream); else empty, false or 0.
    AnsiString GetURI();
    void SetURI(const AnsiString& Value) { FURI = Value; }
    bool GetTrackMousePointer();
    void SetTrackMousePointer(bool Value) { FTrackMousePointer = Value; }
    AnsiString GetFileName();
    void SetFileName(const AnsiString& Value) { FFileName = Value; }
    // 0-based page of a remote go-to action.
    int GetPageNum();
    void SetPageNum(int Value) { FPageNum = Value; }
    bool GetOpenInNewWindow();
    void SetOpenInNewWindow(bool Value) { FOpenInNewWindow = Value; }
    AnsiString GetApplicationToLaunch();
    void SetApplicationToLaunch(const AnsiString& Value) { FApplicationToLaunch = Value; }
    TqvLaunchActionType GetLaunchActionType();
    void SetLaunchActionType(TqvLaunchActionType Value) { FLaunchActionType = Value; }
    AnsiString GetURL();
    void SetURL(const AnsiString& Value) { FURL = Value; }
    TqvFormSubmitFormat GetFormat();
    void SetFormat(TqvFormSubmitFormat Value) { FFormat = Value; }
    AnsiString GetJavaScript();
    void SetJavaScript(const AnsiString& Value) { FJavaScript = Value; }

    void Update() override {}

protected:
    std::unique_ptr<TqvPDDestination> FViewDestination;

private:
    TqvPDDictionary* Dict() const;

    TqvPDActionType FActionType = actionNone;
    std::optional<AnsiString> FURI, FFileName, FApplicationToLaunch, FURL, FJavaScript;
    std::optional<bool> FTrackMousePointer, FOpenInNewWindow;
    std::optional<int> FPageNum;
    std::optional<TqvLaunchActionType> FLaunchActionType;
    std::optional<TqvFormSubmitFormat> FFormat;
};

// The /S name of an action type; empty for actionNone.
AnsiString ActionTypeName(TqvPDActionType AType);

// ARect turned from top-down into page space (Top := H - Top, Bottom := H - Bottom); sides that
// are -1 (unset) become NaN, which destination arrays write as null.
TqvPDRect PageSpaceRect(const TqvPDRect& ARect, double APageHeight);

// A new direct action dictionary << /Type /Action ... >> for ADoc, written from the action's
// properties. Go-to kinds get /D [page, view name, values]: the page's reference (GoTo) or
// number (GoToR), the destination's top-down rectangle converted on a copy with the target
// page's height (GoTo) or ACallingPageHeight (GoToR), FitR written Left, Bottom, Right, Top;
// no display option gives /D []. Kinds without properties here keep /S and, for an action over
// a dictionary, copies of that dictionary's entries; a new one of those kinds gets /Type only.
std::unique_ptr<TqvPDDictionary> BuildActionDict(TqvPDAction* AAction, TqvPDObjectDoc* ADoc,
                                                 double ACallingPageHeight);
// The outline writer's call: the builder with a calling page 792 points high.
std::unique_ptr<TqvPDDictionary> MakeActionDictionary(TqvPDAction* AAction, TqvPDObjectDoc* ADoc);

} // namespace qv
