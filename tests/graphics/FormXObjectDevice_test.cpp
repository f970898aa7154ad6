// Form XObjects, transparency groups and soft masks on the raster device: pages built here and
// checked pixel by pixel, the same pages against poppler's pdftoppm, and corpus pages that draw
// through forms and soft masks.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "platform/qt/GPGraphics.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using FormDevice = qvtest::TQtPaintingTest;

std::string StreamObject(const std::string& Dict, const std::string& Data)
{
    return "<< " + Dict + " /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

std::string FormObject(const std::string& Entries, const std::string& Data)
{
    return StreamObject("/Type /XObject /Subtype /Form " + Entries, Data);
}

// A 200 × 200 page with Resources and Content; Extra become objects 5, 6, ...
std::string PagePdf(const std::string& Content, const std::string& Resources, const std::vector<std::string>& Extra)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources " +
                                            Resources + " /Contents 4 0 R >>",
                                        StreamObject("", Content)};
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    return qvtest::PdfOfObjects(objects);
}

struct TPage {
    const char* Name;
    std::string Content;
    std::string Resources;
    std::vector<std::string> Extra;
};

std::string WritePage(const TPage& Page)
{
    static const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/" + Page.Name + ".pdf";
    const std::string pdf = PagePdf(Page.Content, Page.Resources, Page.Extra);
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    return file;
}

QImage RenderPage(const TPage& Page, double Scale = 1)
{
    TqvPDDocument doc;
    doc.LoadDocument(WritePage(Page));
    return qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72), Scale);
}

// The colour at user point (X, Y) of a 200 × 200 page drawn at Scale.
uint32_t UserAt(const QImage& Image, double X, double Y, double Scale = 1)
{
    return Image.pixel(int(X * Scale), int((200 - Y) * Scale)) & 0xFFFFFF;
}

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;

// Colours within a few steps of each other (anti-aliasing and rounding).
bool Near(uint32_t A, uint32_t B, int Tolerance = 6)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > Tolerance)
            return false;
    return true;
}

// Object 5 is form /F, 6 a second form /G where a case needs it.
const std::string kFormRes = "<< /XObject << /F 5 0 R /G 6 0 R >> >>";

const TPage kBBoxClip = {
    "bbox", "/F Do", kFormRes, {FormObject("/BBox [0 0 100 50]", "1 0 0 rg -50 -50 400 400 re f"), "null"}};
const TPage kNegativeBBox = {
    "negbbox", "/F Do", kFormRes, {FormObject("/BBox [-10 -10 100 50]", "1 0 0 rg -50 -50 400 400 re f"), "null"}};
const TPage kMatrix = {"matrix",
                       "/F Do",
                       kFormRes,
                       {FormObject("/BBox [0 0 50 50] /Matrix [1 0 0 1 50 50]", "1 0 0 rg -50 -50 400 400 re f"),
                        "null"}};
// A clip set before the form still holds inside it.
const TPage kOuterClip = {"outerclip", "10 10 50 50 re W n /F Do", kFormRes,
                          {FormObject("/BBox [0 0 200 200]", "1 0 0 rg 0 0 200 200 re f"), "null"}};
// F draws G at half size; G fills its box.
const TPage kNested = {"nested",
                       "/F Do",
                       kFormRes,
                       {FormObject("/BBox [0 0 200 200] /Resources " + kFormRes, "0 0 1 rg 0 0 20 20 re f /G Do"),
                        FormObject("/BBox [0 0 100 100] /Matrix [0.5 0 0 0.5 100 100]", "1 0 0 rg 0 0 100 100 re f")}};
const TPage kTwice = {"twice", "/F Do 1 0 0 1 100 100 cm /F Do", kFormRes,
                      {FormObject("/BBox [0 0 50 50]", "1 0 0 rg 0 0 50 50 re f"), "null"}};
// F draws itself (and G, which draws F): each is drawn once, then the loop stops.
const TPage kSelf = {"self",
                     "/F Do",
                     kFormRes,
                     {FormObject("/BBox [0 0 200 200] /Resources " + kFormRes,
                                 "1 0 0 rg 0 0 50 50 re f 1 0 0 1 10 10 cm /F Do /G Do"),
                      FormObject("/BBox [0 0 200 200] /Resources " + kFormRes,
                                 "0 0 1 rg 100 100 50 50 re f 1 0 0 1 10 10 cm /F Do")}};

// Two overlapping red squares at fill opacity 0.5: as a group the overlap is as light as the
// rest; as a plain form each square is blended on its own and the overlap is darker.
const std::string kSquares = "1 0 0 rg 20 20 100 100 re f 80 80 100 100 re f";
const std::string kHalfRes = "<< /XObject << /F 5 0 R /G 6 0 R >> /ExtGState << /H << /ca 0.5 >> >> >>";
const TPage kGroup = {"group", "/H gs /F Do", kHalfRes,
                      {FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >>", kSquares), "null"}};
const TPage kNoGroup = {"nogroup", "/H gs /F Do", kHalfRes, {FormObject("/BBox [0 0 200 200]", kSquares), "null"}};

// Soft masks: object 6 is the mask form of /SM. Left half white, right half black, a grey bar.
std::string MaskRes(const std::string& Extra = "")
{
    return "<< /XObject << /F 5 0 R >> /ExtGState << /SM << /SMask << /S /Luminosity /G 6 0 R >> >> " + Extra +
           " >> >>";
}
const std::string kMaskForm =
    FormObject("/BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceRGB >>",
               "1 g 0 0 100 200 re f 0 g 100 0 100 200 re f 0.5 g 0 0 200 40 re f");
const TPage kMask = {"mask", "/SM gs 1 0 0 rg 0 0 200 200 re f", MaskRes(), {"null", kMaskForm}};
// Outside the mask's box its backdrop (black) hides the content.
const TPage kMaskBox = {"maskbox",
                        "/SM gs 1 0 0 rg 0 0 200 200 re f",
                        MaskRes(),
                        {"null", FormObject("/BBox [0 0 100 100] /Group << /S /Transparency >>", "1 g 0 0 200 200 re f")}};
// With a white backdrop and a transfer from 0.25 to 0.75: inside the box black and white pass
// through the transfer, outside it the backdrop counts as it is.
const TPage kMaskTransferBox = {
    "masktransferbox",
    "/ST gs 1 0 0 rg 0 0 200 200 re f",
    "<< /ExtGState << /ST << /SMask << /S /Luminosity /G 6 0 R /BC [1] /TR << /FunctionType 2 /Domain [0 1] "
    "/C0 [0.25] /C1 [0.75] /N 1 >> >> >> >> >>",
    {"null", FormObject("/BBox [0 0 100 100] /Group << /S /Transparency /CS /DeviceGray >>",
                        "0 g 0 0 50 100 re f 1 g 50 0 50 100 re f")}};
// Q ends a mask set inside q; a q/Q inside masked content leaves it on.
const TPage kMaskQ = {"maskq", "q /SM gs q Q 1 0 0 rg 0 100 200 100 re f Q 0 0 1 rg 0 0 200 100 re f", MaskRes(),
                      {"null", kMaskForm}};
// A mask form without /Group is still the mask.
const TPage kMaskNoGroup = {"masknogroup",
                            "/SM gs 1 0 0 rg 0 0 200 200 re f",
                            MaskRes(),
                            {"null", FormObject("/BBox [0 0 200 200]", "1 g 0 0 100 200 re f")}};
// The mask form sets a mask of its own and draws itself; the masked content is a group form.
const TPage kMaskNested = {"masknested",
                           "/SM gs /F Do",
                           MaskRes(),
                           {FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >>", "1 0 0 rg 0 0 200 200 re f"),
                            FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >> /Resources " + MaskRes(),
                                       "/SM gs 1 g 0 0 100 200 re f")}};

// The soft mask as a parameter of the state: /SM is kMaskForm (left half white, right half
// black), /SM2 a mask white in the upper half, /NoSM takes the mask away, /Lw sets only the line
// width. Object 5 is form /F.
std::string StateMaskRes(const std::string& XObjects = "/F 5 0 R")
{
    return "<< /XObject << " + XObjects +
           " >> /ExtGState << /SM << /SMask << /S /Luminosity /G 6 0 R >> >> /SM2 << /SMask << /S /Luminosity /G 7 0 R "
           ">> >> /NoSM << /SMask /None >> /Lw << /LW 3 >> >> >>";
}
const std::string kUpperMaskForm = FormObject("/BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >>",
                                              "0 g 0 0 200 200 re f 1 g 0 100 200 100 re f");
std::vector<std::string> StateMaskObjects(const std::string& Form)
{
    return {Form, kMaskForm, kUpperMaskForm};
}
// A gs without /SMask leaves the mask in force.
const TPage kMaskKeptByGs = {
    "maskkept", "/SM gs /Lw gs 1 0 0 rg 0 0 200 200 re f", StateMaskRes(), StateMaskObjects("null")};
// /None inside q: the upper half is painted unmasked, the mask is back after Q.
const TPage kMaskNoneInQ = {"masknone", "/SM gs q /NoSM gs 1 0 0 rg 0 100 200 100 re f Q 0 0 1 rg 0 50 200 50 re f",
                            StateMaskRes(), StateMaskObjects("null")};
// A second mask inside q replaces the first (the two do not multiply); Q brings the first back.
const TPage kMaskReplacedInQ = {"maskreplaced",
                                "/SM gs q /SM2 gs 1 0 0 rg 0 0 200 200 re f Q 0 0 1 rg 0 50 200 50 re f",
                                StateMaskRes(), StateMaskObjects("null")};
// A form without /Group paints each object under the state's mask: its /None takes the mask
// away inside it, and the mask is in force after it.
const TPage kMaskNoneInForm = {
    "masknoneform", "/SM gs /F Do 0 0 1 rg 0 0 200 50 re f", StateMaskRes(),
    StateMaskObjects(FormObject("/BBox [0 0 200 200] /Resources " + StateMaskRes("/Unused 5 0 R"),
                                "/NoSM gs 1 0 0 rg 0 100 200 100 re f"))};
// A mask set inside a form without /Group masks the rest of the form and ends with it.
const TPage kMaskSetInForm = {
    "masksetform", "q /F Do Q 0 0 1 rg 0 50 200 40 re f", StateMaskRes(),
    StateMaskObjects(FormObject("/BBox [0 0 200 200] /Resources " + StateMaskRes("/Unused 5 0 R"),
                                "1 0 0 rg 0 0 200 40 re f /SM2 gs 0 50 200 150 re f"))};
// Set under the page's mask, it replaces that mask inside the form; the page's is back after it.
const TPage kMaskReplacedInForm = {
    "maskreplacedform", "/SM gs /F Do 0 0 1 rg 0 0 200 50 re f", StateMaskRes(),
    StateMaskObjects(FormObject("/BBox [0 0 200 200] /Resources " + StateMaskRes("/Unused 5 0 R"),
                                "/SM2 gs 1 0 0 rg 0 100 200 100 re f"))};
// A transparency group is masked as a whole by the mask in force: its /None changes nothing.
const TPage kMaskAroundGroup = {
    "maskgroup", "/SM gs /F Do", StateMaskRes(),
    StateMaskObjects(FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >> /Resources " +
                                    StateMaskRes("/Unused 5 0 R"),
                                "/NoSM gs 1 0 0 rg 0 0 200 200 re f"))};

TEST_F(FormDevice, FormsFollowTheirMatrixAndBox)
{
    struct Probe {
        double X, Y;
        uint32_t Colour;
    };
    const struct {
        const TPage* Page;
        std::vector<Probe> Probes;
    } cases[] = {
        {&kBBoxClip, {{50, 25, kRed}, {150, 25, kWhite}, {50, 100, kWhite}}},
        // A box reaching below zero still clips on all four sides.
        {&kNegativeBBox, {{50, 25, kRed}, {5, 5, kRed}, {50, 100, kWhite}, {150, 25, kWhite}}},
        {&kMatrix, {{75, 75, kRed}, {25, 25, kWhite}, {125, 125, kWhite}}},
        {&kOuterClip, {{30, 30, kRed}, {100, 100, kWhite}, {5, 5, kWhite}}},
        {&kNested, {{10, 10, 0x0000FF}, {125, 125, kRed}, {175, 175, kWhite}, {90, 90, kWhite}}},
        {&kTwice, {{25, 25, kRed}, {125, 125, kRed}, {75, 75, kWhite}}},
        {&kSelf, {{25, 25, kRed}, {125, 125, 0x0000FF}, {175, 175, kWhite}}},
    };
    for (const auto& c : cases) {
        const QImage image = RenderPage(*c.Page);
        ASSERT_FALSE(image.isNull()) << c.Page->Name;
        for (const Probe& p : c.Probes)
            EXPECT_EQ(UserAt(image, p.X, p.Y), p.Colour) << c.Page->Name << " at " << p.X << "," << p.Y;
    }
}

TEST_F(FormDevice, GroupsAreComposedAsAWhole)
{
    const QImage group = RenderPage(kGroup), plain = RenderPage(kNoGroup);
    // One square alone: half red either way.
    EXPECT_TRUE(Near(UserAt(group, 40, 40), 0xFF8080)) << std::hex << UserAt(group, 40, 40);
    EXPECT_TRUE(Near(UserAt(plain, 40, 40), 0xFF8080));
    // The overlap: the group's squares cover each other, the plain form's blend twice.
    EXPECT_TRUE(Near(UserAt(group, 100, 100), 0xFF8080)) << std::hex << UserAt(group, 100, 100);
    EXPECT_TRUE(Near(UserAt(plain, 100, 100), 0xFF4040)) << std::hex << UserAt(plain, 100, 100);
    EXPECT_EQ(UserAt(group, 190, 10), kWhite);
}

TEST_F(FormDevice, SoftMasksGateTheContent)
{
    for (double scale : {1.0, 2.0}) {
        const QImage mask = RenderPage(kMask, scale);
        ASSERT_FALSE(mask.isNull());
        EXPECT_EQ(UserAt(mask, 50, 150, scale), kRed) << "white mask";
        EXPECT_EQ(UserAt(mask, 150, 150, scale), kWhite) << "black mask";
        EXPECT_TRUE(Near(UserAt(mask, 50, 20, scale), 0xFF8080)) << "grey mask " << std::hex << UserAt(mask, 50, 20);
    }
    const QImage box = RenderPage(kMaskBox);
    EXPECT_EQ(UserAt(box, 50, 50), kRed);
    EXPECT_EQ(UserAt(box, 150, 50), kWhite);
    EXPECT_EQ(UserAt(box, 50, 150), kWhite);

    const QImage transfer = RenderPage(kMaskTransferBox);
    ASSERT_FALSE(transfer.isNull());
    EXPECT_TRUE(Near(UserAt(transfer, 25, 50), 0xFFBFBF)) << std::hex << UserAt(transfer, 25, 50);
    EXPECT_TRUE(Near(UserAt(transfer, 75, 50), 0xFF4040)) << std::hex << UserAt(transfer, 75, 50);
    EXPECT_EQ(UserAt(transfer, 150, 150), kRed);
    EXPECT_EQ(UserAt(transfer, 50, 150), kRed);

    const QImage q = RenderPage(kMaskQ);
    EXPECT_EQ(UserAt(q, 50, 150), kRed);
    EXPECT_EQ(UserAt(q, 150, 150), kWhite) << "masked after an inner q/Q";
    EXPECT_EQ(UserAt(q, 150, 50), 0x0000FF) << "unmasked after Q";

    const QImage noGroup = RenderPage(kMaskNoGroup);
    EXPECT_EQ(UserAt(noGroup, 50, 100), kRed);
    EXPECT_EQ(UserAt(noGroup, 150, 100), kWhite);

    const QImage nested = RenderPage(kMaskNested);
    ASSERT_FALSE(nested.isNull());
    EXPECT_EQ(UserAt(nested, 150, 100), kWhite);
}

// gs changes the soft mask only with /SMask; /None takes it away from what its state paints; a
// new mask replaces the one in force and Q brings that back; forms without /Group paint under the
// state's mask, groups are masked as a whole.
TEST_F(FormDevice, SoftMaskIsAStateParameter)
{
    struct Probe {
        double X, Y;
        uint32_t Colour;
        const char* What;
    };
    const struct {
        const TPage* Page;
        std::vector<Probe> Probes;
    } cases[] = {
        {&kMaskKeptByGs, {{50, 150, kRed, "white mask"}, {150, 150, kWhite, "black mask"}}},
        {&kMaskNoneInQ,
         {{150, 150, kRed, "unmasked"}, {50, 75, 0x0000FF, "masked after Q, white"},
          {150, 75, kWhite, "masked after Q, black"}}},
        {&kMaskReplacedInQ,
         {{150, 150, kRed, "second mask alone"}, {50, 25, kWhite, "second mask black"},
          {50, 75, 0x0000FF, "first mask after Q, white"}, {150, 75, kWhite, "first mask after Q, black"}}},
        {&kMaskNoneInForm,
         {{150, 150, kRed, "unmasked in the form"}, {50, 45, 0x0000FF, "masked after the form"},
          {150, 45, kWhite, "masked after the form, black"}}},
        {&kMaskSetInForm,
         {{150, 20, kRed, "before the form's mask"}, {150, 150, kRed, "the form's mask, white"},
          {150, 95, kWhite, "the form's mask, black"}, {150, 70, 0x0000FF, "unmasked after the form"}}},
        {&kMaskReplacedInForm,
         {{150, 150, kRed, "the form's mask alone"}, {50, 45, 0x0000FF, "masked after the form, white"},
          {150, 45, kWhite, "masked after the form, black"}}},
        {&kMaskAroundGroup, {{50, 150, kRed, "white mask"}, {150, 150, kWhite, "black mask over the group"}}},
    };
    for (const auto& c : cases) {
        const QImage image = RenderPage(*c.Page);
        ASSERT_FALSE(image.isNull()) << c.Page->Name;
        for (const Probe& p : c.Probes)
            EXPECT_EQ(UserAt(image, p.X, p.Y), p.Colour)
                << c.Page->Name << " at " << p.X << "," << p.Y << " (" << p.What << "): " << std::hex
                << UserAt(image, p.X, p.Y);
    }
}

// The same pages through poppler: the places of forms, groups and masks agree.
TEST_F(FormDevice, PagesAgreeWithPdftoppm)
{
    ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    for (const TPage* page : {&kBBoxClip, &kMatrix, &kOuterClip, &kNested, &kTwice, &kGroup, &kNoGroup, &kMask,
                              &kMaskBox, &kMaskQ, &kMaskKeptByGs, &kMaskNoneInQ, &kMaskReplacedInQ, &kMaskNoneInForm,
                              &kMaskSetInForm, &kMaskReplacedInForm, &kMaskAroundGroup}) {
        const qvtest::Comparison c = qvtest::CompareWithPdftoppm(WritePage(*page), 1);
        ASSERT_TRUE(c.Ok) << page->Name << ": " << c.Note;
        EXPECT_LT(c.Differ, 0.01) << page->Name;
    }
}

// Forms that open layers deeper than the drawing layer nests: the rest draws without a layer.
TEST_F(FormDevice, DeepGroupsAndMasksStayBounded)
{
    std::vector<std::string> extra;
    const int depth = 20;
    for (int i = 0; i < depth; ++i) {
        const std::string next = i + 1 < depth ? "/N" + std::to_string(i + 1) + " Do" : "1 0 0 rg 0 0 200 200 re f";
        extra.push_back(FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >> /Resources << /XObject << /N" +
                                       std::to_string(i + 1) + " " + std::to_string(6 + i) +
                                       " 0 R >> /ExtGState << /H << /ca 0.99 >> /SM << /SMask << /G " +
                                       std::to_string(5 + depth) + " 0 R >> >> >> >>",
                                   "/H gs /SM gs " + next));
    }
    extra.push_back(FormObject("/BBox [0 0 200 200] /Group << /S /Transparency >>", "1 g 0 0 200 200 re f"));
    const TPage deep = {"deep", "/N0 Do", "<< /XObject << /N0 5 0 R >> >>", extra};
    const QImage image = RenderPage(deep);
    ASSERT_FALSE(image.isNull());
    const uint32_t c = UserAt(image, 100, 100);
    EXPECT_GT((c >> 16) & 0xFF, 200u) << std::hex << c;
    EXPECT_LT(c & 0xFF, 128u) << std::hex << c;
}

// Layers in the record: what the writer makes reads back; what breaks their nesting is refused.
TEST_F(FormDevice, LayerRecordsAreChecked)
{
    auto read = [](const std::vector<uint8_t>& R) { return TGPMetafile::Read(R.data(), R.size()) != nullptr; };
    TGPSolidBrush red;
    red.Color = MakeARGB(255, 255, 0, 0);
    {
        // A restore of a save older than an open layer ends the layer first; Finish ends the rest.
        TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
        const uint32_t token = g.Save();
        const uint32_t mask = g.BeginMaskLayer(MaskKindLuminosity, MakeARGB(255, 0, 0, 0));
        ASSERT_NE(mask, 0u);
        g.Save();
        EXPECT_TRUE(g.BeginMaskedContent(mask));
        EXPECT_FALSE(g.BeginMaskedContent(mask));
        g.Restore(token);
        EXPECT_FALSE(g.IsLayerOpen(mask));
        g.BeginGroupLayer(0.5f);
        g.BeginMaskLayer(MaskKindAlpha, 0);
        g.FillRectangle(red, 0, 0, 5, 5);
        EXPECT_EQ(g.GetLayerDepth(), 2);
        EXPECT_TRUE(read(g.Finish()));
    }
    {
        TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
        for (int i = 0; i < TGPGraphics::kMaxLayerDepth; ++i)
            EXPECT_NE(g.BeginGroupLayer(1), 0u);
        EXPECT_EQ(g.BeginGroupLayer(1), 0u);
        EXPECT_EQ(g.BeginMaskLayer(MaskKindLuminosity, 0), 0u);
        EXPECT_TRUE(read(g.Finish()));
    }
    // Hand-made bodies: header, then records of opcode, length, payload.
    auto record = [](uint16_t Version, const std::vector<std::vector<uint8_t>>& Records) {
        std::vector<uint8_t> body;
        for (const auto& r : Records)
            body.insert(body.end(), r.begin(), r.end());
        std::vector<uint8_t> out = {'Q', 'V', 'R', 'P', uint8_t(Version), 0, 4, 0, 0, 0, 0x20, 0x41, 0, 0, 0x20, 0x41};
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(body.size() >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        return out;
    };
    const std::vector<uint8_t> save = {4, 4, 0, 0, 0, 7, 0, 0, 0}, restore = {5, 4, 0, 0, 0, 7, 0, 0, 0};
    const std::vector<uint8_t> mask = {16, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0}, content = {17, 0, 0, 0, 0},
                               end = {18, 0, 0, 0, 0}, group = {19, 4, 0, 0, 0, 0, 0, 0, 0x3F};
    EXPECT_TRUE(read(record(2, {save, mask, content, end, restore})));
    EXPECT_TRUE(read(record(2, {group, mask, content, end, end})));
    EXPECT_TRUE(read(record(1, {save, restore})));
    EXPECT_FALSE(read(record(1, {group, end}))) << "layers in a version 1 record";
    EXPECT_FALSE(read(record(2, {save, mask, content, restore, end}))) << "restore across a layer";
    EXPECT_FALSE(read(record(2, {mask, end}))) << "mask without content";
    EXPECT_FALSE(read(record(2, {content, end}))) << "content without mask";
    EXPECT_FALSE(read(record(2, {group}))) << "layer left open";
    EXPECT_FALSE(read(record(2, {end}))) << "end without layer";
    EXPECT_FALSE(read(record(2, {{19, 4, 0, 0, 0, 0, 0, 0, 0x40}, end}))) << "opacity 2";
    EXPECT_FALSE(read(record(2, {{16, 6, 0, 0, 0, 2, 0, 0, 0, 0, 0}, content, end}))) << "unknown mask kind";
    EXPECT_FALSE(read(record(2, {{16, 6, 0, 0, 0, 0, 0, 0, 0, 0, 1}, content, end}))) << "transfer table missing";
    // A mask box: once, on a mask still drawing its mask, from version 5 on.
    const std::vector<uint8_t> box = {25, 14, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(read(record(5, {mask, box, content, end})));
    EXPECT_FALSE(read(record(4, {mask, box, content, end}))) << "mask box in a version 4 record";
    EXPECT_FALSE(read(record(5, {mask, box, box, content, end}))) << "two boxes";
    EXPECT_FALSE(read(record(5, {mask, content, box, end}))) << "box on the content";
    EXPECT_FALSE(read(record(5, {group, box, end}))) << "box on a group";
    EXPECT_FALSE(read(record(5, {box}))) << "box without a layer";
    {
        TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
        TGPPath path;
        path.AddRectangle(0, 0, 5, 5);
        const uint32_t layer = g.BeginMaskLayer(MaskKindLuminosity, MakeARGB(255, 255, 255, 255));
        EXPECT_TRUE(g.SetMaskBox(layer, path));
        EXPECT_FALSE(g.SetMaskBox(layer, path));
        EXPECT_TRUE(g.BeginMaskedContent(layer));
        EXPECT_FALSE(g.SetMaskBox(layer, path));
        EXPECT_TRUE(read(g.Finish()));
    }
    std::vector<std::vector<uint8_t>> deep(TGPGraphics::kMaxLayerDepth + 1, group);
    deep.insert(deep.end(), TGPGraphics::kMaxLayerDepth + 1, end);
    EXPECT_FALSE(read(record(2, deep))) << "too deep";
}

// Corpus pages without text that draw through forms, groups and soft masks, against pdftoppm.
TEST_F(FormDevice, CorpusFormPagesAgree)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    // A luminosity mask with a white backdrop and a transfer function; a mask form in a form with
    // a /BC backdrop; masks and groups of pages made by other producers.
    for (const char* file : {"files/pdfjs-smask_luminosity_oob_transfer.pdf", "files/pdfjs-issue7891_bc0.pdf",
                             "files/pdfjs-bug1669097.pdf", "files/pdfjs-issue18694.pdf"}) {
        const qvtest::Comparison c = qvtest::CompareWithPdftoppm(qvtest::CorpusFile(file), 1);
        ASSERT_TRUE(c.Ok) << file << ": " << c.Note;
        EXPECT_LT(c.Differ, 0.01) << file;
    }
}

} // namespace
