/*
 * Keeps a push button's captions and caption position both in members and in the widget's /MK
 * dictionary. Reads take a usable /MK entry first, refresh the member from it and otherwise return
 * the member; writes set the member, then the dictionary. Construction from a document object may
 * also turn the widget's /A into a submit action.
 */
#include "authoring/PDFormPushButton.h"

#include "authoring/PDAction.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

TqvPDFormPushButton::TqvPDFormPushButton(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                         TqvPDBaseObject* ABaseObject)
    : TqvPDFormField(AParentDoc, AParentElement, ABaseObject),
      FNormalCaption("Button"),
      FRollOverCaption("Button"),
      FDownCaption("Button")
{
    FFieldType = ftButton;
    TqvPDDictionary* dict = Dict();
    TqvPDDictionary* action = dict ? FieldDictOf(dict->LookUp("A")) : nullptr;
    if (!action)
        return;
    // Without an integer /Flags the action counts as 4 and is added. The whole value is compared,
    // not one bit, so 12 adds nothing.
    int64_t flags = 4;
    if (TqvPDBaseObject* f = action->LookUp("Flags"); f && f->IsInteger())
        flags = static_cast<TqvPDInteger*>(f)->GetValue();
    if (flags == 4)
        GetActions().push_back(std::make_unique<TqvPDSubmitFormAction>(AParentDoc, this, action));
}

TqvPDFormPushButton::TqvPDFormPushButton() : FNormalCaption("Button"), FDownCaption("Button")
{
    FFieldType = ftButton;
}

std::unique_ptr<TqvPDFormField> TqvPDFormPushButton::Clone()
{
    return std::make_unique<TqvPDFormPushButton>();
}

// A missing or non-string entry leaves Cache untouched, so the caller gets the caption last read
// or set, or the constructor's initial one.
AnsiString TqvPDFormPushButton::ReadCaption(const char* Key, AnsiString& Cache)
{
    if (TqvPDDictionary* mk = ReadMK())
        if (TqvPDBaseObject* caption = mk->LookUp(Key); caption && caption->IsString())
            Cache = WideToAnsi(PDTextOf(caption));
    return Cache;
}

void TqvPDFormPushButton::WriteCaption(const char* Key, const AnsiString& Value, AnsiString& Cache)
{
    // Set before /MK is asked for, so the caption is kept even when OwnMK returns null.
    Cache = Value;
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue(Key, std::make_unique<TqvPDString>(Value, false));
        mk->SetIsChanged(true);
    }
}

TqvAcroPushButtonCaptionPosition TqvPDFormPushButton::GetPushButtonCaptionPosition()
{
    if (TqvPDDictionary* mk = ReadMK())
        if (TqvPDBaseObject* tp = mk->LookUp("TP"); tp && tp->IsInteger()) {
            const int64_t value = static_cast<TqvPDInteger*>(tp)->GetValue();
            // Checked before the cast: a /TP out of range is ignored and the previous position
            // stands.
            if (value >= apbpCaption && value <= apbpCaptionOnIcon)
                FPushButtonCaptionPosition = static_cast<TqvAcroPushButtonCaptionPosition>(value);
        }
    return FPushButtonCaptionPosition;
}

void TqvPDFormPushButton::SetPushButtonCaptionPosition(TqvAcroPushButtonCaptionPosition Value)
{
    FPushButtonCaptionPosition = Value;
    if (TqvPDDictionary* mk = OwnMK(true)) {
        mk->SetKeyValue("TP", std::make_unique<TqvPDInteger>(static_cast<int>(Value)));
        mk->SetIsChanged(true);
    }
}

} // namespace qv
