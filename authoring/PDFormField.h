// The interactive form field: the factory choosing the class from /FT and the flags, names,
// values with their writing, flags, colours and the appearance characteristics every kind of
// field shares. The kinds live in their own units (PDFormTextField, PDFormCheckBox, ...).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "authoring/PDAnnot.h"
#include "core/PDTypes.h"

namespace qv {

class TqvFont;
class TqvPDXFADocument;
class TXmlNode;

enum TqvFormFieldType { ftText, ftCheckBox, ftRadio, ftButton, ftSignature, ftListBox, ftComboBox };
enum TqvPDFormFieldOrientation { ffo0, ffo90, ffo180, ffo270 };
enum TqvFormFieldJustification { fjLeftJustified, fjCentered, fjRightJustified };
enum TqvFormFieldHighlightMode { fmNone, fmInvert, fmOutline, fmPush };
enum TqvAcroFormFieldPreference { afpdReadOnly, afpdRequired, afpdNoExport };
using TqvAcroFormFieldPreferences = int; // bit i for preference i

// Field flag bits of /Ff.
namespace FieldFlags {
constexpr int ReadOnly = 0x1;
constexpr int Required = 0x2;
constexpr int NoExport = 0x4;
constexpr int Multiline = 0x1000;
constexpr int Password = 0x2000;
constexpr int NoToggleToOff = 0x4000;
constexpr int Radio = 0x8000;
constexpr int PushButton = 0x10000;
constexpr int Combo = 0x20000;
constexpr int Edit = 0x40000;
constexpr int Sort = 0x80000;
constexpr int FileSelect = 0x100000;
constexpr int MultiSelect = 0x200000;
constexpr int DoNotSpellCheck = 0x400000;
constexpr int DoNotScroll = 0x800000;
constexpr int Comb = 0x1000000;
} // namespace FieldFlags

class TqvPDFormField;
using FOnGroupValueChange = std::function<void(TqvPDFormField* Sender)>;

// A field is the widget annotation it is drawn as.
class TqvPDFormField : public TqvPDAnnot {
public:
    TqvPDFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new field without dictionary.
    TqvPDFormField();
    ~TqvPDFormField() override;

    // The field for a dictionary with /FT of its own (Btn, Tx, Ch, Sig) and the flags /Ff of the
    // dictionary or else of its /Parent; nullptr without /FT or for another name.
    static std::unique_ptr<TqvPDFormField> MakeFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                         const TqvFormFieldVals& FieldRec,
                                                         TqvPDBaseObject* ABaseObject);
    // A new field without dictionary for an XFA field node: the kind its <ui> child names
    // (button, checkButton square or round, choiceList drop-down or open, textEdit,
    // passwordEdit), the last one named when there are several; nullptr when none is known.
    static std::unique_ptr<TqvPDFormField> MakeFormField(const TXmlNode& AFieldNode, const TqvFormFieldVals& FieldRec);
    // The field of a widget reached from a page's /Annots: of the kind the nearest /FT up the
    // /Parent chain names, with the nearest /Ff likewise. A widget without /T of its own shares
    // the names and value of the nearest dictionary above it with /T, made into AGroupParent
    // (which the caller keeps as long as the field). nullptr when no /FT is found.
    static std::unique_ptr<TqvPDFormField> MakeWidgetField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                           TqvPDBaseObject* AWidget,
                                                           std::unique_ptr<TqvPDFormField>& AGroupParent);
    // A new object of the class for a kind, over a dictionary (nullptr for a new field).
    static std::unique_ptr<TqvPDFormField> NewOfKind(TqvFormFieldType AType, TqvPDElementDoc* AParentDoc,
                                                     TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new, empty field of the same class, without dictionary, document or parent; nullptr for
    // classes that stand for no kind of field of their own.
    virtual std::unique_ptr<TqvPDFormField> Clone();

    TqvFormFieldType GetFormFieldType() const { return FFieldType; }
    void SetFormFieldType(TqvFormFieldType Value) { FFieldType = Value; }
    int GetFlag() const { return FFlag; }
    void SetFlag(int Value) { FFlag = Value; }
    bool GetIsReadOnly() const { return FIsReadOnly; }
    // Sets or clears the ReadOnly bit of /Ff.
    void SetIsReadOnly(bool Value);

    // /T of the field, else of its group parent, as text (empty when neither has one).
    WideString GetFieldNameText();
    // The same in the ANSI code page.
    AnsiString GetFieldName();
    // Value's bytes become /T as they are.
    void SetFieldName(const AnsiString& Value);
    // /T := Value as a text string (PDFDocEncoding when it holds, else UTF-16BE).
    void SetFieldNameText(const WideString& Value);
    AnsiString GetAltFieldName();
    void SetAltFieldName(const AnsiString& Value);
    AnsiString GetDefaultValue();
    void SetDefaultValue(const AnsiString& Value);
    // The group parent's /V when it has one, else the field's own: a name as its text, a string
    // decoded once as a text string, an array's names one after another and its strings each
    // followed by a carriage return; the cached value without /V.
    WideString GetValue();
    // Writes the value as the kind of field does (/V, and /I or /AS where they apply) and tells
    // OnValueChange; a widget with a group parent forwards to it and to every widget of the same
    // fully qualified name.
    // A value the field cannot take (a state name a button does not have) changes nothing.
    void SetValue(const WideString& Value);
    // Whether SetValue would take Value: always for texts and choices; a button only a state it
    // has ("Off", a state name; a check box also "On", "true" or "1" for its own on state).
    bool AcceptsValue(const WideString& Value);
    WideString GetGroupParentValue();
    // True for a field whose value is shown but never written into the file (a password field):
    // SetValue keeps it for this session and removes /V.
    virtual bool WithholdsValue() { return false; }
    // Whether SetValue(Value) would store less than Value (a text longer than /MaxLen is cut).
    bool CutsValue(const WideString& Value);
    FOnGroupValueChange OnValueChange;

    const WideString& GetFullQualifiedName() const { return FFullQualifiedName; }
    void SetFullQualifiedName(const WideString& Value) { FFullQualifiedName = Value; }
    TqvFont* GetFont() const { return FFont.get(); }
    void SetFont(std::unique_ptr<TqvFont> Value);
    // The field whose names and value this widget shares; not owned.
    TqvPDFormField* GetGroupParent() const { return FGroupParent; }
    void SetGroupParent(TqvPDFormField* Value) { FGroupParent = Value; }
    const TqvFormFieldVals& GetFieldRec() const { return FFieldRec; }
    // The characters of the value that the last regenerated appearance left out because no
    // installed face has them, each once; empty when it shows them all.
    const WideString& GetUnshownText() const { return FUnshownText; }

    // /MK /BG and /BC: 1 number gray, 3 RGB, 4 CMYK; other lengths leave the cached record.
    TqvPDColorValue GetBackGroundColor();
    void SetBackGroundColor(const TqvPDColorValue& Value);
    TqvPDColorValue GetBorderColor();
    void SetBorderColor(const TqvPDColorValue& Value);
    bool GetTransparent();
    virtual void SetTransparent(bool Value);
    TqvPDFormFieldOrientation GetOrientation();
    void SetOrientation(TqvPDFormFieldOrientation Value) { FOrientation = Value; }
    int GetRotationAngle();
    void SetRotationAngle(int Value);
    TqvFormFieldJustification GetJustification();
    void SetJustification(TqvFormFieldJustification Value);
    TqvAcroFormFieldPreferences GetPreferences();
    void SetPreferences(TqvAcroFormFieldPreferences Value) { FPreferences = Value; }
    TqvFormFieldHighlightMode GetHighlightMode() const { return fmNone; }
    void SetHighlightMode(TqvFormFieldHighlightMode Value) { FHighlightMode = Value; }
    bool GetNeedAppearances();
    void SetNeedAppearances(bool AValue);
    // The zoom in percent regenerated text appearances are made for: their font size is the
    // field's size times 100 / zoom (0 and below count as 100).
    void SetZoomlevel(int Value) { FZoomLevel = Value; }
    // Before a save or a display: a field changed since its last generation (or a text field with
    // a value and no /AP) gets new appearance streams for text, list, combo and push-button
    // kinds (the streams it was given before are rewritten in place) and the form loses /XFA.
    // Check boxes, radio buttons and signatures keep their /AP. /NeedAppearances is left as it
    // was: the streams made show the value. Changed stays set.
    virtual void PrepareAP();
    // After the fields of a form (AFields, those of every page) were prepared for a save: when
    // the form (AForm, the /AcroForm) asks readers to redraw its fields (/NeedAppearances true)
    // and a field's appearance is one a redraw would not show the same (ShowsOtherFonts), the
    // fields whose value only a redraw showed (no /AP) get an appearance, and the form stops
    // asking.
    static void SettleNeedAppearances(TqvPDDictionary* AForm, const std::vector<TqvPDFormField*>& AFields);
    // The field's appearance shows its value in fonts other than its /DA font, or in a composite
    // /DA font: made so now, or by an earlier save (composite fonts listed beside the /DA font).
    bool ShowsOtherFonts();

    // The trigger of each action of GetActions, by position (TqvFormFieldActionTriggers
    // ordinals: 0 E, 1 X, 2 D, 3 U, 4 Fo, 5 Bl, 6 K, 7 F, 8 V, 9 C); a missing entry is E.
    std::vector<int>& GetTriggers() { return FTriggers; }

    // The XFA form of the document (through the catalog); nullptr without one.
    TqvPDXFADocument* GetXFADocument();
    // The /MK of the first kid that has one; nullptr when there is none.
    TqvPDBaseObject* GetKidMK();
    // AName cut before its first "[" when AChar occurs in it.
    static AnsiString StripIndexSuffix(const AnsiString& AName, char AChar);

protected:
    // The kind's own writing of a value, for a field with a dictionary and no group parent to
    // forward to; the base writes /V as UTF-16BE hex text.
    virtual void WriteValue(const WideString& Value);
    // Turns Value into what the kind stores (a button's state name); false when the kind has no
    // such value. The base takes every value as it is.
    virtual bool NormalizeValue(WideString& Value);
    // Sets or clears one bit of /Ff (and of FFlag), always writing /Ff.
    void WriteFlagBit(int Mask, bool On);
    bool FlagBit(int Mask) const { return (FFlag & Mask) != 0; }
    // /MK of the widget, else of the first kid; nullptr without.
    TqvPDDictionary* ReadMK();
    // /MK of the field itself, made when AMake and absent.
    TqvPDDictionary* OwnMK(bool AMake);
    void MarkNeedAppearances();
    void ReadColor(const char* Key, TqvPDColorValue& Color);
    void WriteColor(const char* Key, const TqvPDColorValue& Color);

    TqvFormFieldType FFieldType = ftText;
    int FFlag = 0;
    bool FIsReadOnly = false;
    WideString FFullQualifiedName;
    WideString FValue;
    WideString FFieldName;
    AnsiString FAltFieldName;
    AnsiString FDefaultValue;
    TqvPDFormField* FGroupParent = nullptr;
    TqvFormFieldVals FFieldRec;
    std::unique_ptr<TqvFont> FFont;
    TqvPDColorValue FBackGround;
    TqvPDColorValue FBorderColorRec;
    bool FTransparent = false;
    TqvPDFormFieldOrientation FOrientation = ffo0;
    int FRotationAngle = 0;
    TqvFormFieldJustification FJustification = fjLeftJustified;
    TqvAcroFormFieldPreferences FPreferences = 0;
    TqvFormFieldHighlightMode FHighlightMode = fmNone;
    bool FNeedAppearences = false;
    int FZoomLevel = 100;
    bool FLockValue = false;
    bool FLockValueBroadcast = false;
    TqvPDXFADocument* FXFA = nullptr;
    std::vector<int> FTriggers;

private:
    // The /AP dictionary of the regenerated kinds; streams listed in FGeneratedAP are rewritten.
    std::unique_ptr<TqvPDDictionary> BuildAppearanceDict();
    // The appearances as generated last (key and object number), and whether they show the
    // current value.
    std::vector<std::pair<AnsiString, uint32_t>> FGeneratedAP;
    bool FAPCurrent = false;
    WideString FUnshownText;
    // The last regenerated appearance shows the value in fonts other than the /DA's, or in a
    // composite /DA font: a reader that redraws it would not show the same.
    bool FAPNoRedraw = false;
    // The next PrepareAP generates an appearance even for an unchanged field.
    bool FAPWanted = false;
};

// The dictionary an object is, else nullptr.
TqvPDDictionary* FieldDictOf(TqvPDBaseObject* Obj);
// An inheritable field entry: Key of the widget or of the nearest field above it whose value
// Accept takes (any value when Accept is nullptr); nullptr when none has one. A /Parent chain is
// followed 64 steps at most (a hostile file may make it cyclic).
TqvPDBaseObject* InheritedFieldEntry(TqvPDDictionary* Widget, const char* Key,
                                     bool (*Accept)(const TqvPDBaseObject*) = nullptr);
// A form text as the fields read it: a name's text (PDNameText), a string decoded as a text
// string.
WideString FieldTextOf(TqvPDBaseObject* Obj);
// What a password field shows for AText: one asterisk per character.
WideString MaskedText(const WideString& AText);
// The /DA text of the widget, else of the nearest field above it, else of the form (Form may be
// nullptr); empty when none has one.
WideString DefaultAppearanceText(TqvPDDictionary* Widget, TqvPDDictionary* Form);

} // namespace qv
