// The content-stream writer and the page canvas: the exact operator text of the documented
// cases (mended cases as mended), the drawing streams wrapped around a page's contents, fonts,
// ExtGStates and images added to the page's resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "fonts/qvFont.h"
#include "graphics/PDContents.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"
#include "support/CanvasSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// The expected numbers below rest on this size: a y of 20 from the top becomes 792 - 20 = 772 in
// the stream.
const std::string kLetter = "/MediaBox [0 0 612 792]";

// Lines of a text ended by CR LF each.
std::vector<std::string> Lines(const std::string& Text)
{
    // A text ending in CR LF yields no extra empty entry, but an empty line in the middle is kept.
    // A last piece without CR LF is returned as well: end becomes the text's size, and the step of
    // 2 past it stops the loop.
    std::vector<std::string> out;
    size_t at = 0;
    while (at < Text.size()) {
        size_t end = Text.find("\r\n", at);
        if (end == std::string::npos)
            end = Text.size();
        out.push_back(Text.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

TqvPDDictionary* ResourceDict(TqvPDPage* Page, TqvPDResourceType Type)
{
    // Gives null both for a page without resources and where SubDict finds no dictionary of that
    // type; ResourceCount turns either case into 0.
    TqvPDResource* res = Page->GetResource();
    return res ? res->SubDict(Type) : nullptr;
}

int ResourceCount(TqvPDPage* Page, TqvPDResourceType Type)
{
    TqvPDDictionary* d = ResourceDict(Page, Type);
    return d ? d->GetLength() : 0;
}

} // namespace

TEST(ContentWriter, PathOperatorsAsDocumented)
{
    struct Case {
        const char* Name;
        std::string Page;
        // A plain function pointer, so the lambdas in the table cannot capture anything and get
        // what they need from the page.
        void (*Draw)(TqvPDPage*);
        // Compared byte for byte, including line ends and number formats: a colour part of 128 is
        // written as 128 / 255 = 0.5020, with four decimals.
        std::string Expected;
    };
    // With a width of 612 and a height of 792, native x, y becomes 612 - y, x at 90 degrees, 612 -
    // x, 792 - y at 180, and y, 792 - x at 270. So 100, 50 at 90 gives 562 100. With the crop box
    // the width is 550: 550 - 50 + 30 = 530 and 100 + 40 = 140. Rectangle takes left, top, right,
    // bottom and writes x, y, width, height: 10, 100, 60, 40 gives 10 40 50 60, and at 90 degrees
    // 612 - 100 = 512.
    const std::vector<Case> cases = {
        {"line", kLetter, [](TqvPDPage* p) { p->LineTo(100, 50, true); }, "100 50 l\r\n"},
        {"line, crop box off the origin", kLetter + " /CropBox [10 20 600 780]",
         [](TqvPDPage* p) { p->LineTo(100, 50, true); }, "110 70 l\r\n"},
        {"move on a page turned by 90", kLetter + " /Rotate 90", [](TqvPDPage* p) { p->MoveTo(100, 50, true); },
         "562 100 m\r\n"},
        {"rectangle, top edge first", kLetter, [](TqvPDPage* p) { p->GetCurrentCS()->Rectangle(10, 100, 60, 40); },
         "10 40 50 60 re\r\n"},
        {"pen colour", kLetter, [](TqvPDPage* p) { p->SetPenColor(255, 0, 128); }, "1.0000 0.0000 0.5020 RG\r\n"},
        {"pen colour 2", kLetter, [](TqvPDPage* p) { p->SetPenColor(255, 128, 0); }, "1.0000 0.5020 0.0000 RG\r\n"},
        {"pen widths", kLetter,
         [](TqvPDPage* p) {
             p->SetPenWidth(0.5);
             p->SetPenWidth(2);
         },
         "0.5 w\r\n2 w\r\n"},
        {"dash, join and cap on the next operator's line", kLetter,
         [](TqvPDPage* p) {
             // The dash, join and cap text ends in a space instead of a line end, so the move that
             // follows shares its line.
             p->SetDashPattern(psDash, pjsRound, pcsFlat);
             p->MoveTo(10, 20);
         },
         "[16 8]0 d 1 j 0 J 10 772 m\r\n"},
        {"fill rule", kLetter,
         [](TqvPDPage* p) {
             // The even-odd flag stays in force once set: the same FillPath call writes f before
             // it and f* after it, and the combined fill and stroke operators gain the star too.
             p->FillPath();
             p->SetEvenOddFillMode(true);
             p->FillPath();
             p->FillAndStrokePath();
             p->CloseFillAndStrokePath();
         },
         "f\r\nf*\r\nB*\r\nb*\r\n"},
        {"top-down and native y", kLetter,
         [](TqvPDPage* p) {
             // Without the third argument y counts down from the visible top; with true it is
             // taken as native and not flipped.
             p->MoveTo(10, 20);
             p->MoveTo(10, 20, true);
         },
         "10 772 m\r\n10 20 m\r\n"},
        {"y from the top uses the width when turned", kLetter + " /Rotate 270",
         [](TqvPDPage* p) { p->MoveTo(10, 20); }, "592 782 m\r\n"},
        // Mended: curves and rectangles map every point as moves do; sides swap for 90 and 270.
        {"curve on a page turned by 180", kLetter + " /Rotate 180",
         [](TqvPDPage* p) { p->CurveTo(10, 20, 30, 40, 50, 60, true); }, "602 772 582 752 562 732 c\r\n"},
        {"rectangle on a page turned by 90", kLetter + " /Rotate 90",
         [](TqvPDPage* p) { p->GetCurrentCS()->Rectangle(10, 100, 60, 40); }, "512 10 60 50 re\r\n"},
        // Mended: the box origin is added after turning, once.
        {"move, turned page with an offset crop box", "/MediaBox [0 0 640 820] /CropBox [30 40 580 760] /Rotate 90",
         [](TqvPDPage* p) { p->MoveTo(100, 50, true); }, "530 140 m\r\n"},
        {"text render mode and paint operators", kLetter,
         [](TqvPDPage* p) {
             p->SetTextRenderMode(trmFillStroke);
             p->StrokePath();
             p->CloseAndStrokePath();
             p->ClosePath();
             p->EndPath();
         },
         "2 Tr\r\nS\r\ns\r\nh\r\nn\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh page for each case keeps state such as the even-odd flag from carrying over into
        // the next one.
        TDrawPage d(c.Page);
        // Setting the mode puts the drawing stream in place before the lambdas run; the rectangle
        // cases fetch it directly through GetCurrentCS.
        d.Page->SetRenderMode(rmOverLay);
        c.Draw(d.Page);
        EXPECT_EQ(d.Drawn(), c.Expected) << c.Name;
    }
    // A hatched style has a pattern name, while a solid brush needs none and gives an empty
    // string.
    EXPECT_EQ(TqvPDContentStream::GetPattern(bsCross), "PC");
    EXPECT_EQ(TqvPDContentStream::GetPattern(bsSolid), "");
}

TEST(ContentWriter, OpacityReusesOrMakesExtGStates)
{
    TDrawPage d(kLetter);
    // Asking twice for the same pair must write the same operator line twice but add a single
    // dictionary entry.
    d.Page->SetOpacity(50, 50);
    d.Page->SetOpacity(50, 50);
    std::vector<std::string> lines = Lines(d.Drawn());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_EQ(ResourceCount(d.Page, resExtGState), 1);
    TqvPDDictionary* gs = ResourceDict(d.Page, resExtGState);
    // The line has the form "/Name gs"; dropping the slash in front and the three characters " gs"
    // at the end, four in all, leaves the resource name.
    auto* state = static_cast<TqvPDDictionary*>(gs->LookUp(lines[0].substr(1, lines[0].size() - 4)));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->LookUp("ca")->GetNumberValue(), 0.5);
    EXPECT_EQ(state->LookUp("CA")->GetNumberValue(), 0.5);

    // One value differs from the stored pair, so the first state cannot serve and a second entry
    // is made.
    d.Page->SetOpacity(30, 50);
    EXPECT_EQ(ResourceCount(d.Page, resExtGState), 2);
    // Mended: a remembered state that the page no longer lists is made again, not skipped.
    gs = ResourceDict(d.Page, resExtGState);
    // Removes the first entry until none is left, which empties the page's list behind the
    // canvas's back.
    while (gs->GetLength() > 0)
        gs->Remove(gs->GetKey(0));
    d.Page->SetOpacity(30, 50);
    lines = Lines(d.Drawn());
    // Drawn returns the whole text so far: two lines from the first pair of calls and one from
    // each later call. The last line must name an entry that exists in the refilled dictionary.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(ResourceCount(d.Page, resExtGState), 1);
    EXPECT_NE(ResourceDict(d.Page, resExtGState)->LookUp(lines[3].substr(1, lines[3].size() - 4)), nullptr);
}

TEST(ContentWriter, DrawingStreamsWrapTheContents)
{
    struct Case {
        std::vector<std::string> Streams;
        TRenderMode Mode;
        std::vector<std::string> Expected; // "old" for the page's own stream, "new" for the drawing stream
    };
    // The old streams are enclosed in one q and Q pair and the new stream in another; underlay
    // puts the new group first. A page without contents still gets the pair for its old content,
    // only with nothing inside.
    const std::vector<Case> cases = {
        {{"0 0 m"}, rmOverLay, {"q", "old", "Q", "q", "new", "Q"}},
        {{"0 0 m"}, rmUnderLay, {"q", "new", "Q", "q", "old", "Q"}},
        {{}, rmOverLay, {"q", "Q", "q", "new", "Q"}},
        {{"0 0 m", "1 1 l"}, rmOverLay, {"q", "old", "old", "Q", "q", "new", "Q"}},
    };
    for (const Case& c : cases) {
        TDrawPage d(kLetter, c.Streams);
        d.Page->SetRenderMode(c.Mode);
        TqvPDContents* contents = d.Page->GetContents();
        ASSERT_NE(contents, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < contents->GetStreamCount(); ++i) {
            TqvPDBaseObject* obj = contents->GetContentStream(i)->GetBaseObject();
            const std::string data = TDrawPage::DataOf(obj);
            // The drawing stream is recognised by object identity, ahead of the look at its data,
            // because nothing has been drawn into it yet. Wrappers are recognised by their exact
            // bytes, with the letter at position 2 after the leading CR LF.
            if (obj == d.Page->GetCurrentCS()->GetBaseObject())
                got.push_back("new");
            else if (data == "\r\nq\r\n" || data == "\r\nQ\r\n")
                got.push_back(data.substr(2, 1));
            else
                got.push_back("old");
        }
        EXPECT_EQ(got, c.Expected) << c.Streams.size() << " streams, mode " << c.Mode;
    }

    // A second overlay wraps the whole list again and writes into a new stream.
    TDrawPage d(kLetter);
    d.Page->SetRenderMode(rmOverLay);
    d.Page->MoveTo(1, 1);
    TqvPDContentStream* first = d.Page->GetCurrentCS();
    d.Page->SetRenderMode(rmOverLay);
    EXPECT_NE(d.Page->GetCurrentCS(), first);
    // The page starts with one stream, and each overlay adds five: q and Q around the existing
    // list, then q, the new stream and Q. That makes 1 + 5 + 5 = 11.
    EXPECT_EQ(d.Page->GetContents()->GetStreamCount(), 11);
    // The first drawing stream keeps its content after the second wrap: two line ends, then the
    // move with y 792 - 1 = 791.
    EXPECT_EQ(TDrawPage::DataOf(first->GetBaseObject()), "\r\n\r\n1 791 m\r\n");
}

TEST(ContentWriter, LengthFollowsTheData)
{
    TDrawPage d(kLetter);
    // Looks up the current stream and its Length entry anew at each call, so it reports the value
    // as it stands at that moment.
    auto length = [&] {
        auto* s = static_cast<TqvPDStream*>(d.Page->GetCurrentCS()->GetBaseObject());
        return s->Dict()->LookUp("Length")->GetNumberValue();
    };
    d.Page->MoveTo(10, 20);
    // Four bytes for the two line ends at the start of the stream, and ten for "10 772 m" with its
    // CR LF.
    EXPECT_EQ(length(), 4 + 10);
    d.Page->SetDashPattern(psDot, pjsNone, pcsNone);
    // The dash text waits for the next operation's update.
    EXPECT_EQ(length(), 4 + 10);
    d.Page->LineTo(30, 40);
    // The line operator brings Length up to date for the waiting dash text as well as for itself.
    EXPECT_EQ(length(), double(d.Page->GetCurrentCS()->DataSize()));
    // The None join and cap styles write no j or J operator, only the dash array. The four leading
    // bytes do not appear in Drawn.
    EXPECT_EQ(d.Drawn(), "10 772 m\r\n[3 4]0 d 30 752 l\r\n");
}

TEST(ContentWriter, TextBlocksAsDocumented)
{
    const TqvFont font("Helvetica", 12, {}, RGBToColor(0, 0, 255));
    TDrawPage d(kLetter);
    d.Page->TextOut(u"a\nb", font, 100, 100, wmHorizontal, 0);
    const std::vector<std::string> lines = Lines(d.Drawn());
    // One colour line, then a block of seven lines for each of the two text lines: indexes 1 to 7
    // and 8 to 14.
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "0.0000 0.0000 1.0000 rg");
    const std::string tag = ResourceDict(d.Page, resFont)->GetKey(0);
    // The baseline lies 9 points below the requested top for this 12-point font: 792 - 100 - 9 =
    // 683. The next block lies a further 12 lower, at 671.
    const std::vector<std::string> first = {"BT", "0.00000000 Tc", "0 Tw 100 Tz 12 TL", "/" + tag + " 12 Tf",
                                            "100 683 Td", "(a) Tj", "ET"};
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 8), first);
    // The second line S points lower.
    EXPECT_EQ(lines[12], "100 671 Td");
    EXPECT_EQ(lines[13], "(b) Tj");

    // The font is a standard one with widths of codes 32..255.
    auto* fontDict = static_cast<TqvPDDictionary*>(ResourceDict(d.Page, resFont)->LookUp(tag));
    EXPECT_TRUE(fontDict->LookUp("BaseFont")->IsName("Helvetica"));
    // One width for each code from 32 to 255: 255 - 32 + 1 = 224.
    EXPECT_EQ(static_cast<TqvPDArray*>(fontDict->LookUp("Widths"))->GetLength(), 224);

    // CR LF at the end gives a last empty block; tabs and delimiters are escaped.
    TDrawPage e(kLetter);
    // The tab turns into eight spaces, parentheses and the backslash get a backslash in front, and
    // CR LF counts as a single line break.
    e.Page->TextOut(u"x\ty(z)\\\r\n", font, 0, 0, wmHorizontal, 0);
    const std::string text = e.Drawn();
    EXPECT_NE(text.find("(x        y\\(z\\)\\\\) Tj"), std::string::npos);
    EXPECT_NE(text.find("() Tj"), std::string::npos);

    // The same font again reuses its resource without touching its widths.
    d.Page->TextOut(u"c", font, 0, 0, wmHorizontal, 0);
    EXPECT_EQ(ResourceCount(d.Page, resFont), 1);
    EXPECT_EQ(static_cast<TqvPDArray*>(fontDict->LookUp("Widths"))->GetLength(), 224);
    // A face that cannot be read writes no text.
    const std::string before = d.Drawn();
    TqvFont missing("No Such Face", 12, {}, 0);
    missing.SetFileName("/nonexistent/face.ttf");
    d.Page->TextOut(u"c", missing, 0, 0, wmHorizontal, 0);
    // The colour is written before the font fails, so one rg line is added but no BT block follows
    // it.
    EXPECT_EQ(d.Drawn(), before + "0.0000 0.0000 0.0000 rg\r\n");
}

TEST(ContentWriter, TextFontsAreReusedOnlyWhenIdentical)
{
    // Mended: a page font of the same name whose widths differ is neither reused nor rewritten.
    TDrawPage d(kLetter);
    // Builds a font entry F1 by hand with a single width that is not even a number, so it cannot
    // match the widths the canvas computes for its own font.
    TqvPDDictionary* page = d.Page->PageDict();
    auto* res = static_cast<TqvPDDictionary*>(page->LookUp("Resources"));
    auto fonts = std::make_unique<TqvPDDictionary>(page->GetParentDoc());
    auto own = std::make_unique<TqvPDDictionary>(page->GetParentDoc());
    own->Add("Type", std::make_unique<TqvPDName>("Font"));
    own->Add("Subtype", std::make_unique<TqvPDName>("Type1"));
    own->Add("BaseFont", std::make_unique<TqvPDName>("Helvetica"));
    auto widths = std::make_unique<TqvPDArray>(page->GetParentDoc());
    widths->Add(std::make_unique<TqvPDName>("x"));
    // Each finished part is moved into its container, which leaves the local pointer empty; that
    // is why F1 is looked up through the resource list again below.
    own->Add("Widths", std::move(widths));
    fonts->Add("F1", std::move(own));
    res->Add("Font", std::move(fonts));
    // The test depends on Arial being written with the base font Helvetica; otherwise the name
    // alone would rule out F1 and the widths would go untested.
    d.Page->TextOut(u"a", TqvFont("Arial", 10, {}, 0), 10, 10, wmHorizontal, 0);
    TqvPDDictionary* list = ResourceDict(d.Page, resFont);
    // F1 and the newly made font stand side by side, and F1 still has its one width.
    ASSERT_EQ(list->GetLength(), 2);
    EXPECT_EQ(static_cast<TqvPDArray*>(static_cast<TqvPDDictionary*>(list->LookUp("F1"))->LookUp("Widths"))->GetLength(),
              1);

    // The clipped form never reuses: two calls, two fonts.
    TDrawPage c(kLetter);
    // Left, top, right and bottom, counted from the top of the page. The clip is therefore written
    // with y 792 - 70 = 722, width 110 - 10 = 100 and height 70 - 20 = 50.
    TqvPDRect clip(10, 20, 110, 70);
    c.Page->TextOut(u"a", TqvFont("Helvetica", 10, {}, 0), 10, 30, clip, wmHorizontal, 0);
    c.Page->TextOut(u"a", TqvFont("Helvetica", 10, {}, 0), 10, 30, clip, wmHorizontal, 0);
    EXPECT_EQ(ResourceCount(c.Page, resFont), 2);
    // Mended: the caller's rectangle is kept, and the clip is written as x y w h.
    EXPECT_EQ(clip.GetTop(), 20);
    EXPECT_EQ(clip.GetBottom(), 70);
    EXPECT_EQ(Lines(c.Drawn())[0], "q 10 722 100 50 re W n");
    // The Q that ends the text block closes the q opened on the clip line, so the clip does not
    // reach the second text.
    EXPECT_EQ(Lines(c.Drawn())[7], "ET Q");
}

TEST(ContentWriter, TextOnTurnedPagesStaysInItsOwnSave)
{
    // Mended: the turn is saved and restored, so a second text is placed like the first.
    TDrawPage d(kLetter + " /Rotate 90");
    // At 20 points "one" is 28.88 wide in Times-Roman, (500 + 500 + 444) / 1000 * 20, which is
    // where the underline checked below ends.
    const TqvFont font("Times New Roman", 20, {fsUnderline}, 0);
    d.Page->TextOut(u"one", font, 100, 50, wmHorizontal, 0);
    d.Page->TextOut(u"one", font, 100, 50, wmHorizontal, 0);
    const std::vector<std::string> lines = Lines(d.Drawn());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "q");
    // Width 612: the text's top-left (100, 50 from the top) turned; the baseline 15 points lower.
    EXPECT_EQ(lines[2], "0.000 1.000 -1.000 0.000 65.000 100.000 cm");
    const std::string text = d.Drawn();
    // Two identical calls must give two identical halves. An odd length would already show a
    // difference, and the Q at the end of the first half shows that the turn is undone before the
    // second text starts.
    ASSERT_EQ(text.size() % 2, 0u) << text;
    EXPECT_EQ(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
    EXPECT_EQ(text.substr(text.size() / 2 - 3, 3), "Q\r\n");
    // The underline runs along the text in the turned frame, from its origin.
    EXPECT_NE(text.find("0 -1 m\r\n28.88 -1 l\r\nS\r\n"), std::string::npos);
    EXPECT_NE(text.find("/" + ResourceDict(d.Page, resFont)->GetKey(0) + " 20 Tf"), std::string::npos);
    EXPECT_TRUE(static_cast<TqvPDDictionary*>(ResourceDict(d.Page, resFont)->GetValue(0))
                    ->LookUp("BaseFont")
                    ->IsName("Times-Roman"));
}

TEST(ContentWriter, ImagesAsDocumented)
{
    TqvBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(16, 1));
    // Sets all four bytes of each pixel to 255, giving a row of 16 white pixels.
    for (int x = 0; x < 16; ++x)
        std::fill(bitmap.Pixel(x, 0), bitmap.Pixel(x, 0) + 4, 255);
    // Returns a newly written, rewound stream for each use, so no insert depends on where an
    // earlier one stopped reading.
    auto bmp = [&] {
        TMemoryStream s;
        bitmap.WriteBmp(s);
        s.SetPosition(0);
        return s;
    };
    {
        TDrawPage d(kLetter);
        TMemoryStream s = bmp();
        ASSERT_TRUE(d.Page->InsertImage(100, 92, s, ofBMP, false, 200, 100, 0, iofCCITT4));
        const std::vector<std::string> lines = Lines(d.Drawn());
        const std::string tag = ResourceDict(d.Page, resXObject)->GetKey(0);
        // The matrix scales the unit square to 200 x 100 and places its lower-left corner at x
        // 100, y 792 - 92 - 100 = 600.
        EXPECT_EQ(lines, (std::vector<std::string>{"q", "0 g 0 G", "200.000 0.000 0.000 100.000 100.000 600.000 cm",
                                                   "/" + tag + " Do", "Q"}));
        auto* image = static_cast<TqvPDStream*>(ResourceDict(d.Page, resXObject)->LookUp(tag));
        TqvPDDictionary* dict = image->Dict();
        EXPECT_TRUE(dict->LookUp("ColorSpace")->IsName("DeviceGray"));
        EXPECT_EQ(dict->LookUp("BitsPerComponent")->GetNumberValue(), 1);
        auto* parms = static_cast<TqvPDDictionary*>(dict->LookUp("DecodeParms"));
        // K is -1 for the CCITT4 format, while the CCITT3 case further down writes 0. Columns and
        // Rows are the pixel size, not the 200 x 100 size on the page.
        EXPECT_EQ(parms->LookUp("K")->GetNumberValue(), -1);
        EXPECT_EQ(parms->LookUp("Columns")->GetNumberValue(), 16);
        EXPECT_EQ(parms->LookUp("Rows")->GetNumberValue(), 1);
        // Reads the data still compressed, so the fax bytes themselves are compared.
        const Bytes raw = image->ReadEncoded();
        EXPECT_EQ(raw, (Bytes{0x80, 0x08, 0x00, 0x80}));
    }
    {
        // Mended: on a page turned by 180 the translation is (PW - AX, PH - AY + AHeight).
        TDrawPage d(kLetter + " /Rotate 180");
        TMemoryStream s = bmp();
        ASSERT_TRUE(d.Page->InsertImage(100, 92, s, ofBMP, false, 200, 100, 0, iofBMP));
        const std::vector<std::string> lines = Lines(d.Drawn());
        ASSERT_GE(lines.size(), 5u);
        // 612 - 100 = 512, and with AY counted from the bottom as 792 - 92 = 700, 792 - 700 + 100
        // = 192. The half turn then extends the image left and down from that point, so the
        // scaling matrix needs no offset of its own.
        EXPECT_EQ(lines[2], "1 0 0 1 512.0000 192.0000 cm");
        EXPECT_EQ(lines[3], "-1.000 0.000 0.000 -1.000 0 0 cm");
        EXPECT_EQ(lines[4], "200.000 0.000 0.000 100.000 0.000 0.000 cm");
    }
    {
        // Mended: an inline image says what its bytes are: pixel size, gray, one bit, fax data.
        TDrawPage d(kLetter);
        TMemoryStream s = bmp();
        // The stream is declared as JPEG although it holds a BMP; the dictionary must describe the
        // fax data actually written, so no DCT filter may appear.
        ASSERT_TRUE(d.Page->InsertImage(100, 92, s, ofJPEG, true, 200, 100, 0, iofCCITT3));
        const std::string text = d.Drawn();
        EXPECT_NE(text.find("BI\r\n/W 16\r\n/H 1\r\n/CS /G\r\n/BPC 1\r\n/F /CCF\r\n/DP << /K 0 /Columns 16 /Rows 1 /EndOfBlock false >>"
                            "\r\nID "),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("DCT"), std::string::npos);
        TDrawPage r(kLetter);
        TMemoryStream s2 = bmp();
        ASSERT_TRUE(r.Page->InsertImage(100, 92, s2, ofBMP, true, 200, 100, 0, iofBMP));
        // Uncompressed pixels take 16 * 3 = 48 bytes, and no filter entry stands between the bit
        // depth and ID.
        EXPECT_NE(r.Drawn().find("/W 16\r\n/H 1\r\n/CS /RGB\r\n/BPC 8\r\nID " + std::string(48, '\xff') + "\r\nEI\r\nQ"),
                  std::string::npos);
    }
    // A stream without a bitmap writes nothing.
    TDrawPage d(kLetter);
    TMemoryStream junk(std::vector<uint8_t>{'n', 'o'});
    // The failure has to be noticed before anything is written: not even the opening q may be left
    // in the page.
    EXPECT_FALSE(d.Page->InsertImage(0, 0, junk, ofBMP, false, 10, 10, 0, iofBMP));
    EXPECT_EQ(d.Drawn(), "");
}

TEST(ContentWriter, VerticalAndAngledText)
{
    const TqvFont font("Helvetica", 10, {}, 0);
    TDrawPage d(kLetter);
    d.Page->TextOut(u"ab", font, 10, 10, wmVertical, 0);
    std::vector<std::string> lines = Lines(d.Drawn());
    // One block per character, each the font's height (ascent - descent) lower.
    ASSERT_EQ(lines.size(), 15u);
    // The first baseline is 792 - 10 - 7.5 = 774.5, and the second is 9.25 lower, at 765.25. Index
    // 5 is the Td line of the first block and index 12 that of the second, after one colour line
    // and seven lines per block.
    EXPECT_EQ(lines[5], "10 774.5 Td");
    EXPECT_EQ(lines[6], "(a) Tj");
    EXPECT_EQ(lines[12], "10 765.25 Td");
    EXPECT_EQ(lines[13], "(b) Tj");

    TDrawPage a(kLetter);
    a.Page->TextOut(u"a", font, 10, 10, wmHorizontal, 90);
    const std::string tag = ResourceDict(a.Page, resFont)->GetKey(0);
    lines = Lines(a.Drawn());
    // Skips the colour line at index 0. An angled block has five lines instead of seven: a Tm
    // matrix replaces Td, and the spacing and scaling lines are absent. At 90 degrees the matrix
    // starts with cosine 0 and sine 1, and the space after Tm belongs to the expected text.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{"BT", "/" + tag + " 10 Tf", "0.000 1.000 -1.000 0.000 2.500 764.500 Tm ",
                                        "(a) Tj", "ET"}));
}
