#include "authoring/PDAction.h"

#include <limits>

#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"

namespace qv {

namespace {

// Index = action type.
constexpr const char* kActionNames[] = {
    "",     "GoTo",  "GoToR",      "GoToE",      "Launch",    "Thread",     "URI",
    "Sound", "Movie", "Hide",      "Named",      "SubmitForm", "ResetForm", "ImportData",
    "JavaScript", "SetOCGState", "Rendition", "Trans", "GoTo3DView"};

TqvPDActionType ActionTypeFromName(const AnsiString& AName)
{
    for (int t = actionGoTo; t <= actionGoTo3DView; ++t)
        if (AName == kActionNames[t])
            return static_cast<TqvPDActionType>(t);
    return actionNone;
}

} // namespace

AnsiString ActionTypeName(TqvPDActionType AType)
{
    return kActionNames[AType];
}

TqvPDAction::TqvPDAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

TqvPDAction::TqvPDAction(TqvPDActionType AActionType) : FActionType(AActionType) {}

TqvPDAction::~TqvPDAction() = default;

std::unique_ptr<TqvPDAction> TqvPDAction::MakeAction(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                     TqvPDBaseObject* ABaseObject)
{
    if (!ABaseObject || !ABaseObject->IsDict())
        return nullptr;
    TqvPDBaseObject* s = static_cast<TqvPDDictionary*>(ABaseObject)->LookUp("S");
    const TqvPDActionType type =
        s && s->IsName() ? ActionTypeFromName(static_cast<TqvPDName*>(s)->GetValue()) : actionNone;
    if (type == actionNone || type == actionImportData || type == actionSetOCGState)
        return nullptr;
    return std::make_unique<TqvPDAction>(AParentDoc, AParentElement, ABaseObject);
}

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

void TqvPDAction::SetDestination(std::unique_ptr<TqvPDDestination> ADestination)
{
    FViewDestination = std::move(ADestination);
}

TqvPDDestination* TqvPDAction::GetDestination()
{
    TqvPDBaseObject* d = FBaseObject && FBaseObject->IsDict() ? static_cast<TqvPDDictionary*>(FBaseObject)->LookUp("D")
                                                                : nullptr;
    if (!d || !(d->IsArray() || d->IsName()))
        return FViewDestination.get();
    if (!FViewDestination)
        FViewDestination = std::make_unique<TqvPDDestination>();
    TqvPDDestination* dest = FViewDestination.get();
    TqvPDRect* r = dest->GetRect();
    if (d->IsName()) {
        TqvPageDisplayOptions option = DisplayOptionFromName(static_cast<TqvPDName*>(d)->GetValue());
        if (option != TqvPageDisplayOptions::None)
            dest->SetDisplayOptions(option);
        dest->SetPage(nullptr);
        r->SetValues(0, 0, 0, 0);
        return dest;
    }
    auto* a = static_cast<TqvPDArray*>(d);
    dest->SetPage(FParentDoc && a->GetLength() > 0 ? FParentDoc->GetPageByIndRef(a->GetRefObj(0)) : nullptr);
    TqvPDBaseObject* view = a->Get(1);
    const TqvPageDisplayOptions option =
        view && view->IsName() ? DisplayOptionFromName(static_cast<TqvPDName*>(view)->GetValue())
                               : TqvPageDisplayOptions::None;
    if (option != TqvPageDisplayOptions::None) {
        ReadDestinationValues(a, option, r, TqvFitRectOrder::BottomThenTop);
        dest->SetDisplayOptions(option);
    }
    return dest;
}

TqvPDRect PageSpaceRect(const TqvPDRect& ARect, double APageHeight)
{
    const double unset = std::numeric_limits<double>::quiet_NaN();
    auto side = [&](double V) { return V == -1 ? unset : V; };
    return TqvPDRect(side(ARect.GetLeft()), APageHeight - side(ARect.GetTop()), side(ARect.GetRight()),
                     APageHeight - side(ARect.GetBottom()));
}

std::unique_ptr<TqvPDDictionary> MakeActionDictionary(TqvPDAction* AAction, TqvPDObjectDoc* ADoc)
{
    auto dict = std::make_unique<TqvPDDictionary>(ADoc);
    dict->Add("Type", std::make_unique<TqvPDName>("Action"));
    const TqvPDActionType type = AAction->GetActionType();
    if (type == actionNone)
        return dict;
    dict->Add("S", std::make_unique<TqvPDName>(ActionTypeName(type)));
    if (type == actionGoTo) {
        TqvPDDestination* dest = AAction->GetDestination();
        if (!dest)
            return dict;
        TqvPDElement* page = dest->GetPage();
        // The caller's destination stays as it was: the conversion works on a copy, and a side
        // left unset (-1) stays unset (written as null).
        const TqvPDRect r = PageSpaceRect(*dest->GetRect(), DestinationPageHeight(page));
        auto d = std::make_unique<TqvPDArray>(ADoc);
        d->Add(MakeReferenceTo(page ? page->GetBaseObject() : nullptr));
        AppendDestinationValues(d.get(), dest->GetDisplayOptions(), &r, TqvFitRectOrder::BottomThenTop);
        dict->Add("D", std::move(d));
        return dict;
    }
    // The other kinds keep what their own dictionary says until their classes write it.
    if (AAction->GetBaseObject() && AAction->GetBaseObject()->IsDict()) {
        auto* source = static_cast<TqvPDDictionary*>(AAction->GetBaseObject());
        for (const TqvDictEntry& e : source->GetDict()->GetEntries())
            if (e.Value && e.Key != "Type" && e.Key != "S")
                dict->Add(e.Key, e.Value->AssignedCopy(ADoc));
    }
    return dict;
}

} // namespace qv
