// A rubber stamp (/Subtype /Stamp).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

enum TqvRubberStampIcon {
    riApproved, riExperimental, riNotApproved, riAsIs, riExpired, riNotForPublicRelease, riConfidential, riFinal,
    riSold, riDepartmental, riForComment, riTopSecret, riDraft, riForPublicRelease
};

class TqvPDRubberStampAnnot : public TqvPDAnnot {
public:
    TqvPDRubberStampAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotStamp);
    }
    // A new stamp.
    TqvPDRubberStampAnnot() { SetAnnotType(annotStamp); }

    // Not tied to /Name: always the draft icon; setting it changes nothing.
    TqvRubberStampIcon GetIconName() const { return riDraft; }
    void SetIconName(TqvRubberStampIcon) {}
    // /Name, read while the field is empty; written as a name.
    AnsiString GetStampName();
    void SetStampName(const AnsiString& Value);

private:
    AnsiString FStampName;
};

} // namespace qv
