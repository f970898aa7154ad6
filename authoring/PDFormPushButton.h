// The push button (/FT /Btn with the Pushbutton bit): the captions and caption position of /MK,
// and the submit-form action a button carries under /A.
#pragma once

#include "authoring/PDFormField.h"

namespace qv {

enum TqvAcroPushButtonCaptionPosition {
    apbpCaption, apbpIcon, apbpCaptionBelowIcon, apbpCaptionAboveIcon, apbpCaptionRightOfIcon, apbpCaptionLeftOfIcon,
    apbpCaptionOnIcon
};

class TqvPDFormPushButton : public TqvPDFormField {
public:
    TqvPDFormPushButton(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDFormPushButton();

    std::unique_ptr<TqvPDFormField> Clone() override;

    // /MK /CA, /RC and /AC (the own /MK, else the first kid's).
    AnsiString GetNormalCaption() { return ReadCaption("CA", FNormalCaption); }
    void SetNormalCaption(const AnsiString& Value) { WriteCaption("CA", Value, FNormalCaption); }
    AnsiString GetRollOverCaption() { return ReadCaption("RC", FRollOverCaption); }
    void SetRollOverCaption(const AnsiString& Value) { WriteCaption("RC", Value, FRollOverCaption); }
    AnsiString GetDownCaption() { return ReadCaption("AC", FDownCaption); }
    void SetDownCaption(const AnsiString& Value) { WriteCaption("AC", Value, FDownCaption); }
    // /MK /TP; a value outside 0 to 6 is ignored.
    TqvAcroPushButtonCaptionPosition GetPushButtonCaptionPosition();
    void SetPushButtonCaptionPosition(TqvAcroPushButtonCaptionPosition Value);
    const AnsiString& GetSubmitURL() const { return FSubmitURL; }
    void SetSubmitURL(const AnsiString&) {}

private:
    AnsiString ReadCaption(const char* Key, AnsiString& Cache);
    void WriteCaption(const char* Key, const AnsiString& Value, AnsiString& Cache);

    AnsiString FNormalCaption;
    AnsiString FRollOverCaption;
    AnsiString FDownCaption;
    AnsiString FSubmitURL;
    TqvAcroPushButtonCaptionPosition FPushButtonCaptionPosition = apbpCaption;
};

} // namespace qv
