// Watermarks of the document component: placement rules, line splitting, templates, and what the
// inserters write, read back from the page contents and from pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "components/qvCstPDFDocWatermarks.h"
#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "support/CanvasSupport.h"
#include "support/ContentSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qv::qvCstPDFDoc;
using namespace qvtest;

namespace {

// Four pages of text, A4, unrotated.
constexpr const char* kFourPages = "files/sample-pdflatex-4-pages.pdf";

// The unit is set to points right after loading, so the template coordinates in the tests below
// are points unless a test changes the unit itself. The caller owns the document.
std::unique_ptr<TqvPDFDocument> Load(const std::string& Relative)
{
    auto doc = std::make_unique<TqvPDFDocument>();
    doc->LoadFromFile(CorpusFile(Relative));
    doc->SetMeasurementUnit(muPoints);
    return doc;
}

// Returns the path of the written file, so callers can hand it to the command-line tools. The qpdf
// check uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed
// check is reported and the test goes on.
std::string Save(TqvCustomPDFDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    Doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    return out;
}

// Page counts from 1, as in the page ranges given to InsertWatermark.
std::string Content(TqvCustomPDFDocument& Doc, int Page)
{
    return JoinedPageContent(Doc.GetPDDocument()->GetPage(Page));
}

// The numbers of the last line of Content that ends in " Op" (CR LF after it).
std::vector<double> LastOperands(const std::string& Content, const std::string& Op)
{
    // The space before and the CR LF after the operator keep " c" from matching inside a longer
    // operator. Searching from the end finds the newest drawing when the page already holds the
    // same operator.
    const size_t at = Content.rfind(" " + Op + "\r\n");
    if (at == std::string::npos)
        return {};
    // The operands lie between the previous line feed and the space before the operator. For "100
    // 20 200 50 re" that is "100 20 200 50", which yields four numbers; when no line feed comes
    // before, the text is taken from its beginning.
    const size_t start = Content.rfind('\n', at);
    std::vector<double> out;
    std::istringstream line(Content.substr(start == std::string::npos ? 0 : start + 1, at - start));
    // Reading stops at the first token that is not a number, so a line that begins with a name
    // gives an empty list.
    for (double v; line >> v;)
        out.push_back(v);
    return out;
}

} // namespace

// Drives GetWatermarkPosition directly, without a document. Each row is one branch of the
// placement rules, and the offsets depend on the angle as well as on the chosen position.
TEST(WatermarkPosition, RulesByPositionAndAngle)
{
    // A page of 600 x 800 and an object of 100 x 40 points.
    const double PW = 600, PH = 800, W = 100, H = 40;
    // At 45 degrees a centred object gets X = 300 - 100 / 4.5, about 277.78, and Y = 400 + 20 =
    // 420; at 30 degrees X is 300 - 40 / 4 = 290. The rows for 300 and 400 degrees expect the same
    // place as angle 0, such as 600 - 100 = 500 and 800 - 40 = 760 at the bottom right.
    struct TCase {
        TqvHorizontalPosition H;
        TqvVerticalPosition V;
        int Angle;
        double X, Y;
    } cases[] = {
        {hpCenter, vpMiddle, 0, 250, 380},   // (PW - W) / 2, (PH - H) / 2
        {hpCenter, vpMiddle, 45, 300 - 100 / 4.5, 420},
        {hpCenter, vpMiddle, 30, 290, 420},  // H / 4 below 90
        {hpCenter, vpMiddle, 180, 350, 360},
        {hpCenter, vpMiddle, 270, 320, 300}, // Y: PH / 2 - W
        {hpCenter, vpMiddle, 300, 250, 380},
        {hpLeft, vpTop, 0, 0, 0},
        {hpLeft, vpTop, -30, 80, 112},       // a negative angle counts as up to 90
        {hpLeft, vpTop, 120, 140, -40},
        {hpLeft, vpTop, 200, 40, -40},
        {hpLeft, vpTop, 300, 0, 0},
        {hpRight, vpBottom, 0, 500, 760},
        {hpRight, vpBottom, 90, 560, 760},
        {hpRight, vpBottom, 270, 600, -40},
        {hpRight, vpBottom, 400, 500, 760},
    };
    for (const TCase& c : cases) {
        TqvTextWatermarkTemplate t;
        t.SetHorizPos(c.H);
        t.SetVertPos(c.V);
        // The starting values are not zero, so the rows that expect (0, 0) prove that the call
        // wrote its results.
        double x = 7, y = 9;
        t.GetWatermarkPosition(x, y, PW, PH, W, H, muPoints, c.Angle);
        EXPECT_NEAR(x, c.X, 1e-9) << c.H << "/" << c.V << " at " << c.Angle;
        EXPECT_NEAR(y, c.Y, 1e-9) << c.H << "/" << c.V << " at " << c.Angle;
    }
    // Custom positions are the template's, converted from the unit.
    TqvImageWatermarkTemplate custom;
    // No horizontal or vertical position is chosen here, so X and Y decide. With inches, 1 becomes
    // 72 points and 0.5 becomes 36, and neither the page size nor the object size enters the
    // result.
    custom.SetX(1);
    custom.SetY(0.5);
    double x = 0, y = 0;
    custom.GetWatermarkPosition(x, y, PW, PH, W, H, muInches, 0);
    EXPECT_DOUBLE_EQ(x, 72);
    EXPECT_DOUBLE_EQ(y, 36);
}

// The return value tells whether a line break was found, and the lines come back through the
// second argument. CR LF counts as one break, as do a lone CR and a lone LF. Each break adds a
// line even when nothing follows it, so "a\n" gives two lines and two CR LF pairs give three empty
// ones. An empty text gives no line at all rather than one empty line.
TEST(WatermarkText, SplitTextLines)
{
    struct TCase {
        const char* Text;
        std::vector<AnsiString> Lines;
        bool Broke;
    } cases[] = {
        {"", {}, false},
        {"DRAFT", {"DRAFT"}, false},
        {"a\r\nb\r\nc", {"a", "b", "c"}, true},
        {"a\n", {"a", ""}, true},
        {"a\rb", {"a", "b"}, true},
        {"\r\n\r\n", {"", "", ""}, true},
    };
    for (const TCase& c : cases) {
        std::vector<AnsiString> lines;
        EXPECT_EQ(TqvCustomPDFDocument::SplitTextLines(c.Text, lines), c.Broke) << c.Text;
        EXPECT_EQ(lines, c.Lines) << c.Text;
    }
}

// Pins the values that a fresh template starts with, then the rule that a refused picture must not
// disturb the one already held.
TEST(WatermarkTemplates, DefaultsAndPictures)
{
    TqvTextWatermarkTemplate text;
    EXPECT_EQ(text.GetFont().Charset, 0);
    EXPECT_EQ(text.GetHorizPos(), hpCustom);
    EXPECT_EQ(text.GetVertPos(), vpCustom);
    EXPECT_EQ(text.GetEmbedTrueTypeFonts(), tfeNone);
    EXPECT_EQ(text.GetOpacityStroke(), 100);
    TqvPolygonWatermark polygon;
    EXPECT_EQ(polygon.GetFillcolor(), clNone);
    EXPECT_EQ(polygon.GetPenWidth(), 1.0);
    EXPECT_EQ(ToFontEncoding(feMacRomanEncoding), qvFont::feMacRomanEncoding);
    EXPECT_EQ(ToFontEncoding(fePDFDocEncoding), qvFont::fePDFDocEncoding);

    TqvImageWatermarkTemplate image;
    EXPECT_EQ(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetImageFormat(), ofBMP);
    // The two pictures differ in width, 4 against 8, so the last check can tell which of them the
    // template holds.
    TqvPicture jpeg{TqvPicture::pkJPEG, QImage(4, 2, QImage::Format_RGB32)};
    image.SetImage(jpeg);
    ASSERT_NE(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetImage()->Kind, TqvPicture::pkJPEG);
    TqvPicture other{TqvPicture::pkOther, QImage(8, 8, QImage::Format_RGB32)};
    // A try block is used instead of EXPECT_THROW because the message text is checked too.
    try {
        image.SetImage(other);
        FAIL() << "no error for an unsupported picture";
    } catch (const EUnsupportedImageError& e) {
        EXPECT_STREQ(e.what(), "Unsupported image format (picture)");
    }
    // The picture held before stays.
    ASSERT_NE(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetImage()->Image.width(), 4);
}

// Both overloads must return quietly when no document is loaded, and a bad range must be found
// before the first page is touched.
TEST(Watermarks, NothingWithoutDocumentAndRangeErrorsBeforeDrawing)
{
    TqvRectangleWatermarkTemplate rect;
    rect.SetEndPoint({100, 100});
    TqvPDFDocument empty;
    EXPECT_NO_THROW(empty.InsertWatermark(rect));
    EXPECT_NO_THROW(empty.InsertWatermark(rect, "1-3"));

    // The corpus is asked for only here because the checks above need no file.
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = Load(kFourPages);
    const std::string before = Content(*doc, 1);
    // Page 1 comes first in the list, yet nothing is drawn before the range fails.
    EXPECT_THROW(doc->InsertWatermark(rect, "1,9"), EInvalidPageError);
    // A reversed range fails in the same way as a page number beyond the four pages of the file.
    EXPECT_THROW(doc->InsertWatermark(rect, "3-2"), EInvalidPageError);
    EXPECT_EQ(Content(*doc, 1), before);
    // The failed calls must not mark the document as changed either.
    EXPECT_FALSE(doc->GetModified());
}

// Reads the drawing operators back from the page. Template coordinates count down from the top
// edge while PDF counts up from the bottom, so a template y appears as H - y in the expected
// operands.
TEST(Watermarks, ShapesAsWritten)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = Load(kFourPages);
    // The height of page 1 serves for the other pages as well, which holds because all four pages
    // of the sample are A4.
    const double H = doc->GetPDDocument()->GetPage(1)->GetPageHeight();

    // A rectangle without fill is only stroked, with a fill filled and stroked.
    TqvRectangleWatermarkTemplate rect;
    // The corners (100, 100) and (300, 200) become the operands x 100, y H - 200 for the lower
    // edge, width 200 and height 100.
    rect.SetInitialPoint({100, 100});
    rect.SetEndPoint({300, 200});
    rect.SetStrokeColor(RGBToColor(255, 0, 0));
    doc->InsertWatermark(rect, "1");
    std::string c = Content(*doc, 1);
    EXPECT_EQ(LastOperands(c, "re"), (std::vector<double>{100, H - 200, 200, 100}));
    EXPECT_NE(c.find(" re\r\nS\r\n"), std::string::npos) << c.substr(c.size() - 300);
    // The filled rectangle goes to page 2, so the stroked one on page 1 cannot satisfy the check.
    rect.SetFillcolor(RGBToColor(0, 0, 255));
    doc->InsertWatermark(rect, "2");
    c = Content(*doc, 2);
    EXPECT_NE(c.find("re\r\nB\r\n"), std::string::npos);

    // Circles by their colours: both clNone strokes, a clNone pen fills (even-odd).
    struct TCircle {
        TColor Stroke, Fill;
        const char* Paint;
    } circles[] = {{clNone, clNone, "S"}, {clNone, RGBToColor(0, 128, 0), "f*"}, {0, RGBToColor(0, 128, 0), "B*"},
                   {0, clNone, "S"}};
    for (const TCircle& k : circles) {
        // A new template for each row keeps the colours of one circle from reaching the next. All
        // rows draw on page 3, so its content grows and the checks search from the end.
        TqvCircleWaterMarkTemplate circle;
        // With the centre at y 200 and a radius of 50, the first point of the path has the
        // template y 250, which is H - 250 on the page.
        circle.SetCenter({200, 200});
        circle.SetRadius(50);
        circle.SetStrokeColor(k.Stroke);
        circle.SetFillcolor(k.Fill);
        doc->InsertWatermark(circle, "3");
        c = Content(*doc, 3);
        // The path starts at the top and the last quarter closes it there.
        EXPECT_EQ(LastOperands(c, "m"), (std::vector<double>{200, H - 250}));
        // The painting operator must directly follow the last curve, with no other operator
        // between them.
        EXPECT_NE(c.rfind(std::string(" c\r\n") + k.Paint + "\r\n"), std::string::npos) << k.Paint;
    }

    // A square of side 100: vertices s/sqrt(2) from the centre, the first straight above it.
    TqvPolygonWatermark square;
    // The distance from the centre to a vertex is 100 / sqrt(2), about 70.71, so the first vertex
    // has the template y 329.29.
    square.SetCenter({300, 400});
    square.SetNoOfSides(4);
    square.SetSideLength(100);
    doc->InsertWatermark(square, "4");
    c = Content(*doc, 4);
    const std::vector<double> first = LastOperands(c, "m");
    // LastOperands returns an empty list when the operator is missing, so the size must be known
    // before the elements are read.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NEAR(first[0], 300, 1e-3);
    EXPECT_NEAR(first[1], H - (400 - 100 / std::sqrt(2.0)), 1e-3);
    EXPECT_EQ(LastOperands(c, "l"), first) << "the outline closes at the first vertex";

    // Fewer than three sides draw nothing at all.
    for (int sides : {0, 2, -3}) {
        // The same template is reused with only the number of sides changed. The negative count
        // stands for values that would otherwise reach the vertex calculation.
        square.SetNoOfSides(sides);
        const std::string before = Content(*doc, 4);
        EXPECT_NO_THROW(doc->InsertWatermark(square, "4"));
        EXPECT_EQ(Content(*doc, 4), before) << sides;
    }

    // A curve whose control points are both (0, 0) runs from its start through the origin.
    TqvCurveWaterMarkTemplate curve;
    curve.SetInitialPoint({10, 20});
    curve.SetEndPoint({110, 120});
    // The first control point falls back to the start, giving (10, H - 20), while the second stays
    // at the origin, which is (0, H) on the page.
    doc->InsertWatermark(curve, "1");
    EXPECT_EQ(LastOperands(Content(*doc, 1), "c"), (std::vector<double>{10, H - 20, 0, H, 110, H - 120}));
    // Once the first control point is set and the second is still (0, 0), the second moves onto
    // the end point, so (110, H - 120) appears twice.
    curve.SetFirstControlPoint({50, 60});
    doc->InsertWatermark(curve, "1");
    EXPECT_EQ(LastOperands(Content(*doc, 1), "c"), (std::vector<double>{50, H - 60, 110, H - 120, 110, H - 120}));
    EXPECT_TRUE(doc->GetModified());
    // Saved for the structure check inside Save; the returned path is not needed.
    Save(*doc, "shapes.pdf");
}

// Compares rendered pixels, because the text stays in the file even where a filled rectangle hides
// it.
TEST(Watermarks, ClearRectangleKeepsThePageVisible)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = Load(kFourPages);
    const std::string plain = Save(*doc, "plain.pdf");
    const std::vector<TWord> words = Words(plain, 1);
    ASSERT_FALSE(words.empty());
    const TWord target = words.front();
    const TRaster before = RenderWithPdftoppm(plain, 1);
    // Counts the pixels in the box of the word whose first colour component is below 128. Word
    // boxes are used directly as pixel positions, so the rendering must have one pixel per point.
    auto inkIn = [&](const TRaster& R) {
        int ink = 0;
        for (int y = int(target.YMin); y <= int(target.YMax); ++y)
            for (int x = int(target.XMin); x <= int(target.XMax); ++x)
                ink += R.At(x, y)[0] < 128 ? 1 : 0;
        return ink;
    };
    // Without dark pixels in the original, both comparisons below would pass without proving
    // anything.
    ASSERT_GT(inkIn(before), 0);

    // Over the first word: without a fill the word stays readable, with a white one it is gone.
    for (TColor fill : {clNone, clWhite}) {
        // Loaded anew for each fill, so the rectangle of the first pass is not on the page in the
        // second.
        doc = Load(kFourPages);
        TqvRectangleWatermarkTemplate rect;
        // The margin of 5 points keeps the stroked border outside the counted box; otherwise its
        // pixels would be counted as ink.
        rect.SetInitialPoint({target.XMin - 5, target.YMin - 5});
        rect.SetEndPoint({target.XMax + 5, target.YMax + 5});
        rect.SetFillcolor(fill);
        doc->InsertWatermark(rect, "1");
        const std::string out = Save(*doc, "rect.pdf");
        // pdftotext finds the word in both cases, since painting over text does not remove it from
        // the content.
        EXPECT_NE(Find(Words(out, 1), target.Text), nullptr);
        const int ink = inkIn(RenderWithPdftoppm(out, 1));
        if (fill == clNone)
            EXPECT_EQ(ink, inkIn(before));
        else
            EXPECT_EQ(ink, 0);
    }
}

TEST(Watermarks, TextPlacedCentredAndByFlattening)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = Load(kFourPages);
    TqvTextWatermarkTemplate text;
    // The text has no blanks, so that pdftotext reports it as one word. On page 2 of 4 the
    // placeholders turn it into "Mark2of4".
    text.SetText(u"Mark<%PageNo%>of<%TotPage%>");
    text.GetFont().Name = "Arial";
    text.GetFont().Size = 30;
    text.SetHorizPos(hpCenter);
    text.SetVertPos(vpMiddle);
    doc->InsertWatermark(text, "2");
    // While flattening writes fields, text sits 20 and 18 points from the template's X and Y
    // whatever the unit.
    TqvTextWatermarkTemplate field;
    field.SetText(u"Flattenedzz");
    field.GetFont().Size = 12;
    field.SetX(10);
    field.SetY(10);
    // If X were converted from inches, 10 would become 720 points. The expected left edge of 30
    // and top edge of 28 come from 10 + 20 and 10 + 18 instead.
    doc->SetMeasurementUnit(muInches);
    // The flag is raised for this one insertion and lowered again before the document is used
    // further.
    doc->FFlag = true;
    doc->InsertWatermark(field, "3");
    doc->FFlag = false;
    // Points are asked for explicitly because the document unit is inches by now.
    const TqvPageSize page = doc->GetPageSize(2, muPoints);
    const std::string out = Save(*doc, "text.pdf");

    const std::vector<TWord> words = Words(out, 2);
    const TWord* mark = Find(words, "Mark2of4");
    ASSERT_NE(mark, nullptr);
    EXPECT_NEAR((mark->XMin + mark->XMax) / 2, page.Width / 2, 2);
    EXPECT_NEAR((mark->YMin + mark->YMax) / 2, page.Height / 2, 2);
    const std::vector<TWord> third = Words(out, 3);
    const TWord* flat = Find(third, "Flattenedzz");
    ASSERT_NE(flat, nullptr);
    EXPECT_NEAR(flat->XMin, 30, 1);
    EXPECT_NEAR(flat->YMin, 28, 1);
}

// Checks sharing at three levels: the font name used on a page, the font object listed for the
// document, and the embedded font program.
TEST(Watermarks, EmbeddedFontWrittenOncePerDocument)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = Load(kFourPages);
    TqvTextWatermarkTemplate text;
    text.SetText(u"Copyzz<%PageNo%>");
    text.GetFont().Name = "DejaVu Sans";
    text.GetFont().Size = 20;
    text.SetEmbedTrueTypeFonts(tfeFull);
    text.SetX(50);
    text.SetY(50);
    // Twice on page 1: the page lists the font once.
    doc->InsertWatermark(text, "1-4,1");
    // The size 20 in the pattern is the one set on the template; the captured part is the font's
    // resource name on the page.
    static const std::regex tf("/(\\S+) 20 Tf");
    const std::string first = Content(*doc, 1);
    std::vector<std::string> tags;
    for (std::sregex_iterator it(first.begin(), first.end(), tf), end; it != end; ++it)
        tags.push_back((*it)[1]);
    // Two text insertions on page 1 must give two font selections, and both must use the same
    // resource name.
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0], tags[1]);
    const std::string out = Save(*doc, "embedded.pdf");
    std::string fonts;
    RunCommand("pdffonts '" + out + "'", &fonts);
    // One font object for every page, its program embedded (columns: name, type, encoding,
    // emb, sub, uni, object number, generation).
    std::istringstream lines(fonts);
    int listed = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream cols(line);
        std::vector<std::string> c;
        for (std::string w; cols >> w;)
            c.push_back(w);
        // Skips the heading lines and other fonts. The name must match exactly, so a name with a
        // subset prefix would not be counted.
        if (c.empty() || c[0] != "DejaVuSans")
            continue;
        ++listed;
        ASSERT_GE(c.size(), 6u);
        // Counted from the end because the type and encoding columns may contain blanks, which
        // shift the positions from the left. The last five tokens are emb, sub, uni, object number
        // and generation.
        EXPECT_EQ(c[c.size() - 5], "yes") << line;
    }
    EXPECT_EQ(listed, 1) << fonts;
    std::string json;
    RunCommand("qpdf --json=2 --json-key=qpdf '" + out + "'", &json);
    size_t programs = 0;
    // Searching on from the next character counts each occurrence once. The quotes make the match
    // cover the whole key.
    for (size_t at = 0; (at = json.find("\"/FontFile2\"", at)) != std::string::npos; ++at)
        ++programs;
    EXPECT_EQ(programs, 1u);
    // The page number in the text shows that each page got its own text although they share the
    // font.
    for (int page = 1; page <= 4; ++page)
        EXPECT_NE(Find(Words(out, page), "Copyzz" + std::to_string(page)), nullptr) << page;
}

TEST(Watermarks, PicturesAtTheirPixelSize)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    // Fixes the size of a pixel at 72 / 96 = 0.75 points whatever the screen, so 96 x 48 pixels
    // become 72 x 36 points.
    SetUnitFactors(96);
    auto doc = Load(kFourPages);
    QImage picture(96, 48, QImage::Format_ARGB32);
    picture.fill(qRgba(255, 0, 0, 255));
    TqvImageWatermarkTemplate image;
    image.SetX(100);
    image.SetY(100);
    image.SetOverlay(true);
    // A JPEG picture written with the default bitmap format is written as a bitmap.
    image.SetImage(TqvPicture{TqvPicture::pkJPEG, picture});
    doc->InsertWatermark(image, "1");
    const std::vector<double> cm = LastOperands(Content(*doc, 1), "cm");
    // The operands are a b c d e f: here a and d hold the width and height, and e and f the lower
    // left corner. The picture's top is 100 points down, so its lower edge lies at the page height
    // - 100 - 36.
    ASSERT_EQ(cm.size(), 6u);
    EXPECT_NEAR(cm[0], 72, 1e-3);
    EXPECT_NEAR(cm[3], 36, 1e-3);
    EXPECT_NEAR(cm[4], 100, 1e-3);
    EXPECT_NEAR(cm[5], doc->GetPDDocument()->GetPage(1)->GetPageHeight() - 100 - 36, 1e-3);
    const std::string out = Save(*doc, "picture.pdf");
    const TRaster r = RenderWithPdftoppm(out, 1);
    // This is the middle of the picture: 100 + 72 / 2 = 136 across and 100 + 36 / 2 = 118 down.
    EXPECT_EQ(r.At(136, 118), (std::vector<int>{255, 0, 0}));
}
