// Destinations, actions and outline items in component terms: 1-based page numbers, a closed set
// of destination types, the component's unit, and the outline tree navigated and edited through
// wrappers kept in their parent's list.
#include <QString>

#include <algorithm>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "components/qvCstPDFDoc.h"
#include "core/PDBookmark.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

using Opt = TqvPageDisplayOptions;

// The pairs cross over in their names: dtFitH goes with FitHeight and dtFitV with FitWidth. TypeOf
// is the inverse, so a change to one table must be made in the other too.
Opt OptionOf(TqvPDFDestinationType Type)
{
    switch (Type) {
    case dtXYZ: return Opt::FitZoom;
    case dtFit: return Opt::FitAll;
    case dtFitH: return Opt::FitHeight;
    case dtFitV: return Opt::FitWidth;
    case dtFitR: return Opt::FitRect;
    case dtFitB: return Opt::FitBoundingBox;
    case dtFitBH: return Opt::FitBoundingBoxHeight;
    case dtFitBV: return Opt::FitBoundingBoxWidth;
    }
    return Opt::None;
}

// Rejects numbers cast to the enumeration. It relies on dtXYZ being the lowest value and dtFitBV
// the highest, so a new type has to be placed between them.
bool IsType(TqvPDFDestinationType Type)
{
    return Type >= dtXYZ && Type <= dtFitBV;
}

// None and FitAll give NoneAs.
TqvPDFDestinationType TypeOf(Opt Option, TqvPDFDestinationType NoneAs)
{
    switch (Option) {
    case Opt::FitZoom: return dtXYZ;
    case Opt::FitHeight: return dtFitH;
    case Opt::FitWidth: return dtFitV;
    case Opt::FitRect: return dtFitR;
    case Opt::FitBoundingBox: return dtFitB;
    case Opt::FitBoundingBoxHeight: return dtFitBH;
    case Opt::FitBoundingBoxWidth: return dtFitBV;
    // FitAll gives dtFit whatever NoneAs is. The fallback applies to None, and callers choose it
    // differently: dtFit for TqvPDFDestination, dtXYZ for TqvPDFGoToAction.
    case Opt::FitAll: return dtFit;
    case Opt::None: break;
    }
    return NoneAs;
}

TqvPDOutlineFlag FlagsOf(const TqvBookmarkAttribute& Attr)
{
    TqvPDOutlineFlag flags;
    const TFontStyles styles = Attr.GetFontStyles();
    flags.Italic = styles.Contains(fsItalic);
    flags.Bold = styles.Contains(fsBold);
    flags.Underline = styles.Contains(fsUnderline);
    flags.StrikeOut = styles.Contains(fsStrikeOut);
    return flags;
}

// Splits the colour with red in the lowest byte and blue in the third, each scaled to 0..1. For
// 0xFF8000 this gives red 0, green 128/255 or about 0.5, and blue 1. The top byte is ignored.
TqvPDColorValue ColorOf(const TqvBookmarkAttribute& Attr)
{
    TqvPDColorValue color;
    color.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    const TColor c = Attr.GetOutlineColor();
    color.Values[0] = static_cast<double>(c & 0xFF) / 255.0;
    color.Values[1] = static_cast<double>((c >> 8) & 0xFF) / 255.0;
    color.Values[2] = static_cast<double>((c >> 16) & 0xFF) / 255.0;
    return color;
}

// A destination of the same page, option and sides, owned by nothing else.
std::unique_ptr<TqvPDDestination> CopyOf(TqvPDDestination* Source)
{
    // A missing source still gives a fresh destination, so callers can use the result without a
    // null test.
    if (!Source)
        return std::make_unique<TqvPDDestination>();
    TqvPDRect* rect = Source->GetRect();
    return std::make_unique<TqvPDDestination>(nullptr, Source->GetPage(), Source->GetDisplayOptions(), rect);
}

// Gives null as soon as the action, its destination or the rectangle is missing. The side
// accessors of TqvPDFGoToAction then read 0 and ignore writes.
TqvPDRect* RectOf(TqvPDAction* Action)
{
    TqvPDDestination* d = Action ? Action->GetDestination() : nullptr;
    return d ? d->GetRect() : nullptr;
}

// Whatever action a wrapper names, as a new model action to hand to the model for writing.
std::unique_ptr<TqvPDAction> CopyOfPlain(TqvPDAction* A)
{
    if (!A)
        return nullptr;
    switch (A->GetActionType()) {
    case actionURI: return std::make_unique<TqvPDURIAction>(A->GetURI());
    case actionJavaScript: {
        auto copy = std::make_unique<TqvPDJavaScriptAction>();
        copy->SetJavaScript(A->GetJavaScript());
        return copy;
    }
    case actionLaunch: {
        auto copy = std::make_unique<TqvPDLaunchAction>();
        copy->SetApplicationToLaunch(A->GetApplicationToLaunch());
        copy->SetApplicationParameter(A->GetApplicationParameter());
        copy->SetOpenInNewWindow(A->GetOpenInNewWindow());
        copy->SetLaunchActionType(A->GetLaunchActionType());
        return copy;
    }
    // Go-to actions are not copied here because PrepareActionDestination builds them. For these
    // and other kinds the result is null, which makes Modify keep the bookmark's present action.
    default: break;
    }
    return nullptr;
}

} // namespace

// ---- Destination ----

TqvPDFDestination::TqvPDFDestination() : FOwned(std::make_unique<TqvPDDestination>())
{
    // The accessors work through FDestination, while FOwned only records ownership. The pointer
    // must be set before SetDestinationType, which does nothing while it is null.
    FDestination = FOwned.get();
    SetDestinationType(dtFit);
}

TqvPDFDestination::TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType) : TqvPDFDestination()
{
    // The page is kept as a plain number here. It is turned into a page of a document later, when
    // AddItem or Modify of an outline uses the destination.
    FPageNo = PageNo;
    SetDestinationType(DestinationType);
}

TqvPDFDestination::TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double Left, double Top,
                                     double Zoom)
    : TqvPDFDestination(PageNo, DestinationType)
{
    // The zoom factor is stored in the rectangle's right side and the unused bottom is -1. Left
    // 72, Top 700 and Zoom 1.5 are stored as left 72, top 700, right 1.5, bottom -1.
    FDestination->GetRect()->SetValues(Left, Top, Zoom, -1);
}

// Stores the one value in both sides, so the same constructor serves dtFitH, which reads the top,
// and dtFitV, which reads the left.
TqvPDFDestination::TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double TopOrLeft)
    : TqvPDFDestination(PageNo, DestinationType)
{
    SetLeft(TopOrLeft);
    SetTop(TopOrLeft);
}

TqvPDFDestination::TqvPDFDestination(int PageNo, TqvPDFDestinationType DestinationType, double Left, double Bottom,
                                     double Right, double Top)
    : TqvPDFDestination(PageNo, DestinationType)
{
    // The parameters come as left, bottom, right, top, but SetValues takes left, top, right,
    // bottom, so the two vertical values change places.
    FDestination->GetRect()->SetValues(Left, Top, Right, Bottom);
}

TqvPDFDestination::~TqvPDFDestination() = default;

// Switches the wrapper to a destination that it does not own. The one it owned is destroyed, and
// the new one must outlive the wrapper. The page number stays as it was.
void TqvPDFDestination::SetPDDestination(TqvPDDestination* Destination)
{
    FOwned.reset();
    FDestination = Destination;
}

TqvPDFDestinationType TqvPDFDestination::GetDestinationType() const
{
    return FDestination ? TypeOf(FDestination->GetDisplayOptions(), dtFit) : dtFit;
}

// A value outside the known types is ignored and the former type stays, unlike in
// TqvPDFGoToAction, where it resets the option.
void TqvPDFDestination::SetDestinationType(TqvPDFDestinationType Value)
{
    if (FDestination && IsType(Value))
        FDestination->SetDisplayOptions(OptionOf(Value));
}

// Generates the getter and setter for each side. Without a destination or rectangle, reading gives
// 0 and writing does nothing. The values pass through in the caller's unit, with no conversion.
#define QV_DEST_SIDE(Side)                                                                             \
    double TqvPDFDestination::Get##Side() const                                                        \
    {                                                                                                  \
        TqvPDRect* r = FDestination ? FDestination->GetRect() : nullptr;                               \
        return r ? r->Get##Side() : 0.0;                                                               \
    }                                                                                                  \
    void TqvPDFDestination::Set##Side(double Value)                                                    \
    {                                                                                                  \
        if (TqvPDRect* r = FDestination ? FDestination->GetRect() : nullptr)                           \
            r->Set##Side(Value);                                                                       \
    }
QV_DEST_SIDE(Left)
QV_DEST_SIDE(Top)
QV_DEST_SIDE(Right)
QV_DEST_SIDE(Bottom)
#undef QV_DEST_SIDE

// ---- Actions ----

TqvPDFAction::TqvPDFAction() = default;
TqvPDFAction::~TqvPDFAction() = default;

// Hands ownership to the caller, or null if the action was only borrowed. FAction still points to
// the action, so the wrapper depends on the caller keeping it alive.
std::unique_ptr<TqvPDAction> TqvPDFAction::ReleaseAction()
{
    return std::move(FOwned);
}

// With AOwned the wrapper will delete the action; otherwise it belongs to someone else, usually
// the model, and must outlive the wrapper. Either way the action owned before is destroyed, so
// that one must not be passed in again.
void TqvPDFAction::SetAction(TqvPDAction* AAction, bool AOwned)
{
    if (AOwned)
        FOwned.reset(AAction);
    else
        FOwned.reset();
    FAction = AAction;
}

TqvPDFURIAction::TqvPDFURIAction()
{
    SetAction(new TqvPDURIAction(), true);
}

AnsiString TqvPDFURIAction::GetURI() const
{
    // The kind is tested because SetAction accepts any model action; one that is not a URI action
    // reads as an empty string, and SetURI ignores it.
    return FAction && FAction->GetActionType() == actionURI ? FAction->GetURI() : AnsiString();
}

void TqvPDFURIAction::SetURI(const AnsiString& Value)
{
    if (FAction && FAction->GetActionType() == actionURI)
        FAction->SetURI(Value);
}

TqvPDFGoToAction::TqvPDFGoToAction()
{
    SetAction(new TqvPDGoToAction(), true);
}

// The tag lets TqvPDFGoToRAction start with a remote action at once, without a local one being
// made and thrown away first.
TqvPDFGoToAction::TqvPDFGoToAction(TRemote)
{
    SetAction(new TqvPDGoToRemoteAction(), true);
}

// Delegating to the default constructor first matters: Init writes the type and sides through the
// action, which has to exist by then.
TqvPDFGoToAction::TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType) : TqvPDFGoToAction()
{
    Init(APageNo, ADestinationType);
}

TqvPDFGoToAction::TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft)
    : TqvPDFGoToAction()
{
    Init(APageNo, ADestinationType, ATopOrLeft);
}

TqvPDFGoToAction::TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft,
                                   double ABottom, double ARight, double ATop)
    : TqvPDFGoToAction()
{
    Init(APageNo, ADestinationType, ALeft, ABottom, ARight, ATop);
}

TqvPDFGoToAction::TqvPDFGoToAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop,
                                   double AZoom)
    : TqvPDFGoToAction()
{
    InitZoom(APageNo, ADestinationType, ALeft, ATop, AZoom);
}

// Called from the constructor bodies of each class, so SetPageNo reaches the class's own.
void TqvPDFGoToAction::Init(int APageNo, TqvPDFDestinationType ADestinationType)
{
    SetPageNo(APageNo);
    SetDestinationType(ADestinationType);
}

// Uses the value just where it has a meaning: as the top for dtFitH and as the left for dtFitV.
// Other types drop it, whereas the matching TqvPDFDestination constructor fills both sides.
void TqvPDFGoToAction::Init(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft)
{
    Init(APageNo, ADestinationType);
    if (ADestinationType == dtFitH)
        SetTop(ATopOrLeft);
    else if (ADestinationType == dtFitV)
        SetLeft(ATopOrLeft);
}

void TqvPDFGoToAction::Init(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ABottom,
                            double ARight, double ATop)
{
    Init(APageNo, ADestinationType);
    SetLeft(ALeft);
    SetBottom(ABottom);
    SetRight(ARight);
    SetTop(ATop);
}

void TqvPDFGoToAction::InitZoom(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop,
                                double AZoom)
{
    Init(APageNo, ADestinationType);
    SetLeft(ALeft);
    SetTop(ATop);
    // The right side doubles as the zoom factor, as in TqvPDFDestination. PrepareActionDestination
    // knows this and leaves it unconverted when the option is FitZoom.
    SetRight(AZoom);
}

// A missing destination and an option of None both read as dtXYZ, while TqvPDFDestination reports
// dtFit in those cases.
TqvPDFDestinationType TqvPDFGoToAction::GetDestinationType() const
{
    TqvPDDestination* d = FAction ? FAction->GetDestination() : nullptr;
    return d ? TypeOf(d->GetDisplayOptions(), dtXYZ) : dtXYZ;
}

void TqvPDFGoToAction::SetDestinationType(TqvPDFDestinationType Value)
{
    TqvPDDestination* d = FAction ? FAction->GetDestination() : nullptr;
    if (!d)
        return;
    // Cleared first so that an unknown Value leaves None instead of the former option;
    // GetDestinationType then reports dtXYZ.
    d->SetDisplayOptions(Opt::None);
    if (IsType(Value))
        d->SetDisplayOptions(OptionOf(Value));
}

// The same accessors as for TqvPDFDestination, but reaching the rectangle through the action, so
// on a borrowed action a write changes the model's own destination.
#define QV_GOTO_SIDE(Side)                                                                             \
    double TqvPDFGoToAction::Get##Side() const                                                         \
    {                                                                                                  \
        TqvPDRect* r = RectOf(FAction);                                                                \
        return r ? r->Get##Side() : 0.0;                                                               \
    }                                                                                                  \
    void TqvPDFGoToAction::Set##Side(double Value)                                                     \
    {                                                                                                  \
        if (TqvPDRect* r = RectOf(FAction))                                                            \
            r->Set##Side(Value);                                                                       \
    }
QV_GOTO_SIDE(Left)
QV_GOTO_SIDE(Top)
QV_GOTO_SIDE(Right)
QV_GOTO_SIDE(Bottom)
#undef QV_GOTO_SIDE

TqvPDFGoToRAction::TqvPDFGoToRAction() : TqvPDFGoToAction(TRemote{}) {}

TqvPDFGoToRAction::TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType)
    : TqvPDFGoToAction(TRemote{})
{
    Init(APageNo, ADestinationType);
}

TqvPDFGoToRAction::TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ATopOrLeft)
    : TqvPDFGoToAction(TRemote{})
{
    Init(APageNo, ADestinationType, ATopOrLeft);
}

TqvPDFGoToRAction::TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft,
                                     double ABottom, double ARight, double ATop)
    : TqvPDFGoToAction(TRemote{})
{
    Init(APageNo, ADestinationType, ALeft, ABottom, ARight, ATop);
}

TqvPDFGoToRAction::TqvPDFGoToRAction(int APageNo, TqvPDFDestinationType ADestinationType, double ALeft, double ATop,
                                     double AZoom)
    : TqvPDFGoToAction(TRemote{})
{
    InitZoom(APageNo, ADestinationType, ALeft, ATop, AZoom);
}

// Takes a 1-based page and stores it 0-based, as PDF counts pages in remote destinations: page 5
// is written as 4. The action must be attached before this call, since the number goes into it as
// well.
void TqvPDFGoToRAction::SetPageNo(int Value)
{
    FPageNo = Value - 1;
    FAction->SetPageNum(Value - 1);
}

// From here on the accessors use FAction without a null test. The constructors attach an action of
// the fitting kind, and whoever calls SetAction later has to pass one too.
AnsiString TqvPDFGoToRAction::GetFileName() const
{
    return FAction->GetFileName();
}

void TqvPDFGoToRAction::SetFileName(const AnsiString& Value)
{
    FAction->SetFileName(Value);
}

bool TqvPDFGoToRAction::GetOpenInNewWindow() const
{
    return FAction->GetOpenInNewWindow();
}

void TqvPDFGoToRAction::SetOpenInNewWindow(bool Value)
{
    FAction->SetOpenInNewWindow(Value);
}

TqvPDFLaunchAction::TqvPDFLaunchAction()
{
    SetAction(new TqvPDLaunchAction(), true);
}

AnsiString TqvPDFLaunchAction::GetApplicationToLaunch() const
{
    return FAction->GetApplicationToLaunch();
}

void TqvPDFLaunchAction::SetApplicationToLaunch(const AnsiString& Value)
{
    FAction->SetApplicationToLaunch(Value);
}

AnsiString TqvPDFLaunchAction::GetParameterToApplication() const
{
    return FAction->GetApplicationParameter();
}

void TqvPDFLaunchAction::SetParameterToApplication(const AnsiString& Value)
{
    FAction->SetApplicationParameter(Value);
}

bool TqvPDFLaunchAction::GetOpenInNewWindow() const
{
    return FAction->GetOpenInNewWindow();
}

void TqvPDFLaunchAction::SetOpenInNewWindow(bool Value)
{
    FAction->SetOpenInNewWindow(Value);
}

qvCstPDFDoc::TqvLaunchActionType TqvPDFLaunchAction::GetLaunchActionType() const
{
    // Every type other than ltPrint reads as atOpen. The setter is stricter: a value that is
    // neither of the two leaves the action unchanged.
    return FAction->GetLaunchActionType() == ltPrint ? qvCstPDFDoc::atPrint : qvCstPDFDoc::atOpen;
}

void TqvPDFLaunchAction::SetLaunchActionType(qvCstPDFDoc::TqvLaunchActionType Value)
{
    if (Value == qvCstPDFDoc::atOpen)
        FAction->SetLaunchActionType(ltOpen);
    else if (Value == qvCstPDFDoc::atPrint)
        FAction->SetLaunchActionType(ltPrint);
}

TqvPDFJavaScriptAction::TqvPDFJavaScriptAction()
{
    SetAction(new TqvPDJavaScriptAction(), true);
}

AnsiString TqvPDFJavaScriptAction::GetJavaScript() const
{
    return FAction->GetJavaScript();
}

void TqvPDFJavaScriptAction::SetJavaScript(const AnsiString& Value)
{
    FAction->SetJavaScript(Value);
}

// ---- Preparing a go-to action for writing ----

std::unique_ptr<TqvPDAction> TqvCustomPDFDocument::PrepareActionDestination(TqvPDFAction* Action)
{
    // Builds a new model action from a go-to wrapper, with sides in points and the page bound.
    // Null means there was nothing to prepare: no loaded document, no action, or another kind of
    // action. AddItem and Modify then turn to the plain action.
    const auto lock = LockDocument();
    auto* go = dynamic_cast<TqvPDFGoToAction*>(Action);
    if (!FPDDoc || !FIsLoaded || !go || !go->GetPDAction())
        return nullptr;
    TqvPDAction* source = go->GetPDAction();
    // The caller's destination stays as given: preparing twice writes the same.
    auto dest = CopyOf(source->GetDestination());
    if (TqvPDRect* r = dest->GetRect()) {
        // -1 marks a side that is not set. It has to pass through unchanged, because scaling it
        // would turn it into a real coordinate.
        auto convert = [this](double V) { return V == -1 ? V : ConvertToPoints(FMeasurementUnit, V); };
        const bool zoom = dest->GetDisplayOptions() == Opt::FitZoom;
        const double left = convert(r->GetLeft());
        const double top = convert(r->GetTop());
        const double bottom = convert(r->GetBottom());
        // In a FitZoom destination the right side is a zoom factor and not a length, so changing
        // its unit would falsify the zoom.
        const double right = zoom ? r->GetRight() : convert(r->GetRight());
        // A rectangle that does not report itself valid keeps its copied state; the converted
        // values are then discarded.
        if (r->GetIsValid())
            r->SetValues(left, top, right, bottom);
    }
    // Decided before any page lookup, because the page of a remote action belongs to another file.
    // The number is passed on as stored, already 0-based, together with the file name and window
    // flag.
    auto* remote = dynamic_cast<TqvPDFGoToRAction*>(Action);
    if (remote) {
        auto copy = std::make_unique<TqvPDGoToRemoteAction>(std::move(dest));
        copy->SetPageNum(source->GetPageNum());
        copy->SetFileName(source->GetFileName());
        copy->SetOpenInNewWindow(source->GetOpenInNewWindow());
        return copy;
    }
    const int page = go->GetPageNo();
    // Pages count from 1. A number outside 1 to the page count gives a destination without a page
    // instead of failing: in a document of 5 pages both 0 and 6 end as null.
    dest->SetPage(page >= 1 && page <= FPDDoc->GetPageCount() ? FPDDoc->GetPage(page) : nullptr);
    return std::make_unique<TqvPDGoToAction>(std::move(dest));
}

// ---- Outline items ----

TqvPDFOutline* TqvOutlineList::Get(int Index) const
{
    return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
}

// Takes ownership of Item. An index beyond the end appends and a negative one puts it first: with
// 3 entries, 7 becomes 3. A caller that needs an exact place must therefore fill the list up to it
// beforehand.
void TqvOutlineList::Insert(int Index, std::unique_ptr<TqvPDFOutline> Item)
{
    const int at = std::clamp(Index, 0, GetCount());
    FItems.insert(FItems.begin() + at, std::move(Item));
}

void TqvOutlineList::Delete(int Index)
{
    // Erasing destroys the wrapper and all wrappers below it, so pointers obtained for that
    // subtree must not be used afterwards. An index with no wrapper is ignored.
    if (Index >= 0 && Index < GetCount())
        FItems.erase(FItems.begin() + Index);
}

// The wrapper stays empty until FPDBookmark is set; until then the navigation methods return null
// and the title is empty.
TqvPDFOutline::TqvPDFOutline(TqvCustomPDFDocument* ParentDoc, TqvPDFOutline* Parent)
    : FParent(Parent), FParentDoc(ParentDoc)
{
}

TqvPDFOutline::~TqvPDFOutline() = default;

TqvOutlineList& TqvPDFOutline::Children()
{
    if (!FBookmarkList)
        FBookmarkList = std::make_unique<TqvOutlineList>();
    return *FBookmarkList;
}

TqvPDFOutline* TqvPDFOutline::ChildAt(int Index)
{
    if (!FPDBookmark || Index < 0)
        return nullptr;
    // Wrappers are made on demand but without gaps, so a list position equals the sibling index
    // and each bookmark has one wrapper. With 1 entry and Index 3, children 1, 2 and 3 are added.
    // If the model runs out earlier the result is null, and the wrappers made so far remain.
    TqvOutlineList& list = Children();
    while (list.GetCount() <= Index) {
        TqvPDBookmark* child = FPDBookmark->GetChild(list.GetCount());
        if (!child)
            return nullptr;
        auto wrapper = std::make_unique<TqvPDFOutline>(FParentDoc, this);
        wrapper->FPDBookmark = child;
        list.Insert(list.GetCount(), std::move(wrapper));
    }
    return list.Get(Index);
}

TqvPDFOutline* TqvPDFOutline::GetChild()
{
    return ChildAt(0);
}

TqvPDFOutline* TqvPDFOutline::GetLastChild()
{
    TqvPDBookmark* last = FPDBookmark ? FPDBookmark->GetLastChild() : nullptr;
    // The list stays in sibling order: the last child's wrapper is the one at its index.
    return last ? ChildAt(last->GetBookmarkIndex()) : nullptr;
}

// Steps through the parent, whose list owns the siblings. The index is asked from the model each
// time and not stored, so it stays right after insertions and deletions. The root and the last
// sibling give null.
TqvPDFOutline* TqvPDFOutline::GetNext()
{
    return FParent && FPDBookmark ? FParent->ChildAt(GetBookmarkIndex() + 1) : nullptr;
}

TqvPDFOutline* TqvPDFOutline::GetPrev()
{
    return FParent && FPDBookmark && GetBookmarkIndex() > 0 ? FParent->ChildAt(GetBookmarkIndex() - 1) : nullptr;
}

WideString TqvPDFOutline::GetTitle() const
{
    return FPDBookmark ? FPDBookmark->GetTitle() : WideString();
}

int TqvPDFOutline::GetBookmarkIndex() const
{
    return FPDBookmark ? FPDBookmark->GetBookmarkIndex() : 0;
}

int TqvPDFOutline::GetLevel() const
{
    return FPDBookmark ? FPDBookmark->GetLevel() : 0;
}

TqvPDFDestination* TqvPDFOutline::GetDestination()
{
    // The wrapper is kept, so later calls return the same object until Modify discards it. A null
    // result is not kept and is looked up again.
    if (FDestination || !FPDBookmark)
        return FDestination.get();
    TqvPDDocument* doc = FParentDoc ? FParentDoc->GetPDDocument() : nullptr;
    TqvPDDestination* d = FPDBookmark->GetDestination();
    int page = d ? PageOfDestination(d, doc) : 0;
    // Only a bookmark without a destination of its own is followed through its action, and only
    // when that is a GoTo; other kinds lead to null.
    if (!d) {
        TqvPDAction* a = FPDBookmark->GetAction();
        if (a && a->GetActionType() == actionGoTo) {
            d = a->GetDestination();
            page = PageOfGoTo(a, doc);
        }
    }
    if (!d)
        return nullptr;
    // The type given here does not last: SetPDDestination drops the destination just made in
    // favour of the model's. What remains is the page number, 0 if it could not be resolved.
    FDestination = std::make_unique<TqvPDFDestination>(page, dtXYZ);
    FDestination->SetPDDestination(d);
    return FDestination.get();
}

// Wraps the model's own action without owning it, so changes through the wrapper reach the model
// directly. The wrapper is kept for later calls; a kind without a wrapper class gives null.
TqvPDFAction* TqvPDFOutline::GetAction()
{
    if (FOutlineAction || !FPDBookmark)
        return FOutlineAction.get();
    TqvPDAction* a = FPDBookmark->GetAction();
    if (!a)
        return nullptr;
    switch (a->GetActionType()) {
    case actionGoTo: {
        auto w = std::make_unique<TqvPDFGoToAction>();
        w->SetAction(a, false);
        w->SetPageNo(PageOfGoTo(a, FParentDoc ? FParentDoc->GetPDDocument() : nullptr));
        FOutlineAction = std::move(w);
        break;
    }
    case actionGoToR: {
        auto w = std::make_unique<TqvPDFGoToRAction>();
        w->SetAction(a, false);
        // SetPageNo subtracts 1 again, so a stored 4 goes in as 5 and comes out as 4. SetAction
        // has to come first, or the number would be written to the wrapper's own temporary action.
        w->SetPageNo(a->GetPageNum() + 1);
        FOutlineAction = std::move(w);
        break;
    }
    case actionLaunch: FOutlineAction = std::make_unique<TqvPDFLaunchAction>(); break;
    case actionURI: FOutlineAction = std::make_unique<TqvPDFURIAction>(); break;
    case actionJavaScript: FOutlineAction = std::make_unique<TqvPDFJavaScriptAction>(); break;
    default: return nullptr;
    }
    // Needed for the launch, URI and JavaScript wrappers, which still hold the blank action their
    // constructors made. The go-to wrappers already point to a.
    FOutlineAction->SetAction(a, false);
    return FOutlineAction.get();
}

// Keeps two trees in step: the model creates the bookmark, then a wrapper is placed at the same
// sibling index in the parent's list. Null comes back if the model adds nothing. A non-null
// ADestination decides the branch; otherwise AAction is used.
TqvPDFOutline* TqvPDFOutline::AddItem(TPlace APlace, const WideString& Title, TqvPDFDestination* ADestination,
                                      TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr)
{
    if (!FPDBookmark || !FParentDoc)
        return nullptr;
    TqvPDDocument* doc = FParentDoc->GetPDDocument();
    if (APlace == TPlace::Child && (!doc || !FParentDoc->GetIsLoaded()))
        return nullptr;
    TqvPDOutlineFlag flags = FlagsOf(Attr);
    TqvPDBookmark* item = nullptr;
    if (ADestination) {
        // Bound to its page; the model gets a copy, since it turns the sides in place.
        if (doc) {
            const int page = ADestination->GetPageNo();
            // This also changes the caller's destination, which now refers to a page of this
            // document. A number outside the page range leaves it without a page.
            ADestination->GetPDDestination()->SetPage(page >= 1 && page <= doc->GetPageCount() ? doc->GetPage(page)
                                                                                                : nullptr);
        }
        auto copy = CopyOf(ADestination->GetPDDestination());
        switch (APlace) {
        case TPlace::Child: item = FPDBookmark->AddNewChild(Title, copy.get(), flags); break;
        case TPlace::Next: item = FPDBookmark->AddNewNext(Title, copy.get(), flags); break;
        case TPlace::Prev: item = FPDBookmark->AddNewPrev(Title, copy.get(), flags); break;
        }
    } else {
        std::unique_ptr<TqvPDAction> prepared = FParentDoc->PrepareActionDestination(AAction);
        // A go-to action is passed in its prepared form, other kinds as the wrapper holds them,
        // and null if there is no action. prepared keeps ownership and frees its action at the end
        // of this block.
        TqvPDAction* written = prepared ? prepared.get() : AAction ? AAction->GetPDAction() : nullptr;
        switch (APlace) {
        case TPlace::Child: item = FPDBookmark->AddNewChild(Title, written, flags); break;
        case TPlace::Next: item = FPDBookmark->AddNewNext(Title, written, flags); break;
        case TPlace::Prev: item = FPDBookmark->AddNewPrev(Title, written, flags); break;
        }
    }
    if (!item)
        return nullptr;
    item->SetColor(ColorOf(Attr));
    TqvPDFOutline* parent = APlace == TPlace::Child ? this : FParent;
    if (!parent)
        return nullptr;
    // The wrappers before the new item first, so that the list keeps sibling order.
    const int at = item->GetBookmarkIndex();
    // Wraps all siblings before the new one. If the new item has index 3 and the list holds 1
    // wrapper, those for 1 and 2 are added now. Otherwise Insert would cut 3 down to 1, and
    // positions would no longer match the model.
    if (at > 0)
        parent->ChildAt(at - 1);
    auto wrapper = std::make_unique<TqvPDFOutline>(FParentDoc, parent);
    wrapper->FPDBookmark = item;
    // Taken before the move, after which wrapper is null. The parent's list owns the object, so
    // the caller must not delete the returned pointer.
    TqvPDFOutline* raw = wrapper.get();
    parent->Children().Insert(at, std::move(wrapper));
    return raw;
}

// The new item goes below this one, which requires a loaded document. A null destination is
// treated like a missing action.
TqvPDFOutline* TqvPDFOutline::AddChild(const WideString& Title, TqvPDFDestination* ADestination,
                                       const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Child, Title, ADestination, nullptr, OutLineAttribute);
}

TqvPDFOutline* TqvPDFOutline::AddChild(const WideString& Title, TqvPDFAction* AAction,
                                       const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Child, Title, nullptr, AAction, OutLineAttribute);
}

// The new item becomes a sibling, so its wrapper is owned by this item's parent and not by this
// item.
TqvPDFOutline* TqvPDFOutline::AddNext(const WideString& Title, TqvPDFDestination* ADestination,
                                      const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Next, Title, ADestination, nullptr, OutLineAttribute);
}

TqvPDFOutline* TqvPDFOutline::AddNext(const WideString& Title, TqvPDFAction* AAction,
                                      const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Next, Title, nullptr, AAction, OutLineAttribute);
}

// Afterwards this item's own index is one higher. Pointers to existing wrappers stay valid,
// because the list moves the owning pointers and not the objects.
TqvPDFOutline* TqvPDFOutline::AddPrev(const WideString& Title, TqvPDFDestination* ADestination,
                                      const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Prev, Title, ADestination, nullptr, OutLineAttribute);
}

TqvPDFOutline* TqvPDFOutline::AddPrev(const WideString& Title, TqvPDFAction* AAction,
                                      const TqvBookmarkAttribute& OutLineAttribute)
{
    return AddItem(TPlace::Prev, Title, nullptr, AAction, OutLineAttribute);
}

void TqvPDFOutline::Modify(const WideString& Title, TqvPDFDestination* ADestination, const TqvBookmarkAttribute& Attr)
{
    TqvPDDocument* doc = FParentDoc ? FParentDoc->GetPDDocument() : nullptr;
    // All conditions are checked before anything is written, so without a loaded document or a
    // destination even the title stays as it was.
    if (!FPDBookmark || !doc || !FParentDoc->GetIsLoaded() || !ADestination)
        return;
    const int page = ADestination->GetPageNo();
    ADestination->GetPDDestination()->SetPage(page >= 1 && page <= doc->GetPageCount() ? doc->GetPage(page) : nullptr);
    FDestination.reset();
    FOutlineAction.reset();
    FPDBookmark->SetTitle(Title);
    FPDBookmark->SetColor(ColorOf(Attr));
    FPDBookmark->SetDestination(CopyOf(ADestination->GetPDDestination()));
    FPDBookmark->SetFlags(FlagsOf(Attr));
}

void TqvPDFOutline::Modify(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr)
{
    if (!FPDBookmark)
        return;
    // Title, style and colour change in any case, even if no action can be written below; the
    // overload for destinations changes all or nothing.
    FPDBookmark->SetTitle(Title);
    FPDBookmark->SetFlags(FlagsOf(Attr));
    FPDBookmark->SetColor(ColorOf(Attr));
    std::unique_ptr<TqvPDAction> written = FParentDoc ? FParentDoc->PrepareActionDestination(AAction) : nullptr;
    // PrepareActionDestination handles go-to actions alone, so other kinds are copied here. A copy
    // is needed because SetAction of the bookmark takes ownership, while the caller's wrapper
    // keeps its own action.
    if (!written && AAction && !dynamic_cast<TqvPDFGoToAction*>(AAction))
        written = CopyOfPlain(AAction->GetPDAction());
    // The new action is complete before the kept wrappers are dropped, so AAction may be the very
    // wrapper that GetAction returned for this item. Without a new action, both the wrappers and
    // the bookmark's present target stay.
    if (written) {
        FDestination.reset();
        FOutlineAction.reset();
        FPDBookmark->SetAction(std::move(written));
    }
}

// Does nothing when this item has no next sibling; no item is created in its place.
void TqvPDFOutline::ModifyNext(const WideString& Title, TqvPDFDestination* ADestination,
                               const TqvBookmarkAttribute& Attr)
{
    if (TqvPDFOutline* next = GetNext())
        next->Modify(Title, ADestination, Attr);
}

void TqvPDFOutline::ModifyNext(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr)
{
    if (TqvPDFOutline* next = GetNext())
        next->Modify(Title, AAction, Attr);
}

void TqvPDFOutline::ModifyPrev(const WideString& Title, TqvPDFDestination* ADestination,
                               const TqvBookmarkAttribute& Attr)
{
    if (TqvPDFOutline* prev = GetPrev())
        prev->Modify(Title, ADestination, Attr);
}

void TqvPDFOutline::ModifyPrev(const WideString& Title, TqvPDFAction* AAction, const TqvBookmarkAttribute& Attr)
{
    if (TqvPDFOutline* prev = GetPrev())
        prev->Modify(Title, AAction, Attr);
}

void TqvPDFOutline::DeleteChild()
{
    // The wrapper goes only after the model has confirmed the deletion, which keeps both lists
    // equal. The remaining children move down by one on both sides.
    if (FPDBookmark && FPDBookmark->DeleteChild(0) && FBookmarkList)
        FBookmarkList->Delete(0);
}

void TqvPDFOutline::DeleteNext()
{
    if (!FPDBookmark)
        return;
    const int index = GetBookmarkIndex();
    // The next sibling's wrapper sits one place after this item's. If it was never wrapped, Delete
    // finds no such index and does nothing.
    if (FPDBookmark->DeleteNext() && FParent && FParent->FBookmarkList)
        FParent->FBookmarkList->Delete(index + 1);
}

void TqvPDFOutline::DeletePrev()
{
    if (!FPDBookmark)
        return;
    // The index before the deletion renumbers this item.
    const int index = GetBookmarkIndex();
    // Uses the old index: for an item at 3 the wrapper at 2 is removed, although the model now
    // reports 2 for the item itself.
    if (FPDBookmark->DeletePrev() && FParent && FParent->FBookmarkList && index >= 1 &&
        index <= FParent->FBookmarkList->GetCount())
        FParent->FBookmarkList->Delete(index - 1);
}

TqvPDFOutline* TqvPDFOutline::GetByTitle(const AnsiString& ATitle, TqvBookmarkTraversalType ATraversalType,
                                         TqvBookmarkTraversalDepth AMaxDepth)
{
    // Cleared for each search, since the flag is a member and would still be set from an earlier
    // hit. Traversal types other than depth first are answered with null.
    FTitleFound = false;
    if (ATraversalType != bttDepthFirst)
        return nullptr;
    // Begins with this item itself, then goes through its subtree and its following siblings;
    // earlier siblings are not visited.
    return Search(this, AnsiToWide(ATitle), AMaxDepth);
}

TqvPDFOutline* TqvPDFOutline::Search(TqvPDFOutline* O, const WideString& ATitle, TqvBookmarkTraversalDepth AMaxDepth)
{
    const QString wanted = QString::fromUtf16(ATitle.data(), static_cast<qsizetype>(ATitle.size()));
    // Siblings in a loop, children by recursion (their depth is bounded by the model).
    for (; O; O = O->GetNext()) {
        const WideString title = O->GetTitle();
        // Equality follows the collation rules of the current locale and not the character codes,
        // so which titles match can depend on the system's settings.
        if (QString::localeAwareCompare(QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size())),
                                        wanted) == 0) {
            FTitleFound = true;
            return O;
        }
        // Leaving here also avoids GetChild, so no wrappers are made for levels that are not
        // searched.
        if (AMaxDepth == btdSiblingsOnly)
            continue;
        TqvPDFOutline* child = O->GetChild();
        // The recursion stays on the starting item, so GetLevel() is its level throughout. Unless
        // the full subtree is wanted, a start at level 1 searches children at level 2 and skips
        // those at level 3.
        if (child && (AMaxDepth == btdFullSubTree || child->GetLevel() <= GetLevel() + 1)) {
            TqvPDFOutline* found = Search(child, ATitle, AMaxDepth);
            if (FTitleFound)
                return found;
        }
    }
    return nullptr;
}

} // namespace qv
