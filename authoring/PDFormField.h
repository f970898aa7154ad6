// The interactive form field as far as the catalog's field-tree reading needs it: the factory
// choosing the kind from /FT and the flags, names, the font from the default appearance and the
// group parent. Values, appearances and the concrete field classes come with authoring.
#pragma once

#include <memory>

#include "authoring/PDAnnot.h"
#include "core/PDTypes.h"

namespace qv {

class TqvFont;

enum TqvFormFieldType { ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftListBox, ftComboBox };

// A field is the widget annotation it is drawn as.
class TqvPDFormField : public TqvPDAnnot {
public:
    TqvPDFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDFormField() override;

    // The field for a dictionary with /FT of its own (Btn, Tx, Ch, Sig) and the flags /Ff of the
    // dictionary or else of its /Parent; nullptr without /FT or for another name.
    static std::unique_ptr<TqvPDFormField> MakeFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                         const TqvFormFieldVals& FieldRec,
                                                         TqvPDBaseObject* ABaseObject);
    // The field of a widget reached from a page's /Annots: of the kind the nearest /FT up the
    // /Parent chain names, with the nearest /Ff likewise. A widget without /T of its own shares
    // the names and value of the nearest dictionary above it with /T, made into AGroupParent
    // (which the caller keeps as long as the field). nullptr when no /FT is found.
    static std::unique_ptr<TqvPDFormField> MakeWidgetField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                           TqvPDBaseObject* AWidget,
                                                           std::unique_ptr<TqvPDFormField>& AGroupParent);
    // A new, empty field of the same kind, without dictionary, document or parent.
    virtual std::unique_ptr<TqvPDFormField> Clone();

    TqvFormFieldType GetFormFieldType() const { return FFieldType; }
    int GetFlag() const { return FFlag; }
    bool GetIsReadOnly() const { return FIsReadOnly; }
    // /T of the field, else of its group parent, as text (empty when neither has one).
    WideString GetFieldNameText();
    // The same in the ANSI code page.
    AnsiString GetFieldName();
    // The group parent's /V when it has one, else the field's own: a name as its text, a string
    // decoded as text, an array's names and strings one after another; empty without /V.
    WideString GetValue();
    const WideString& GetFullQualifiedName() const { return FFullQualifiedName; }
    void SetFullQualifiedName(const WideString& Value) { FFullQualifiedName = Value; }
    TqvFont* GetFont() const { return FFont.get(); }
    void SetFont(std::unique_ptr<TqvFont> Value);
    // The field whose names and value this widget shares; not owned.
    TqvPDFormField* GetGroupParent() const { return FGroupParent; }
    void SetGroupParent(TqvPDFormField* Value) { FGroupParent = Value; }
    const TqvFormFieldVals& GetFieldRec() const { return FFieldRec; }

protected:
    TqvFormFieldType FFieldType = ftText;
    int FFlag = 0;
    bool FIsReadOnly = false;
    WideString FFullQualifiedName;
    WideString FValue;
    TqvPDFormField* FGroupParent = nullptr;
    TqvFormFieldVals FFieldRec;
    std::unique_ptr<TqvFont> FFont;
};

} // namespace qv
