// The document catalog: layout and mode, viewer preferences, named destinations, the form's field
// tree with full names and default-appearance fonts, removals, and the round trip through a save.
#include <gtest/gtest.h>

#include "support/FilterSupport.h"
#include "support/PagesSupport.h"
#include "support/ParserSupport.h"
#include "support/TestSupport.h"
#include "authoring/PDFormField.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDPageTree.h"
#include "core/PDStream.h"
#include "core/PDViewerPreference.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string Utf8(const WideString& W)
{
    return WideToUtf8(W);
}

std::string Entry(TqvPDDictionary* D, const char* Key)
{
    TqvPDBaseObject* v = D->LookupRefObj(Key);
    return v ? SaveText(v) : "<none>";
}

} // namespace

TEST(PDCatalog, PageLayoutAndMode)
{
    const std::pair<const char*, TqvPDLayoutMode> layouts[] = {
        {"/SinglePage", lmSinglePage}, {"/OneColumn", lmOneColumn}, {"/TwoColumnLeft", lmTwoColumnLeft},
        {"/TwoColumnRight", lmTwoColumnRight}, {"/TwoPageLeft", lmTwoPageLeft}, {"/TwoPageRight", lmTwoPageRight},
        {"/onecolumn", lmNone}, {"(OneColumn)", lmNone},
    };
    for (auto [text, mode] : layouts) {
        TPagesDoc d;
        TqvPDCatalog cat(&d, nullptr, d.Obj(1, std::string("<< /PageLayout ") + text + " >>"));
        EXPECT_EQ(cat.GetPageLayout(), mode) << text;
    }
    const std::pair<const char*, TqvPDPageMode> modes[] = {
        {"/UseNone", pmUseNone}, {"/UseThumbs", pmUseThumbs}, {"/UseOutlines", pmUseBookmarks},
        {"/FullScreen", pmFullScreen}, {"/UseOC", pmOCVisible}, {"/UseAttachments", pmAttachmentsVisible},
        {"/UseBookmarks", pmNone},
    };
    for (auto [text, mode] : modes) {
        TPagesDoc d;
        TqvPDCatalog cat(&d, nullptr, d.Obj(1, std::string("<< /PageMode ") + text + " >>"));
        EXPECT_EQ(cat.GetPageMode(), mode) << text;
    }

    TPagesDoc d;
    TqvPDCatalog cat(&d, nullptr, d.Obj(1, "<< /PageMode /UseThumbs >>"));
    EXPECT_EQ(cat.GetPageLayout(), lmNone);
    cat.SetPageMode(pmUseBookmarks);
    cat.SetPageLayout(lmTwoPageRight);
    EXPECT_EQ(Entry(d.Dict(1), "PageMode"), "/UseOutlines");
    EXPECT_EQ(Entry(d.Dict(1), "PageLayout"), "/TwoPageRight");
    EXPECT_EQ(cat.GetPageMode(), pmUseBookmarks);
    cat.SetPageLayout(lmNone);
    EXPECT_EQ(Entry(d.Dict(1), "PageLayout"), "/");
}

TEST(PDCatalog, ViewerPreferences)
{
    TPagesDoc d;
    TqvPDCatalog cat(&d, nullptr, d.Obj(1, "<< /Type /Catalog >>"));
    TqvPDViewerPref* prefs = cat.GetViewerPref();
    EXPECT_EQ(cat.GetViewerPref(), prefs);
    ASSERT_NE(d.Dict(1)->LookUp("ViewerPreferences"), nullptr);
    EXPECT_EQ(Entry(d.Dict(1), "ViewerPreferences"), "<<>>");
    EXPECT_FALSE(prefs->GetHideToolBar());
    prefs->SetHideToolBar(true);
    EXPECT_TRUE(prefs->GetHideToolBar());
    EXPECT_EQ(Entry(d.Dict(1), "ViewerPreferences"), "<</HideToolbar true >>");
    prefs->SetHideToolBar(false);
    EXPECT_FALSE(prefs->GetHideToolBar());

    TPagesDoc e;
    e.Obj(1, "<< /ViewerPreferences 5 0 R >>");
    e.Obj(5, "<< /FitWindow true /CenterWindow false /HideMenubar /true /HideWindowUI 1 /DisplayDocTitle true >>");
    TqvPDCatalog other(&e, nullptr, e.Dict(1));
    TqvPDViewerPref* p = other.GetViewerPref();
    EXPECT_FALSE(p->GetCenterWindow());
    EXPECT_TRUE(p->GetFitWindow());
    EXPECT_FALSE(p->GetHideMenuBar());
    EXPECT_FALSE(p->GetHideWindowUI());
    EXPECT_TRUE(p->GetDisplayDocTitle());
    p->SetHideWindowUI(true);
    p->SetFitWindow(false);
    EXPECT_TRUE(p->GetHideWindowUI());
    EXPECT_FALSE(p->GetFitWindow());
    EXPECT_EQ(Entry(e.Dict(5), "HideWindowUI"), "true");
    EXPECT_EQ(Entry(e.Dict(5), "FitWindow"), "false");
}

TEST(PDCatalog, NamedDestinations)
{
    TPagesDoc d;
    d.Obj(1, "<< /Pages 2 0 R /Names << /Dests 10 0 R >> /Dests << /old [4 0 R /Fit] /a [3 0 R /Fit] >> >>");
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>");
    for (uint32_t n = 3; n <= 5; ++n)
        d.Obj(n, "<< /Type /Page /Parent 2 0 R >>");
    d.Obj(10, "<< /Kids [11 0 R 12 0 R 10 0 R] /Names [(top) [3 0 R /Fit]] >>");
    d.Obj(11, "<< /Names [(a) [5 0 R /XYZ 0 0 0] (b) 20 0 R <632e64> << /D [4 0 R /FitH 5] >> (bad) 7 (num) [1 /Fit]] >>");
    d.Obj(12, "<< /Kids [10 0 R] /Names [(z) << /S /GoTo >>] >>");
    d.Obj(20, "[4 0 R /Fit]");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    std::vector<std::pair<std::string, int>> seen;
    for (const TqvPDNamedDestination& n : cat.GetNamedDestinations())
        seen.push_back({Utf8(n.Name), cat.DestinationPageNumber(n.Destination)});
    // Kids before the node's own pairs; the first of a name wins.
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 3}, {"b", 2}, {"c.d", 2}, {"num", 2}, {"top", 1}, {"old", 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(cat.FindNamedDestination(u"b"), d.Objects.GetObject(20));
    EXPECT_EQ(cat.FindNamedDestination(u"z"), nullptr);
}

TEST(PDCatalog, FieldTreeFullNames)
{
    TPagesDoc d;
    d.Obj(1, "<< /AcroForm 2 0 R >>");
    d.Obj(2, "<< /Fields [3 0 R 6 0 R 9 0 R 12 0 R 3 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /F1 20 0 R >> >> >>");
    // a with terminal fields b and c.
    d.Obj(3, "<< /T (a) /Kids [4 0 R 5 0 R] /DA (/F1 12 Tf) >>");
    d.Obj(4, "<< /T (b) /FT /Tx /Parent 3 0 R >>");
    d.Obj(5, "<< /T (c) /FT /Ch /Ff 131072 /Parent 3 0 R /Kids [5 0 R] >>");
    // x.y is a field whose kids are fields too; its widget kids share its name.
    d.Obj(6, "<< /T <FEFF0078> /Kids [7 0 R] >>");
    d.Obj(7, "<< /T (y) /FT /Tx /Parent 6 0 R /Kids [8 0 R 13 0 R] >>");
    d.Obj(8, "<< /T (z) /FT /Btn /Ff 65536 /Parent 7 0 R >>");
    d.Obj(13, "<< /Parent 7 0 R /Subtype /Widget >>");
    // A radio group with widgets.
    d.Obj(9, "<< /T (r) /FT /Btn /Ff 32768 /Kids [10 0 R 11 0 R] >>");
    d.Obj(10, "<< /Parent 9 0 R /Subtype /Widget >>");
    d.Obj(11, "<< /Parent 9 0 R /Subtype /Widget /T (w) >>");
    d.Obj(12, "<< /T (sig) /FT /Sig >>");
    d.Obj(20, "<< /Type /Font /BaseFont /Arial-BoldItalic >>");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    ASSERT_EQ(cat.GetFormFieldCount(), 6);
    const std::vector<std::tuple<uint32_t, std::string, TqvFormFieldType>> fields = {
        {4, "a.b", ftText}, {5, "a.c", ftComboBox}, {7, "x.y", ftText}, {8, "x.y.z", ftButton},
        {9, "r", ftRadio}, {12, "sig", ftSignature}};
    for (size_t i = 0; i < fields.size(); ++i) {
        auto [number, name, type] = fields[i];
        TqvPDFormField* f = cat.GetFormField(static_cast<int>(i));
        EXPECT_EQ(f->GetBaseObject()->GetObjNumber(), number);
        EXPECT_EQ(Utf8(f->GetFullQualifiedName()), name);
        EXPECT_EQ(f->GetFormFieldType(), type);
        EXPECT_EQ(cat.GetAcroFormField(d.Dict(number)), f);
    }
    // Default appearance from the field's own /DA, else the form's; fonts named through /DR.
    EXPECT_EQ(cat.GetFormField(0)->GetFont()->GetName(), "Arial");
    EXPECT_TRUE(cat.GetFormField(0)->GetFont()->GetStyle().Contains(fsItalic));
    EXPECT_EQ(cat.GetFormField(0)->GetFont()->GetSize(), 12);
    EXPECT_EQ(cat.GetFormField(2)->GetFont()->GetName(), "Helv");
    EXPECT_TRUE(cat.GetFormField(2)->GetFont()->GetAutoSize());
    // The form keeps its default resources.
    EXPECT_NE(d.Dict(2)->LookUp("DR"), nullptr);

    // A widget of a field becomes a field element of its own sharing the field's name; a
    // widget of a radio group answers the group.
    TqvPDFormField* widget = cat.GetAcroFormField(d.Dict(13));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->GetGroupParent(), cat.GetFormField(2));
    EXPECT_EQ(Utf8(widget->GetFullQualifiedName()), "x.y");
    EXPECT_EQ(widget->GetFieldName(), "y");
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(13)), widget);
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(10)), cat.GetFormField(4));
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(11)), cat.GetFormField(4));
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(8))->GetGroupParent(), cat.GetFormField(2));
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(3)), nullptr);
    EXPECT_EQ(cat.GetFormFieldCount(), 7);

    // Fields that /Fields does not list, reached from a widget: read from the top of their
    // /Parent chain, which may loop.
    d.Obj(14, "<< /T (o) /Kids [15 0 R] >>");
    d.Obj(15, "<< /T (p) /FT /Tx /Parent 14 0 R >>");
    d.Obj(16, "<< /T (q) /FT /Tx /Parent 17 0 R >>");
    d.Obj(17, "<< /T (s) /Parent 16 0 R /Kids [16 0 R] >>");
    TqvPDFormField* orphan = cat.GetAcroFormField(d.Dict(15));
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(Utf8(orphan->GetFullQualifiedName()), "o.p");
    TqvPDFormField* looped = cat.GetAcroFormField(d.Dict(16));
    ASSERT_NE(looped, nullptr);
    EXPECT_EQ(Utf8(looped->GetFullQualifiedName()), "s.q");
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(16)), looped);
}

// Kids that all carry names make their parent no field: they are the fields, under their
// qualified names, typed by the nearest type above them (with the flags found on the way up); a
// named widget among unnamed ones stays a widget of its field.
TEST(PDCatalog, NamedKidsInheritTheirFieldsType)
{
    TPagesDoc d;
    d.Obj(1, "<< /AcroForm << /Fields [3 0 R 6 0 R] >> >>");
    d.Obj(3, "<< /T (group) /FT /Ch /Ff 131072 /Kids [4 0 R 5 0 R] >>");
    d.Obj(4, "<< /T (b) /Parent 3 0 R /Subtype /Widget /V (left) >>");
    d.Obj(5, "<< /T (c) /Parent 3 0 R /Subtype /Widget /V (right) >>");
    d.Obj(6, "<< /T (mixed) /FT /Tx /Kids [7 0 R 8 0 R] >>");
    d.Obj(7, "<< /Parent 6 0 R /Subtype /Widget >>");
    d.Obj(8, "<< /T (w) /Parent 6 0 R /Subtype /Widget >>");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    ASSERT_EQ(cat.GetFormFieldCount(), 3);
    const std::vector<std::tuple<uint32_t, std::string, TqvFormFieldType, std::u16string>> fields = {
        {4, "group.b", ftComboBox, u"left"}, {5, "group.c", ftComboBox, u"right"}, {6, "mixed", ftText, u""}};
    for (size_t i = 0; i < fields.size(); ++i) {
        auto [number, name, type, value] = fields[i];
        TqvPDFormField* f = cat.GetFormField(static_cast<int>(i));
        EXPECT_EQ(f->GetBaseObject()->GetObjNumber(), number);
        EXPECT_EQ(Utf8(f->GetFullQualifiedName()), name);
        EXPECT_EQ(f->GetFormFieldType(), type);
        EXPECT_EQ(f->GetValue(), value);
        EXPECT_EQ(cat.GetAcroFormField(d.Dict(number)), f);
    }
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(3)), nullptr);
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(8))->GetGroupParent(), cat.GetFormField(2));
}

// Many named kids whose /Parent is another node of many named kids: each kid asks about that
// parent, and the parent's kids are walked once, so loading the fields ends.
TEST(PDCatalog, ManyKidsNamingAForeignParent)
{
    constexpr uint32_t kKids = 20000, kFirstA = 100, kFirstB = kFirstA + kKids;
    TPagesDoc d;
    d.Obj(1, "<< /AcroForm << /Fields [3 0 R 4 0 R] >> >>");
    std::string kidsA, kidsB;
    for (uint32_t i = 0; i < kKids; ++i) {
        kidsA += std::to_string(kFirstA + i) + " 0 R ";
        kidsB += std::to_string(kFirstB + i) + " 0 R ";
        d.Obj(kFirstA + i, "<< /T (a" + std::to_string(i) + ") /Parent 4 0 R >>");
        d.Obj(kFirstB + i, "<< /T (b" + std::to_string(i) + ") /Parent 4 0 R >>");
    }
    d.Obj(3, "<< /T (A) /Kids [" + kidsA + "] >>");
    d.Obj(4, "<< /T (B) /FT /Tx /Kids [" + kidsB + "] >>");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    ASSERT_EQ(cat.GetFormFieldCount(), static_cast<int>(2 * kKids));
    EXPECT_EQ(Utf8(cat.GetFormField(0)->GetFullQualifiedName()), "A.a0");
    EXPECT_EQ(cat.GetFormField(0)->GetFormFieldType(), ftText);
    EXPECT_EQ(Utf8(cat.GetFormField(kKids)->GetFullQualifiedName()), "B.b0");
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(3)), nullptr);
    EXPECT_EQ(cat.GetAcroFormField(d.Dict(4)), nullptr);
}

TEST(PDCatalog, DamagedForms)
{
    const char* forms[] = {
        "<< /Fields 5 >>", "<< /Fields << /T (a) /FT /Tx >> >>", "<< >>", "<< /Fields [null 7 (x)] >>",
    };
    for (const char* form : forms) {
        TPagesDoc d;
        d.Obj(1, "<< /AcroForm 2 0 R >>");
        d.Obj(2, form);
        TqvPDCatalog cat(&d, nullptr, d.Dict(1));
        EXPECT_EQ(cat.GetFormFieldCount(), 0) << form;
        EXPECT_EQ(cat.GetAcroFormField(d.Dict(2)), nullptr) << form;
    }
    TPagesDoc none;
    TqvPDCatalog cat(&none, nullptr, none.Obj(1, "<< >>"));
    EXPECT_EQ(cat.GetAcroFormField(), nullptr);
    EXPECT_EQ(cat.GetFormFieldCount(), 0);
}

TEST(PDCatalog, DefaultAppearanceFont)
{
    struct Case {
        const char* da;
        std::string name;
        int size;
        double exact;  // the size as asked, fractions kept
        bool autoSize;
        TColor color;
        TFontStyles style;
    };
    const Case cases[] = {
        {"/Helv 0 Tf 0 g", "Helv", 0, 0, true, 0, {}},
        {"/Helv 12 Tf 1 0 0 rg", "Helv", 12, 12, false, RGBToColor(255, 0, 0), {}},
        {"0.5 g /TiRo 10.5 Tf", "TiRo", 10, 10.5, false, RGBToColor(128, 128, 128), {}},
        {"/Helv 11.5 Tf", "Helv", 12, 11.5, false, 0, {}},
        {"/Times-BoldItalic 9 Tf", "Times", 9, 9, false, 0, {fsBold, fsItalic}},
        {"/Cour,Bold (x) Tj /Helv 7 Tf 2 -1 0.2 rg", "Cour", 7, 7, false, RGBToColor(255, 0, 51), {fsBold}},
        // A size that is not a number leaves the default size.
        {"/Helv /Big Tf", "Helv", 8, 8, false, 0, {}},
        {"/Helv Tf", "Helv", 8, 8, false, 0, {}},
        {"/Helv 1e3 Tf", "Helv", 8, 8, false, 0, {}},
        // A small size is small, not automatic: only 0 asks for that.
        {"/Helv 0.4 Tf", "Helv", 0, 0.4, false, 0, {}},
        {"", "Arial", 8, 8, false, 0, {}},
    };
    for (const Case& c : cases) {
        auto font = TqvPDCatalog::ParseDefaultAppearance(AnsiToWide(c.da), nullptr);
        EXPECT_EQ(font->GetName(), c.name) << c.da;
        EXPECT_EQ(font->GetSize(), c.size) << c.da;
        EXPECT_DOUBLE_EQ(font->GetPointSize(), c.exact) << c.da;
        EXPECT_EQ(font->GetAutoSize(), c.autoSize) << c.da;
        EXPECT_EQ(font->GetColor(), c.color) << c.da;
        EXPECT_EQ(font->GetStyle(), c.style) << c.da;
    }
}

TEST(PDCatalog, Removals)
{
    TPagesDoc d;
    d.Obj(1, "<< /AcroForm << /XFA [(template) 5 0 R] /Fields [] >> /Perms << /DocMDP 6 0 R >> "
             "/AA << /WC 7 0 R /WS 7 0 R /DS 7 0 R /WP 7 0 R /DP 7 0 R >> /OpenAction [3 0 R /Fit] >>");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    cat.RemoveXFA();
    cat.RemovePerms();
    EXPECT_EQ(Entry(d.Dict(1), "Perms"), "<none>");
    EXPECT_EQ(Entry(static_cast<TqvPDDictionary*>(d.Dict(1)->LookUp("AcroForm")), "XFA"), "<none>");
    for (TqvDocActionTrigger t : {atBeforeDocClose, atBeforeDocSave, atAfterDocSave, atBeforeDocPrint, atAfterDocPrint,
                                  atBeforeDocOpen})
        cat.RemoveAction(t);
    EXPECT_EQ(Entry(d.Dict(1), "AA"), "<<>>");
    EXPECT_NE(d.Dict(1)->LookUp("OpenAction"), nullptr);
}

TEST(PDCatalog, SettingsSurviveASave)
{
    TPagesDoc d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] /DR << /Font << /Helv 4 0 R >> >> >> >>");
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    d.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    d.Obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    {
        TqvPDCatalog cat(&d, nullptr, d.Dict(1));
        d.Tree = cat.GetPageTree();
        cat.SetPageLayout(lmTwoColumnLeft);
        cat.SetPageMode(pmFullScreen);
        cat.GetViewerPref()->SetCenterWindow(true);
        cat.GetViewerPref()->SetHideMenuBar(false);
        cat.GetAcroFormField();
        cat.GetFormFieldCount();
        cat.SetXMPMetadata("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
        cat.Update();
        d.Tree = nullptr;
    }
    const std::string text = WriteTestFile(d.Dict(1));
    const std::string path = MakeTempDir() + "/settings.pdf";
    WriteFileBytes(path, qv::Bytes(text.begin(), text.end()));
    // Read back from what the file holds.
    auto check = [](TPagesDoc& Doc, TqvPDDictionary* Root) {
        TqvPDCatalog cat(&Doc, nullptr, Root);
        EXPECT_EQ(cat.GetPageLayout(), lmTwoColumnLeft);
        EXPECT_EQ(cat.GetPageMode(), pmFullScreen);
        EXPECT_TRUE(cat.GetViewerPref()->GetCenterWindow());
        EXPECT_FALSE(cat.GetViewerPref()->GetHideMenuBar());
        EXPECT_FALSE(cat.GetViewerPref()->GetFitWindow());
        auto* form = static_cast<TqvPDDictionary*>(cat.GetAcroFormField());
        ASSERT_NE(form, nullptr);
        EXPECT_NE(form->LookUp("DR"), nullptr);
        EXPECT_EQ(cat.GetPageTree()->GetCount(), 1);
    };
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    std::string out;
    EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
    uint32_t root = 0;
    auto back = LoadQpdfObjects(path, root);
    check(*back, back->Dict(root));
    TqvPDBaseObject* meta = back->Dict(root)->LookupRefObj("Metadata");
    ASSERT_TRUE(meta && meta->IsIndirectRef());
    RunCommand("qpdf --show-object=" + std::to_string(meta->GetObjNumber()) + " --filtered-stream-data '" + path + "'", &out);
    EXPECT_EQ(out, "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>");
}

TEST(PDCatalog, MetadataIsTheWholeDecodedStream)
{
    const std::string xmp = "<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(400, ' ') +
                            "</x:xmpmeta><?xpacket end=\"w\"?>";
    const qv::Bytes packed = ZlibCompress(qv::Bytes(xmp.begin(), xmp.end()), 9);
    TPagesDoc d;
    d.Obj(1, "<< /Type /Catalog /Metadata 5 0 R >>");
    d.StreamObj(5, "<< /Type /Metadata /Subtype /XML /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>",
                std::string(packed.begin(), packed.end()));
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    TMemoryStream* meta = cat.GetMetadata();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(std::string(meta->Data().begin(), meta->Data().end()), xmp);
    EXPECT_EQ(cat.GetMetadata(), meta);

    const std::string fresh = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><new/></x:xmpmeta>";
    cat.SetXMPMetadata(fresh);
    EXPECT_EQ(std::string(meta->Data().begin(), meta->Data().end()), fresh);
    TqvPDBaseObject* ref = d.Dict(1)->LookupRefObj("Metadata");
    ASSERT_TRUE(ref && ref->IsIndirectRef());
    EXPECT_EQ(ref->GetObjNumber(), 6u);
    EXPECT_EQ(StreamText(d.Objects.GetObject(6)), fresh);
    EXPECT_EQ(Entry(static_cast<TqvPDDictionary*>(static_cast<TqvPDStream*>(d.Objects.GetObject(6))->GetDict()), "Length"),
              std::to_string(fresh.size()));

    TPagesDoc none;
    TqvPDCatalog empty(&none, nullptr, none.Obj(1, "<< >>"));
    EXPECT_EQ(empty.GetMetadata(), nullptr);
}

TEST(PDCatalog, XFAPacketsAreCompleteXML)
{
    const std::string preamble = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- form -->\n"
                                 "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\" timeStamp=\"x\">";
    const std::string templ = "<template xmlns=\"http://www.xfa.org/schema/xfa-template/2.8/\"><subform name=\"f\">" +
                              std::string(300, ' ') + "</subform></template>";
    const std::string datasets = "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data/>"
                                 "</xfa:datasets>";
    auto packed = [](const std::string& Text) {
        const qv::Bytes b = ZlibCompress(qv::Bytes(Text.begin(), Text.end()), 9);
        return std::string(b.begin(), b.end());
    };
    TPagesDoc d;
    d.Obj(1, "<< /AcroForm << /Fields [] /XFA [(preamble) 5 0 R (config) 6 0 R (template) 7 0 R (datasets) 8 0 R "
             "(postamble) 9 0 R] >> >>");
    d.StreamObj(5, "<< /Length " + std::to_string(preamble.size()) + " >>", preamble);
    d.StreamObj(6, "<< /Length 3 >>", "<a/");
    const std::string t = packed(templ);
    d.StreamObj(7, "<< /Filter /FlateDecode /Length " + std::to_string(t.size()) + " >>", t);
    const std::string ds = packed(datasets);
    d.StreamObj(8, "<< /Filter /FlateDecode /Length " + std::to_string(ds.size()) + " >>", ds);
    d.StreamObj(9, "<< /Length 10 >>", "</xdp:xdp>");
    TqvPDCatalog cat(&d, nullptr, d.Dict(1));
    qv::Bytes outTemplate, outData;
    ASSERT_TRUE(cat.GetXFAPackets(outTemplate, outData));
    const std::string head = preamble;
    EXPECT_EQ(std::string(outTemplate.begin(), outTemplate.end()), head + templ + "</xdp:xdp>");
    EXPECT_EQ(std::string(outData.begin(), outData.end()), head + datasets + "</xdp:xdp>");
    if (qvtest::NeedTool("xmllint")) {
        const std::string dir = MakeTempDir();
        WriteFileBytes(dir + "/t.xml", outTemplate);
        WriteFileBytes(dir + "/d.xml", outData);
        std::string out;
        EXPECT_EQ(RunCommand("xmllint --noout '" + dir + "/t.xml' '" + dir + "/d.xml' 2>&1", &out), 0) << out;
    }
    cat.RemoveXFA();
    EXPECT_FALSE(cat.GetXFAPackets(outTemplate, outData));

    // A single XDP stream, a form without /XFA, and no form give nothing.
    for (const char* catalog : {"<< /AcroForm << /XFA 5 0 R >> >>", "<< /AcroForm << >> >>", "<< >>"}) {
        TPagesDoc e;
        e.StreamObj(5, "<< /Length 3 >>", "<a/>");
        TqvPDCatalog other(&e, nullptr, e.Obj(1, catalog));
        EXPECT_FALSE(other.GetXFAPackets(outTemplate, outData)) << catalog;
    }
}
