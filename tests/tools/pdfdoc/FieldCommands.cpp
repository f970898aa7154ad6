// pdfdoc field-add FILE OUT --page N --kind KIND --name NAME --rect x1,y1,x2,y2 [--value V]
//         [--items a,b,c] [--caption TEXT] [--size PT] [--multiline] [--sorted] [--password PW]
// writes one new field on page N through the facade's AddFormField and saves OUT through the
// document component. KIND is text, check, radio, push, combo, list or signature. --rect is left,
// top, right, bottom in points from the top-left corner of the page as seen (its /Rotate applied).
// --value is the text, the chosen item, "on" for a check box; --items the choices (radio items
// are stacked from the rectangle downwards, one rectangle height each). Texts are UTF-8. White background, black
// border and text, Helvetica ("Arial") at --size (12 unless given). Adds "page", "kind", "name".
//
// pdfdoc fill FILE OUT NAME=VALUE... [--password PW] [--incremental]
// sets each named field's value through the facade (every widget of that name on every page) and
// saves OUT (as an update appended to FILE with --incremental), regenerating the appearances of the changed fields. Adds "filled" (names found),
// "missing" (names no page has) and "refused" (fields left unchanged because they have no such
// value: a button state name they lack, a choice that is no option of a list or of a combo that
// takes no typed text) and "unshown": one {"field", "characters"} per filled field whose
// appearance leaves characters out because no installed font has them; "withheld" (filled
// fields whose value is shown masked and not written into the file: password fields) and "cut":
// one {"field", "maxlen"} per filled field whose value was longer than its /MaxLen and was cut to
// it.
#include "tests/tools/pdfdoc/FieldCommands.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/PDFormCheckBox.h"
#include "authoring/PDFormComboBox.h"
#include "authoring/PDFormListBox.h"
#include "authoring/PDFormPushButton.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDFormTextField.h"
#include "authoring/PDRadioItem.h"
#include "authoring/PDSignatureField.h"
#include "components/qvPDFDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDTypes.h"
#include "core/PDRect.h"
#include "core/Utils/qvMethods.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"
#include "tests/tools/pdfdoc/Unshown.h"

namespace qvtool {

namespace {

using namespace qv;

struct TFieldOptions {
    std::string File, Out, Kind, Name, Rect, Value, Items, Caption, Password;
    int Page = 1;
    int Size = 12;
    bool Multiline = false, Sorted = false;
};

TqvPDColorValue Rgb(double R, double G, double B)
{
    TqvPDColorValue c;
    c.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    c.Values[0] = R;
    c.Values[1] = G;
    c.Values[2] = B;
    return c;
}

void Style(TqvPDFormField& F, const TFieldOptions& O, const std::vector<double>& R)
{
    F.SetFieldNameText(Utf8ToWide(O.Name));
    F.SetRect(TqvPDRect(R[0], R[1], R[2], R[3]));
    F.SetBackGroundColor(Rgb(1, 1, 1));
    F.SetBorderColor(Rgb(0, 0, 0));
    F.SetFont(std::make_unique<TqvFont>("Arial", O.Size, TFontStyles{}, 0));
    F.SetFlags(TqvPDAnnotFlags{afPrint});
}

std::unique_ptr<TqvPDFormField> MakeField(const TFieldOptions& O)
{
    std::vector<double> r;
    for (const AnsiString& item : CommaTextItems(O.Rect))
        r.push_back(StrToFloatDot(item));
    if (r.size() != 4)
        throw std::runtime_error("--rect takes four numbers");
    const std::vector<AnsiString> items = O.Items.empty() ? std::vector<AnsiString>{} : CommaTextItems(O.Items);
    const std::string kind = O.Kind;
    std::unique_ptr<TqvPDFormField> field;
    if (kind == "text") {
        auto t = std::make_unique<TqvPDFormTextField>();
        t->SetIsMultiLine(O.Multiline);
        t->SetValue(Utf8ToWide(O.Value));
        field = std::move(t);
    } else if (kind == "check") {
        auto c = std::make_unique<TqvPDFormCheckBox>();
        c->SetIsChecked(!O.Value.empty() && O.Value != "off" && O.Value != "Off");
        field = std::move(c);
    } else if (kind == "push") {
        auto p = std::make_unique<TqvPDFormPushButton>();
        // Captions are kept in the ANSI code page.
        const AnsiString caption = WideToAnsi(Utf8ToWide(O.Caption.empty() ? O.Value : O.Caption));
        p->SetNormalCaption(caption);
        p->SetRollOverCaption(caption);
        p->SetDownCaption(caption);
        field = std::move(p);
    } else if (kind == "combo" || kind == "list") {
        std::unique_ptr<TqvPDFormChoiceBox> c;
        if (kind == "combo")
            c = std::make_unique<TqvPDFormComboBox>();
        else
            c = std::make_unique<TqvPDFormListBox>();
        for (const AnsiString& item : items)
            c->AddItem(Utf8ToWide(item));
        c->SetIsSortedList(O.Sorted);
        int index = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == O.Value)
                index = static_cast<int>(i);
        if (auto* combo = dynamic_cast<TqvPDFormComboBox*>(c.get()))
            combo->SetSelectedItemIndex(index);
        c->SetValue(Utf8ToWide(O.Value));
        field = std::move(c);
    } else if (kind == "radio") {
        auto b = std::make_unique<TqvPDFormRadioButton>();
        const double h = r[3] - r[1];
        for (size_t i = 0; i < items.size(); ++i) {
            auto item = std::make_unique<TqvPDRadioItem>();
            item->SetRect(TqvPDRect(r[0], r[1] + h * double(i), r[2], r[3] + h * double(i)));
            item->SetValue(Utf8ToWide(items[i]));
            item->SetBackGroundColor(Rgb(1, 1, 1));
            item->SetBorderColor(Rgb(0, 0, 0));
            b->AddRadioItem(std::move(item));
        }
        int index = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == O.Value)
                index = static_cast<int>(i);
        b->SetSelectedItemIndex(index);
        b->SetAtleastOneSelectedItem(index >= 0);
        field = std::move(b);
    } else if (kind == "signature") {
        auto s = std::make_unique<TqvPDSignatureField>(true);
        s->SetVisible(r[2] > r[0] && r[3] > r[1]);
        field = std::move(s);
    } else
        throw std::runtime_error("unknown field kind " + kind);
    Style(*field, O, r);
    return field;
}

// The /T texts from the top of the widget's /Parent chain down, joined by points.
std::string QualifiedName(TqvPDFormField* Field)
{
    std::vector<std::string> parts;
    TqvPDBaseObject* obj = Field->GetBaseObject();
    for (int depth = 0; obj && obj->IsDict() && depth < 64; ++depth) {
        auto* dict = static_cast<TqvPDDictionary*>(obj);
        if (TqvPDBaseObject* t = dict->LookUp("T"))
            parts.insert(parts.begin(), WideToUtf8(PDTextOf(t)));
        obj = dict->LookUp("Parent");
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : ".") + p;
    return out;
}

int FieldAddUsage()
{
    std::fputs("usage: pdfdoc field-add FILE OUT --page N --kind KIND --name NAME --rect x1,y1,x2,y2 [--value V] "
               "[--items a,b,c] [--caption TEXT] [--size PT] [--multiline] [--sorted] [--password PW]\n",
               stderr);
    return 2;
}

} // namespace

int RunFieldAdd(int argc, char** argv)
{
    TFieldOptions o;
    std::vector<std::string> args;
    try {
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            const bool more = i + 1 < argc;
            if (a == "--page" && more)
                o.Page = std::stoi(argv[++i]);
            else if (a == "--kind" && more)
                o.Kind = argv[++i];
            else if (a == "--name" && more)
                o.Name = argv[++i];
            else if (a == "--rect" && more)
                o.Rect = argv[++i];
            else if (a == "--value" && more)
                o.Value = argv[++i];
            else if (a == "--items" && more)
                o.Items = argv[++i];
            else if (a == "--caption" && more)
                o.Caption = argv[++i];
            else if (a == "--size" && more)
                o.Size = std::stoi(argv[++i]);
            else if (a == "--multiline")
                o.Multiline = true;
            else if (a == "--sorted")
                o.Sorted = true;
            else if (a == "--password" && more)
                o.Password = argv[++i];
            else if (a.rfind("--", 0) == 0)
                return FieldAddUsage();
            else
                args.push_back(a);
        }
    } catch (const std::exception&) {
        return FieldAddUsage();
    }
    if (args.size() != 2 || o.Kind.empty() || o.Rect.empty())
        return FieldAddUsage();
    o.File = args[0];
    o.Out = args[1];
    std::string line = "{\"file\":" + JsonText(o.File) + ",\"command\":\"field-add\"";
    std::string fields, error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(o.File, o.Password);
        TqvPDDocument* facade = doc.GetPDDocument();
        if (!facade || o.Page < 1 || o.Page > doc.GetPageCount())
            throw std::runtime_error("no page " + std::to_string(o.Page));
        std::unique_ptr<TqvPDFormField> field = MakeField(o);
        if (!facade->AddFormField(field.get(), o.Page))
            throw std::runtime_error("the page refused the field");
        fields = ",\"page\":" + std::to_string(o.Page) + ",\"kind\":" + JsonText(o.Kind) +
                 ",\"name\":" + JsonText(o.Name);
        doc.SaveToFile(o.Out, false, false);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

int RunFill(int argc, char** argv)
{
    std::string password;
    bool incremental = false;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--incremental")
            incremental = true;
        else if (a.rfind("--", 0) == 0)
            return 2;
        else
            args.push_back(a);
    }
    if (args.size() < 2)
        return 2;
    std::string line = "{\"file\":" + JsonText(args[0]) + ",\"command\":\"fill\"";
    std::string fields, error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(args[0], password);
        TqvPDDocument* facade = doc.GetPDDocument();
        if (!facade)
            throw std::runtime_error("no document");
        std::string filled, missing, refusedList, withheldList, cutList;
        // The fields each name set, in order of the names.
        std::vector<std::pair<AnsiString, std::vector<TqvPDFormField*>>> set;
        for (size_t i = 2; i < args.size(); ++i) {
            const size_t eq = args[i].find('=');
            if (eq == std::string::npos)
                throw std::runtime_error("NAME=VALUE expected: " + args[i]);
            const AnsiString name = args[i].substr(0, eq);
            // The value is UTF-8 on the command line.
            const WideString value = Utf8ToWide(args[i].substr(eq + 1));
            // Fully qualified names as pdfprobe --fields prints them, or the field's own name.
            bool found = false, refused = false, withheld = false;
            int cutTo = -1;
            for (int p = 1; p <= facade->GetPageCount(); ++p) {
                TqvPDPage* page = facade->GetPage(p);
                for (int f = 1; page && f <= page->GetFormFieldCount(); ++f) {
                    TqvPDFormField* field = page->GetFormField(f);
                    if (field && (QualifiedName(field) == name || WideToUtf8(field->GetFieldNameText()) == name)) {
                        found = true;
                        if (field->AcceptsValue(value)) {
                            if (field->CutsValue(value))
                                if (auto* text = dynamic_cast<TqvPDFormTextField*>(field))
                                    cutTo = text->GetMaxLength();
                            withheld = withheld || field->WithholdsValue();
                            field->SetValue(value);
                            if (set.empty() || set.back().first != name)
                                set.emplace_back(name, std::vector<TqvPDFormField*>());
                            set.back().second.push_back(field);
                        } else
                            refused = true;
                    }
                }
            }
            std::string& list = refused ? refusedList : found ? filled : missing;
            list += (list.empty() ? "" : ",") + JsonText(name);
            if (withheld)
                withheldList += (withheldList.empty() ? "" : ",") + JsonText(name);
            if (cutTo >= 0)
                cutList += std::string(cutList.empty() ? "" : ",") + "{\"field\":" + JsonText(name) +
                           ",\"maxlen\":" + std::to_string(cutTo) + "}";
        }
        fields = ",\"filled\":[" + filled + "],\"missing\":[" + missing + "],\"refused\":[" + refusedList +
                 "],\"withheld\":[" + withheldList + "],\"cut\":[" + cutList + "]";
        // The appearances the save would make, made now so that what they leave out is known.
        for (int p = 1; p <= facade->GetPageCount(); ++p)
            if (TqvPDPage* page = facade->GetPage(p))
                page->UpdateFormFieldChanges();
        std::string unshown;
        for (const auto& [name, list] : set) {
            WideString chars;
            for (TqvPDFormField* field : list)
                AddDistinctCharacters(chars, field->GetUnshownText());
            if (!chars.empty())
                unshown += std::string(unshown.empty() ? "" : ",") + "{\"field\":" + JsonText(name) +
                           ",\"characters\":" + JsonText(WideToUtf8(chars)) + "}";
        }
        fields += ",\"unshown\":[" + unshown + "]";
        doc.SaveToFile(args[1], incremental, false);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
