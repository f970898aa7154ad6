// Annotation properties of the single kinds, annotation creation on a page and the appearances
// it generates.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDCaretAnnot.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDDestination.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDInkAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDMarkUpAnnot.h"
#include "authoring/PDPolyLineAnnot.h"
#include "authoring/PDPolygonAnnot.h"
#include "authoring/PDPopUpAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "fonts/qvFont.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "platform/base/ConvertError.h"
#include "platform/base/RtlStreams.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// The PDF text of an object (numbers as the writer of the tests prints them).
std::string Text(TqvPDBaseObject* Obj);

// Ten significant digits with trailing zeros dropped, so 50.0 prints as "50", 591.5 stays "591.5"
// and rounding noise in the last digits of a double stays out of the compared text. The expected
// strings throughout the tests rely on this form.
std::string Num(double V)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.10g", V);
    return buf;
}

// Works recursively, so nested arrays and dictionaries become one string that a single EXPECT_EQ
// can compare. What it has no case for, such as a string, a boolean or a stream, comes out as "?";
// tests read text strings through PDTextOf instead.
std::string Text(TqvPDBaseObject* Obj)
{
    // LookUp results go straight in here, so a missing key shows up as a readable mismatch against
    // "null" instead of a crash in the test.
    if (!Obj)
        return "null";
    if (Obj->IsNumber())
        return Num(Obj->GetNumberValue());
    if (Obj->IsName())
        return "/" + static_cast<TqvPDName*>(Obj)->GetValue();
    if (Obj->IsArray()) {
        auto* a = static_cast<TqvPDArray*>(Obj);
        std::string out = "[";
        for (int i = 0; i < a->GetLength(); ++i)
            out += (i ? " " : "") + Text(a->Get(i));
        return out + "]";
    }
    // Streams are kept out of the dictionary cast below and fall through to "?". A caller that
    // wants a stream's dictionary has to ask for Dict() itself.
    if (Obj->IsDict() && !Obj->IsStream()) {
        auto* d = static_cast<TqvPDDictionary*>(Obj);
        std::string out = "<<";
        // Keys are printed in the dictionary's own order, so an expected text such as "<< /D [3 2]
        // /Type /Border /S /D /W 2 >>" also fixes the order in which the entries are stored.
        for (int i = 0; i < d->GetLength(); ++i)
            out += " /" + d->GetKey(i) + " " + Text(d->GetValue(i));
        return out + " >>";
    }
    return "?";
}

// Each test gets its own fixture, hence its own document. Members are destroyed in reverse order
// of declaration, so the annotations in Owned go before Doc, to which they were given a pointer;
// keep Owned declared after Doc.
class AnnotCreate : public ::testing::Test {
protected:
    // A one-page document (792 points high, /Rotate ARotate) with AnnotsEntry in the page and
    // Extra objects from 4 on.
    TqvPDPage* Load(const std::string& AnnotsEntry = "", const std::vector<std::string>& Extra = {},
                    int ARotate = 0)
    {
        Dir = qvtest::MakeTempDir();
        const std::string file = Dir + "/doc.pdf";
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                                                std::to_string(ARotate) + " " + AnnotsEntry + " >>"};
        // The three fixed objects are numbers 1 to 3, so Extra[0] becomes object 4, Extra[1]
        // object 5 and so on. The references a test writes into AnnotsEntry must follow that
        // numbering.
        objects.insert(objects.end(), Extra.begin(), Extra.end());
        const std::string pdf = qvtest::PdfOfObjects(objects);
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(file);
        // Pages are counted from 1 here. The returned page belongs to Doc's current load, so a
        // test calls Load once and keeps the pointer.
        return Doc.GetPage(1);
    }
    // The cast is unchecked: N must be the number of a dictionary object, which holds for the
    // annotation objects the tests pass in Extra.
    TqvPDDictionary* Obj(uint32_t N) { return static_cast<TqvPDDictionary*>(Doc.GetBaseDoc()->GetObject(N)); }
    TqvPDAnnot* Make(uint32_t N)
    {
        // An empty slot is added first and MakeAnnot receives it by reference to put the new
        // annotation in. Later calls may move the slots when the vector grows, but the annotations
        // themselves stay where they are, so pointers returned earlier remain usable.
        Owned.emplace_back();
        return TqvPDAnnot::MakeAnnot(&Doc, Doc.GetPage(1), Doc.GetBaseDoc()->GetObject(N), Owned.back());
    }
    // The dictionary the page made last.
    TqvPDDictionary* Last(TqvPDPage* Page)
    {
        // Relies on InsertAnnotation appending at the end of /Annots. The array must exist and
        // hold at least one entry, so call this only after a successful insertion.
        auto* annots = static_cast<TqvPDArray*>(Page->PageDict()->LookUp("Annots"));
        return static_cast<TqvPDDictionary*>(annots->Get(annots->GetLength() - 1));
    }
    // Coordinates are given from the top left with y growing downwards, while the file counts y
    // from the bottom. On the 792-point page (50, 100, 150, 200) becomes /Rect [50 592 150 692],
    // since 792 - 200 = 592 and 792 - 100 = 692.
    static void Place(TqvPDAnnot& A, double L, double T, double R, double B) { A.SetRect(TqvPDRect(L, T, R, B)); }
    // The normal appearance's content.
    std::string Content(TqvPDDictionary* Annot)
    {
        // Neither step is checked for null, so this is for kinds that get an appearance; a link or
        // a file attachment has no /AP to follow.
        auto* ap = static_cast<TqvPDDictionary*>(Annot->LookUp("AP"));
        auto* n = static_cast<TqvPDStream*>(ap->LookUp("N"));
        const Bytes data = n->ReadAll();
        return std::string(data.begin(), data.end());
    }

    std::string Dir;
    TqvPDDocument Doc;
    std::vector<std::unique_ptr<TqvPDAnnot>> Owned;
};

TEST_F(AnnotCreate, KindPropertiesReadFromDictionaries)
{
    // The eight dictionaries become objects 4 to 11 in the order listed, and the Make and Obj
    // calls below use those numbers.
    Load("/Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]",
         {"<< /Type /Annot /Subtype /Caret /Rect [0 0 1 1] /Sy /P >>",
          "<< /Type /Annot /Subtype /Stamp /Rect [0 0 1 1] /Name /Approved >>",
          "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 1 1] /Name /Tag /T (Ann) /Subj (S) /C [0 1 0] >>",
          "<< /Type /Annot /Subtype /FreeText /Rect [0 0 1 1] /Q 2 /IT /FreeTextTypeWriter >>",
          "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /H /O /A << /S /GoTo /D [3 0 R /Fit] >> >>",
          "<< /Type /Annot /Subtype /Polygon /Rect [0 0 1 1] /Vertices [100 200 150.5 250] /IC [1 0 0] >>",
          "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Open true /State (Accepted) >>",
          "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Open 1 /State 5 >>"});
    auto* caret = dynamic_cast<TqvPDCaretAnnot*>(Make(4));
    ASSERT_TRUE(caret);
    EXPECT_EQ(caret->GetCaretSymbol(), csParagraph);
    auto* stamp = dynamic_cast<TqvPDRubberStampAnnot*>(Make(5));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->GetIconName(), riDraft);
    EXPECT_EQ(stamp->GetStampName(), "Approved");
    auto* file = dynamic_cast<TqvPDFileAttachmentAnnot*>(Make(6));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetAttachmentIcon(), faTag);
    EXPECT_EQ(file->GetAuthor(), "Ann");
    EXPECT_EQ(file->GetSubject(), "S");
    EXPECT_EQ(file->GetIconColor().Values[1], 1);
    // The new subject stays out of the dictionary: /Subj still reads "S" afterwards. SetTextAllign
    // further down behaves differently and writes its entry at once.
    file->SetSubject("changed");
    EXPECT_EQ(PDTextOf(Obj(6)->LookUp("Subj")), u"S");
    // Two writes in a row show that the second value replaces the first and that the getter does
    // not go on returning the "Ann" it was loaded with.
    file->SetAuthor("One");
    file->SetAuthor("Two");
    EXPECT_EQ(file->GetAuthor(), "Two");
    auto* free = dynamic_cast<TqvPDFreeTextAnnot*>(Make(7));
    ASSERT_TRUE(free);
    EXPECT_EQ(free->GetTextAllign(), ftRightJustified);
    EXPECT_EQ(free->GetIntent(), ftTypeWriter);
    free->SetTextAllign(ftLeftJustified);
    EXPECT_EQ(Text(Obj(7)->LookUp("Q")), "0");
    auto* link = dynamic_cast<TqvPDLinkAnnot*>(Make(8));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetHighLightType(), lhOutline);
    // The dictionary has an /A entry with a GoTo action and no /Dest. The destination is therefore
    // reached through the action, while GetDest stays null.
    ASSERT_TRUE(link->GetDestination());
    EXPECT_EQ(link->GetDestination()->GetPage(), Doc.GetPage(1));
    ASSERT_TRUE(link->GetAction());
    EXPECT_EQ(link->GetAction()->GetActionType(), actionGoTo);
    EXPECT_EQ(link->GetAction()->GetParentElement(), link);
    EXPECT_EQ(link->GetDest(), nullptr);
    link->SetHighLightType(lhPush);
    EXPECT_EQ(Text(Obj(8)->LookUp("H")), "/P");
    auto* polygon = dynamic_cast<TqvPDPolygonAnnot*>(Make(9));
    ASSERT_TRUE(polygon);
    EXPECT_EQ(polygon->GetVertices(), "100,200,150.5,250");
    // The repeated read is deliberate: a getter that appended to text it had kept from the first
    // call would return the list twice over.
    EXPECT_EQ(polygon->GetVertices(), "100,200,150.5,250");
    EXPECT_EQ(polygon->GetInteriorColor().ColorSpace, TqvPDColorSpaceType::DeviceRGB);
    EXPECT_EQ(polygon->GetInteriorColor().Values[0], 1);
    // The setter turns y over before writing (792 - 20 = 772, 792 - 40 = 752), but the getter
    // returns the numbers as stored. On an annotation bound to a page, reading back therefore does
    // not give the text that was set.
    polygon->SetVertices("10,20,30,40");
    EXPECT_EQ(Text(Obj(9)->LookUp("Vertices")), "[10 772 30 752]");
    EXPECT_EQ(polygon->GetVertices(), "10,772,30,752");
    // The text must be converted completely before the array is touched: "1" is a good number and
    // "x" is not, yet the earlier four values have to survive the failure unchanged.
    EXPECT_THROW(polygon->SetVertices("1,x"), EConvertError);
    EXPECT_EQ(Text(Obj(9)->LookUp("Vertices")), "[10 772 30 752]");
    auto* note = dynamic_cast<TqvPDTextAnnot*>(Make(10));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->GetOpen());
    EXPECT_EQ(note->GetState(), "Accepted");
    // Object 11 has a number where /Open needs a boolean and another where /State needs a string.
    // Making the annotation still succeeds; the error is raised when the property is read.
    auto* bad = dynamic_cast<TqvPDTextAnnot*>(Make(11));
    ASSERT_TRUE(bad);
    EXPECT_THROW(bad->GetOpen(), PDModelException::ExBadAnnot);
    EXPECT_THROW(bad->GetState(), PDModelException::ExBadAnnot);
}

TEST_F(AnnotCreate, PointWritesFillShortArraysWithWholePairs)
{
    Load("/Annots [4 0 R 5 0 R]",
         {"<< /Type /Annot /Subtype /Highlight /Rect [0 0 1 1] /QuadPoints [1 2] >>",
          "<< /Type /Annot /Subtype /PolyLine /Rect [0 0 1 1] /Vertices [1 2] >>"});
    auto* markup = dynamic_cast<TqvPDMarkUpAnnot*>(Make(4));
    ASSERT_TRUE(markup);
    // Two numbers are too few for a quadrilateral, which takes eight, so the getter reports an
    // empty text instead of a partial one. The write that follows has to lengthen the same array
    // from 2 to 8 entries.
    EXPECT_TRUE(markup->GetQuadPoints().empty());
    markup->SetQuadPoints(10, 20, 110, 20, 10, 40, 110, 40);
    EXPECT_EQ(markup->GetQuadPoints(), u"10,20,110,20,10,40,110,40");
    EXPECT_EQ(Text(Obj(4)->LookUp("QuadPoints")), "[10 772 110 772 10 752 110 752]");
    auto* polyline = dynamic_cast<TqvPDPolyLineAnnot*>(Make(5));
    ASSERT_TRUE(polyline);
    // The fifth number has no partner and is dropped: (1, 2) gives 1 790, (3, 4) gives 3 788, and
    // the array ends there with whole pairs.
    polyline->SetVertices("1,2,3,4,5");
    EXPECT_EQ(Text(Obj(5)->LookUp("Vertices")), "[1 790 3 788]");
    polyline->SetInteriorColor(TqvPDColorValue{TqvPDColorSpaceType::DeviceRGB, {0, 0, 0, 0}});
    EXPECT_EQ(polyline->GetInteriorColor().ColorSpace, TqvPDColorSpaceType::Transparent);
}

TEST_F(AnnotCreate, NewObjectsHoldTheirDefaults)
{
    // These objects are made without a document or page, so the getters answer from the values of
    // the object itself and no dictionary is involved.
    TqvPDFileAttachmentAnnot file;
    EXPECT_EQ(file.GetAttachmentIcon(), faPushPin);
    EXPECT_EQ(file.GetIconColor().Values[0], 1);
    TqvPDMarkUpAnnot strike(maStrikeOut);
    EXPECT_EQ(strike.GetAnnotType(), annotStrikeOut);
    TqvPDPolygonAnnot polygon;
    // Commas, blanks and quotes all act as separators. With no page to measure from, y is not
    // turned over either, so the list comes back as the same four numbers, joined by commas.
    polygon.SetVertices("1, 2 3,\"4\"");
    EXPECT_EQ(polygon.GetVertices(), "1,2,3,4");
    EXPECT_EQ(polygon.GetInteriorColor().ColorSpace, TqvPDColorSpaceType::Transparent);
    TqvPDLinkAnnot link;
    EXPECT_EQ(link.GetHighLightType(), lhInvert);
    TqvPDURIAction uri("https://example.org/");
    EXPECT_EQ(uri.GetActionType(), actionURI);
}

// Every kind the page creates, with the entries its dictionary must hold.
TEST_F(AnnotCreate, EveryKindWritesItsEntries)
{
    // The attachment row needs a real file on disk, because inserting the annotation opens it; a
    // missing one raises EFOpenError, as BadInputLeavesTheDocumentAsItWas shows.
    const std::string attach = qvtest::MakeTempDir() + "/note.txt";
    qvtest::WriteFileBytes(attach, Bytes{'h', 'i', '\n'});
    struct TRow {
        const char* Subtype;
        // A factory instead of a ready object: the annotation is built inside the loop and lives
        // for one round, which also keeps the table const although the annotations are not copied.
        std::function<std::unique_ptr<TqvPDAnnot>()> Make;
        std::vector<std::pair<const char*, const char*>> Entries;  // key, text ("" = absent)
        bool Appearance;
    };
    // The order of the rows is part of the test. Each insertion appends to /Annots, so row 6
    // (Link) and row 10 (FreeText) are fetched by index after the loop; a new row belongs at the
    // end, or those indexes must move.
    const std::vector<TRow> rows = {
        {"Caret", [] { auto a = std::make_unique<TqvPDCaretAnnot>(); a->SetCaretSymbol(csParagraph); return a; },
         {{"Sy", "/P"}}, true},
        {"Circle",
         [] {
             auto a = std::make_unique<TqvPDCircleAnnot>();
             a->SetTransparantInterior(true);
             a->SetIsCloudy(true);
             a->SetIntensity(2);
             return a;
         },
         {{"IC", ""}, {"BE", "<< /S /C /I 2 >>"}}, true},
        {"Square",
         [] {
             auto a = std::make_unique<TqvPDSquareAnnot>();
             a->SetInteriorColor(TqvPDColorValue{TqvPDColorSpaceType::DeviceRGB, {0, 0, 1, 0}});
             a->SetTransparantInterior(false);
             return a;
         },
         {{"IC", "[0 0 1]"}, {"BE", "<< /S /S /I 0 >>"}, {"CA", "1"}}, true},
        {"Line",
         [] {
             auto a = std::make_unique<TqvPDLineAnnot>();
             // The end points use the same top-down coordinates as the rectangle, so y 110 is
             // written as 792 - 110 = 682 and y 190 as 792 - 190 = 602.
             a->SetX1(60);
             a->SetY1(110);
             a->SetX2(140);
             a->SetY2(190);
             a->SetLineEndingStyle(laOpenArrow);
             return a;
         },
         {{"L", "[60 682 140 602]"}, {"LE", "[/None /OpenArrow]"}, {"IC", "[1 1 1]"}}, true},
        {"PolyLine",
         [] {
             auto a = std::make_unique<TqvPDPolyLineAnnot>();
             a->SetVertices("60,110,100,190,140,110");
             return a;
         },
         {{"Vertices", "[60 682 100 602 140 682]"}, {"LE", "[/Square /Square]"}}, true},
        {"Polygon",
         [] {
             auto a = std::make_unique<TqvPDPolygonAnnot>();
             a->SetVertices("60,110,100,190,140,110");
             return a;
         },
         {{"Vertices", "[60 682 100 602 140 682]"}, {"BE", "<< /S /S /I 0 >>"}, {"IC", ""}}, true},
        {"Link",
         [] {
             auto a = std::make_unique<TqvPDLinkAnnot>();
             a->SetHighLightType(lhOutline);
             a->SetAction(std::make_unique<TqvPDURIAction>("https://example.org/"));
             return a;
         },
         {{"H", "/O"}}, false},
        {"Stamp", [] { return std::make_unique<TqvPDRubberStampAnnot>(); }, {{"Name", ""}}, true},
        {"Ink",
         [] {
             auto a = std::make_unique<TqvPDInkAnnot>();
             // An odd count again: 50 has no y and is left out. The stroke is nested one level
             // deeper than vertices are, because /InkList holds an array of strokes.
             a->SetInkList("10,20,30,40,50");
             return a;
         },
         {{"InkList", "[[10 772 30 752]]"}}, true},
        {"Text", [] { auto a = std::make_unique<TqvPDTextAnnot>(); a->SetOpen(true); return a; }, {{"Name", ""}},
         true},
        {"FreeText",
         [] {
             auto a = std::make_unique<TqvPDFreeTextAnnot>();
             a->GetFont()->SetStyle(TFontStyles{fsBold});
             a->GetFont()->SetSize(12);
             // The colour value keeps red in its lowest byte, so 0x0000FF is red. It comes out as
             // #FF0000 in the style string and as "1 0 0 rg" in /DA, both checked after the loop.
             a->GetFont()->SetColor(0x0000FF);
             return a;
         },
         {{"Q", "0"}}, true},
        {"Highlight",
         [] {
             auto a = std::make_unique<TqvPDMarkUpAnnot>(maHighlight);
             // Points go top left, top right, bottom left, bottom right. They match the rectangle
             // placed in the loop, so the Underline row, which sets no points, must arrive at the
             // same eight numbers from its rectangle alone.
             a->SetQuadPoints(50, 100, 150, 100, 50, 200, 150, 200);
             return a;
         },
         {{"QuadPoints", "[50 692 150 692 50 592 150 592]"}}, true},
        {"Underline",
         [] { return std::make_unique<TqvPDMarkUpAnnot>(maUnderline); },
         {{"QuadPoints", "[50 692 150 692 50 592 150 592]"}}, true},
        {"FileAttachment",
         [attach] {
             auto a = std::make_unique<TqvPDFileAttachmentAnnot>();
             a->SetFileName(attach);
             a->SetAttachmentIcon(faPaperclip);
             return a;
         },
         {{"Name", "/Paperclip"}, {"F", "0"}, {"C", "[1 0 0]"}}, false},
    };
    TqvPDPage* page = Load();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Subtype);
        std::unique_ptr<TqvPDAnnot> annot = row.Make();
        // Runs after the row's own setup and before the insertion, since InsertAnnotation builds
        // /Rect and the appearance from the rectangle it finds at that moment.
        Place(*annot, 50, 100, 150, 200);
        page->InsertAnnotation(annot.get());
        TqvPDDictionary* dict = Last(page);
        EXPECT_EQ(Text(dict->LookUp("Subtype")), std::string("/") + row.Subtype);
        EXPECT_EQ(Text(dict->LookUp("Rect")), "[50 592 150 692]");
        EXPECT_EQ(Text(dict->LookUp("Type")), "/Annot");
        for (const auto& [key, text] : row.Entries)
            EXPECT_EQ(*text ? Text(dict->LookUp(key)) : std::string("null"), *text ? text : "null") << key;
        EXPECT_EQ(dict->LookUp("AP") != nullptr, row.Appearance);
        EXPECT_TRUE(dict->LookUp("M"));
        ASSERT_TRUE(page->GetAnnots());
        // Compares pointers, not contents: the page's list must end with an annotation that works
        // on the very dictionary just appended to /Annots. This also shows that the list is kept
        // up to date after each insertion.
        EXPECT_EQ(page->GetAnnots()->back()->GetBaseObject(), dict);
    }
    EXPECT_EQ(page->GetAnnots()->size(), rows.size());
    // Link action and free-text style.
    auto* annots = static_cast<TqvPDArray*>(page->PageDict()->LookUp("Annots"));
    auto* link = static_cast<TqvPDDictionary*>(annots->Get(6));
    EXPECT_EQ(Text(static_cast<TqvPDDictionary*>(link->LookUp("A"))->LookUp("S")), "/URI");
    auto* free = static_cast<TqvPDDictionary*>(annots->Get(10));
    EXPECT_EQ(PDTextOf(free->LookUp("DS")), u"font:normal bold 12pt Arial;text-align:left;color:#FF0000");
    EXPECT_EQ(PDTextOf(free->LookUp("DA")), u"/Helv 12 Tf 1 0 0 rg");
}

TEST_F(AnnotCreate, CommonEntries)
{
    TqvPDPage* page = Load();
    TqvPDSquareAnnot plain;
    Place(plain, 50, 100, 150, 200);
    page->InsertAnnotation(&plain);
    TqvPDDictionary* dict = Last(page);
    // Never-set opacity and border: opaque, a solid line of 1.
    EXPECT_EQ(Text(dict->LookUp("CA")), "1");
    EXPECT_EQ(Text(dict->LookUp("BS")), "<< /Type /Border /S /S /W 1 >>");
    EXPECT_EQ(Text(dict->LookUp("C")), "[0 0 0]");
    EXPECT_EQ(Text(dict->LookUp("F")), "0");

    TqvPDSquareAnnot styled;
    Place(styled, 50.25, 100, 150, 200.5);
    styled.SetBorderStyle(absDashed);
    styled.SetBorderWidth(2);
    styled.SetFlags({afPrint, afNoZoom});
    styled.SetOpacity(50);
    styled.SetTitle("Me");
    styled.SetContents("Note");
    page->InsertAnnotation(&styled);
    dict = Last(page);
    // Fractions survive the turn of the y axis: 792 - 200.5 = 591.5, and the left edge 50.25 is
    // passed through without rounding.
    EXPECT_EQ(Text(dict->LookUp("Rect")), "[50.25 591.5 150 692]");
    EXPECT_EQ(Text(dict->LookUp("BS")), "<< /D [3 2] /Type /Border /S /D /W 2 >>");
    // The flags are bits of one integer: Print is 4 and NoZoom is 8, which add up to 12.
    EXPECT_EQ(Text(dict->LookUp("F")), "12");
    // Opacity is set in percent and written as a fraction, so 50 becomes 0.5. The last part of
    // this test shows the upper limit: 250 is cut to 1.
    EXPECT_EQ(Text(dict->LookUp("CA")), "0.5");
    EXPECT_EQ(PDTextOf(dict->LookUp("T")), u"Me");
    EXPECT_EQ(PDTextOf(dict->LookUp("Contents")), u"Note");
    // The keys are counted by hand because LookUp returns a single value and would hide a second
    // /CA, for instance a default written next to the one that was set.
    int cas = 0;
    for (int i = 0; i < dict->GetLength(); ++i)
        cas += dict->GetKey(i) == "CA";
    EXPECT_EQ(cas, 1);

    TqvPDSquareAnnot opaque;
    Place(opaque, 0, 0, 10, 10);
    opaque.SetOpacity(250);
    page->InsertAnnotation(&opaque);
    EXPECT_EQ(Text(Last(page)->LookUp("CA")), "1");
}

TEST_F(AnnotCreate, AnnotsArrayIsExtendedWhereItLives)
{
    // Here /Annots is a reference to object 4, which holds the array. The insertion must lengthen
    // that object, so the test looks it up by number below instead of going through the page.
    TqvPDPage* page = Load("/Annots 4 0 R", {"[5 0 R]", "<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>"});
    ASSERT_EQ(page->GetAnnots()->size(), 1u);
    TqvPDTextAnnot note;
    Place(note, 0, 0, 20, 20);
    page->InsertAnnotation(&note);
    auto* array = static_cast<TqvPDArray*>(Doc.GetBaseDoc()->GetObject(4));
    ASSERT_EQ(array->GetLength(), 2);
    EXPECT_EQ(page->GetAnnots()->size(), 2u);
    // Kinds the page does not create change nothing.
    const uint32_t last = Doc.GetLastObjectNumber();
    // The popup has no base object and is of a kind the page does not create. InsertAnnotation
    // returns without an exception, and the unchanged last object number shows that nothing was
    // allocated on the way.
    TqvPDPopUpAnnot popup(&Doc, page, nullptr);
    page->InsertAnnotation(&popup);
    EXPECT_EQ(array->GetLength(), 2);
    EXPECT_EQ(Doc.GetLastObjectNumber(), last);
}

TEST_F(AnnotCreate, BadInputLeavesTheDocumentAsItWas)
{
    TqvPDPage* page = Load();
    const uint32_t last = Doc.GetLastObjectNumber();
    TqvPDPolygonAnnot polygon;
    Place(polygon, 0, 0, 10, 10);
    // With no page attached, the setter accepts this text without converting it, so the error
    // appears at the insertion. On an annotation read from a document, the same kind of input
    // already throws in SetVertices.
    polygon.SetVertices("1,2,three,4");
    EXPECT_THROW(page->InsertAnnotation(&polygon), EConvertError);
    TqvPDInkAnnot stroke;
    // The stroke has a rectangle but no ink list, and without points there is nothing to write, so
    // the insertion is refused with ExBadAnnot.
    Place(stroke, 0, 0, 10, 10);
    EXPECT_THROW(page->InsertAnnotation(&stroke), PDModelException::ExBadAnnot);
    TqvPDFileAttachmentAnnot missing;
    // The directory exists and the file does not, so what fails is the opening of the file, during
    // InsertAnnotation.
    missing.SetFileName(qvtest::MakeTempDir() + "/no-such-file");
    EXPECT_THROW(page->InsertAnnotation(&missing), EFOpenError);
    // One check covers all three failures: had any of them left a half-built object behind, the
    // last object number would have grown. The page started without /Annots, so an empty array
    // must not appear either.
    EXPECT_EQ(Doc.GetLastObjectNumber(), last);
    EXPECT_FALSE(page->PageDict()->LookUp("Annots"));
    // The older creation calls make nothing.
    TqvPDTextAnnot text;
    page->AddAnnot(0, &text);
    EXPECT_EQ(page->AddNewAnnot(0, annotText, TqvPDRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(page->CreateAnnot(annotSquare, TqvPDRect(0, 0, 10, 10)), nullptr);
    EXPECT_EQ(Doc.GetLastObjectNumber(), last);
    EXPECT_FALSE(page->PageDict()->LookUp("Annots"));
}

TEST_F(AnnotCreate, OneFileIsEmbeddedOnceAndSavesBackWhole)
{
    const std::string dir = qvtest::MakeTempDir();
    const std::string path = dir + "/data.bin";
    Bytes content;
    // The cast wraps at 256, so i = 37 gives 259 - 256 = 3. As 7 and 256 share no factor, each run
    // of 256 bytes holds every byte value once, including zero and line ends, which a text-mode
    // copy would damage.
    for (int i = 0; i < 3000; ++i)
        content.push_back(static_cast<uint8_t>(i * 7));
    qvtest::WriteFileBytes(path, content);
    TqvPDPage* page = Load();
    for (int i = 0; i < 2; ++i) {
        // The annotation is destroyed at the end of each pass. The second insertion must find the
        // already embedded file without the first object, so the sharing has to rest on the
        // document or the page.
        TqvPDFileAttachmentAnnot a;
        a.SetFileName(path);
        a.SetAuthor("Ann");
        Place(a, 10.0 + 30 * i, 10, 30.0 + 30 * i, 30);
        page->InsertAnnotation(&a);
    }
    auto* annots = static_cast<TqvPDArray*>(page->PageDict()->LookUp("Annots"));
    auto* first = static_cast<TqvPDDictionary*>(annots->Get(0));
    auto* second = static_cast<TqvPDDictionary*>(annots->Get(1));
    ASSERT_TRUE(first->LookUp("FS") && second->LookUp("FS"));
    // Equal pointers mean one shared file specification; two separate dictionaries with the same
    // contents would fail here.
    EXPECT_EQ(first->LookUp("FS"), second->LookUp("FS"));
    EXPECT_EQ(PDTextOf(static_cast<TqvPDDictionary*>(first->LookUp("FS"))->LookUp("F")), u"data.bin");
    EXPECT_EQ(PDTextOf(first->LookUp("T")), u"Ann");
    EXPECT_EQ(page->GetAttachmentCount(), 2);
    // Saved, both annotations refer to one file reference object, with one embedded file.
    const std::string saved = dir + "/saved.pdf";
    Doc.SaveDocument(saved, TqvPDSaveFlags{});
    // Looking into the saved file needs the external qpdf program, so this block depends on it.
    // The reload below uses the library itself and runs either way.
    if (qvtest::NeedTool("qpdf")) {
        std::map<std::string, qvtest::JsonValue> objects = qvtest::QpdfObjects(saved);
        std::vector<std::string> refs;
        int specs = 0;
        for (const auto& [key, value] : objects) {
            if (value["/Subtype"].text == "/FileAttachment")
                refs.push_back(value["/FS"].text);
            specs += value["/Type"].text == "/Filespec";
        }
        ASSERT_EQ(refs.size(), 2u);
        EXPECT_EQ(refs[0], refs[1]);
        EXPECT_EQ(specs, 1);
        // A reference reads like "12 0 R" and the objects are keyed by "obj:" plus that text, so
        // the reference found in /FS leads directly to its file specification.
        EXPECT_FALSE(objects["obj:" + refs[0]]["/EF"]["/F"].text.empty());
    }

    // SaveToStream writes the whole file and cuts an older, longer content (the page as the save
    // left the document).
    TqvPDDocument reloaded;
    reloaded.LoadDocument(saved);
    page = reloaded.GetPage(1);
    ASSERT_TRUE(page);
    TqvPDFileAttachmentAnnot* attachment = page->GetAttachment(1);
    ASSERT_TRUE(attachment);
    TMemoryStream target;
    // Longer than the 3000 bytes of content on purpose: if SaveToStream only overwrote the start,
    // 2000 bytes of junk would remain and the size check would see 5000.
    const Bytes junk(5000, 'x');
    target.Write(junk.data(), static_cast<int64_t>(junk.size()));
    attachment->SaveToStream(&target);
    ASSERT_EQ(target.GetSize(), static_cast<int64_t>(content.size()));
    Bytes back(content.size());
    // Saving leaves the position behind the written data, so without this the read would start
    // there and return nothing of the content.
    target.SetPosition(0);
    target.Read(back.data(), static_cast<int64_t>(back.size()));
    EXPECT_EQ(back, content);
}

// On a cropped page turned each way, every position is taken on the page as seen: the rectangle,
// the line's ends, the quadrilateral of a markup given no points, an ink stroke, and the
// appearance's box, which its matrix takes exactly onto /Rect.
TEST_F(AnnotCreate, TurnedAndCroppedPagesPlaceEverythingAsSeen)
{
    // Crop box [50 100 450 600]: 400 x 500 points upright.
    auto seen = [](int Rotate, double X, double Y) -> std::pair<double, double> {
        // Gives the expected place in the file's coordinates for a point (X, Y) measured from the
        // top left of the turned, cropped page. For 90 degrees, (60, 80) becomes (80 + 50, 60 +
        // 100) = (130, 160).
        switch (Rotate) {
        case 90: return {Y + 50, X + 100};
        case 180: return {450 - X, Y + 100};
        case 270: return {450 - Y, 600 - X};
        default: return {X + 50, 600 - Y};
        }
    };
    // Written out as literals, so the rectangles do not depend on the helper above. For 180
    // degrees the corners (60, 80) and (220, 160) land on (390, 180) and (230, 260), which in
    // ascending order is [230 180 390 260].
    const std::map<int, std::string> rects = {{0, "[110 440 270 520]"},
                                              {90, "[130 160 210 320]"},
                                              {180, "[230 180 390 260]"},
                                              {270, "[290 380 370 540]"}};
    // One page per turn.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>"};
    // A map iterates in ascending key order, so the pages come out as 0, 90, 180 and 270. The loop
    // below walks the same map while counting page numbers, which keeps page and rectangle
    // matched.
    for (const auto& [rotate, rect] : rects)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [50 100 450 600] /Rotate " +
                          std::to_string(rotate) + " >>");
    const std::string file = qvtest::MakeTempDir() + "/turned.pdf";
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(file);
    int number = 0;
    for (const auto& [turn, rect] : rects) {
        // A plain copy, because the lambda below captures it and a structured binding such as turn
        // cannot be captured by a lambda before C++20.
        const int rotate = turn;
        SCOPED_TRACE(rotate);
        TqvPDPage* page = doc.GetPage(++number);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->GetRotate(), rotate);
        // Builds the expected text of a point list: each point goes through seen and is printed
        // with Num, in the form Text gives for an array. Point order is kept and not sorted, so
        // the ends of a line may not be swapped.
        auto pairs = [&](std::vector<std::pair<double, double>> Points) {
            std::string out = "[";
            for (const auto& [x, y] : Points) {
                const auto [u, v] = seen(rotate, x, y);
                out += (out.size() > 1 ? " " : "") + Num(u) + " " + Num(v);
            }
            return out + "]";
        };
        TqvPDLineAnnot line;
        Place(line, 60, 80, 220, 160);
        line.SetX1(60);
        line.SetY1(80);
        line.SetX2(220);
        line.SetY2(160);
        page->InsertAnnotation(&line);
        TqvPDDictionary* dict = Last(page);
        EXPECT_EQ(Text(dict->LookUp("Rect")), rect);
        EXPECT_EQ(Text(dict->LookUp("L")), pairs({{60, 80}, {220, 160}}));
        auto* form = static_cast<TqvPDStream*>(static_cast<TqvPDDictionary*>(dict->LookUp("AP"))->LookUp("N"))->Dict();
        TqvPDMatrix m(form->LookUp("Matrix"));
        auto* box = static_cast<TqvPDArray*>(form->LookUp("BBox"));
        double x1, y1, x2, y2;
        // Two opposite corners are enough, since quarter turns keep the box upright. Which corner
        // ends up lower left depends on the turn, hence the min and max before comparing with
        // /Rect.
        m.Transform(box->Get(0)->GetNumberValue(), box->Get(1)->GetNumberValue(), x1, y1);
        m.Transform(box->Get(2)->GetNumberValue(), box->Get(3)->GetNumberValue(), x2, y2);
        EXPECT_EQ("[" + Num(std::min(x1, x2)) + " " + Num(std::min(y1, y2)) + " " + Num(std::max(x1, x2)) + " " +
                      Num(std::max(y1, y2)) + "]",
                  rect);

        TqvPDMarkUpAnnot strike(maStrikeOut);
        // No points are set, so they must come from the rectangle as seen. At 90 degrees the
        // expected order is (130, 160), (130, 320), (210, 160), (210, 320), which differs from
        // simply listing the corners of /Rect.
        Place(strike, 60, 80, 220, 160);
        page->InsertAnnotation(&strike);
        EXPECT_EQ(Text(Last(page)->LookUp("QuadPoints")), pairs({{60, 80}, {220, 80}, {60, 160}, {220, 160}}));

        TqvPDInkAnnot ink;
        Place(ink, 60, 80, 220, 160);
        ink.SetInkList("70,90,200,150");
        page->InsertAnnotation(&ink);
        EXPECT_EQ(Text(Last(page)->LookUp("InkList")), "[" + pairs({{70, 90}, {200, 150}}) + "]");

        // A field given the same rectangle covers the same place.
        TqvPDRect field;
        // The turn is passed as a number of quarter turns, so 270 becomes 3. The result is in file
        // coordinates with Top as the smaller y; unturned, that is 440 for Top and 520 for Bottom.
        page->MapFieldRect(TqvPDRect(60, 80, 220, 160), rotate / 90, field);
        EXPECT_EQ("[" + Num(field.GetLeft()) + " " + Num(field.GetTop()) + " " + Num(field.GetRight()) + " " +
                      Num(field.GetBottom()) + "]",
                  rect);
    }
}

// Appearance contents of the drawn kinds (792-point page, Rect (10, 100, 150, 200) unless said).
TEST_F(AnnotCreate, AppearanceContents)
{
    const TqvPDColorValue red{TqvPDColorSpaceType::DeviceRGB, {1, 0, 0, 0}};
    const TqvPDColorValue white{TqvPDColorSpaceType::DeviceRGB, {1, 1, 1, 0}};
    const TqvPDColorValue grey{TqvPDColorSpaceType::DeviceRGB, {0.5, 0.5, 0.5, 0}};
    const TqvPDColorValue blue{TqvPDColorSpaceType::DeviceRGB, {0, 0, 1, 0}};
    struct TRow {
        const char* Name;
        std::function<std::unique_ptr<TqvPDAnnot>()> Make;
        std::string Content;
    };
    // The contents are compared character by character, including double blanks and the closing
    // line end. The shapes are drawn 1 inside the rectangle: (10, 592) to (150, 692) gives "11 593
    // 138 98 re".
    const std::vector<TRow> rows = {
        {"line from its end points",
         [&] {
             auto a = std::make_unique<TqvPDLineAnnot>();
             a->SetColor(red);
             a->SetInteriorColor(white);
             // The ends are chosen 1 inside the rectangle, but they are written as given: 792 -
             // 101 = 691 and 792 - 199 = 593.
             a->SetX1(11);
             a->SetY1(101);
             a->SetX2(149);
             a->SetY2(199);
             return a;
         },
         "1 w 1 0 0 RG  1 g 11 691 m 149 593 l S \r\n"},
        {"grey interior keeps its level",
         [&] {
             auto a = std::make_unique<TqvPDSquareAnnot>();
             // Three equal components are written as one grey level, "0.5 g"; the blue of the next
             // row needs the three-number form "0 0 1 rg".
             a->SetInteriorColor(grey);
             a->SetTransparantInterior(false);
             return a;
         },
         "1 w 0 0 0 RG  0.5 g 11 593 138 98 re B \r\n"},
        {"dashed square",
         [&] {
             auto a = std::make_unique<TqvPDSquareAnnot>();
             a->SetBorderStyle(absDashed);
             a->SetInteriorColor(blue);
             a->SetTransparantInterior(false);
             return a;
         },
         "1 w  [3 2] 0 d 0 0 0 RG 0 0 1 rg 11 593 138 98 re B \r\n"},
        {"a new square only strokes",
         [&] { return std::make_unique<TqvPDSquareAnnot>(); },
         "1 w 0 0 0 RG  1 g 11 593 138 98 re S \r\n"},
        {"stamp",
         [&] { return std::make_unique<TqvPDRubberStampAnnot>(); },
         "1 w 0 0 0 RG 11 593 138 98 re S 11 593 m 149 691 l S 149 593  m 11 691 l S\r\n"},
        {"polygon",
         [&] {
             auto a = std::make_unique<TqvPDPolygonAnnot>();
             a->SetVertices("10,20,30,40,50,20");
             // Turning transparency off changes the closing operator from S (stroke) to B (fill
             // and stroke). The empty polygon keeps the default and ends in S, although its fill
             // colour is still written.
             a->SetTransparantInterior(false);
             return a;
         },
         "1 w 0 0 0 RG  1 g 10 772 m 30 752 l 50 772 l  h B "},
        {"empty polygon",
         [&] { return std::make_unique<TqvPDPolygonAnnot>(); },
         "1 w 0 0 0 RG  1 g  h S "},
        {"polyline",
         [&] {
             auto a = std::make_unique<TqvPDPolyLineAnnot>();
             a->SetVertices("10.5,20,30,40");
             a->SetBorderWidth(0.25);
             return a;
         },
         "0.25 w 0 0 0 RG  1 g 10.5 772 m 30 752 l  S "},
    };
    TqvPDPage* page = Load();
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        std::unique_ptr<TqvPDAnnot> annot = row.Make();
        Place(*annot, 10, 100, 150, 200);
        page->InsertAnnotation(annot.get());
        // All rows share one page, so the text must come from the annotation just added, and
        // nothing drawn for an earlier row may leak into it.
        EXPECT_EQ(Content(Last(page)), row.Content);
    }
    // The form's frame for Rect (50, 100, 150, 200).
    TqvPDSquareAnnot square;
    Place(square, 50, 100, 150, 200);
    page->InsertAnnotation(&square);
    auto* ap = static_cast<TqvPDDictionary*>(Last(page)->LookUp("AP"));
    auto* form = static_cast<TqvPDStream*>(ap->LookUp("N"))->Dict();
    // On an upright page the box equals /Rect and the matrix is the identity, so the content can
    // use page coordinates directly. The test with turned pages covers the other matrices.
    EXPECT_EQ(Text(form->LookUp("BBox")), "[50 592 150 692]");
    EXPECT_EQ(Text(form->LookUp("Matrix")), "[1 0 0 1 0 0]");
    EXPECT_EQ(Text(form->LookUp("Subtype")), "/Form");
    EXPECT_EQ(Text(form->LookUp("Resources")), "<< /ProcSet [/PDF] >>");
    // The generic content for the kinds the reader draws.
    TqvPDLinkAnnot link;
    // Called directly on a link that was never inserted. With nothing to draw, what remains is the
    // bare line end.
    EXPECT_EQ(page->AnnotationAppearanceContent(&link), "\r\n");
}

} // namespace
