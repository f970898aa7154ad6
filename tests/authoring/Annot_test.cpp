/*
 * Builds small PDFs from lists of object strings, loads them through a temporary file and checks
 * what the annotation classes read from and write to the object dictionaries. The fixture numbers
 * objects by their place in the list, so a test can reach the same object as a raw dictionary and
 * as a typed annotation. Writes are checked by looking at the dictionary itself or by building a
 * second annotation over it, which shows that the value reached the document and not just a cached
 * field. Later tests go through the page's own annotation list, its actions and form fields, and
 * then the choice of appearance stream.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDAppearanceStream.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFormField.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDHighlightAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDMovieAnnot.h"
#include "authoring/PDOCMD.h"
#include "authoring/PDPopUpAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDScreenAnnot.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDate.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "graphics/PDForm.h"
#include "graphics/PDPage.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// A document of Objects (1 catalog, 2 pages, 3 the page, the rest as given) loaded from a file.
class AnnotDoc : public ::testing::Test {
protected:
    // An object's number is its position in Objects counted from 1, so inserting or moving a
    // string shifts the numbers that references and Make or Obj calls use. The order must stay
    // catalog, page tree, page.
    TqvPDPage* Load(const std::vector<std::string>& Objects)
    {
        const std::string file = qvtest::MakeTempDir() + "/annots.pdf";
        const std::string pdf = qvtest::PdfOfObjects(Objects);
        qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(file);
        return Doc.GetPage(1);
    }
    // One page 792 high whose /Annots lists Annots (objects 4 on).
    TqvPDPage* PageWith(const std::vector<std::string>& Annots, const std::string& Catalog = "")
    {
        // Every string in Annots gets a reference in /Annots, helper objects such as appearance
        // streams or optional content groups included. The entry at index i becomes object 4 + i,
        // so the eighth string is object 11.
        std::string refs;
        for (size_t i = 0; i < Annots.size(); ++i)
            refs += std::to_string(4 + i) + " 0 R ";
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + Catalog + " >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs +
                                                "] >>"};
        objects.insert(objects.end(), Annots.begin(), Annots.end());
        return Load(objects);
    }
    // The cast is unchecked: N must name a plain dictionary, and the result is the document's own
    // object, so it shows changes made through an annotation.
    TqvPDDictionary* Obj(uint32_t N) { return static_cast<TqvPDDictionary*>(Doc.GetBaseDoc()->GetObject(N)); }
    // The annotation object the factory makes for object N (owned by the fixture).
    TqvPDAnnot* Make(uint32_t N)
    {
        // The factory hands ownership to this new slot. Growing the vector moves the unique_ptrs
        // but not the annotations they point to, so pointers from earlier Make calls stay valid.
        // When the factory answers null, the slot just stays empty.
        Owned.emplace_back();
        return TqvPDAnnot::MakeAnnot(&Doc, Doc.GetPage(1), Doc.GetBaseDoc()->GetObject(N), Owned.back());
    }

    // Declared before Owned so that it is destroyed after it: the annotations refer to this
    // document and must go first.
    TqvPDDocument Doc;
    std::vector<std::unique_ptr<TqvPDAnnot>> Owned;
};

TEST_F(AnnotDoc, FactoryPicksTheClassBySubtype)
{
    const std::vector<std::pair<const char*, TqvPDAnnotType>> kinds = {
        {"Polygon", annotPolygon},     {"PolyLine", annotPolyLine}, {"Square", annotSquare},
        {"Circle", annotCircle},       {"Highlight", annotHighlight}, {"Squiggly", annotSquiggly},
        {"StrikeOut", annotStrikeOut}, {"Underline", annotUnderline}, {"Caret", annotCaret},
        {"FileAttachment", annotFileAttachment}, {"Sound", annotSound}, {"Movie", annotMovie},
        {"Screen", annotScreen},       {"Popup", annotPopup},         {"Stamp", annotStamp},
        {"Line", annotLine},           {"Link", annotLink},           {"Text", annotText},
        {"FreeText", annotFreeText},   {"Ink", annotInk}};
    // Twenty known kinds become objects 4 to 23, the four subtypes without a class 24 to 27, and
    // the dictionary with no /Subtype 28. The fixed offsets further down (4 + 14 for the stamp, 4
    // + 12 for the screen) rely on the order of the kinds table.
    std::vector<std::string> annots;
    for (const auto& k : kinds)
        annots.push_back(std::string("<< /Type /Annot /Subtype /") + k.first + " /Rect [0 0 10 10] >>");
    for (const char* none : {"/3D", "/Watermark", "/PrinterMark", "/Foo"})
        annots.push_back(std::string("<< /Type /Annot /Subtype ") + none + " /Rect [0 0 10 10] >>");
    annots.push_back("<< /Type /Annot /Rect [0 0 10 10] >>"); // no subtype: a widget nobody lists
    PageWith(annots);
    for (size_t i = 0; i < kinds.size(); ++i) {
        TqvPDAnnot* a = Make(uint32_t(4 + i));
        ASSERT_NE(a, nullptr) << kinds[i].first;
        // The returned pointer is the one the slot owns, not a second object.
        EXPECT_EQ(a, Owned.back().get());
        EXPECT_EQ(a->GetAnnotType(), kinds[i].second) << kinds[i].first;
        EXPECT_EQ(AnnotTypeName(kinds[i].second), kinds[i].first);
    }
    for (size_t i = kinds.size(); i < annots.size(); ++i)
        EXPECT_EQ(Make(uint32_t(4 + i)), nullptr) << annots[i];
    std::unique_ptr<TqvPDAnnot> owned;
    // A null object is answered with null rather than an exception.
    EXPECT_EQ(TqvPDAnnot::MakeAnnot(&Doc, nullptr, nullptr, owned), nullptr);

    // The stamp's class, and the opacity the dictionary constructor starts with.
    EXPECT_NE(dynamic_cast<TqvPDRubberStampAnnot*>(Make(4 + 14)), nullptr);
    // The starting opacity depends on the class: object 8 is the highlight and starts at 100,
    // object 16 is the screen annotation and starts at 0.
    EXPECT_EQ(Make(4 + 4)->GetOpacity(), 100);
    EXPECT_EQ(Make(4 + 12)->GetOpacity(), 0); // screen
}

TEST_F(AnnotDoc, RectIsTopDownAndWritesBackWithoutLosingFractions)
{
    PageWith({"<< /Type /Annot /Subtype /Square /P 3 0 R /Rect [100 700 200 750] >>"});
    TqvPDAnnot* a = Make(4);
    TqvPDRect* r = a->GetRect();
    EXPECT_EQ(r->GetLeft(), 100);
    // Vertical values are flipped against the page height of 792: top comes from the second /Rect
    // entry, 792 - 700 = 92, and bottom from the fourth, 792 - 750 = 42. Top is therefore the
    // larger number of the two.
    EXPECT_EQ(r->GetTop(), 92);
    EXPECT_EQ(r->GetRight(), 200);
    EXPECT_EQ(r->GetBottom(), 42);
    // The arguments are left, top, right, bottom in flipped coordinates. Writing flips them back:
    // 792 - 92 = 700 and 792 - 41.5 = 750.5.
    a->SetRect(TqvPDRect(110.25, 92, 210, 41.5));
    auto* rect = static_cast<TqvPDArray*>(Obj(4)->LookUp("Rect"));
    EXPECT_DOUBLE_EQ(rect->Get(0)->GetNumberValue(), 110.25);
    // The array held integers when it was loaded, so the entry must become a real or the .25 would
    // be lost.
    EXPECT_TRUE(rect->Get(0)->IsReal());
    EXPECT_DOUBLE_EQ(rect->Get(1)->GetNumberValue(), 700);
    EXPECT_DOUBLE_EQ(rect->Get(2)->GetNumberValue(), 210);
    EXPECT_DOUBLE_EQ(rect->Get(3)->GetNumberValue(), 750.5);
    EXPECT_EQ(a->GetRect()->GetLeft(), 110.25);
    EXPECT_EQ(a->GetRect()->GetBottom(), 41.5);
    EXPECT_TRUE(a->IsValid());
}

TEST_F(AnnotDoc, FieldWithoutRectTakesItsLastWidgetOnItsPage)
{
    // Object 4 has no /Rect of its own and two widgets as kids. The later one, object 6, belongs
    // to the second page (object 7), so the rectangle has to come from object 5: left 10 and top
    // 792 - 20 = 772.
    Load({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>",
          "<< /Subtype /Square /P 3 0 R /Kids [5 0 R 6 0 R] >>",
          "<< /Subtype /Widget /P 3 0 R /Rect [10 20 30 40] >>",
          "<< /Subtype /Widget /P 7 0 R /Rect [50 60 70 80] >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
    TqvPDAnnot* field = Make(4);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetRect()->GetLeft(), 10);
    EXPECT_EQ(field->GetRect()->GetTop(), 772);
}

TEST_F(AnnotDoc, FlagsColourAndBorderReadAndWrite)
{
    // The number of entries in /C decides the colour space: none is transparent, one is grey,
    // three are RGB and four are CMYK. Objects 4 to 8 cover these, and the first two also carry
    // flags and border styles.
    PageWith({"<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 4 /C [1 0 0.5] /BS << /S /D >> >>",
              "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /F 1024 /C [0 0 1] /BS << /S /X /W 3 >> >>",
              "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /C [0.5] >>",
              "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /C [] >>",
              "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /C [0 0 0 1] >>"});
    TqvPDAnnot* a = Make(4);
    EXPECT_EQ(a->GetFlags(), TqvPDAnnotFlags({afPrint}));
    const TqvPDColorValue c = a->GetColor();
    EXPECT_EQ(c.ColorSpace, TqvPDColorSpaceType::DeviceRGB);
    EXPECT_EQ(c.Values[0], 1);
    EXPECT_EQ(c.Values[2], 0.5);
    EXPECT_EQ(a->GetBorderStyle(), absDashed);
    a->SetFlags({afPrint, afLocked});
    // Flags are written as a sum of bits: print is 4 and locked is 128, which gives 132.
    EXPECT_EQ(Obj(4)->LookUp("F")->GetNumberValue(), 132);

    TqvPDAnnot* b = Make(5);
    // 1024 sets a single bit that has no member in the flag set, so it is dropped on reading
    // instead of failing.
    EXPECT_TRUE(b->GetFlags().Empty());
    EXPECT_EQ(b->GetBorderStyle(), absSolid); // /S /X leaves the previous value
    EXPECT_EQ(b->GetBorderWidth(), 3);
    EXPECT_EQ(Make(6)->GetColor().ColorSpace, TqvPDColorSpaceType::DeviceGray);
    EXPECT_EQ(Make(7)->GetColor().ColorSpace, TqvPDColorSpaceType::Transparent);
    EXPECT_EQ(Make(8)->GetColor().ColorSpace, TqvPDColorSpaceType::DeviceCMYK);

    // Writing a colour leaves exactly three reals, whatever /C held before (or without one).
    TqvPDColorValue red;
    red.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    red.Values[0] = 1;
    // The starting arrays differ on purpose: three integers in object 5, one real in 6, none in 7
    // and four integers in 8. The setter must therefore lengthen, shorten and change number types,
    // not just overwrite entries in place.
    for (uint32_t n : {5u, 6u, 7u, 8u}) {
        Make(n)->SetColor(red);
        auto* arr = static_cast<TqvPDArray*>(Obj(n)->LookUp("C"));
        ASSERT_EQ(arr->GetLength(), 3) << n;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(arr->Get(i)->IsReal()) << n;
            EXPECT_EQ(arr->Get(i)->GetNumberValue(), red.Values[i]) << n;
        }
    }

    // A border set where there is no /BS makes one.
    TqvPDAnnot* d = Make(6);
    d->SetBorderStyle(absBeveled);
    d->SetBorderWidth(2.5);
    auto* bs = static_cast<TqvPDDictionary*>(Obj(6)->LookUp("BS"));
    ASSERT_NE(bs, nullptr);
    // A second annotation is built over the same dictionary, so the style can only come from what
    // was written there.
    EXPECT_EQ(TqvPDAnnot(&Doc, nullptr, Obj(6)).GetBorderStyle(), absBeveled);
    EXPECT_EQ(bs->LookUp("W")->GetNumberValue(), 2.5);
}

TEST_F(AnnotDoc, TextEntriesDecodeAndBadTitleRaises)
{
    // Both /Contents strings start with the UTF-16 byte order mark FE FF, once in hex and once as
    // octal escapes. The bytes 00 48 00 69 decode to "Hi" and 00 41 to "A".
    PageWith({"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /T (Ann) /Contents <FEFF00480069> /NM (n1) "
              "/M (D:20240102030405) >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /T 5 /Contents (\\376\\377\\000A) >>"});
    TqvPDAnnot* a = Make(4);
    EXPECT_EQ(a->GetTitle(), "Ann");
    EXPECT_EQ(a->GetContents(), "Hi");
    EXPECT_EQ(a->GetName(), "n1");
    ASSERT_NE(a->GetDate(), nullptr);
    EXPECT_EQ(a->GetDate()->GetYear(), 2024);
    TqvPDAnnot* b = Make(5);
    // A /T that is a number does not stop the annotation from being made; the exception comes when
    // the title is read, and the other entries stay readable.
    EXPECT_THROW(b->GetTitle(), PDModelException::ExBadAnnot);
    EXPECT_EQ(b->GetContents(), "A");
    // Written text reads back through a fresh object.
    b->SetContents("new text");
    b->SetTitle("Me");
    // Reading through a new object bypasses whatever b may have kept from its own setters.
    TqvPDAnnot fresh(&Doc, nullptr, Obj(5));
    EXPECT_EQ(fresh.GetContents(), "new text");
    EXPECT_EQ(fresh.GetTitle(), "Me");
}

TEST_F(AnnotDoc, OptionalContentIsAGroupOrAMembershipDictionary)
{
    // Objects 4 to 11 are the cases, 12 is the group they refer to and 13 is a dictionary of
    // another kind. Object 6 has no /Type but is accepted with its /OCGs, while 13 has neither and
    // raises. A null /OC counts as absent, whereas a number or a dictionary typed /Page raises.
    PageWith({"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC 12 0 R >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC << /Type /OCMD /OCGs [12 0 R] >> >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC << /OCGs 12 0 R /P /AnyOn >> >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC null >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC 5 >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC << /Type /Page >> >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /OC 13 0 R >>",
              "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
              "<< /Type /OCG /Name (L) >>", "<< /S /URI /URI (x) >>"});
    const struct {
        int Object;
        const char* Answer;  // "kept", "none" or "raises"
    } cases[] = {{4, "kept"},   {5, "kept"},   {6, "kept"},    {7, "none"},
                 {8, "raises"}, {9, "raises"}, {10, "raises"}, {11, "none"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Object);
        TqvPDAnnot* a = Make(c.Object);
        if (std::string(c.Answer) == "raises") {
            EXPECT_THROW(a->GetOCMDL(), PDModelException::ExBadAnnot);
            // Nothing was kept: the next read raises again.
            EXPECT_THROW(a->GetOCMDL(), PDModelException::ExBadAnnot);
        } else {
            EXPECT_EQ(a->GetOCMDL() != nullptr, std::string(c.Answer) == "kept");
        }
    }
    // Object 4 carries an /OC entry; asked with a null argument, it answers that it is not
    // visible.
    EXPECT_FALSE(Make(4)->IsCurrentlyVisible(nullptr));
}

TEST_F(AnnotDoc, MinorClassesAnswerDefaults)
{
    PageWith({"<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Open true >>",
              "<< /Type /Annot /Subtype /Movie /Rect [0 0 1 1] /T (m) >>"});
    auto* popup = dynamic_cast<TqvPDPopUpAnnot*>(Make(4));
    ASSERT_NE(popup, nullptr);
    // The /Open true in the dictionary does not reach this getter, and the setter below does not
    // change its answer either.
    EXPECT_FALSE(popup->GetIsOpen());
    popup->SetIsOpen(true);
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetParent(), nullptr);
    auto* movie = dynamic_cast<TqvPDMovieAnnot*>(Make(5));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetVolume(), 0);
    EXPECT_EQ(movie->GetPlayMode(), mmOnce);
    EXPECT_EQ(movie->GetTitle(), "");
    // The movie class's GetTitle hides the base one instead of overriding it: through a base
    // pointer the call reads /T and gets "m". Were the function virtual, both calls would give the
    // same answer.
    EXPECT_EQ(static_cast<TqvPDAnnot*>(movie)->GetTitle(), "m");
}

TEST_F(AnnotDoc, ActionsComeFromATheListHoldsUnknownKindsAsNull)
{
    PageWith({"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://x.org) >> >>",
              "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /Foo >> >>",
              "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"});
    // This is a reference to a list held by the annotation. It stays good across the later Make
    // calls because Owned keeps the annotation alive.
    auto& uri = Make(4)->GetActions();
    ASSERT_EQ(uri.size(), 1u);
    ASSERT_NE(uri[0], nullptr);
    EXPECT_EQ(uri[0]->GetURI(), "http://x.org");
    auto& unknown = Make(5)->GetActions();
    ASSERT_EQ(unknown.size(), 1u);
    // An action of unknown kind keeps its place in the list as a null pointer, so code that walks
    // the list must test each entry.
    EXPECT_EQ(unknown[0], nullptr);
    EXPECT_TRUE(Make(6)->GetActions().empty());
}

TEST_F(AnnotDoc, LineEndpointsEndingsAndInteriorReadAndWrite)
{
    PageWith({"<< /Subtype /Line /Rect [0 0 1 1] /L [10 20 110 120] /LE [/None /OpenArrow] /LL 15 >>",
              "<< /Subtype /Line /Rect [0 0 1 1] /L [10 20] /LE [/ROpenArrow] /IC [0.5] >>",
              "<< /Subtype /Line /Rect [0 0 1 1] >>"});
    auto* line = dynamic_cast<TqvPDLineAnnot*>(Make(4));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->GetX1(), 10);
    // The getters give y as it is stored in /L, measured from the bottom of the page. The setter
    // takes y from the top, so setting 100 below reads back as 792 - 100 = 692.
    EXPECT_EQ(line->GetY1(), 20);
    EXPECT_EQ(line->GetX2(), 110);
    EXPECT_EQ(line->GetY2(), 120);
    EXPECT_EQ(line->GetLineBeginningStyle(), laNone);
    EXPECT_EQ(line->GetLineEndingStyle(), laOpenArrow);
    EXPECT_EQ(line->GetLeaderLines(), 15);
    line->SetY1(100); // the page is 792 high
    EXPECT_EQ(line->GetY1(), 692);

    // Short arrays are filled up, never written past.
    auto* shorter = dynamic_cast<TqvPDLineAnnot*>(Make(5));
    EXPECT_EQ(shorter->GetLineBeginningStyle(), laROpenArrow);
    // /LE has one name only, which goes to the beginning; the missing ending falls back to the
    // square style.
    EXPECT_EQ(shorter->GetLineEndingStyle(), laSquare);
    // /L holds two numbers and y2 is the fourth, so the array must grow to four before the value
    // is stored. The stored value is 792 - 92 = 700.
    shorter->SetY2(92);
    shorter->SetLineEndingStyle(laSlash);
    TqvPDColorValue blue;
    blue.Values[2] = 1;
    shorter->SetInteriorColor(blue);
    auto* l = static_cast<TqvPDArray*>(Obj(5)->LookUp("L"));
    ASSERT_EQ(l->GetLength(), 4);
    EXPECT_EQ(l->Get(3)->GetNumberValue(), 700);
    auto* le = static_cast<TqvPDArray*>(Obj(5)->LookUp("LE"));
    ASSERT_EQ(le->GetLength(), 2);
    EXPECT_EQ(TqvPDLineAnnot(&Doc, nullptr, Obj(5)).GetLineEndingStyle(), laSlash);
    auto* ic = static_cast<TqvPDArray*>(Obj(5)->LookUp("IC"));
    // /IC began with a single grey entry and must be extended to three; the blue component set
    // above lands at index 2.
    ASSERT_EQ(ic->GetLength(), 3);
    EXPECT_EQ(ic->Get(2)->GetNumberValue(), 1);

    // Without /L, /LE, /LL: the fields; an ending set makes /LE.
    auto* bare = dynamic_cast<TqvPDLineAnnot*>(Make(6));
    EXPECT_EQ(bare->GetLineBeginningStyle(), laSquare);
    EXPECT_EQ(bare->GetLeaderLines(), -1);
    bare->SetX1(5);
    // Setting a coordinate does not create a missing /L, while setting an ending style does create
    // a missing /LE.
    EXPECT_EQ(Obj(6)->LookUp("L"), nullptr);
    bare->SetLineEndingStyle(laClosedArrow);
    auto* made = static_cast<TqvPDArray*>(Obj(6)->LookUp("LE"));
    ASSERT_NE(made, nullptr);
    // The new /LE needs two names because the ending is the second one; the beginning is filled
    // with /None, although the getter answered the square style before.
    EXPECT_EQ(static_cast<TqvPDName*>(made->Get(0))->GetValue(), "None");
    EXPECT_EQ(static_cast<TqvPDName*>(made->Get(1))->GetValue(), "ClosedArrow");
    TqvPDLineAnnot fresh;
    EXPECT_EQ(fresh.GetInteriorColor().ColorSpace, TqvPDColorSpaceType::Transparent);
    EXPECT_EQ(fresh.GetInteriorColor().Values[0], 1);
}

TEST_F(AnnotDoc, CircleAndSquareBorderEffect)
{
    PageWith({"<< /Subtype /Circle /Rect [0 0 1 1] >>", "<< /Subtype /Square /Rect [0 0 1 1] >>",
              "<< /Subtype /Square /Rect [0 0 1 1] /BE << /S /C /I 1 >> /IC [1 0 0] >>"});
    auto* circle = dynamic_cast<TqvPDCircleAnnot*>(Make(4));
    ASSERT_NE(circle, nullptr);
    // An intensity of -1 marks an annotation that has no /BE.
    EXPECT_EQ(circle->GetIntensity(), -1);
    EXPECT_FALSE(circle->GetIsCloudy());
    circle->SetIntensity(2);
    auto* be = static_cast<TqvPDDictionary*>(Obj(4)->LookUp("BE"));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(be->LookUp("I")->GetNumberValue(), 2);
    // The circle's intensity setter creates /BE with /I but no /CA. After the square's two setters
    // below, the dictionary does hold a /CA, with the value 0.
    EXPECT_EQ(be->LookUp("CA"), nullptr);
    auto* square = dynamic_cast<TqvPDSquareAnnot*>(Make(5));
    ASSERT_NE(square, nullptr);
    square->SetIntensity(2);
    square->SetIsCloudy(true);
    be = static_cast<TqvPDDictionary*>(Obj(5)->LookUp("BE"));
    EXPECT_EQ(be->LookUp("CA")->GetNumberValue(), 0);
    EXPECT_TRUE(TqvPDSquareAnnot(&Doc, nullptr, Obj(5)).GetIsCloudy());
    TqvPDColorValue grey;
    grey.Values[0] = grey.Values[1] = grey.Values[2] = 0.5;
    square->SetInteriorColor(grey);
    // The colour space of grey was never set here; the three component values are written all the
    // same, giving an array of three.
    EXPECT_EQ(static_cast<TqvPDArray*>(Obj(5)->LookUp("IC"))->GetLength(), 3);
    auto* read = dynamic_cast<TqvPDSquareAnnot*>(Make(6));
    EXPECT_EQ(read->GetIntensity(), 1);
    EXPECT_TRUE(read->GetIsCloudy());
    EXPECT_EQ(read->GetInteriorColor().ColorSpace, TqvPDColorSpaceType::DeviceRGB);
    EXPECT_EQ(read->GetInteriorColor().Values[0], 1);
}

// ---- the page's list ----

TEST_F(AnnotDoc, PageListsIndirectAnnotationsOnceAndEveryDirectOne)
{
    // The page's /Annots has six entries: object 4 twice, object 5, and three direct dictionaries.
    // The repeated reference is dropped and /3D has no class, which leaves four, in the order of
    // the array.
    Load({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 4 0 R "
          "<< /Subtype /Text /Rect [0 0 1 1] >> 5 0 R << /Subtype /Square /Rect [0 0 1 1] >> << /Subtype /3D >>] >>",
          "<< /Subtype /Highlight /Rect [0 0 1 1] >>",
          "<< /Subtype /FileAttachment /Rect [0 0 1 1] /FS << /Type /Filespec /F (a.txt) /UF (b.txt) >> >>"});
    TqvPDPage* page = Doc.GetPage(1);
    const std::vector<TqvPDAnnot*>* list = page->GetAnnots();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 4u);
    EXPECT_EQ((*list)[0]->GetAnnotType(), annotHighlight);
    EXPECT_EQ((*list)[1]->GetAnnotType(), annotText);
    EXPECT_EQ((*list)[2]->GetAnnotType(), annotFileAttachment);
    EXPECT_EQ((*list)[3]->GetAnnotType(), annotSquare);
    // The list is built once: asking again gives the same pointer, so annotation pointers taken
    // from it agree between calls.
    EXPECT_EQ(page->GetAnnots(), list);
    EXPECT_EQ(page->GetAttachmentCount(), 1);
    ASSERT_NE(page->GetAttachment(0), nullptr);
    // /UF wins over /F when the file specification has both.
    EXPECT_EQ(page->GetAttachment(0)->GetFileName(), "b.txt");
    // Attachment indexes count only the file attachments, not the positions in the annotation
    // list, and an index outside the range gives null.
    EXPECT_EQ(page->GetAttachment(1), nullptr);
    EXPECT_EQ(page->GetAttachment(-1), nullptr);
    EXPECT_EQ((*list)[1]->GetPage(), page);
}

TEST_F(AnnotDoc, PageWithoutAnnotsHasNoList)
{
    TqvPDPage* page = Load({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"});
    // A page without /Annots answers null, not an empty list, so callers must test the pointer
    // before using it.
    EXPECT_EQ(page->GetAnnots(), nullptr);
    EXPECT_EQ(page->GetAttachmentCount(), 0);
    page->RemoveAnnot(0); // nothing to remove
}

std::vector<uint32_t> AnnotNumbers(TqvPDPage* Page)
{
    std::vector<uint32_t> out;
    // This reads the array in the page dictionary directly, so it can be compared with the page's
    // own list. The page must have an /Annots entry, since the pointer is not tested.
    auto* annots = static_cast<TqvPDArray*>(Page->PageDict()->LookUp("Annots"));
    for (int i = 0; i < annots->GetLength(); ++i)
        out.push_back(annots->Get(i)->GetObjNumber());
    return out;
}

TEST_F(AnnotDoc, RemovingAnnotationsTakesKidsAndLeavesTheRest)
{
    // Objects 4 to 8 sit at indexes 0 to 4. Object 7 names 8 and itself as kids, so removal must
    // not follow the loop forever.
    PageWith({"<< /Subtype /Text /Rect [0 0 1 1] >>", "<< /Subtype /Square /Rect [0 0 1 1] >>",
              "<< /Subtype /Circle /Rect [0 0 1 1] >>",
              // a square with kids, one of them listed in /Annots too, and a kid array that loops
              "<< /Subtype /Square /Rect [0 0 1 1] /Kids [8 0 R 7 0 R] >>", "<< /Subtype /Ink /Rect [0 0 1 1] >>"});
    TqvPDPage* page = Doc.GetPage(1);
    ASSERT_EQ(page->GetAnnots()->size(), 5u);
    // Index 1 is object 5. The entries behind it move up, so the circle, object 6, is at index 1
    // afterwards.
    page->RemoveAnnot(1);
    EXPECT_EQ(AnnotNumbers(page), (std::vector<uint32_t>{4, 6, 7, 8}));
    ASSERT_EQ(page->GetAnnots()->size(), 4u);
    EXPECT_EQ((*page->GetAnnots())[1]->GetAnnotType(), annotCircle);
    // Unknown indexes and objects change nothing.
    page->RemoveAnnot(7);
    page->RemoveAnnot(-1);
    // This annotation is built over the object just removed and was never in the page's list, so
    // passing it must leave the array alone.
    TqvPDAnnot stranger(&Doc, page, Obj(5));
    page->RemoveAnnot(&stranger);
    // The nullptr picks the overload that takes an annotation; a plain 0 would pick the one that
    // takes an index and remove the first entry.
    page->RemoveAnnot(nullptr);
    EXPECT_EQ(AnnotNumbers(page), (std::vector<uint32_t>{4, 6, 7, 8}));
    // The square with kids goes with its listed kid.
    page->RemoveAnnot((*page->GetAnnots())[2]);
    EXPECT_EQ(AnnotNumbers(page), (std::vector<uint32_t>{4, 6}));
    // The array lost two references but the page's list lost one entry, from four to three, so the
    // two need not have the same length after kids are removed.
    EXPECT_EQ(page->GetAnnots()->size(), 3u);
}

TEST_F(AnnotDoc, PageActionsLiveUnderAA)
{
    TqvPDPage* page = PageWith({}, "");
    TqvPDAction uri(actionURI);
    uri.SetURI("http://a.org");
    // The trigger picks the key under /AA: before opening goes to /O and after closing to /C. The
    // second action must join the dictionary that the first one created.
    page->AddAction(&uri, atBeforePageOpen);
    TqvPDAction js(actionJavaScript);
    js.SetJavaScript("app.alert(1)");
    page->AddAction(&js, atAfterPageClose);
    auto* aa = static_cast<TqvPDDictionary*>(page->PageDict()->LookUp("AA"));
    ASSERT_NE(aa, nullptr);
    ASSERT_NE(aa->LookUp("O"), nullptr);
    ASSERT_NE(aa->LookUp("C"), nullptr);
    // A page's /AA has no /S of its own.
    EXPECT_EQ(page->GetActions(), nullptr);
    page->RemoveAction(atAfterPageClose);
    // Removing one trigger deletes only its own key; the /AA dictionary and the opening action
    // remain.
    EXPECT_NE(aa->LookUp("O"), nullptr);
    EXPECT_EQ(aa->LookUp("C"), nullptr);
}

TEST_F(AnnotDoc, WidgetsAreTheDocumentsFieldsOnTheirPage)
{
    // Object 4 is a field and widget in one, while object 5 is a field whose only widget is its
    // kid 6. Both fields must be listed in /AcroForm, because a widget that no field list mentions
    // gets no annotation.
    PageWith({"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (abc) /Rect [10 10 100 30] /P 3 0 R >>",
              "<< /FT /Btn /T (group) /V /B /Kids [6 0 R] >>",
              "<< /Type /Annot /Subtype /Widget /Parent 5 0 R /Rect [0 0 1 1] >>"},
             "/AcroForm << /Fields [4 0 R 5 0 R] >>");
    TqvPDPage* page = Doc.GetPage(1);
    const std::vector<TqvPDAnnot*>* list = page->GetAnnots();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u); // the group dictionary is no widget of its own kind: it is its field
    auto* field = dynamic_cast<TqvPDFormField*>((*list)[0]);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetParentElement(), page);
    EXPECT_EQ(field->GetAnnotType(), annotWidget);
    // The second /Rect entry is 10, so top is 792 - 10 = 782.
    EXPECT_EQ(field->GetRect()->GetTop(), 782);
    EXPECT_EQ(page->WidgetFieldValue(4), "abc");
    // The argument is an object number. Widget 6 has no /V and takes the /B of its parent, object
    // 5; 99 names no object here, and the lookup does not raise.
    EXPECT_EQ(page->WidgetFieldValue(6), "B");
    EXPECT_EQ(page->WidgetFieldValue(99), "");
}

// ---- appearance selection ----

TEST_F(AnnotDoc, AppearanceChoiceFollowsStateAndParent)
{
    const std::string stream = "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream";
    // The two streams follow six annotations, so they are objects 10 and 11, the numbers the /AP
    // entries refer to. Adding an annotation before them would break those references.
    PageWith({"<< /Subtype /Square /Rect [0 0 1 1] /AP << /N 10 0 R >> /AS /Yes >>",              // 4
              "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /Yes 10 0 R /Off 11 0 R >> >> /AS /Yes >>",
              "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /Yes 10 0 R /Off 11 0 R >> >> /AS /Maybe >>",
              "<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /On 10 0 R >> >> /AS /Yes >>",   // 7
              "<< /Subtype /Widget /Rect [200 10 100 50] /Parent << /AP << /N 11 0 R >> >> >>", // 8
              "<< /Subtype /Text /Rect [0 0 1 1] /Parent << /AP << /N 11 0 R >> >> >>",         // 9
              stream, stream});
    // Gives the base object of the chosen form so that tests can compare identity: both streams
    // have the same content, and only the object tells them apart.
    auto form = [&](uint32_t N, const AnsiString& Value) -> TqvPDBaseObject* {
        TqvPDAppearanceStream ap(&Doc, Obj(N), Value);
        TqvPDForm* f = ap.GetFormXObject();
        return f ? f->GetBaseObject() : nullptr;
    };
    TqvPDBaseObject* s10 = Doc.GetBaseDoc()->GetObject(10);
    TqvPDBaseObject* s11 = Doc.GetBaseDoc()->GetObject(11);
    // When /N is a stream itself it is used whatever the state says; this one has /AS /Yes and no
    // states to choose from.
    EXPECT_EQ(form(4, ""), s10);
    EXPECT_EQ(form(5, ""), s10);
    // A state passed by the caller goes before the annotation's own /AS, which is /Yes here.
    EXPECT_EQ(form(5, "Off"), s11);
    // /Maybe is not among the states, so the choice falls back to /Off. Object 7 below has neither
    // its state nor /Off and gets no form.
    EXPECT_EQ(form(6, ""), s11);
    EXPECT_EQ(form(7, ""), nullptr);
    // A widget without /AP borrows the one of its /Parent. Object 9 has the same parent entry but
    // is a text annotation, so it gets nothing.
    EXPECT_EQ(form(8, ""), s11);
    EXPECT_EQ(form(9, ""), nullptr);
    TqvPDAppearanceStream chosen(&Doc, Obj(5), "");
    // The value is read after the form has been chosen, and by then it holds the state taken from
    // /AS.
    chosen.GetFormXObject();
    EXPECT_EQ(chosen.GetValue(), "Yes");
    // Left and right are put in order, in the document too.
    TqvPDAppearanceStream swapped(&Doc, Obj(8), "");
    ASSERT_NE(swapped.GetDestRect(), nullptr);
    EXPECT_EQ(swapped.GetDestRect()->GetLeft(), 100);
    EXPECT_EQ(swapped.GetDestRect()->GetRight(), 200);
    EXPECT_EQ(static_cast<TqvPDArray*>(Obj(8)->LookUp("Rect"))->Get(0)->GetNumberValue(), 100);
}

TEST_F(AnnotDoc, ParentAppearanceIsUnusedWhenTheFormAsksForNewOnes)
{
    // This is the same kind of widget that borrowed its parent's appearance in the test above. The
    // one difference that matters is /NeedAppearances true in the /AcroForm, which turns the
    // borrowing off and leaves no form.
    PageWith({"<< /Subtype /Widget /Rect [0 0 1 1] /Parent << /AP << /N 5 0 R >> >> >>",
              "<< /BBox [0 0 10 10] /Length 0 >>\nstream\n\nendstream"},
             "/AcroForm << /Fields [] /NeedAppearances true >>");
    TqvPDAppearanceStream ap(&Doc, Obj(4), "");
    EXPECT_EQ(ap.GetFormXObject(), nullptr);
}

} // namespace
