// The signature field (/FT /Sig): reads the signature dictionary of /V into a signature object
// and has it checked.
#pragma once

#include <vector>

#include "authoring/PDFormField.h"
#include "authoring/PDSignature.h"

namespace qv {

class TqvPDSignatureField : public TqvPDFormField {
public:
    TqvPDSignatureField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    TqvPDSignatureField();
    // A new field with a new signature object of its defaults; the parameter is not used.
    explicit TqvPDSignatureField(bool DummyParameter);
    ~TqvPDSignatureField() override;

    std::unique_ptr<TqvPDFormField> Clone() override;

    // The signature of /V, read and validated on first use; nullptr when /V is no dictionary
    // and none was made. Belongs to the field.
    TqvPDSignature* GetSignature();
    AnsiString GetNormalCaption();
    void SetNormalCaption(const AnsiString& Value);
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value) { FVisible = Value; }
    bool GetIsBlank() const { return FIsBlank; }

private:
    AnsiString FNormalCaption;
    bool FVisible = false;
    bool FIsBlank = false;
    std::unique_ptr<TqvPDSignature> FSignature;
};

using TqvPDSignatureFields = std::vector<TqvPDSignatureField*>;

} // namespace qv
