/*
 * Turns field dictionaries, page widgets and XFA nodes into objects of the matching field class,
 * and reads and writes the entries the kinds share. Getters mostly refresh a cached member from
 * the dictionary and fall back on that cache, so a field without a dictionary can work from its
 * members. Setters update the cache and, where they write, mark the dictionary as changed; many
 * also ask for redrawing. A widget without a name of its own works with a group parent: its value
 * goes up to that parent and out to the other widgets of the name, with a lock on the parent
 * ending the round trip.
 */
#include "authoring/PDFormField.h"

#include <algorithm>
#include <vector>

#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDSignatureField.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/XmlNodes.h"

namespace qv {

TqvPDDictionary* FieldDictOf(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

// An entry that Accept refuses does not end the search: with a test for integers, a /Q holding a
// name on the widget lets the integer /Q of its parent through. Visited dictionaries are not
// remembered, so the step limit alone ends a cyclic chain.
TqvPDBaseObject* InheritedFieldEntry(TqvPDDictionary* Widget, const char* Key, bool (*Accept)(const TqvPDBaseObject*))
{
    constexpr int kMaxChain = 64;
    TqvPDDictionary* d = Widget;
    for (int i = 0; d && i < kMaxChain; ++i, d = FieldDictOf(d->LookUp("Parent")))
        if (TqvPDBaseObject* v = d->LookUp(Key); v && (!Accept || Accept(v)))
            return v;
    return nullptr;
}

WideString FieldTextOf(TqvPDBaseObject* Obj)
{
    // A name object is no text string and is read by PDNameText; everything else, null included,
    // goes to PDTextOf.
    if (Obj && Obj->IsName())
        return PDNameText(static_cast<TqvPDName*>(Obj)->GetValue());
    return PDTextOf(Obj);
}

namespace {

// Value is written only on success, so callers can preload a default or keep a cached number. A
// null Dict counts as a missing entry, which lets a lookup result be passed in untested.
bool IntegerEntry(TqvPDDictionary* Dict, const char* Key, int& Value)
{
    TqvPDBaseObject* v = Dict ? Dict->LookUp(Key) : nullptr;
    if (!v || !v->IsInteger())
        return false;
    Value = static_cast<int>(static_cast<TqvPDInteger*>(v)->GetValue());
    return true;
}

// The field type /FT and the flags name; false for an unknown /FT.
bool KindOf(const AnsiString& Kind, int Flags, TqvFormFieldType& Type)
{
    if (Kind == "Btn") {
        // In -1 every bit is set and it would pass the push button test, so it is taken as no
        // flags at all. After that PushButton is tested before Radio: 0x18000, which has both
        // bits, gives a button.
        if (Flags == -1)
            Type = ftCheckBox;
        else if (Flags & FieldFlags::PushButton)
            Type = ftButton;
        else if (Flags & FieldFlags::Radio)
            Type = ftRadio;
        else
            Type = ftCheckBox;
    } else if (Kind == "Tx")
        Type = ftText;
    else if (Kind == "Ch")
        Type = (Flags & FieldFlags::Combo) ? ftComboBox : ftListBox;
    else if (Kind == "Sig")
        Type = ftSignature;
    else
        return false;
    return true;
}

// /Parent chains longer than this are not followed (a hostile file may make them cyclic).
constexpr int kMaxParentChain = 64;

// Dict must not be null; callers test it first. The dictionary takes over Value, and the changed
// mark is set in the same step so that no setter going through here can forget it.
void SetEntry(TqvPDDictionary* Dict, const char* Key, std::unique_ptr<TqvPDBaseObject> Value)
{
    Dict->SetKeyValue(Key, std::move(Value));
    Dict->SetIsChanged(true);
}

// The value -1 has the ReadOnly bit set too; as in KindOf it stands for no flags, hence not
// read-only.
bool ReadOnlyOf(int Flags)
{
    return Flags != -1 && (Flags & FieldFlags::ReadOnly) != 0;
}

} // namespace

// The font object is made at once, so GetFont has one to return before any SetFont.
TqvPDFormField::TqvPDFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject), FFont(std::make_unique<TqvFont>())
{
    SetAnnotType(annotWidget);
}

TqvPDFormField::TqvPDFormField() : FFont(std::make_unique<TqvFont>())
{
    SetAnnotType(annotWidget);
}

TqvPDFormField::~TqvPDFormField() = default;

std::unique_ptr<TqvPDFormField> TqvPDFormField::NewOfKind(TqvFormFieldType AType, TqvPDElementDoc* AParentDoc,
                                                          TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
{
    // The default constructors serve only when all three pointers are null. With a document or an
    // element but no dictionary, the full constructor is used and gets the null ABaseObject.
    const bool fresh = !ABaseObject && !AParentDoc && !AParentElement;
    std::unique_ptr<TqvPDFormField> field;
    // AType must be one of the enumerators: there is no default case, and the field is used right
    // after the switch.
    switch (AType) {
    case ftText:
        field = fresh ? std::make_unique<TqvPDFormTextField>()
                      : std::make_unique<TqvPDFormTextField>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftCheckBox:
        field = fresh ? std::make_unique<TqvPDFormCheckBox>()
                      : std::make_unique<TqvPDFormCheckBox>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftRadio:
        field = fresh ? std::make_unique<TqvPDFormRadioButton>()
                      : std::make_unique<TqvPDFormRadioButton>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftButton:
        field = fresh ? std::make_unique<TqvPDFormPushButton>()
                      : std::make_unique<TqvPDFormPushButton>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftSignature:
        field = fresh ? std::make_unique<TqvPDSignatureField>()
                      : std::make_unique<TqvPDSignatureField>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftListBox:
        field = fresh ? std::make_unique<TqvPDFormListBox>()
                      : std::make_unique<TqvPDFormListBox>(AParentDoc, AParentElement, ABaseObject);
        break;
    case ftComboBox:
        field = fresh ? std::make_unique<TqvPDFormComboBox>()
                      : std::make_unique<TqvPDFormComboBox>(AParentDoc, AParentElement, ABaseObject);
        break;
    }
    field->FFieldType = AType;
    return field;
}

// A dictionary with /FT looks for /Ff in itself and its direct parent only. One without /FT climbs
// until an ancestor has it, and flags above that ancestor are not looked at. For example, a kid
// holding just /Parent, under a field with /FT /Btn and /Ff 32768 (0x8000, the Radio bit), becomes
// a radio button. With no /Ff found the flags are 0.
std::unique_ptr<TqvPDFormField> TqvPDFormField::MakeFormField(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                              const TqvFormFieldVals& FieldRec,
                                                              TqvPDBaseObject* ABaseObject)
{
    TqvPDDictionary* dict = FieldDictOf(ABaseObject);
    TqvPDBaseObject* ft = dict ? dict->LookUp("FT") : nullptr;
    int flags = 0;
    if (dict && !ft) {
        // A field without a type of its own takes its nearest ancestor's, and the flags found
        // on the way up.
        bool haveFlags = IntegerEntry(dict, "Ff", flags);
        std::vector<const TqvPDDictionary*> chain{dict};
        for (TqvPDDictionary* d = FieldDictOf(dict->LookUp("Parent")); d && !ft && chain.size() < kMaxParentChain;
             d = FieldDictOf(d->LookUp("Parent"))) {
            // Meeting a dictionary twice means the chain is cyclic, and going on could find
            // nothing new.
            if (std::find(chain.begin(), chain.end(), d) != chain.end())
                break;
            chain.push_back(d);
            // The nearest /Ff wins. A separate bool is needed because 0 is a valid value: /Ff 0 on
            // the kid hides the flags of its ancestors.
            if (!haveFlags)
                haveFlags = IntegerEntry(d, "Ff", flags);
            ft = d->LookUp("FT");
        }
    } else if (dict && !IntegerEntry(dict, "Ff", flags))
        IntegerEntry(FieldDictOf(dict->LookUp("Parent")), "Ff", flags);
    // Also the way out for an ABaseObject that is no dictionary, as ft is then still null. An /FT
    // that is no name ended the climb and is refused here.
    if (!ft || !ft->IsName())
        return nullptr;
    TqvFormFieldType type;
    if (!KindOf(static_cast<TqvPDName*>(ft)->GetValue(), flags, type))
        return nullptr;
    auto field = NewOfKind(type, AParentDoc, AParentElement, ABaseObject);
    field->FFlag = flags;
    field->FIsReadOnly = ReadOnlyOf(flags);
    // The qualified name and the group parent are not set here; MakeWidgetField does that for
    // widgets.
    field->FFieldRec = FieldRec;
    return field;
}

namespace {

// The element name without its namespace prefix.
std::string LocalName(const TXmlNode& Node)
{
    const std::string name = Node.NodeName();
    // The cut is at the first colon, so "xfa:ui" and "ui" compare alike.
    const size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The kind an XFA widget element stands for; false for one that is no field. Absent attributes
// take the XFA defaults (a square check button, a drop-down list under the user's control).
bool KindOfXfaWidget(const TXmlNode& Widget, TqvFormFieldType& Type)
{
    const std::string name = LocalName(Widget);
    std::string value;
    if (name == "button")
        Type = ftButton;
    else if (name == "checkButton") {
        // Only an absent attribute takes the default. One that is present with an unknown value
        // makes the widget no field, and the caller goes on to the next.
        if (!Widget.Attribute("shape", value) || value == "square")
            Type = ftCheckBox;
        else if (value == "round")
            Type = ftRadio;
        else
            return false;
    } else if (name == "choiceList") {
        if (!Widget.Attribute("open", value) || value == "onEntry" || value == "userControl")
            Type = ftComboBox;
        else if (value == "always" || value == "multiSelect")
            Type = ftListBox;
        else
            return false;
    } else if (name == "textEdit" || name == "passwordEdit")
        Type = ftText;
    else
        return false;
    return true;
}

} // namespace

std::unique_ptr<TqvPDFormField> TqvPDFormField::MakeFormField(const TXmlNode& AFieldNode,
                                                              const TqvFormFieldVals& FieldRec)
{
    std::unique_ptr<TqvPDFormField> field;
    if (AFieldNode.IsNull())
        return field;
    for (const TXmlNode& ui : AFieldNode.Children()) {
        if (LocalName(ui) != "ui")
            continue;
        for (const TXmlNode& widget : ui.Children()) {
            TqvFormFieldType type;
            if (!KindOfXfaWidget(widget, type))
                continue;
            // The loops run on after a hit, so a field made from an earlier widget is destroyed
            // when a later one is recognised.
            field = NewOfKind(type, nullptr, nullptr, nullptr);
            field->FFieldType = type;
            field->FFieldRec = FieldRec;
            // KindOfXfaWidget reports textEdit and passwordEdit both as ftText, so the element
            // name is read again to tell a password field.
            auto* text = dynamic_cast<TqvPDFormTextField*>(field.get());
            if (text && LocalName(widget) == "passwordEdit") {
                text->SetIsPasswordField(true);
                field->FFlag |= FieldFlags::Password;
            }
        }
    }
    return field;
}

std::unique_ptr<TqvPDFormField> TqvPDFormField::MakeWidgetField(TqvPDElementDoc* AParentDoc,
                                                                TqvPDElement* AParentElement,
                                                                TqvPDBaseObject* AWidget,
                                                                std::unique_ptr<TqvPDFormField>& AGroupParent)
{
    // Cleared before any return, so a failed call never leaves the caller with the group parent of
    // an earlier widget.
    AGroupParent.reset();
    TqvPDDictionary* widget = FieldDictOf(AWidget);
    if (!widget)
        return nullptr;
    // A widget without /Parent may still be listed in a field's /Kids: the catalog's reading of
    // the field tree gives it the entry.
    if (!widget->LookupRefObj("FT") && !FieldDictOf(widget->LookUp("Parent")) && AParentDoc)
        if (TqvPDCatalog* catalog = AParentDoc->GetCatalog())
            catalog->GetFormFieldCount();
    TqvPDName* ft = nullptr;
    int flags = 0;
    bool haveFlags = false;
    TqvPDDictionary* named = nullptr;
    std::vector<const TqvPDBaseObject*> chain;
    // One walk collects the type, the flags and the nearest dictionary with /T, each kept from its
    // first hit. Unlike MakeFormField it does not stop at /FT, because the qualified name needs
    // the chain up to its top. An /FT that is no name is passed over.
    for (TqvPDDictionary* d = widget; d && chain.size() < kMaxParentChain; d = FieldDictOf(d->LookUp("Parent"))) {
        // A cyclic chain ends at the first repeated dictionary; otherwise its names would be
        // joined over and over.
        if (std::find(chain.begin(), chain.end(), d) != chain.end())
            break;
        chain.push_back(d);
        if (TqvPDBaseObject* v = d->LookUp("FT"); !ft && v && v->IsName())
            ft = static_cast<TqvPDName*>(v);
        if (!haveFlags)
            haveFlags = IntegerEntry(d, "Ff", flags);
        if (!named && d->LookUp("T"))
            named = d;
    }
    TqvFormFieldType type;
    if (!ft || !KindOf(ft->GetValue(), flags, type))
        return nullptr;
    // The partial names from the top of the chain down, as the catalog's fields have them.
    WideString qualified;
    // Dictionaries without /T add nothing. With "address" at the top, an unnamed level below it
    // and "city" on the widget, the result is "address.city". The test for empty keeps a dot from
    // leading the name.
    for (auto d = chain.rbegin(); d != chain.rend(); ++d)
        if (TqvPDBaseObject* t = static_cast<const TqvPDDictionary*>(*d)->LookUp("T"))
            qualified = qualified.empty() ? PDTextOf(t) : qualified + u"." + PDTextOf(t);
    auto field = NewOfKind(type, AParentDoc, AParentElement, AWidget);
    field->FFlag = flags;
    field->FIsReadOnly = ReadOnlyOf(flags);
    field->FFullQualifiedName = qualified;
    // A widget with /T of its own, or with no name anywhere up the chain, gets no group parent and
    // handles its value itself. Kind and flags are handed over from the walk because the named
    // dictionary may hold neither: they can lie below or above it. The field keeps a plain
    // pointer, so AGroupParent has to outlive it.
    if (named && named != widget) {
        AGroupParent = NewOfKind(type, AParentDoc, AParentElement, named);
        AGroupParent->FFlag = flags;
        AGroupParent->FFullQualifiedName = qualified;
        field->FGroupParent = AGroupParent.get();
    }
    return field;
}

std::unique_ptr<TqvPDFormField> TqvPDFormField::Clone()
{
    return nullptr;
}

// ---- names and values ----

WideString TqvPDFormField::GetFieldNameText()
{
    // The widget's own /T goes before the group parent's. With neither, the name last read or set
    // is returned, which is how a field without a dictionary answers.
    for (TqvPDFormField* f : {this, FGroupParent}) {
        TqvPDDictionary* dict = f ? FieldDictOf(f->FBaseObject) : nullptr;
        if (TqvPDBaseObject* t = dict ? dict->LookUp("T") : nullptr) {
            FFieldName = PDTextOf(t);
            return FFieldName;
        }
    }
    return FFieldName;
}

AnsiString TqvPDFormField::GetFieldName()
{
    return WideToAnsi(GetFieldNameText());
}

// The name goes into this field's own dictionary, even if it was read from the group parent until
// now. The widget then has a /T of its own, and SetValue no longer removes its /V.
void TqvPDFormField::SetFieldName(const AnsiString& Value)
{
    FFieldName = AnsiToWide(Value);
    if (TqvPDDictionary* dict = Dict())
        SetEntry(dict, "T", std::make_unique<TqvPDString>(Value, false));
    MarkNeedAppearances();
}

void TqvPDFormField::SetFieldNameText(const WideString& Value)
{
    FFieldName = Value;
    if (TqvPDDictionary* dict = Dict())
        SetEntry(dict, "T", TqvPDString::CreateForText(Value));
    MarkNeedAppearances();
}

AnsiString TqvPDFormField::GetAltFieldName()
{
    for (TqvPDFormField* f : {this, FGroupParent}) {
        TqvPDDictionary* dict = f ? FieldDictOf(f->FBaseObject) : nullptr;
        if (TqvPDBaseObject* t = dict ? dict->LookUp("TU") : nullptr) {
            FAltFieldName = WideToAnsi(PDTextOf(t));
            break;
        }
    }
    return FAltFieldName;
}

void TqvPDFormField::SetAltFieldName(const AnsiString& Value)
{
    FAltFieldName = Value;
    if (TqvPDDictionary* dict = Dict()) {
        // The text goes where GetAltFieldName will find it first: into the dictionary that already
        // has /TU, the widget's before the group parent's. If neither has one, the group parent's
        // dictionary is preferred, so that the widgets sharing it share the text.
        TqvPDDictionary* target = nullptr;
        for (TqvPDFormField* f : {this, FGroupParent}) {
            TqvPDDictionary* d = f ? FieldDictOf(f->FBaseObject) : nullptr;
            if (d && d->LookUp("TU")) {
                target = d;
                break;
            }
        }
        if (!target)
            target = FGroupParent && FGroupParent->Dict() ? FGroupParent->Dict() : dict;
        SetEntry(target, "TU", std::make_unique<TqvPDString>(Value, false));
    }
    MarkNeedAppearances();
}

AnsiString TqvPDFormField::GetDefaultValue()
{
    // Only the field's own /DV is looked at, not those up the chain. A value that is neither
    // string nor name leaves the cached default as it was.
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* dv = dict->LookUp("DV"); dv && (dv->IsString() || dv->IsName()))
            FDefaultValue = WideToAnsi(FieldTextOf(dv));
    return FDefaultValue;
}

void TqvPDFormField::SetDefaultValue(const AnsiString& Value)
{
    FDefaultValue = Value;
    if (TqvPDDictionary* dict = Dict())
        SetEntry(dict, "DV", std::make_unique<TqvPDString>(Value, false));
    MarkNeedAppearances();
}

WideString TqvPDFormField::GetValue()
{
    // The group parent's value is just the starting point: a /V in the widget's own dictionary
    // replaces it below. That is why SetValue removes such an entry from a widget without /T.
    if (FGroupParent)
        FValue = FGroupParent->GetValue();
    TqvPDDictionary* dict = Dict();
    TqvPDBaseObject* v = dict ? dict->LookUp("V") : nullptr;
    if (!v)
        return FValue;
    // The cache is rebuilt from the items. The strings One and Two give "One", a return, "Two" and
    // a closing return; the names A and B give "AB" with nothing between. Items of other types are
    // skipped.
    if (v->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(v);
        FValue.clear();
        for (int i = 0; i < array->GetLength(); ++i) {
            TqvPDBaseObject* item = array->Get(i);
            if (item && item->IsName())
                FValue += FieldTextOf(item);
            else if (item && item->IsString())
                FValue += PDTextOf(item) + u"\r";
        }
    } else if (v->IsName() || v->IsString())
        FValue = FieldTextOf(v);
    return FValue;
}

WideString TqvPDFormField::GetGroupParentValue()
{
    return FGroupParent ? FGroupParent->GetValue() : WideString();
}

bool TqvPDFormField::NormalizeValue(WideString&)
{
    return true;
}

bool TqvPDFormField::AcceptsValue(const WideString& Value)
{
    // NormalizeValue may rewrite its argument, so it works on a copy. The group parent is asked
    // only after the widget has refused.
    WideString value = Value;
    // A widget knows its own states; its group parent those of every widget of the field.
    return NormalizeValue(value) || (FGroupParent && FGroupParent->NormalizeValue(value));
}

bool TqvPDFormField::CutsValue(const WideString& Value)
{
    // Only /MaxLen cuts: a choice's export value given for its display text may be a prefix of it.
    auto* text = dynamic_cast<TqvPDFormTextField*>(this);
    // Other kinds, and text fields whose maximum length is 0 or less, have no limit to cut at.
    if (!text || text->GetMaxLength() <= 0)
        return false;
    WideString value = Value;
    if (!NormalizeValue(value) && !(FGroupParent && FGroupParent->NormalizeValue(value)))
        return false;
    // A cut leaves a shorter text that is still the start of the original: "abcdef" normalised to
    // "abc" counts, while one normalised to "abd" was altered in another way and does not.
    return value.size() < Value.size() && Value.compare(0, value.size(), value) == 0;
}

void TqvPDFormField::SetValue(const WideString& AValue)
{
    WideString Value = AValue;
    // Must come before any member is touched: a refused value then leaves cache, dictionary and
    // changed mark alone, and OnValueChange is not called.
    if (!NormalizeValue(Value) && !(FGroupParent && FGroupParent->NormalizeValue(Value)))
        return;
    // A value set gets its appearance made even when it equals the cached one: what the field
    // showed may be stale (an empty /V under an appearance of an old value).
    SetChanged(true);
    FAPCurrent = false;
    FValue = Value;
    // Radio widgets too: the group holds /V and switches every widget's /AS.
    if (FGroupParent) {
        // A widget without a name of its own shows its field's value: an old /V of its own
        // would stand in front of it.
        if (TqvPDDictionary* dict = Dict(); dict && !dict->LookUp("T"))
            dict->Remove("V");
        // Setting the other widgets of the name can lead back to SetValue on a widget with the
        // same group parent. The lock sits on the parent, so such a nested call still updates its
        // own widget but does not forward again. It is held over both calls, because the group
        // parent's SetValue and the broadcast can each start the round again.
        if (!FGroupParent->FLockValue) {
            FGroupParent->FLockValue = true;
            FGroupParent->SetValue(Value);
            // The other widgets of this field; a field elsewhere that only shares the partial
            // name is another field.
            if (FParentDoc)
                FParentDoc->SetQualifiedFormValue(FFullQualifiedName, Value);
            FGroupParent->FLockValue = false;
        }
    } else if (Dict())
        WriteValue(Value);
    // Called last, when cache and dictionary already hold the value. With a group parent, that
    // parent's own handler has run before this one, unless the lock kept the value from being
    // forwarded.
    if (OnValueChange)
        OnValueChange(this);
}

void TqvPDFormField::WriteValue(const WideString& Value)
{
    SetEntry(Dict(), "V", TqvPDString::CreateForHex(Value));
}

// ---- flags ----

void TqvPDFormField::WriteFlagBit(int Mask, bool On)
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return;
    // The dictionary's own /Ff is read again first, so bits changed there since loading survive.
    // Without one, FFlag still holds the inherited flags, and they are copied down with the
    // change: an inherited 2 (Required) with ReadOnly switched on is written as 3 into the
    // widget's own dictionary.
    IntegerEntry(dict, "Ff", FFlag);
    FFlag = On ? (FFlag | Mask) : (FFlag & ~Mask);
    SetEntry(dict, "Ff", std::make_unique<TqvPDInteger>(FFlag));
}

void TqvPDFormField::SetIsReadOnly(bool Value)
{
    FIsReadOnly = Value;
    WriteFlagBit(FieldFlags::ReadOnly, Value);
    MarkNeedAppearances();
}

TqvAcroFormFieldPreferences TqvPDFormField::GetPreferences()
{
    // Flags and preferences number their bits separately and are matched one by one. Starting from
    // no preferences, ReadOnly with NoExport gives bits 0 and 2, that is 5.
    if (Dict()) {
        if (FlagBit(FieldFlags::ReadOnly))
            FPreferences |= 1 << afpdReadOnly;
        if (FlagBit(FieldFlags::Required))
            FPreferences |= 1 << afpdRequired;
        if (FlagBit(FieldFlags::NoExport))
            FPreferences |= 1 << afpdNoExport;
    }
    return FPreferences;
}

// ---- appearance characteristics ----

TqvPDDictionary* TqvPDFormField::ReadMK()
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return nullptr;
    if (TqvPDDictionary* mk = FieldDictOf(dict->LookUp("MK")))
        return mk;
    // A field dictionary above its widgets may have no /MK, so the first kid with one answers for
    // it. This is for reading only: OwnMK does not turn to the kids, and colours are written to
    // the field itself.
    return FieldDictOf(GetKidMK());
}

TqvPDDictionary* TqvPDFormField::OwnMK(bool AMake)
{
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return nullptr;
    if (TqvPDDictionary* mk = FieldDictOf(dict->LookUp("MK")))
        return mk;
    // Lets SetTransparent look for colours to empty without adding a dictionary that would have
    // none.
    if (!AMake)
        return nullptr;
    dict->SetKeyValue("MK", std::make_unique<TqvPDDictionary>(nullptr));
    dict->SetIsChanged(true);
    // The new dictionary was moved into its owner above, so the pointer to work with is fetched
    // from there.
    return FieldDictOf(dict->LookUp("MK"));
}

TqvPDBaseObject* TqvPDFormField::GetKidMK()
{
    TqvPDDictionary* dict = Dict();
    TqvPDBaseObject* kidsObj = dict ? dict->LookUp("Kids") : nullptr;
    if (!kidsObj || !kidsObj->IsArray())
        return nullptr;
    auto* kids = static_cast<TqvPDArray*>(kidsObj);
    // Only direct kids are searched, in order; a kid that is no dictionary or has no /MK is passed
    // over.
    for (int i = 0; i < kids->GetLength(); ++i)
        if (TqvPDDictionary* kid = FieldDictOf(kids->Get(i)))
            if (TqvPDDictionary* mk = FieldDictOf(kid->LookUp("MK")))
                return mk;
    return nullptr;
}

void TqvPDFormField::ReadColor(const char* Key, TqvPDColorValue& Color)
{
    TqvPDDictionary* mk = ReadMK();
    TqvPDBaseObject* obj = mk ? mk->LookUp(Key) : nullptr;
    if (!obj || !obj->IsArray())
        return;
    auto* array = static_cast<TqvPDArray*>(obj);
    const int n = array->GetLength();
    if (n != 1 && n != 3 && n != 4)
        return;
    // The numbers are gathered here first and copied only when all of them are valid, so a bad
    // third item cannot leave Color half old and half new.
    double values[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        TqvPDBaseObject* item = array->Get(i);
        if (!item || !item->IsNumber())
            return;
        values[i] = item->GetNumberValue();
    }
    // Gray fills the first three components alike: a single 0.5 becomes 0.5, 0.5, 0.5. The fourth
    // component keeps what it held, for gray and RGB alike.
    if (n == 1) {
        Color.ColorSpace = TqvPDColorSpaceType::DeviceGray;
        Color.Values[0] = Color.Values[1] = Color.Values[2] = values[0];
    } else {
        Color.ColorSpace = n == 3 ? TqvPDColorSpaceType::DeviceRGB : TqvPDColorSpaceType::DeviceCMYK;
        for (int i = 0; i < n; ++i)
            Color.Values[i] = values[i];
    }
}

void TqvPDFormField::WriteColor(const char* Key, const TqvPDColorValue& Color)
{
    TqvPDDictionary* mk = OwnMK(true);
    if (!mk)
        return;
    TqvPDBaseObject* obj = mk->LookUp(Key);
    if (obj && obj->IsArray()) {
        // The record holds four components: a longer array is cut, a shorter one filled to three.
        auto* array = static_cast<TqvPDArray*>(obj);
        while (array->GetLength() > 4)
            array->Remove(array->GetLength() - 1);
        for (int i = 0; i < array->GetLength(); ++i)
            array->SetValue(std::make_unique<TqvPDReal>(Color.Values[i]), i);
        // The current length is also the index of the next component. An array of one number has
        // just had Values[0] written, and Values[1] and Values[2] follow.
        while (array->GetLength() < 3)
            array->Add(std::make_unique<TqvPDReal>(Color.Values[array->GetLength()]));
        array->SetIsChanged(true);
    } else {
        auto array = std::make_unique<TqvPDArray>(nullptr);
        for (int i = 0; i < 3; ++i)
            array->Add(std::make_unique<TqvPDReal>(Color.Values[i]));
        mk->SetKeyValue(Key, std::move(array));
    }
    mk->SetIsChanged(true);
}

TqvPDColorValue TqvPDFormField::GetBackGroundColor()
{
    ReadColor("BG", FBackGround);
    return FBackGround;
}

void TqvPDFormField::SetBackGroundColor(const TqvPDColorValue& Value)
{
    FBackGround = Value;
    WriteColor("BG", Value);
}

TqvPDColorValue TqvPDFormField::GetBorderColor()
{
    ReadColor("BC", FBorderColorRec);
    return FBorderColorRec;
}

void TqvPDFormField::SetBorderColor(const TqvPDColorValue& Value)
{
    FBorderColorRec = Value;
    WriteColor("BC", Value);
}

bool TqvPDFormField::GetTransparent()
{
    if (!Dict())
        return FTransparent;
    TqvPDDictionary* mk = ReadMK();
    if (!mk)
        return false;
    auto filled = [&](const char* Key) {
        TqvPDBaseObject* a = mk->LookUp(Key);
        return a && a->IsArray() && static_cast<TqvPDArray*>(a)->GetLength() > 0;
    };
    // An absent array and an empty one both mean no colour, and both entries must be without one:
    // an empty /BG beside a /BC of one number is not transparent.
    FTransparent = !filled("BG") && !filled("BC");
    return FTransparent;
}

void TqvPDFormField::SetTransparent(bool Value)
{
    FTransparent = Value;
    if (Value)
        if (TqvPDDictionary* mk = OwnMK(false)) {
            // The arrays are emptied, not removed. GetTransparent reads length 0 as no colour, and
            // ReadColor ignores such an array, so the cached colours stay.
            for (const char* key : {"BG", "BC"})
                if (TqvPDBaseObject* a = mk->LookUp(key); a && a->IsArray()) {
                    auto* array = static_cast<TqvPDArray*>(a);
                    while (array->GetLength() > 0)
                        array->Remove(array->GetLength() - 1);
                    array->SetIsChanged(true);
                }
            mk->SetIsChanged(true);
        }
    MarkNeedAppearances();
}

TqvPDFormFieldOrientation TqvPDFormField::GetOrientation()
{
    if (!Dict())
        return FOrientation;
    // A missing /R means 0 degrees here, not the cached orientation. The cached one answers only
    // without a dictionary or for an angle outside the four cases, such as 45 or 360.
    int r = 0;
    IntegerEntry(ReadMK(), "R", r);
    switch (r) {
    case 0: return ffo0;
    case 90: return ffo90;
    case 180: return ffo180;
    case 270: return ffo270;
    default: return FOrientation;
    }
}

int TqvPDFormField::GetRotationAngle()
{
    // Unlike GetOrientation, a missing /R leaves the cached angle in force, and any integer is
    // passed on as it is.
    if (Dict())
        IntegerEntry(ReadMK(), "R", FRotationAngle);
    return FRotationAngle;
}

void TqvPDFormField::SetRotationAngle(int Value)
{
    if (Value != FRotationAngle)
        SetChanged(true);
    FRotationAngle = Value;
}

TqvFormFieldJustification TqvPDFormField::GetJustification()
{
    // /Q is inherited, from the fields above and then the form.
    TqvPDBaseObject* v = Dict() ? InheritedFieldEntry(Dict(), "Q", [](const TqvPDBaseObject* V) { return V->IsInteger(); })
                                : nullptr;
    // The form's /Q is the last resort, asked only when no field in the chain has an integer one.
    if (!v && Dict()) {
        TqvPDCatalog* cat = FParentDoc ? FParentDoc->GetCatalog() : nullptr;
        TqvPDDictionary* form = cat ? FieldDictOf(cat->GetAcroFormField()) : nullptr;
        if (TqvPDBaseObject* q = form ? form->LookUp("Q") : nullptr; q && q->IsInteger())
            v = q;
    }
    if (v) {
        const int64_t q = static_cast<TqvPDInteger*>(v)->GetValue();
        // The range is tested before the cast, as the enumeration has just the values 0 to 2. The
        // search above tests only the type, so a /Q of 5 on the widget hides a valid one on its
        // parent, and the cached justification is returned.
        if (q >= 0 && q <= 2)
            FJustification = static_cast<TqvFormFieldJustification>(q);
    }
    return FJustification;
}

void TqvPDFormField::SetJustification(TqvFormFieldJustification Value)
{
    FJustification = Value;
    if (TqvPDDictionary* dict = Dict())
        SetEntry(dict, "Q", std::make_unique<TqvPDInteger>(static_cast<int>(Value)));
    MarkNeedAppearances();
}

// ---- NeedAppearances ----

namespace {

// Null when the document, its catalog or the form is missing, so callers need a single test.
TqvPDDictionary* AcroFormOf(TqvPDElementDoc* Doc)
{
    TqvPDCatalog* cat = Doc ? Doc->GetCatalog() : nullptr;
    return cat ? FieldDictOf(cat->GetAcroFormField()) : nullptr;
}

} // namespace

bool TqvPDFormField::GetNeedAppearances()
{
    if (!Dict())
        return FNeedAppearences;
    if (TqvPDDictionary* form = AcroFormOf(FParentDoc))
        if (TqvPDBaseObject* na = form->LookUp("NeedAppearances");
            na && na->IsBoolean() && static_cast<TqvPDBoolean*>(na)->GetValue())
            FNeedAppearences = true;
    return FNeedAppearences;
}

// The entry belongs to the form, so setting it through one field speaks for the whole document. A
// field without a dictionary keeps the wish in its member only.
void TqvPDFormField::SetNeedAppearances(bool AValue)
{
    FNeedAppearences = AValue;
    if (Dict())
        if (TqvPDDictionary* form = AcroFormOf(FParentDoc))
            SetEntry(form, "NeedAppearances", std::make_unique<TqvPDBoolean>(AValue));
}

void TqvPDFormField::MarkNeedAppearances()
{
    // Asking first spares the form a needless write and changed mark when redrawing is already
    // requested.
    if (!GetNeedAppearances())
        SetNeedAppearances(true);
}

TqvPDXFADocument* TqvPDFormField::GetXFADocument()
{
    // A null result is not remembered: the catalog is asked again on each call until it gives a
    // document.
    if (!FXFA && Dict() && FParentDoc)
        if (TqvPDCatalog* catalog = FParentDoc->GetCatalog())
            FXFA = catalog->GetPDXFADoc();
    return FXFA;
}

AnsiString TqvPDFormField::StripIndexSuffix(const AnsiString& AName, char AChar)
{
    // AChar only decides whether to cut; the cut itself is at the first "[". With "[" as AChar,
    // "city[0]" becomes "city"; with a dot, "form[0].city" becomes "form". If AChar occurs but no
    // "[" does, the name comes back whole.
    if (AName.find(AChar) == AnsiString::npos)
        return AName;
    return AName.substr(0, AName.find('['));
}

void TqvPDFormField::SetFont(std::unique_ptr<TqvFont> Value)
{
    // The previous font is destroyed here, so a pointer obtained from GetFont earlier must not be
    // used afterwards.
    FFont = std::move(Value);
}

} // namespace qv
