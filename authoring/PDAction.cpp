/*
 * Converts between PDF action dictionaries and action objects. The factory picks a class from the
 * /S name. The getters answer from a value set on the object and otherwise look the entry up in
 * the wrapped dictionary at each call, so no load step has to come first. The setters here keep
 * the value and also write it through when there is a dictionary. BuildActionDict goes the other
 * way: it reads an action through those same getters and fills a new dictionary, so it serves
 * actions made from values as well as those over a dictionary. Go-to actions also hold a
 * destination object, which GetDestination refreshes from /D and GoToDestination turns back into
 * an array.
 */
#include "authoring/PDAction.h"

#include <algorithm>
#include <limits>

#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDFileSpec.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// Index = action type.
constexpr const char* kActionNames[] = {
    "",     "GoTo",  "GoToR",      "GoToE",      "Launch",    "Thread",     "URI",
    "Sound", "Movie", "Hide",      "Named",      "SubmitForm", "ResetForm", "ImportData",
    "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView"};

// Maps a /S name to its type by its position in kActionNames, so that table and TqvPDActionType
// must keep the same order: "URI" sits at index 6 and actionURI is 6. The comparison is exact,
// case included.
TqvPDActionType ActionTypeFromName(const AnsiString& AName)
{
    // The scan starts at actionGoTo so that an empty name is never compared with the empty entry
    // at index 0; it falls through to actionNone like an unknown one.
    for (int t = actionGoTo; t <= actionGoTo3DView; ++t)
        if (AName == kActionNames[t])
            return static_cast<TqvPDActionType>(t);
    return actionNone;
}

} // namespace

// Indexes the table directly, so AType must be one of the enumerators; a type added to the enum
// needs its name added at the same position.
AnsiString ActionTypeName(TqvPDActionType AType)
{
    return kActionNames[AType];
}

// Leaves the type at actionNone. The classes of the single kinds set it in their own constructors;
// for a plain TqvPDAction, GetActionType reads it from /S when first asked.
TqvPDAction::TqvPDAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

TqvPDAction::TqvPDAction(TqvPDActionType AActionType) : FActionType(AActionType) {}

// Defined here, where PDDestination.h is included: the header only forward-declares
// TqvPDDestination, and the unique_ptr holding it needs the complete type to delete it.
TqvPDAction::~TqvPDAction() = default;

// Reads /S and builds the object of the matching class. The new object keeps the three pointers it
// is given, and the caller owns the object.
std::unique_ptr<TqvPDAction> TqvPDAction::MakeAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                     TqvPDBaseObject* ABaseObject)
{
    if (!ABaseObject || !ABaseObject->IsDict())
        return nullptr;
    TqvPDBaseObject* s = static_cast<TqvPDDictionary*>(ABaseObject)->LookUp("S");
    // A missing /S or one that is not a name becomes actionNone and ends in the default branch as
    // nullptr. Nothing is thrown for it, unlike in GetActionType.
    const TqvPDActionType type =
        s && s->IsName() ? ActionTypeFromName(static_cast<TqvPDName*>(s)->GetValue()) : actionNone;
    auto* doc = AParentDoc;
    auto* parent = AParentElement;
    auto* base = ABaseObject;
    switch (type) {
    case actionGoTo:
        return std::make_unique<TqvPDGoToAction>(doc, parent, base);
    case actionGoToR:
        return std::make_unique<TqvPDGoToRemoteAction>(doc, parent, base);
    case actionGoToE:
        return std::make_unique<TqvPDGoToEmbeddedAction>(doc, parent, base);
    case actionLaunch:
        return std::make_unique<TqvPDLaunchAction>(doc, parent, base);
    case actionThread:
        return std::make_unique<TqvPDThreadAction>(doc, parent, base);
    case actionURI:
        return std::make_unique<TqvPDURIAction>(doc, parent, base);
    case actionSound:
        return std::make_unique<TqvPDSoundAction>(doc, parent, base);
    case actionMovie:
        return std::make_unique<TqvPDMovieAction>(doc, parent, base);
    case actionHide:
        return std::make_unique<TqvPDHideAction>(doc, parent, base);
    case actionNamed:
        return std::make_unique<TqvPDNamedAction>(doc, parent, base);
    case actionSubmitForm:
        return std::make_unique<TqvPDSubmitFormAction>(doc, parent, base);
    case actionResetForm:
        return std::make_unique<TqvPDResetFormAction>(doc, parent, base);
    case actionJavaScript:
        return std::make_unique<TqvPDJavaScriptAction>(doc, parent, base);
    case actionRendition:
        return std::make_unique<TqvPDRenditionAction>(doc, parent, base);
    case actionTrans:
        return std::make_unique<TqvPDTransitionAction>(doc, parent, base);
    case actionGoTo3DView:
        return std::make_unique<TqvPDGoTo3DViewAction>(doc, parent, base);
    // ImportData and SetOCGState also land here: they have a name in the table but no class of
    // their own. A plain TqvPDAction over such a dictionary still reports their type.
    default:
        return nullptr;
    }
}

std::unique_ptr<TqvPDAction> TqvPDAction::MakeAction(TqvPDElementDoc*, TqvPDElement*, TqvPDActionType)
{
    return nullptr;
}

// Starts with an empty destination, so that GetDestination gives the caller an object to fill in
// rather than nullptr.
TqvPDGoToAction::TqvPDGoToAction() : TqvPDAction(actionGoTo)
{
    SetDestination(std::make_unique<TqvPDDestination>());
}

// A null ADestination is kept as it is; GetDestination then returns nullptr and BuildActionDict
// writes an empty /D array.
TqvPDGoToAction::TqvPDGoToAction(std::unique_ptr<TqvPDDestination> ADestination) : TqvPDAction(actionGoTo)
{
    SetDestination(std::move(ADestination));
}

TqvPDGoToRemoteAction::TqvPDGoToRemoteAction() : TqvPDAction(actionGoToR)
{
    SetDestination(std::make_unique<TqvPDDestination>());
}

TqvPDGoToRemoteAction::TqvPDGoToRemoteAction(std::unique_ptr<TqvPDDestination> ADestination)
    : TqvPDAction(actionGoToR)
{
    SetDestination(std::move(ADestination));
}

TqvPDGoToEmbeddedAction::TqvPDGoToEmbeddedAction() : TqvPDAction(actionGoToE)
{
    SetDestination(std::make_unique<TqvPDDestination>());
}

// Returns the type already set, or maps /S on the first call and keeps the result. An unknown name
// maps to actionNone, which also means "not read yet", so such a dictionary is looked at again on
// each call. A missing /S gives actionNone without an exception.
TqvPDActionType TqvPDAction::GetActionType()
{
    if (FActionType == actionNone && FBaseObject && FBaseObject->IsDict()) {
        TqvPDBaseObject* s = static_cast<TqvPDDictionary*>(FBaseObject)->LookUp("S");
        if (s) {
            if (!s->IsName())
                throw PDModelException::ExBadAction();
            FActionType = ActionTypeFromName(static_cast<TqvPDName*>(s)->GetValue());
        }
    }
    return FActionType;
}

// Frees the destination held before, so pointers obtained earlier from GetDestination must not be
// used after this call.
void TqvPDAction::SetDestination(std::unique_ptr<TqvPDDestination> ADestination)
{
    FViewDestination = std::move(ADestination);
}

// Refreshes the held destination from /D on each call and returns it. A usable /D therefore takes
// precedence over values put into the destination earlier, while the object itself is reused, so a
// pointer from an earlier call stays valid and shows the new values.
TqvPDDestination* TqvPDAction::GetDestination()
{
    TqvPDBaseObject* d = FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject)->LookUp("D")
                                                                : nullptr;
    // A named destination stands for the array the catalog holds under that name (as LaTeX writes
    // every link and outline item); the names of a remote or embedded go-to are the other file's.
    // A name the catalog does not hold is read as a view name below.
    if (d && (d->IsString() || d->IsName()) && GoesIntoThisDocument())
        if (TqvPDArray* named = NamedDestinationArray(FParentDoc, d))
            d = named;
    // Without a usable /D the held destination is returned untouched. That is the normal path for
    // an action made from values; for one over a dictionary it may be nullptr, for instance when
    // /D is a string the catalog does not hold. Callers have to test for it.
    if (!d || !(d->IsArray() || d->IsName()))
        return FViewDestination.get();
    if (!FViewDestination)
        FViewDestination = std::make_unique<TqvPDDestination>();
    TqvPDDestination* dest = FViewDestination.get();
    TqvPDRect* r = dest->GetRect();
    if (d->IsName()) {
        TqvPageDisplayOptions option = DisplayOptionFromName(static_cast<TqvPDName*>(d)->GetValue());
        // An unknown view name leaves the display option as it was, while the page and the sides
        // are still cleared below.
        if (option != TqvPageDisplayOptions::None)
            dest->SetDisplayOptions(option);
        dest->SetPage(nullptr);
        r->SetValues(0, 0, 0, 0);
        return dest;
    }
    auto* a = static_cast<TqvPDArray*>(d);
    // The length is tested first, so that element 0 is not asked of an empty array.
    dest->SetPage(FParentDoc && a->GetLength() > 0 ? FParentDoc->GetPageByIndRef(a->GetRefObj(0)) : nullptr);
    TqvPDBaseObject* view = a->Get(1);
    const TqvPageDisplayOptions option =
        view && view->IsName() ? DisplayOptionFromName(static_cast<TqvPDName*>(view)->GetValue())
                               : TqvPageDisplayOptions::None;
    // Without a known view name in element 1 there is no telling what the following values mean,
    // so the rectangle and the display option keep what they held; only the page has been updated.
    if (option != TqvPageDisplayOptions::None) {
        // BottomThenTop is the same FitR order GoToDestination passes when writing; changing one
        // without the other would swap the two sides on a round trip.
        ReadDestinationValues(a, option, r, TqvFitRectOrder::BottomThenTop);
        dest->SetDisplayOptions(option);
    }
    return dest;
}

// Flips the vertical sides by subtracting them from the page height and leaves the horizontal ones
// alone. With a height of 792, a Top of 100 becomes 692 and a Bottom of 300 becomes 492.
TqvPDRect PageSpaceRect(const TqvPDRect& ARect, double APageHeight)
{
    // NaN survives the subtraction, so an unset side stays recognisable. Flipping -1 itself would
    // give 792 - (-1) = 793, which looks like a real coordinate.
    const double unset = std::numeric_limits<double>::quiet_NaN();
    auto side = [&](double V) { return V == -1 ? unset : V; };
    return TqvPDRect(side(ARect.GetLeft()), APageHeight - side(ARect.GetTop()), side(ARect.GetRight()),
                     APageHeight - side(ARect.GetBottom()));
}

TqvPDDictionary* TqvPDAction::Dict() const
{
    return FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject) : nullptr;
}

// A type already set decides alone; only an action still at actionNone is judged by its /S. Unlike
// GetActionType this neither stores the type nor throws on a malformed /S.
bool TqvPDAction::GoesIntoThisDocument() const
{
    if (FActionType != actionNone)
        return FActionType == actionGoTo;
    return IsGoToAction(Dict());
}

bool IsGoToAction(const TqvPDDictionary* AAction)
{
    TqvPDBaseObject* s = AAction ? AAction->LookUp("S") : nullptr;
    return s && s->IsName() && static_cast<TqvPDName*>(s)->GetValue() == "GoTo";
}

namespace {

// A string's bytes (hex digits decoded), or a stream's data as text.
AnsiString StringOf(TqvPDBaseObject* V)
{
    // A missing entry and a value of another type both come back empty, so callers cannot tell
    // them from an empty string.
    if (!V)
        return {};
    if (V->IsString())
        return PDBytesOf(V);
    if (V->IsStream()) {
        const Bytes data = static_cast<TqvPDStream*>(V)->ReadAll(1u << 24);
        return AnsiString(data.begin(), data.end());
    }
    return {};
}

// A file given as a string or as a file reference dictionary's /F (or /UF).
AnsiString FileOf(TqvPDBaseObject* V)
{
    if (V && V->IsDict()) {
        auto* d = static_cast<TqvPDDictionary*>(V);
        AnsiString f = StringOf(d->LookUp("F"));
        // /UF is read only when /F is missing, unusable or empty.
        return f.empty() ? StringOf(d->LookUp("UF")) : f;
    }
    return StringOf(V);
}

// Anything but a boolean true counts as false, a missing entry included.
bool BoolOf(TqvPDBaseObject* V)
{
    return V && V->IsBoolean() && static_cast<TqvPDBoolean*>(V)->GetValue();
}

// A text string (UTF-16 with byte-order mark or PDFDocEncoding) in the ANSI code page.
AnsiString TextOf(TqvPDBaseObject* V)
{
    return V && V->IsString() ? WideToAnsi(PDTextOf(V)) : AnsiString();
}

TqvPDDictionary* AsDict(TqvPDBaseObject* V)
{
    return V && V->IsDict() ? static_cast<TqvPDDictionary*>(V) : nullptr;
}

} // namespace

// Writes one string entry in one of three ways: a new hex string, a change in place, or a new
// literal string. Without a dictionary it does nothing, which lets the setters call it
// unconditionally on actions made from values.
void TqvPDAction::WriteText(TqvPDDictionary* ADict, const char* Key, const AnsiString& Value, bool AsText)
{
    if (!ADict)
        return;
    // Plain bytes stay literal; text that is not plain ASCII becomes a UTF-16 text string.
    const bool ascii = std::all_of(Value.begin(), Value.end(), [](char c) { return uint8_t(c) < 0x80; });
    // The test above casts to uint8_t because char may be signed, in which case a byte such as
    // 0xE9 would be negative and pass as ASCII. With AsText false the bytes are written as given,
    // whatever they are.
    if (AsText && !ascii) {
        // Only a direct string is changed in place. An indirect one may be referred to from
        // elsewhere in the document, so this entry gets a string of its own instead.
        ADict->SetKeyValue(Key, TqvPDString::CreateForHex(Value));
    } else if (TqvPDBaseObject* old = ADict->LookUp(Key); old && old->IsString() && old->IsDirect()) {
        static_cast<TqvPDString*>(old)->SetString(Value);
        // The old string may have been written in hex; the new value is to go out as a literal.
        static_cast<TqvPDString*>(old)->SetIsHex(false);
    } else {
        ADict->SetKeyValue(Key, std::make_unique<TqvPDString>(Value, false));
    }
    ADict->SetIsChanged(true);
}

void TqvPDAction::WriteBool(const char* Key, bool Value)
{
    if (TqvPDDictionary* d = Dict()) {
        d->SetKeyValue(Key, std::make_unique<TqvPDBoolean>(Value));
        d->SetIsChanged(true);
    }
}

// Keeps the form /F already has. The dictionary case must be tested first, because WriteText would
// replace a whole file reference dictionary with a plain string.
void TqvPDAction::WriteFile(const AnsiString& Value)
{
    TqvPDDictionary* d = Dict();
    if (!d)
        return;
    if (TqvPDDictionary* fileRef = AsDict(d->LookUp("F"))) {
        TqvPDFileSpec(fileRef).SetFileName(Value);
        fileRef->SetIsChanged(true);
    } else {
        WriteText(d, "F", Value, true);
    }
}

// Returns a pointer the action's dictionary owns, or nullptr. Readers pass AMake false, so that
// merely asking for a property does not add an empty /Win.
TqvPDDictionary* TqvPDAction::WinDict(bool AMake)
{
    TqvPDDictionary* d = Dict();
    if (!d)
        return nullptr;
    TqvPDDictionary* win = AsDict(d->LookUp("Win"));
    if (!win && AMake) {
        d->SetKeyValue("Win", std::make_unique<TqvPDDictionary>(d->GetParentDoc()));
        // Looked up again because ownership of the new dictionary has moved into the entry.
        win = AsDict(d->LookUp("Win"));
    }
    return win;
}

// Written with AsText false, so the bytes go into the entry unconverted, matching GetURI, which
// reads them back as raw bytes.
void TqvPDAction::SetURI(const AnsiString& Value)
{
    FURI = Value;
    WriteText(Dict(), "URI", Value, false);
}

void TqvPDAction::SetTrackMousePointer(bool Value)
{
    FTrackMousePointer = Value;
    WriteBool("IsMap", Value);
}

void TqvPDAction::SetFileName(const AnsiString& Value)
{
    FFileName = Value;
    WriteFile(Value);
}

void TqvPDAction::SetOpenInNewWindow(bool Value)
{
    FOpenInNewWindow = Value;
    WriteBool("NewWindow", Value);
}

// Writes to the place GetApplicationToLaunch reads first. Where /Win has an /F, changing only the
// outer /F would have no effect for a reader that prefers /Win.
void TqvPDAction::SetApplicationToLaunch(const AnsiString& Value)
{
    FApplicationToLaunch = Value;
    if (TqvPDDictionary* win = WinDict(false); win && win->LookUp("F"))
        WriteText(win, "F", Value, true);
    else
        WriteFile(Value);
}

// Creates /Win when needed. For an action without a dictionary WinDict gives nullptr, WriteText
// ignores it, and only the field keeps the value.
void TqvPDAction::SetLaunchActionType(TqvLaunchActionType Value)
{
    FLaunchActionType = Value;
    WriteText(WinDict(true), "O", Value == ltPrint ? "print" : "open", false);
}

void TqvPDAction::SetURL(const AnsiString& Value)
{
    FURL = Value;
    WriteFile(Value);
}

// A script held in a stream is replaced by a string entry here, since WriteText changes only
// strings in place.
void TqvPDAction::SetJavaScript(const AnsiString& Value)
{
    FJavaScript = Value;
    WriteText(Dict(), "JS", Value, true);
}

// The field is an optional, so a parameter set to the empty string still wins over /Win /P. The
// other getters with such a field follow the same rule.
AnsiString TqvPDAction::GetApplicationParameter()
{
    if (FApplicationParameter)
        return *FApplicationParameter;
    TqvPDDictionary* win = WinDict(false);
    return win ? TextOf(win->LookUp("P")) : AnsiString();
}

void TqvPDAction::SetApplicationParameter(const AnsiString& Value)
{
    FApplicationParameter = Value;
    WriteText(WinDict(true), "P", Value, true);
}

AnsiString TqvPDAction::GetDefaultDirectory()
{
    if (FDefaultDirectory)
        return *FDefaultDirectory;
    TqvPDDictionary* win = WinDict(false);
    return win ? TextOf(win->LookUp("D")) : AnsiString();
}

void TqvPDAction::SetDefaultDirectory(const AnsiString& Value)
{
    FDefaultDirectory = Value;
    WriteText(WinDict(true), "D", Value, true);
}

// Only the name C under /T /R means the child; a missing /T, a missing /R or any other value reads
// as the parent.
TqvTargetType TqvPDAction::GetTargetType()
{
    if (FTargetType)
        return *FTargetType;
    TqvPDDictionary* d = Dict();
    TqvPDDictionary* target = d ? AsDict(d->LookUp("T")) : nullptr;
    TqvPDBaseObject* r = target ? target->LookUp("R") : nullptr;
    if (r && r->IsName() && static_cast<TqvPDName*>(r)->GetValue() == "C")
        return ttChild;
    return ttParent;
}

// Reuses an existing /T, so its other entries stay, and adds a new one only when there is none.
void TqvPDAction::SetTargetType(TqvTargetType Value)
{
    FTargetType = Value;
    TqvPDDictionary* d = Dict();
    if (!d)
        return;
    TqvPDDictionary* target = AsDict(d->LookUp("T"));
    if (!target) {
        d->SetKeyValue("T", std::make_unique<TqvPDDictionary>(d->GetParentDoc()));
        target = AsDict(d->LookUp("T"));
    }
    target->SetKeyValue("R", std::make_unique<TqvPDName>(Value == ttChild ? "C" : "P"));
    // Both dictionaries are marked, because /T may be an object of its own rather than part of the
    // action's dictionary.
    target->SetIsChanged(true);
    d->SetIsChanged(true);
}

AnsiString TqvPDAction::GetURI()
{
    if (FURI)
        return *FURI;
    TqvPDDictionary* d = Dict();
    return d ? StringOf(d->LookUp("URI")) : AnsiString();
}

bool TqvPDAction::GetTrackMousePointer()
{
    if (FTrackMousePointer)
        return *FTrackMousePointer;
    TqvPDDictionary* d = Dict();
    return d && BoolOf(d->LookUp("IsMap"));
}

AnsiString TqvPDAction::GetFileName()
{
    if (FFileName)
        return *FFileName;
    TqvPDDictionary* d = Dict();
    return d ? FileOf(d->LookUp("F")) : AnsiString();
}

// Reads the number in element 0 of /D, so [3 /Fit] gives 3, the fourth page. A result of 0 means
// either the first page or that no number was found.
int TqvPDAction::GetPageNum()
{
    if (FPageNum)
        return *FPageNum;
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* dest = d ? d->LookUp("D") : nullptr;
    TqvPDBaseObject* first = dest && dest->IsArray() ? static_cast<TqvPDArray*>(dest)->Get(0) : nullptr;
    return first && first->IsInteger() ? static_cast<int>(static_cast<TqvPDInteger*>(first)->GetValue()) : 0;
}

bool TqvPDAction::GetOpenInNewWindow()
{
    if (FOpenInNewWindow)
        return *FOpenInNewWindow;
    TqvPDDictionary* d = Dict();
    return d && BoolOf(d->LookUp("NewWindow"));
}

// /Win /F comes first and the outer /F is the fallback, also when the one in /Win is empty. The
// outer entry may be a file reference dictionary, hence FileOf there and TextOf for /Win.
AnsiString TqvPDAction::GetApplicationToLaunch()
{
    if (FApplicationToLaunch)
        return *FApplicationToLaunch;
    TqvPDDictionary* d = Dict();
    if (!d)
        return {};
    TqvPDBaseObject* win = d->LookUp("Win");
    if (win && win->IsDict()) {
        AnsiString f = TextOf(static_cast<TqvPDDictionary*>(win)->LookUp("F"));
        if (!f.empty())
            return f;
    }
    return FileOf(d->LookUp("F"));
}

// Compares the exact text "print"; a missing /O or any other operation counts as open.
TqvLaunchActionType TqvPDAction::GetLaunchActionType()
{
    if (FLaunchActionType)
        return *FLaunchActionType;
    TqvPDDictionary* d = Dict();
    TqvPDDictionary* win = d ? AsDict(d->LookUp("Win")) : nullptr;
    if (win && TextOf(win->LookUp("O")) == "print")
        return ltPrint;
    return ltOpen;
}

AnsiString TqvPDAction::GetURL()
{
    if (FURL)
        return *FURL;
    TqvPDDictionary* d = Dict();
    return d ? FileOf(d->LookUp("F")) : AnsiString();
}

// Tests single bits and ignores the rest. Value 4 is checked before 32, so Flags 36, with both
// set, reads as HTML; Flags 0 or a missing entry reads as FDF.
TqvFormSubmitFormat TqvPDAction::GetFormat()
{
    if (FFormat)
        return *FFormat;
    TqvPDDictionary* d = Dict();
    TqvPDBaseObject* flags = d ? d->LookUp("Flags") : nullptr;
    const int64_t v = flags && flags->IsInteger() ? static_cast<TqvPDInteger*>(flags)->GetValue() : 0;
    if (v & 4)
        return fsfHTML;
    if (v & 32)
        return fsfXML;
    return fsfFDF;
}

AnsiString TqvPDAction::GetJavaScript()
{
    if (FJavaScript)
        return *FJavaScript;
    TqvPDDictionary* d = Dict();
    return d ? StringOf(d->LookUp("JS")) : AnsiString();
}

namespace {

// Builds the /D array: page, view name, then the values. ARemote means the target page belongs to
// another file, so it is written as a number and ACallingPageHeight takes the place of its unknown
// height.
std::unique_ptr<TqvPDArray> GoToDestination(TqvPDAction* AAction, TqvPDObjectDoc* ADoc, bool ARemote,
                                            double ACallingPageHeight)
{
    auto array = std::make_unique<TqvPDArray>(ADoc);
    TqvPDDestination* dest = AAction->GetDestination();
    // Without a display option there is no view name to write, so the array stays empty, without
    // even a page.
    if (!dest || dest->GetDisplayOptions() == TqvPageDisplayOptions::None)
        return array;
    TqvPDElement* page = ARemote ? nullptr : dest->GetPage();
    // The rectangle is in the target page's coordinates; a remote page is not at hand.
    const double h = ARemote ? ACallingPageHeight : DestinationPageHeight(page);
    // A side left unset (-1) stays unset (written as null).
    const TqvPDRect r = PageSpaceRect(*dest->GetRect(), h);
    if (ARemote)
        array->Add(std::make_unique<TqvPDInteger>(AAction->GetPageNum()));
    else
        array->Add(MakeReferenceTo(page ? page->GetBaseObject() : nullptr));
    AppendDestinationValues(array.get(), dest->GetDisplayOptions(), &r, TqvFitRectOrder::BottomThenTop);
    return array;
}

std::unique_ptr<TqvPDString> Text(const AnsiString& S)
{
    return std::make_unique<TqvPDString>(S, false);
}

} // namespace

// Reads everything through the getters and leaves the action's own dictionary as it is.
// GetActionType may throw ExBadAction for a malformed /S; the partly built dictionary is then
// freed with its unique_ptr.
std::unique_ptr<TqvPDDictionary> BuildActionDict(TqvPDAction* AAction, TqvPDObjectDoc* ADoc,
                                                 double ACallingPageHeight)
{
    auto dict = std::make_unique<TqvPDDictionary>(ADoc);
    dict->Add("Type", std::make_unique<TqvPDName>("Action"));
    const TqvPDActionType type = AAction->GetActionType();
    auto name = [&](const char* Key, const AnsiString& Value) { dict->Add(Key, std::make_unique<TqvPDName>(Value)); };
    switch (type) {
    case actionNone:
        return dict;
    case actionGoTo:
    case actionGoToR:
        name("S", ActionTypeName(type));
        dict->Add("D", GoToDestination(AAction, ADoc, type == actionGoToR, ACallingPageHeight));
        if (type == actionGoToR) {
            dict->Add("F", Text(AAction->GetFileName()));
            dict->Add("NewWindow", std::make_unique<TqvPDBoolean>(AAction->GetOpenInNewWindow()));
        }
        return dict;
    // The application always goes into /Win /F, even when it was read from the outer /F;
    // GetApplicationToLaunch looks there first. The parameter and the directory are left out when
    // empty.
    case actionLaunch: {
        name("S", "Launch");
        dict->Add("NewWindow", std::make_unique<TqvPDBoolean>(AAction->GetOpenInNewWindow()));
        auto win = std::make_unique<TqvPDDictionary>(ADoc);
        win->Add("F", Text(AAction->GetApplicationToLaunch()));
        win->Add("O", Text(AAction->GetLaunchActionType() == ltPrint ? "print" : "open"));
        if (const AnsiString p = AAction->GetApplicationParameter(); !p.empty())
            win->Add("P", TqvPDString::CreateForHex(p));
        if (const AnsiString d = AAction->GetDefaultDirectory(); !d.empty())
            win->Add("D", TqvPDString::CreateForHex(d));
        dict->Add("Win", std::move(win));
        return dict;
    }
    case actionGoToE: {
        name("S", "GoToE");
        // An empty file name leaves /F out, because in PDF a missing /F makes the target relative
        // to the current document.
        if (const AnsiString f = AAction->GetFileName(); !f.empty())
            dict->Add("F", Text(f));
        dict->Add("NewWindow", std::make_unique<TqvPDBoolean>(AAction->GetOpenInNewWindow()));
        auto target = std::make_unique<TqvPDDictionary>(ADoc);
        target->Add("R", std::make_unique<TqvPDName>(AAction->GetTargetType() == ttChild ? "C" : "P"));
        dict->Add("T", std::move(target));
        // Passed as remote: the page lies in the embedded or parent document, so this one has no
        // reference to give for it.
        dict->Add("D", GoToDestination(AAction, ADoc, true, ACallingPageHeight));
        return dict;
    }
    case actionURI:
        name("S", "URI");
        dict->Add("URI", Text(AAction->GetURI()));
        dict->Add("IsMap", std::make_unique<TqvPDBoolean>(AAction->GetTrackMousePointer()));
        return dict;
    case actionSubmitForm: {
        name("S", "SubmitForm");
        dict->Add("F", Text(AAction->GetURL()));
        const TqvFormSubmitFormat f = AAction->GetFormat();
        // The counterpart of GetFormat: HTML gives 4, XML 32 and FDF 0, so the format reads back
        // the same.
        dict->Add("Flags", std::make_unique<TqvPDInteger>(f == fsfHTML ? 4 : f == fsfXML ? 32 : 0));
        return dict;
    }
    case actionResetForm:
        name("S", "ResetForm");
        // With no /Fields entry beside it, a reset action applies to the whole form.
        dict->Add("Flags", std::make_unique<TqvPDInteger>(0));
        return dict;
    case actionJavaScript:
        name("S", "JavaScript");
        dict->Add("JS", Text(AAction->GetJavaScript()));
        return dict;
    default:
        break;
    }
    // Kinds this builder has no properties for keep what their own dictionary says.
    if (TqvPDBaseObject* base = AAction->GetBaseObject(); base && base->IsDict()) {
        name("S", ActionTypeName(type));
        // /Type and /S are skipped because they have been added above. The values are copied for
        // ADoc, so the new dictionary owns them and shares nothing with the source, which may
        // belong to another document.
        for (const TqvDictEntry& e : static_cast<TqvPDDictionary*>(base)->GetDict()->GetEntries())
            if (e.Value && e.Key != "Type" && e.Key != "S")
                dict->Add(e.Key, e.Value->AssignedCopy(ADoc));
    }
    return dict;
}

// The 792 points (11 inches at 72 points each) matter only for GoToR and GoToE destinations; a
// GoTo destination uses the height of its own target page.
std::unique_ptr<TqvPDDictionary> MakeActionDictionary(TqvPDAction* AAction, TqvPDObjectDoc* ADoc)
{
    return BuildActionDict(AAction, ADoc, 792);
}

// Tries the page object of the destination first and the raw /D second. As pages count from 1
// here, 0 can only mean that none was found, unlike in GetPageNum, where it is also the first
// page.
int PageOfGoTo(TqvPDAction* AAction, TqvPDElementDoc* ADoc)
{
    if (!AAction)
        return 0;
    TqvPDDestination* d = AAction->GetDestination();
    if (const int page = d ? PageOfDestination(d, ADoc) : 0; page > 0)
        return page;
    // An action made from values has no dictionary to fall back on and ends with 0.
    TqvPDBaseObject* dict = AAction->GetBaseObject();
    return dict && dict->IsDict() ? PageOfDestinationValue(ADoc, static_cast<TqvPDDictionary*>(dict)->LookUp("D"))
                                  : 0;
}

} // namespace qv
