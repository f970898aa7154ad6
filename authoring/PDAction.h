// Actions: the base wraps one action dictionary, knows its type from /S, reads the destination
// of the go-to family from /D, holds the properties of every kind, and carries the factory that
// turns an action dictionary into the object of its kind's class (one class per kind below).
// Two destination readers read /D: this one puts FitR element 3 into Bottom and element 5 into
// Top, the destination's own reader (PDDestination) the other way round.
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
enum TqvTargetType { ttParent, ttChild };
enum TqvFormSubmitFormat { fsfHTML, fsfFDF, fsfXML };

class TqvPDAction : public TqvPDElement {
public:
    TqvPDAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new action of the given type without dictionary.
    explicit TqvPDAction(TqvPDActionType AActionType);
    ~TqvPDAction() override;

    // The action of the class /S names, owned by the caller; nullptr for ImportData,
    // SetOCGState, an unknown or missing /S, or anything that is not a dictionary.
    static std::unique_ptr<TqvPDAction> MakeAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                   TqvPDBaseObject* ABaseObject);
    // Actions are not made by type: always nullptr.
    static std::unique_ptr<TqvPDAction> MakeAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                   TqvPDActionType AActionType);

    // /S mapped once; ExBadAction when /S is present and not a name.
    TqvPDActionType GetActionType();
    void SetActionType(TqvPDActionType Value) { FActionType = Value; }
    // /D read into the held destination (made when missing): an array gives page, display
    // option and positions (FitR: element 3 into Bottom, element 5 into Top). A go-to action's
    // string or name is first looked up in the catalog's named destinations and the array found
    // is read; a name not found gives its display option when it is a view name, no page and zero
    // sides. Owned by the action.
    TqvPDDestination* GetDestination();
    // Takes ADestination over (a go-to action made from values).
    void SetDestination(std::unique_ptr<TqvPDDestination> ADestination);

    // Properties of the single kinds. A value set wins; else an action over a dictionary reads
    // it there (URI: /URI; IsMap; GoToR, GoToE and Launch: /F as a string or a file reference's
    // /F, Launch: /Win /F and /O first; the GoToR page number from /D; NewWindow; SubmitForm: /F
    // and the format from /Flags; JavaScript: /JS as a string or stream); else empty, false or 0.
    // The setters of an action over a dictionary also write the entry (changed in place, else
    // added): /URI, /IsMap, /F, /NewWindow, /JS, and for Launch the /Win entries.
    AnsiString GetURI();
    void SetURI(const AnsiString& Value);
    bool GetTrackMousePointer();
    void SetTrackMousePointer(bool Value);
    AnsiString GetFileName();
    void SetFileName(const AnsiString& Value);
    // 0-based page of a remote go-to action.
    int GetPageNum();
    void SetPageNum(int Value) { FPageNum = Value; }
    bool GetOpenInNewWindow();
    void SetOpenInNewWindow(bool Value);
    AnsiString GetApplicationToLaunch();
    void SetApplicationToLaunch(const AnsiString& Value);
    TqvLaunchActionType GetLaunchActionType();
    void SetLaunchActionType(TqvLaunchActionType Value);
    AnsiString GetURL();
    void SetURL(const AnsiString& Value);
    TqvFormSubmitFormat GetFormat();
    void SetFormat(TqvFormSubmitFormat Value) { FFormat = Value; }
    AnsiString GetJavaScript();
    void SetJavaScript(const AnsiString& Value);
    // Launch: /Win /P and /D, text strings.
    AnsiString GetApplicationParameter();
    void SetApplicationParameter(const AnsiString& Value);
    AnsiString GetDefaultDirectory();
    void SetDefaultDirectory(const AnsiString& Value);
    // GoToE: /T /R, C for the child, P for the parent.
    TqvTargetType GetTargetType();
    void SetTargetType(TqvTargetType Value);

    void Update() override {}

protected:
    std::unique_ptr<TqvPDDestination> FViewDestination;

private:
    TqvPDDictionary* Dict() const;
    // A go-to within this document (/S GoTo), whose named destinations are this catalog's.
    bool GoesIntoThisDocument() const;

    TqvPDActionType FActionType = actionNone;
    // The /Win dictionary of a launch action, made (direct) when AMake and missing.
    TqvPDDictionary* WinDict(bool AMake);
    void WriteText(TqvPDDictionary* ADict, const char* Key, const AnsiString& Value, bool AsText);
    void WriteBool(const char* Key, bool Value);
    void WriteFile(const AnsiString& Value);

    std::optional<AnsiString> FURI, FFileName, FApplicationToLaunch, FURL, FJavaScript, FApplicationParameter,
        FDefaultDirectory;
    std::optional<TqvTargetType> FTargetType;
    std::optional<bool> FTrackMousePointer, FOpenInNewWindow;
    std::optional<int> FPageNum;
    std::optional<TqvLaunchActionType> FLaunchActionType;
    std::optional<TqvFormSubmitFormat> FFormat;
};

// The classes of the single kinds: each sets its type (an action over a dictionary of that /S,
// or a new one); the go-to kinds made new start with an empty destination.
#define QV_DECLARE_ACTION(Name, Type)                                                                  \
    class Name : public TqvPDAction {                                                                  \
    public:                                                                                            \
        Name(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)  \
            : TqvPDAction(AParentDoc, AParentElement, ABaseObject)                                     \
        {                                                                                              \
            SetActionType(Type);                                                                       \
        }                                                                                              \
        Name() : TqvPDAction(Type) {}                                                                  \
    }

QV_DECLARE_ACTION(TqvPDJavaScriptAction, actionJavaScript);
QV_DECLARE_ACTION(TqvPDResetFormAction, actionResetForm);
QV_DECLARE_ACTION(TqvPDSubmitFormAction, actionSubmitForm);
QV_DECLARE_ACTION(TqvPDLaunchAction, actionLaunch);
QV_DECLARE_ACTION(TqvPDThreadAction, actionThread);
QV_DECLARE_ACTION(TqvPDSoundAction, actionSound);
QV_DECLARE_ACTION(TqvPDMovieAction, actionMovie);
QV_DECLARE_ACTION(TqvPDHideAction, actionHide);
QV_DECLARE_ACTION(TqvPDNamedAction, actionNamed);
QV_DECLARE_ACTION(TqvPDRenditionAction, actionRendition);
QV_DECLARE_ACTION(TqvPDTransitionAction, actionTrans);
QV_DECLARE_ACTION(TqvPDGoTo3DViewAction, actionGoTo3DView);
#undef QV_DECLARE_ACTION

class TqvPDURIAction : public TqvPDAction {
public:
    TqvPDURIAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAction(AParentDoc, AParentElement, ABaseObject)
    {
        SetActionType(actionURI);
    }
    TqvPDURIAction() : TqvPDAction(actionURI) {}
    explicit TqvPDURIAction(const AnsiString& AURI) : TqvPDAction(actionURI) { SetURI(AURI); }
};

// The go-to family: GoTo, GoToR (remote) and GoToE (embedded).
class TqvPDGoToAction : public TqvPDAction {
public:
    TqvPDGoToAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAction(AParentDoc, AParentElement, ABaseObject)
    {
        SetActionType(actionGoTo);
    }
    TqvPDGoToAction();
    // Takes ADestination over.
    explicit TqvPDGoToAction(std::unique_ptr<TqvPDDestination> ADestination);
};

class TqvPDGoToRemoteAction : public TqvPDAction {
public:
    TqvPDGoToRemoteAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAction(AParentDoc, AParentElement, ABaseObject)
    {
        SetActionType(actionGoToR);
    }
    TqvPDGoToRemoteAction();
    explicit TqvPDGoToRemoteAction(std::unique_ptr<TqvPDDestination> ADestination);
};

class TqvPDGoToEmbeddedAction : public TqvPDAction {
public:
    TqvPDGoToEmbeddedAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAction(AParentDoc, AParentElement, ABaseObject)
    {
        SetActionType(actionGoToE);
    }
    TqvPDGoToEmbeddedAction();
};

// The /S name of an action type; empty for actionNone.
AnsiString ActionTypeName(TqvPDActionType AType);

// AAction (an action dictionary, may be nullptr) is /S /GoTo: a go-to within this document, whose
// named destinations are this catalog's (those of a remote or embedded go-to are another file's).
bool IsGoToAction(const TqvPDDictionary* AAction);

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

// The 1-based page of ADoc a go-to action leads to: its destination's, else its /D as written (a
// page given by number leaves the action's destination without one); 0 when none.
int PageOfGoTo(TqvPDAction* AAction, TqvPDElementDoc* ADoc);

} // namespace qv
