// Form field creation on a page: the form dictionary, field and widget dictionaries of the seven
// kinds, their appearance streams drawn from the field templates, actions by trigger, and the
// registration of the new field in the document's and the page's lists.
#include <algorithm>
#include <cmath>

#include "authoring/PDAction.h"
#include "authoring/PDFieldAppearance.h"
#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormField.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignature.h"
#include "authoring/PDSignatureAppearance.h"
#include "authoring/PDSignatureField.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDBoolean.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

using namespace FieldAppearance;

namespace {

// The kinds that the switches below branch on. kNone stands for a null pointer or a class not
// listed here, and AddFormField refuses such a field before anything is written.
enum TKind { kPush, kCheck, kRadio, kText, kCombo, kList, kSignature, kNone };

// Tests the classes in turn and returns the first match. A null F fails each cast and ends as
// kNone. Combo and list boxes share the base TqvPDFormChoiceBox, so the tests name the two classes
// themselves and not that base.
TKind KindOfField(TqvPDFormField* F)
{
    if (dynamic_cast<TqvPDFormPushButton*>(F))
        return kPush;
    if (dynamic_cast<TqvPDFormCheckBox*>(F))
        return kCheck;
    if (dynamic_cast<TqvPDFormRadioButton*>(F))
        return kRadio;
    if (dynamic_cast<TqvPDFormTextField*>(F))
        return kText;
    if (dynamic_cast<TqvPDFormComboBox*>(F))
        return kCombo;
    if (dynamic_cast<TqvPDFormListBox*>(F))
        return kList;
    if (dynamic_cast<TqvPDSignatureField*>(F))
        return kSignature;
    return kNone;
}

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

std::unique_ptr<TqvPDName> Name(const AnsiString& V)
{
    return std::make_unique<TqvPDName>(V);
}

std::unique_ptr<TqvPDString> Str(const AnsiString& V)
{
    return std::make_unique<TqvPDString>(V, false);
}

std::unique_ptr<TqvPDInteger> Int(int64_t V)
{
    return std::make_unique<TqvPDInteger>(V);
}

std::unique_ptr<TqvPDArray> RealArray(TqvPDObjectDoc* Doc, std::initializer_list<double> Values)
{
    auto array = std::make_unique<TqvPDArray>(Doc);
    for (double v : Values)
        array->Add(std::make_unique<TqvPDReal>(v));
    return array;
}

// A text value: PDFDocEncoding when every character has a byte there, else UTF-16BE with its mark.
std::unique_ptr<TqvPDString> TextValue(const WideString& V)
{
    return TqvPDString::CreateForText(V);
}

// The array under Key of Dict, made (direct) when missing; nullptr when Key holds something else.
TqvPDArray* OwnArray(TqvPDDictionary* Dict, const char* Key)
{
    TqvPDBaseObject* v = Dict->LookUp(Key);
    if (!v) {
        Dict->Add(Key, std::make_unique<TqvPDArray>(Dict->GetParentDoc()));
        // The new array now belongs to the dictionary, so it is marked as changed and looked up
        // again to get the pointer to return.
        Dict->SetIsChanged(true);
        v = Dict->LookUp(Key);
    }
    return AsArray(v);
}

// Works as OwnArray does, for a dictionary: one is made when the key is missing, and nullptr comes
// back when the key holds another type, so callers have to test the result.
TqvPDDictionary* OwnDict(TqvPDDictionary* Dict, const char* Key)
{
    TqvPDBaseObject* v = Dict->LookUp(Key);
    if (!v) {
        Dict->Add(Key, std::make_unique<TqvPDDictionary>(Dict->GetParentDoc()));
        Dict->SetIsChanged(true);
        v = Dict->LookUp(Key);
    }
    return AsDict(v);
}

// The list gets a reference, not the object itself, so Obj must already have been added to the
// document. The callers here pass dictionaries made through AddNewObject.
void Append(TqvPDArray* List, const TqvPDBaseObject* Obj)
{
    List->Add(RefTo(Obj));
    List->SetIsChanged(true);
}

// The results are character codes for the symbol font, not text to read: csCircle gives "l", which
// that font draws as a dot. A symbol outside the listed ones falls back to the usual mark of the
// kind, a dot for radio items and a check for check boxes.
const char* SelectionChar(TqvSelectionSymbol S, bool ARadio)
{
    switch (S) {
    case csCheck: return "4";
    case csCircle: return "l";
    case csCross: return "8";
    case csDiamond: return "u";
    case csSquare: return "n";
    case csStar: return "H";
    }
    return ARadio ? "l" : "4";
}

// Gives the one-letter style names that PDF defines for /S of a border style dictionary. Any style
// not listed is written as solid.
const char* BorderStyleName(TqvAnnotBorderStyle S)
{
    switch (S) {
    case absDashed: return "D";
    case absBeveled: return "B";
    case absInset: return "I";
    case absUnderline: return "U";
    default: return "S";
    }
}

int Degrees(TqvPDFormFieldOrientation O)
{
    return O == ffo90 ? 90 : O == ffo180 ? 180 : O == ffo270 ? 270 : 0;
}

// /Ff and /F of a field by the flag tables.
void GetFieldFlags(TqvPDFormField* F, int& Ff, int& AF)
{
    Ff = 0;
    // The preferences are a bit set in which each enum value is a bit position, so each is shifted
    // before the test. The FieldFlags constants are masks already and are combined as they are.
    const TqvAcroFormFieldPreferences prefs = F->GetPreferences();
    if (prefs & (1 << afpdReadOnly))
        Ff |= FieldFlags::ReadOnly;
    if (prefs & (1 << afpdRequired))
        Ff |= FieldFlags::Required;
    if (prefs & (1 << afpdNoExport))
        Ff |= FieldFlags::NoExport;
    if (dynamic_cast<TqvPDFormPushButton*>(F))
        Ff |= FieldFlags::PushButton;
    else if (auto* t = dynamic_cast<TqvPDFormTextField*>(F)) {
        if (t->GetIsPasswordField())
            Ff |= FieldFlags::Password;
        if (t->GetIsMultiLine())
            Ff |= FieldFlags::Multiline;
        if (t->GetIsFileSelect())
            Ff |= FieldFlags::FileSelect;
        if (t->GetIsDoNotSpellCheck())
            Ff |= FieldFlags::DoNotSpellCheck;
        if (t->GetIsDoNotScroll())
            Ff |= FieldFlags::DoNotScroll;
        // Comb cells divide the box by the maximum length, so the flag needs a length above 0. PDF
        // gives Comb a meaning only when Multiline, Password and FileSelect are clear, so those
        // three are dropped even if they were set just above.
        if (t->GetIsComb() && t->GetMaxLength() > 0) {
            Ff |= FieldFlags::Comb;
            Ff &= ~(FieldFlags::Multiline | FieldFlags::Password | FieldFlags::FileSelect);
        }
    } else if (auto* c = dynamic_cast<TqvPDFormComboBox*>(F)) {
        // Combo and list boxes are both written with /FT Ch, and this bit is what tells a reader
        // which of the two it has.
        Ff |= FieldFlags::Combo;
        if (c->GetIsSortedList())
            Ff |= FieldFlags::Sort;
        if (c->GetIsEditable())
            Ff |= FieldFlags::Edit;
    } else if (auto* l = dynamic_cast<TqvPDFormListBox*>(F)) {
        if (l->GetIsSortedList())
            Ff |= FieldFlags::Sort;
        Ff &= ~FieldFlags::Combo;
        if (l->GetIsMultiSelect())
            Ff |= FieldFlags::MultiSelect;
    }
    // Every flag but LockedContents; a field always prints.
    AF = 4 | (F->GetFlags().Bits() & 0x1FF);
}

void AddFlags(TqvPDFormField* F, TqvPDDictionary* D)
{
    int ff = 0, f = 0;
    GetFieldFlags(F, ff, f);
    D->Add("Ff", Int(ff));
    D->Add("F", Int(f));
}

// The rotation of the page decides the orientation of the field. Only a value other than 0, 90,
// 180 or 270, such as 450, keeps the orientation the field already had.
TqvPDFormFieldOrientation OrientationOfRotate(int R, TqvPDFormFieldOrientation Current)
{
    switch (R) {
    case 0: return ffo0;
    case 90: return ffo90;
    case 180: return ffo180;
    case 270: return ffo270;
    default: return Current;
    }
}

} // namespace

// Working state of one AddFormField call, passed by reference through the building methods. The
// pointers are borrowed: the objects belong to the document.
struct TqvPDPage::TFieldCreation {
    // Set by AddFormField before any field dictionary is built. The methods below use it without a
    // null test.
    TqvPDDictionary* Form = nullptr;
    // The field's orientation after the page rotation was applied. Radio items are placed and
    // drawn with this value too, not with one of their own.
    TqvPDFormFieldOrientation Orientation = ffo0;
    // The resource name of the font the last appearance stream used.
    AnsiString FontTag;
    // The widgets written, for the page's lists.
    std::vector<TqvPDBaseObject*> Widgets;
};

// Turns a rectangle given as seen on the page into user space. Two opposite corners are mapped on
// their own, and since a turn can swap which one is lower or further left, the result is put in
// order with min and max.
void TqvPDPage::MapFieldRect(const TqvPDRect& R, int AOrientation, TqvPDRect& M)
{
    static constexpr int kTurns[] = {0, 90, 180, 270};
    // The orientation serves as an index, so ffo0 to ffo270 have to be numbered 0 to 3 in that
    // order. A value outside that range counts as no turn.
    const int turn = AOrientation >= 0 && AOrientation < 4 ? kTurns[AOrientation] : 0;
    double u1, v1, u2, v2;
    SeenToUser(R.GetLeft(), R.GetTop(), turn, u1, v1);
    SeenToUser(R.GetRight(), R.GetBottom(), turn, u2, v2);
    M.SetValues(std::min(u1, u2), std::min(v1, v2), std::max(u1, u2), std::max(v1, v2));
}

// Goes the other way from MapFieldRect: user space in, distances from the seen left and top edges
// out. With no rotation, a page height of 800 and the origin at 0, the corners (100, 700) and
// (200, 750) become left 100, top 50, right 200, bottom 100.
void TqvPDPage::SeenRectOf(const TqvPDRect& R, TqvPDRect& M)
{
    const double pw = GetPageWidth(), ph = GetPageHeight();
    double ox = 0, oy = 0;
    TqvPDRect box;
    // The visible box need not start at 0,0 and its corners may come in either order, so the
    // smaller coordinates are the origin to subtract. Without a box the origin stays 0,0.
    if (GetVisibleBox(box)) {
        ox = std::min(box.GetLeft(), box.GetRight());
        oy = std::min(box.GetTop(), box.GetBottom());
    }
    const int rotate = GetRotate();
    // The inverse of the canvas's mapping: seen x and seen top for a point of user space.
    auto seen = [&](double UX, double UY, double& X, double& T) {
        const double u = UX - ox, v = UY - oy;
        // The formulas take pw and ph as the page size before rotation. At 270 with a 600 by 800
        // page, the point u 100, v 700 gives X = 800 - 700 = 100 and T = 600 - 100 = 500. A
        // rotation not listed is treated as 0.
        switch (rotate) {
        case 90: X = v; T = u; break;
        case 180: X = pw - u; T = v; break;
        case 270: X = ph - v; T = pw - u; break;
        default: X = u; T = ph - v; break;
        }
    };
    double x1, t1, x2, t2;
    seen(R.GetLeft(), R.GetTop(), x1, t1);
    seen(R.GetRight(), R.GetBottom(), x2, t2);
    M.SetValues(std::min(x1, x2), std::min(t1, t2), std::max(x1, x2), std::max(t1, t2));
}

// Writes the entries shared by the widgets of all kinds. ANames is false for radio items, because
// the name belongs to the group's dictionary, and a /T on an item would make it a named field of
// its own.
void TqvPDPage::AddWidgetEntries(TFieldCreation& C, TqvPDFormField* AField, TqvPDDictionary* ADict, bool ANames)
{
    ADict->Add("Type", Name("Annot"));
    ADict->Add("Subtype", Name("Widget"));
    TqvPDRect m;
    const TqvPDRect& r = *AField->GetRect();
    // An empty rectangle marks an invisible field (a signature without appearance): it stays empty
    // instead of landing at a page corner.
    if (r.GetLeft() != 0 || r.GetTop() != 0 || r.GetRight() != 0 || r.GetBottom() != 0)
        MapFieldRect(r, C.Orientation, m);
    else
        m.SetValues(0, 0, 0, 0);
    // MapFieldRect stores the smaller values first, so the corners come out as PDF readers expect
    // them, lower left and then upper right, even though the members are called top and bottom.
    ADict->Add("Rect", RealArray(ObjectDoc(), {m.GetLeft(), m.GetTop(), m.GetRight(), m.GetBottom()}));
    auto bs = std::make_unique<TqvPDDictionary>(ObjectDoc());
    bs->Add("Type", Name("Border"));
    bs->Add("S", Name(BorderStyleName(AField->GetBorderStyle())));
    bs->Add("W", std::make_unique<TqvPDReal>(AField->GetBorderWidth()));
    ADict->Add("BS", std::move(bs));
    if (ANames) {
        ADict->Add("T", TextValue(AField->GetFieldNameText()));
        ADict->Add("TU", Str(AField->GetAltFieldName()));
    }
}

// Collects the field's actions into an /AA dictionary keyed by trigger. Null actions, triggers
// outside 0 to 9 and actions that give no dictionary are skipped, so the result may be empty but
// is not null.
std::unique_ptr<TqvPDDictionary> TqvPDPage::BuildFieldTriggers(TqvPDFormField* AField)
{
    // The trigger number is the index into this table, so the order must not change. The first six
    // are events of the widget (enter, exit, mouse down and up, focus, blur), the last four are
    // keystroke, format, validate and calculate.
    static const char* const kKeys[] = {"E", "X", "D", "U", "Fo", "Bl", "K", "F", "V", "C"};
    auto aa = std::make_unique<TqvPDDictionary>(ObjectDoc());
    auto& actions = AField->GetActions();
    const std::vector<int>& triggers = AField->GetTriggers();
    for (size_t i = 0; i < actions.size(); ++i) {
        // The two lists run in parallel, and an action without a trigger of its own gets trigger
        // 0. With three actions and the single trigger 3, the first goes under U and the other two
        // under E, where the last one stays.
        const int trigger = i < triggers.size() ? triggers[i] : 0;
        if (!actions[i] || trigger < 0 || trigger > 9)
            continue;
        std::unique_ptr<TqvPDDictionary> action = BuildActionDictionary(actions[i].get());
        if (!action)
            continue;
        // A calculate action has to be listed in the form's calculation order as well. The flag
        // carries that to the text field branch of CreateFieldDictionary, which therefore builds
        // its triggers before it looks at the flag.
        if (trigger == 9)
            FCOEntryRequired = true;
        // A later action of the same trigger replaces the earlier one.
        aa->SetKeyValue(kKeys[trigger], std::move(action));
    }
    return aa;
}

// Builds /MK. AItem is given for a radio item only, and then the colours come from the item while
// the rest comes from the group. The mark of a radio item is not written here: CreateRadioItems
// adds /CA to the result.
std::unique_ptr<TqvPDDictionary> TqvPDPage::BuildAppearanceCharacteristics(TFieldCreation& C, TqvPDFormField* AField,
                                                                           TqvPDFormField* AItem)
{
    TqvPDFormField* colours = AItem ? AItem : AField;
    auto mk = std::make_unique<TqvPDDictionary>(ObjectDoc());
    // An empty colour array means no background in PDF. The viewer is also asked to rebuild
    // appearances, and since AddFormField writes its own NeedAppearances value earlier, this one
    // stands.
    if (colours->GetTransparent()) {
        mk->Add("BG", std::make_unique<TqvPDArray>(ObjectDoc()));
        C.Form->SetKeyValue("NeedAppearances", std::make_unique<TqvPDBoolean>(true));
    } else {
        const TqvPDColorValue bg = colours->GetBackGroundColor();
        mk->Add("BG", RealArray(ObjectDoc(), {bg.Values[0], bg.Values[1], bg.Values[2]}));
    }
    const TqvPDColorValue bc = colours->GetBorderColor();
    mk->Add("BC", RealArray(ObjectDoc(), {bc.Values[0], bc.Values[1], bc.Values[2]}));
    mk->Add("R", Int(Degrees(C.Orientation)));
    if (auto* push = dynamic_cast<TqvPDFormPushButton*>(AField); push && !AItem) {
        mk->Add("AC", Str(push->GetDownCaption()));
        mk->Add("RC", Str(push->GetRollOverCaption()));
        mk->Add("CA", Str(push->GetNormalCaption()));
        mk->Add("TP", Int(static_cast<int>(push->GetPushButtonCaptionPosition())));
    } else if (auto* check = dynamic_cast<TqvPDFormCheckBox*>(AField))
        mk->Add("CA", Str(SelectionChar(check->GetSymbol(), false)));
    return mk;
}

// Builds /AP and, through BuildFieldAppearance, sets C.FontTag. It must therefore run before a /DA
// string is put together from that tag.
std::unique_ptr<TqvPDDictionary> TqvPDPage::BuildAppearanceStates(TFieldCreation& C, TqvPDFormField* AField,
                                                                  TqvPDFormField* AItem)
{
    auto ap = std::make_unique<TqvPDDictionary>(ObjectDoc());
    auto stream = [&](int State, int Down) -> std::unique_ptr<TqvPDBaseObject> {
        // When no stream could be made, an empty dictionary takes its place, so the entry exists
        // in either case.
        TqvPDBaseObject* obj = BuildFieldAppearance(C, AField, State, AItem, Down);
        if (!obj)
            return std::make_unique<TqvPDDictionary>(ObjectDoc());
        return RefTo(obj);
    };
    // Builds the two-state form of an entry, the on state under its own name and the other under
    // Off. The on name must be the same as the one written to /AS and /V, or a viewer finds no
    // stream for the current state.
    auto states = [&](const AnsiString& On, int Down) {
        auto d = std::make_unique<TqvPDDictionary>(ObjectDoc());
        d->Add(On, stream(0, Down));
        d->Add("Off", stream(1, Down));
        return d;
    };
    // The state numbers mean something different for each kind. A push button uses 0 normal, 1
    // rollover and 2 down; a check box 0 on, 1 off and 2 down; a radio item 0 on and 1 off, with
    // Down telling pressed from normal. A text field passes 0 for multi-line and 1 for
    // single-line.
    switch (KindOfField(AField)) {
    case kPush:
        ap->Add("N", stream(0, 0));
        ap->Add("D", stream(2, 0));
        ap->Add("R", stream(1, 0));
        break;
    case kCombo:
    case kList:
    case kSignature: ap->Add("N", stream(0, 0)); break;
    case kCheck:
        ap->Add("N", states("Yes", 0));
        ap->Add("D", stream(2, 0));
        break;
    case kRadio: {
        const AnsiString on = PDNameBytes(AItem ? AItem->GetValue() : WideString());
        ap->Add("N", states(on, 0));
        ap->Add("D", states(on, 1));
        break;
    }
    case kText:
        ap->Add("N", stream(static_cast<TqvPDFormTextField*>(AField)->GetIsMultiLine() ? 0 : 1, 0));
        break;
    case kNone: break;
    }
    return ap;
}

// Draws one state of a field into a form XObject and returns it. It also changes shared state:
// defaults are filled into the field's font, and C.FontTag is set for the /DA entry written
// afterwards.
TqvPDBaseObject* TqvPDPage::BuildFieldAppearance(TFieldCreation& C, TqvPDFormField* AField, int AState,
                                                 TqvPDFormField* AItem, int ADown)
{
    // This is the field's own font, not a copy. The name Arial and the check box size 16 filled in
    // below therefore also reach the code that later reads the font for /DA.
    TqvFont* font = AField->GetFont();
    if (font->GetName().empty())
        font->SetName("Arial");
    const TKind kind = KindOfField(AField);
    if (kind == kCheck && font->GetSize() == 0)
        font->SetSize(16);
    TqvPDRect m;
    // A radio item has its own rectangle, while font and symbol come from the group.
    MapFieldRect(*(AItem ? AItem : AField)->GetRect(), C.Orientation, m);
    const TqvFieldBox box = BoxOf(m.GetRight() - m.GetLeft(), m.GetBottom() - m.GetTop(), C.Orientation);
    // Templates draw the box as seen; the matrix turns it onto the page.
    const double W = box.BW(), H = box.BH();

    TqvPDBaseObject* fontObj = nullptr;
    {
        // Marks of check boxes and radio items are symbol characters: they are drawn in the symbol
        // font, so "4" shows a check and "l" a dot instead of a digit and a letter.
        const bool marks = kind == kCheck || kind == kRadio;
        const TqvFont symbols("ZapfDingbats", font->GetSize(), {}, font->GetColor());
        AnsiString tag;
        // When no font can be provided, C.FontTag keeps its earlier value, which is the tag of the
        // previous stream or empty for the first one.
        if (FieldFont(this, marks ? symbols : *font, tag, fontObj))
            C.FontTag = tag;
    }
    TqvTemplateStyle style;
    style.Tag = C.FontTag;
    style.Size = font->GetSize();
    // An automatic size (0, kept in /DA): text fields are fitted to the box by their template,
    // the other kinds take a size that fits one line.
    if (style.Size <= 0 && kind != kText)
        style.Size = LineAutoSize(H);
    style.Color = font->GetColor();
    TqvPDFormField* colours = AItem ? AItem : AField;
    style.Bg = colours->GetBackGroundColor();
    style.Bc = colours->GetBorderColor();

    AnsiString content;
    switch (kind) {
    case kPush: {
        auto* push = static_cast<TqvPDFormPushButton*>(AField);
        double x = 0, y = 0;
        // The caption is measured with the size resolved above, so an automatic size of 0 has
        // already been replaced. The size is cut to a whole number here, for example 9.7 to 9.
        const TqvFont placed(font->GetName(), static_cast<int>(style.Size), font->GetStyle(), font->GetColor());
        // The position is worked out from the normal caption for all three states, so rollover and
        // down captions start at the same point.
        PushButtonCaptionPosition(push->GetNormalCaption(), placed, W, H, x, y);
        const AnsiString caption = AState == 0   ? push->GetNormalCaption()
                                   : AState == 1 ? push->GetRollOverCaption()
                                                 : push->GetDownCaption();
        if (AState >= 0 && AState <= 2)
            content = PushButtonTemplate(style, caption, x, y, W, H);
        break;
    }
    case kCheck: content = CheckBoxTemplate(style, AState, W, H); break;
    case kRadio:
        content = RadioItemTemplate(style, SelectionChar(static_cast<TqvPDFormRadioButton*>(AField)->GetSymbol(), true),
                                    AState, ADown, W, H);
        break;
    case kText: {
        const double size = font->GetSize();
        // Centres the text height in the box and lifts the baseline by 3/20 of the size. A height
        // of 20 and a size of 12 give 4 + 1.8 = 5.8. With an automatic size of 0 this is just half
        // the height, and the template fits the text itself.
        const double y = (H - std::abs(size)) / 2 + (3 * size) / 20;
        content = TextFieldTemplate(style, AState, y, W, H, AField->GetValue(), *font);
        break;
    }
    case kCombo:
    case kList: content = ChoiceTemplate(style, W, H, AField->GetValue()); break;
    case kSignature: {
        TqvSignatureAppearanceOptions o;
        o.Width = W;
        o.Height = H;
        o.BackGround = style.Bg;
        o.Border = style.Bc;
        o.FontTag = C.FontTag;
        TqvPDSignature* sig = static_cast<TqvPDSignatureField*>(AField)->GetSignature();
        // The text lines appear only when the signature names credentials. Its time must be set by
        // then, which CreateFieldDictionary sees to before it asks for the appearance.
        if (sig && TqvPDSignatureField::NamesCredentials(*sig))
            o.Lines = SignatureTextLines(*sig);
        content = BuildSignatureAppearance(o, *font);
        break;
    }
    case kNone: break;
    }
    // The off state of a radio item shows no mark, so its stream gets no font resource. Other
    // fields name the font in each of their streams.
    const bool withFont = !(AItem && AState != 0);
    return AddFormXObject(FParentDoc, ObjectDoc(), box, withFont ? C.FontTag : AnsiString(), withFont ? fontObj : nullptr,
                          content);
}

// Writes one widget for each radio item and links it three ways: /Parent to the group, the group's
// /Kids, and the page's /Annots. The group itself is no annotation, so AddFormField does not put
// it on the page.
void TqvPDPage::CreateRadioItems(TFieldCreation& C, TqvPDFormField* AButton, TqvPDBaseObject* AParent)
{
    auto* button = static_cast<TqvPDFormRadioButton*>(AButton);
    TqvPDDictionary* parent = AsDict(AParent);
    TqvPDArray* kids = OwnArray(parent, "Kids");
    TqvPDArray* annots = OwnArray(PageDict(), "Annots");
    for (int i = 0; i < button->GetItemCount(); ++i) {
        TqvPDRadioItem* item = button->GetRadioItem(i);
        // Skipped items still count in i, so the comparison with the selected index further down
        // stays right.
        if (!item)
            continue;
        auto* dict = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::make_unique<TqvPDDictionary>(ObjectDoc())));
        AddWidgetEntries(C, item, dict, false);
        // Only /F: a /Ff of the widget would hide the group's Radio flags from readers that take
        // the nearest one (ours among them).
        {
            int ff = 0, f = 0;
            GetFieldFlags(button, ff, f);
            dict->Add("F", Int(f));
        }
        dict->Add("Parent", RefTo(parent));
        std::unique_ptr<TqvPDDictionary> mk = BuildAppearanceCharacteristics(C, button, item);
        mk->Add("CA", Str(SelectionChar(button->GetSymbol(), true)));
        dict->Add("MK", std::move(mk));
        // Actions are set on the group but happen on the widgets, so each item gets its own
        // dictionary built from the group's list.
        dict->Add("AA", BuildFieldTriggers(button));
        const AnsiString on = PDNameBytes(item->GetValue());
        // The name is made by PDNameBytes from the item value, exactly as for the keys of /AP and
        // for the group's /V. With items A and B and selected index 1, the first widget gets Off,
        // the second gets B, and the group's /V is B.
        dict->Add("AS", Name(i == button->GetSelectedItemIndex() ? on : AnsiString("Off")));
        dict->Add("H", Name("P"));
        dict->Add("AP", BuildAppearanceStates(C, button, item));
        const TqvFont* font = button->GetFont();
        // Comes after /AP, which sets the tag. The tag names the symbol font the marks were drawn
        // with, while size and colour are those of the group's font.
        dict->Add("DA", Str(TqvPDName::Operand(C.FontTag) + " " + std::to_string(ScaledSize(font->GetSize())) + " Tf " +
                            FontColorText(font->GetColor()) + " rg"));
        Append(kids, dict);
        Append(annots, dict);
        C.Widgets.push_back(dict);
    }
}

// Makes the field dictionary and fills it by kind. It is added to the document first, so that
// kids, the calculation order and the caller can refer to it. The document owns it, and
// AddFormField enters the returned pointer in the form's and the page's lists.
TqvPDBaseObject* TqvPDPage::CreateFieldDictionary(TFieldCreation& C, TqvPDFormField* AField)
{
    const TKind kind = KindOfField(AField);
    auto* dict = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::make_unique<TqvPDDictionary>(ObjectDoc())));
    // Reads C.FontTag at the moment of the call, so each branch calls it after
    // BuildAppearanceStates. Called earlier, it would write an empty tag.
    auto addDA = [&] {
        const TqvFont* font = AField->GetFont();
        dict->Add("DA", Str(TqvPDName::Operand(C.FontTag) + " " + std::to_string(ScaledSize(font->GetSize())) + " Tf " +
                            FontColorText(font->GetColor()) + " rg"));
    };
    auto q = [&] { dict->Add("Q", Int(static_cast<int>(AField->GetJustification()))); };
    switch (kind) {
    case kPush: {
        AddWidgetEntries(C, AField, dict, true);
        q();
        dict->Add("FT", Name("Btn"));
        AddFlags(AField, dict);
        auto& actions = AField->GetActions();
        // A push button writes only the first action of its list, as /A, which runs when the
        // button is activated. Trigger numbers are not read for this kind.
        if (!actions.empty() && actions.front())
            if (auto a = BuildActionDictionary(actions.front().get()))
                dict->Add("A", std::move(a));
        dict->Add("MK", BuildAppearanceCharacteristics(C, AField, nullptr));
        dict->Add("H", Name("P"));
        dict->Add("AP", BuildAppearanceStates(C, AField, nullptr));
        addDA();
        break;
    }
    case kCheck: {
        auto* check = static_cast<TqvPDFormCheckBox*>(AField);
        AddWidgetEntries(C, AField, dict, true);
        q();
        AddFlags(AField, dict);
        dict->Add("FT", Name("Btn"));
        dict->Add("AA", BuildFieldTriggers(AField));
        dict->Add("H", Name("N"));
        // Yes has to match the on key that BuildAppearanceStates uses for check boxes. The default
        // value is the checked state as well, so a form reset returns to what was created.
        const char* state = check->GetIsChecked() ? "Yes" : "Off";
        dict->Add("V", Name(state));
        dict->Add("AS", Name(state));
        dict->Add("DV", Name(state));
        dict->Add("AP", BuildAppearanceStates(C, AField, nullptr));
        dict->Add("MK", BuildAppearanceCharacteristics(C, AField, nullptr));
        addDA();
        break;
    }
    case kText: {
        auto* text = static_cast<TqvPDFormTextField*>(AField);
        AddWidgetEntries(C, AField, dict, true);
        q();
        dict->Add("AA", BuildFieldTriggers(AField));
        dict->Add("MK", BuildAppearanceCharacteristics(C, AField, nullptr));
        dict->Add("AP", BuildAppearanceStates(C, AField, nullptr));
        dict->Add("FT", Name("Tx"));
        addDA();
        dict->Add("V", TextValue(AField->GetValue()));
        dict->Add("DV", Str(AField->GetDefaultValue()));
        // A maximum of 0 or less means no limit and is left out. GetFieldFlags uses the same test,
        // so a Comb flag is always accompanied by /MaxLen.
        if (text->GetMaxLength() > 0)
            dict->Add("MaxLen", Int(text->GetMaxLength()));
        AddFlags(AField, dict);
        // Raised by BuildFieldTriggers above when a calculate action was built, and cleared here
        // so that it counts once. Viewers calculate in the order of /CO, so appending puts this
        // field after those already listed.
        if (FCOEntryRequired) {
            FCOEntryRequired = false;
            TqvPDBaseObject* co = C.Form->LookUp("CO");
            if (!co) {
                C.Form->Add("CO", std::make_unique<TqvPDArray>(ObjectDoc()));
                co = C.Form->LookUp("CO");
            }
            if (TqvPDArray* list = AsArray(co))
                Append(list, dict);
            C.Form->SetIsChanged(true);
        }
        break;
    }
    case kCombo:
    case kList: {
        auto* choice = static_cast<TqvPDFormChoiceBox*>(AField);
        AddWidgetEntries(C, AField, dict, true);
        q();
        dict->Add("AA", BuildFieldTriggers(AField));
        // Viewers show the options in the order of /Opt and do not sort them, so the list has to
        // be sorted before it is copied.
        if (choice->GetIsSortedList())
            choice->SortValueList();
        auto opt = std::make_unique<TqvPDArray>(ObjectDoc());
        for (int i = 0; i < choice->GetOptionCount(); ++i)
            opt->Add(TextValue(choice->GetOption(i)));
        dict->Add("Opt", std::move(opt));
        dict->Add("FT", Name("Ch"));
        dict->Add("MK", BuildAppearanceCharacteristics(C, AField, nullptr));
        dict->Add("AP", BuildAppearanceStates(C, AField, nullptr));
        addDA();
        WideString value = AField->GetValue();
        if (kind == kCombo) {
            // A valid selected index takes precedence over the field's own value. With index -1,
            // or one past the last option, the value is kept, as it is for list boxes.
            const int index = static_cast<TqvPDFormComboBox*>(AField)->GetSelectedItemIndex();
            if (index >= 0 && index < choice->GetOptionCount())
                value = choice->GetOption(index);
        }
        dict->Add("V", TextValue(value));
        dict->Add("DV", Str(AField->GetDefaultValue()));
        AddFlags(AField, dict);
        break;
    }
    case kRadio: {
        auto* button = static_cast<TqvPDFormRadioButton*>(AField);
        dict->Add("DV", Name(AField->GetDefaultValue()));
        // The selection shows in /AS; /V names it too whenever the index is valid.
        const int selected = button->GetSelectedItemIndex();
        // No item results from an index out of range or from an empty slot, and /V is then Off,
        // which means nothing is selected.
        TqvPDRadioItem* item = selected >= 0 && selected < button->GetItemCount() ? button->GetRadioItem(selected)
                                                                                  : nullptr;
        dict->Add("V", Name(item ? PDNameBytes(item->GetValue()) : AnsiString("Off")));
        dict->Add("FT", Name("Btn"));
        dict->Add("T", TextValue(AField->GetFieldNameText()));
        dict->Add("TU", Str(AField->GetAltFieldName()));
        // The group holds the name, value and flags, and the items made here hold rectangle,
        // border and appearance. The new dictionary is passed along to become their /Parent.
        CreateRadioItems(C, AField, dict);
        dict->Add("F", Int(4));
        // GetFieldFlags has no branch for radio buttons and returns just the general preferences,
        // so the Radio bit is added here. NoToggleToOff keeps a click on the selected item from
        // clearing the group.
        int ff = button->GetAtleastOneSelectedItem() ? FieldFlags::Radio | FieldFlags::NoToggleToOff
                                                     : FieldFlags::Radio;
        int prefs = 0, f = 0;
        GetFieldFlags(AField, prefs, f);
        dict->Add("Ff", Int(ff | prefs));
        break;
    }
    case kSignature: {
        auto* sigField = static_cast<TqvPDSignatureField*>(AField);
        AddWidgetEntries(C, AField, dict, true);
        TqvPDSignature* sig = sigField->GetSignature();
        // A PFX signature needs its file name, any other mode both the store and the certificate
        // name. If something is missing, the field is created without /V and stays an unsigned
        // signature field.
        const bool credentials =
            sig && (sig->CertificateMode == qvcmPFXFile
                        ? !sig->PFXFileName.empty()
                        : !sig->CertificateStorageName.empty() && !sig->CertificateName.empty());
        // Signed at the next save: its time is known before its appearance shows it.
        if (credentials)
            ChooseSignatureTime(sig->DateTime);
        // An invisible signature gets neither /MK nor /AP. No stream is drawn then, C.FontTag
        // stays empty, and AddFormField has no font to add to the default resources.
        if (sigField->GetVisible()) {
            dict->Add("MK", BuildAppearanceCharacteristics(C, AField, nullptr));
            dict->Add("AP", BuildAppearanceStates(C, AField, nullptr));
        }
        dict->Add("FT", Name("Sig"));
        dict->Add("P", RefTo(PageDict()));
        if (credentials && FParentDoc->GetBaseDoc())
            dict->Add("V", CreateSignatureValue(FParentDoc->GetBaseDoc(), *sig));
        AddFlags(AField, dict);
        break;
    }
    case kNone: break;
    }
    // CreateRadioItems has already recorded its items, and the group dictionary is not a widget.
    if (kind != kRadio)
        C.Widgets.push_back(dict);
    return dict;
}

// Adds a field to this page: it prepares the form dictionary, builds the field, enters it in the
// lists of form and page, and brings the lists already read into memory up to date. A null or
// unknown field, or a missing page or catalog, returns false before the form is touched.
bool TqvPDPage::AddFormField(TqvPDFormField* AFormField)
{
    const TKind kind = AFormField ? KindOfField(AFormField) : kNone;
    TqvPDDictionary* page = PageDict();
    TqvPDDictionary* catalog = CatalogDict();
    if (kind == kNone || !page || !catalog || !FParentDoc)
        return false;

    TFieldCreation c;
    c.Form = AsDict(catalog->LookUp("AcroForm"));
    // The first field of a document creates the form as an indirect object, and the catalog refers
    // to it. Later fields find it there.
    if (!c.Form) {
        c.Form = static_cast<TqvPDDictionary*>(FParentDoc->AddNewObject(std::make_unique<TqvPDDictionary>(ObjectDoc())));
        catalog->SetKeyValue("AcroForm", RefTo(c.Form));
        catalog->SetIsChanged(true);
    }
    // The orientation is stored back in the field and then copied, so rectangle, /MK and stream
    // matrix all use the same turn. On a page rotated by 90 the field becomes ffo90, whatever it
    // was set to before.
    AFormField->SetOrientation(OrientationOfRotate(GetRotate(), AFormField->GetOrientation()));
    c.Orientation = AFormField->GetOrientation();
    // In PDF the value 3 says that signatures exist and that the file should only be appended to.
    // An entry that is already there is left as it is.
    if (kind == kSignature && !c.Form->LookUp("SigFlags"))
        c.Form->Add("SigFlags", Int(3));
    TqvPDArray* fields = OwnArray(c.Form, "Fields");
    if (!fields) {
        // /Fields of another type holds no fields: it is replaced by a list.
        c.Form->SetKeyValue("Fields", std::make_unique<TqvPDArray>(ObjectDoc()));
        fields = AsArray(c.Form->LookUp("Fields"));
    }
    // Holds for the whole form and is written anew with each field. True asks the viewer to
    // rebuild appearances, while a signature keeps its drawn one. It must come before
    // CreateFieldDictionary, where a transparent background may set it to true.
    c.Form->SetKeyValue("NeedAppearances", std::make_unique<TqvPDBoolean>(kind != kSignature));
    c.Form->SetIsChanged(true);

    TqvPDBaseObject* field = CreateFieldDictionary(c, AFormField);
    Append(fields, field);
    // Radio items have put themselves on the page already, so only the group went into /Fields and
    // nothing is left to add here.
    if (kind != kRadio) {
        TqvPDArray* annots = OwnArray(page, "Annots");
        if (!annots) {
            page->SetKeyValue("Annots", std::make_unique<TqvPDArray>(ObjectDoc()));
            annots = AsArray(page->LookUp("Annots"));
        }
        Append(annots, field);
    }
    page->SetIsChanged(true);

    // The form's default resources name the field font too.
    if (TqvPDDictionary* dr = OwnDict(c.Form, "DR"))
        if (TqvPDDictionary* drFonts = OwnDict(dr, "Font")) {
            TqvPDResource* res = GetResource();
            TqvPDDictionary* pageFonts = res ? res->SubDict(resFont) : nullptr;
            TqvPDBaseObject* font = pageFonts && !c.FontTag.empty() ? pageFonts->LookUp(c.FontTag) : nullptr;
            // Only an indirect font can be shared by reference between the page and the form. A
            // font already listed under this tag is kept.
            if (font && !font->IsDirect() && !drFonts->LookUp(c.FontTag)) {
                drFonts->Add(c.FontTag, RefTo(font));
                drFonts->SetIsChanged(true);
            }
        }

    // Later reads see the new field.
    if (TqvPDCatalog* cat = FParentDoc->GetCatalog())
        cat->AddNewField(field);
    // Only a list that was already read needs the new widgets added by hand. A radio group adds
    // one entry for each item.
    if (FFormFieldsRead)
        for (TqvPDBaseObject* widget : c.Widgets) {
            std::unique_ptr<TqvPDFormField> group;
            // A parent object may come back through group. The page takes it over in
            // FGroupParents, so that it lives on after this loop.
            if (auto made = TqvPDFormField::MakeWidgetField(FParentDoc, this, widget, group)) {
                FFormFields.push_back(std::move(made));
                if (group)
                    FGroupParents.push_back(std::move(group));
            }
        }
    if (FAnnotsRead) {
        FHasAnnots = true;
        for (TqvPDBaseObject* widget : c.Widgets) {
            std::unique_ptr<TqvPDAnnot> owned;
            // FAnnotList holds plain pointers. When the call also hands over ownership through
            // owned, the object moves to FOwnedAnnots, which keeps the listed pointer valid.
            if (TqvPDAnnot* annot = TqvPDAnnot::MakeAnnot(FParentDoc, this, widget, owned)) {
                FAnnotList.push_back(annot);
                if (owned)
                    FOwnedAnnots.push_back(std::move(owned));
            }
        }
    }
    return true;
}

} // namespace qv
