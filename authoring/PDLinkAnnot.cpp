/*
 * Links the /A, /Dest and /H entries of a link's dictionary to wrapper objects and an enum value.
 * The action and the destination are looked up on demand and then kept, so a later change of the
 * dictionary does not reach a wrapper already made, while a lookup that found nothing is repeated
 * at the next call. The highlight type is read again at each call and falls back on the member.
 */
#include "authoring/PDLinkAnnot.h"

#include <array>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"

namespace qv {

namespace {

// Indexed by TqvLinkHighlightType, so the order must follow the enum: lhInvert is 0 and "I",
// lhNone is 3 and "N".
constexpr std::array<const char*, 4> kHighlightNames = {"I", "O", "P", "N"};

} // namespace

TqvPDLinkAnnot::TqvPDLinkAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                               TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
{
    SetAnnotType(annotLink);
}

TqvPDLinkAnnot::TqvPDLinkAnnot()
{
    SetAnnotType(annotLink);
}

TqvPDLinkAnnot::~TqvPDLinkAnnot() = default;

TqvPDAction* TqvPDLinkAnnot::GetAction()
{
    if (!FAction)
        if (TqvPDDictionary* dict = Dict())
            if (TqvPDBaseObject* a = dict->LookUp("A"); a && a->IsDict())
                FAction = TqvPDAction::MakeAction(FParentDoc, this, a);
    return FAction.get();
}

void TqvPDLinkAnnot::SetAction(std::unique_ptr<TqvPDAction> Value)
{
    FAction = std::move(Value);
}

TqvPDDestination* TqvPDLinkAnnot::GetDestination()
{
    if (FDestination)
        return FDestination.get();
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return nullptr;
    // /Dest, else a go-to action's /D: an array, or a named destination of the catalog.
    TqvPDBaseObject* dest = dict->LookUp("Dest");
    // When the name resolves to nothing, dest becomes null and the search goes on with /A.
    if (dest && !dest->IsArray())
        dest = NamedDestinationArray(FParentDoc, dest);
    if (!dest)
        if (TqvPDBaseObject* a = dict->LookUp("A"); a && a->IsDict()) {
            auto* action = static_cast<TqvPDDictionary*>(a);
            TqvPDBaseObject* d = action->LookUp("D");
            // An array is taken from an action of whatever kind; a name or string is looked up in
            // this document's catalog only for a go-to action.
            if (d && !d->IsArray())
                d = IsGoToAction(action) ? NamedDestinationArray(FParentDoc, d) : nullptr;
            dest = d && d->IsArray() ? d : nullptr;
        }
    if (dest)
        FDestination = std::make_unique<TqvPDDestination>(FParentDoc, this, dest);
    return FDestination.get();
}

TqvLinkHighlightType TqvPDLinkAnnot::GetHighLightType()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* h = dict->LookUp("H"); h && h->IsName())
            for (size_t i = 0; i < kHighlightNames.size(); ++i)
                if (static_cast<TqvPDName*>(h)->GetValue() == kHighlightNames[i])
                    FHighLightType = static_cast<TqvLinkHighlightType>(i);
    return FHighLightType;
}

void TqvPDLinkAnnot::SetHighLightType(TqvLinkHighlightType Value)
{
    FHighLightType = Value;
    // The mask keeps the index inside the four names. Without a dictionary the member alone holds
    // the value.
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("H", std::make_unique<TqvPDName>(kHighlightNames[static_cast<size_t>(Value) & 3]));
}

} // namespace qv
