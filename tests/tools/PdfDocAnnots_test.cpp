// pdfdoc annot-add: every creatable kind on cropped pages turned each way, checked by qpdf --check,
// read back by pdfprobe --annots, drawn by pdftoppm, mutool and pdfrender, and attachments
// extracted by pdfdetach.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/PDObjectsSupport.h"
#include "support/RenderSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Beside(const char* Env, const std::string& Name)
{
    return qvtest::ToolPath(Name, Env);
}

JsonValue RunJson(const std::string& Command)
{
    std::string out;
    const int rc = RunCommand(Command + " 2>/dev/null", &out);
    EXPECT_EQ(rc, 0) << Command << "\n" << out;
    return qvtest::ParseJson(out);
}

// Two pages 612 x 792, the second turned by 90 degrees.
std::string MakeFixture(const std::string& Dir)
{
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"});
    const std::string path = Dir + "/two.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

// Four pages with the crop box [50 100 450 600] (400 x 500 points), turned by 0, 90, 180 and 270
// degrees. Each shows the rectangle (60, 80)-(220, 160) from its seen top-left corner at Rect in
// user space, and has a word of text in the middle of it.
struct TTurnedPage {
    int Rotate;
    double Rect[4];
};
constexpr TTurnedPage kTurned[] = {{0, {110, 440, 270, 520}},
                                   {90, {130, 160, 210, 320}},
                                   {180, {230, 180, 390, 260}},
                                   {270, {290, 380, 370, 540}}};
constexpr int kSeenLeft = 60, kSeenTop = 80, kSeenRight = 220, kSeenBottom = 160;

// Copies of the four pages, one after another, so that one file can carry one annotation per page.
std::string MakeTurnedFixture(const std::string& Dir, int Copies = 1)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    // Objects 4-7 are the contents of the four turns, then one object per page.
    for (const TTurnedPage& page : kTurned) {
        const double cx = (page.Rect[0] + page.Rect[2]) / 2, cy = (page.Rect[1] + page.Rect[3]) / 2;
        const std::string content = "BT /F1 14 Tf " + std::to_string(cx - 11) + " " + std::to_string(cy - 5) +
                                    " Td (HH) Tj ET";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    std::string kids;
    for (int i = 0; i < 4 * Copies; ++i) {
        const int turn = i % 4;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [50 100 450 600] /Rotate " +
                          std::to_string(kTurned[turn].Rotate) + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(4 + turn) + " 0 R >>");
        kids += std::to_string(objects.size()) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(4 * Copies) + " >>";
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string path = Dir + "/turned.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

// A page as grey levels, one pixel per point; null when the renderer failed.
QImage Grey(const QImage& Image)
{
    return Image.isNull() ? Image : Image.convertToFormat(QImage::Format_Grayscale8);
}

QImage Poppler(const std::string& Pdf, int Page, const std::string& Dir)
{
    return Grey(qvtest::RenderPoppler(Pdf, Dir, Page, 72));
}

// Pages First..Last of a file by each renderer in one run, in page order; what mutool said goes to Said.
std::vector<QImage> PopplerPages(const std::string& Pdf, int First, int Last, const std::string& Dir)
{
    const std::string out = Dir + "/pp";
    RunCommand("timeout 300 pdftoppm -q -r 72 -cropbox -png -f " + std::to_string(First) + " -l " + std::to_string(Last) + " " +
               Q(Pdf) + " " + Q(out) + " >/dev/null 2>&1");
    // pdftoppm pads the page number to the digits of the file's page count.
    std::vector<QImage> pages;
    for (int n = First; n <= Last; ++n) {
        std::string number = std::to_string(n);
        while (number.size() < 4 && access((out + "-" + number + ".png").c_str(), R_OK) != 0)
            number.insert(0, "0");
        pages.push_back(Grey(QImage(QString::fromStdString(out + "-" + number + ".png"))));
    }
    return pages;
}

std::vector<QImage> MutoolPages(const std::string& Pdf, int First, int Last, const std::string& Dir, std::string& Said)
{
    const std::string out = Dir + "/mu-%d.png";
    RunCommand("timeout 300 mutool draw -r 72 -o " + Q(out) + " " + Q(Pdf) + " " + std::to_string(First) + "-" +
                   std::to_string(Last) + " 2>&1 >/dev/null",
               &Said);
    std::vector<QImage> pages;
    for (int n = First; n <= Last; ++n)
        pages.push_back(Grey(QImage(QString::fromStdString(Dir + "/mu-" + std::to_string(n) + ".png"))));
    return pages;
}

std::vector<QImage> OurPages(const std::string& Pdf, int First, int Last, const std::string& Dir)
{
    RunCommand(Q(Beside("QV_PDFRENDER", "pdfrender")) + " --page " + std::to_string(First) + " --to " +
               std::to_string(Last) + " " + Q(Pdf) + " " + Q(Dir + "/ours.png") + " >/dev/null 2>&1");
    std::vector<QImage> pages;
    for (int n = First; n <= Last; ++n)
        pages.push_back(Grey(QImage(QString::fromStdString(Dir + "/ours-" + std::to_string(n) + ".png"))));
    return pages;
}

// Where an annotated page differs from the bare one: pixels changed inside the seen rectangle
// (grown by a pixel for smoothing), pixels changed outside it, and the bare page's dark text
// pixels inside it that were painted out.
struct TInk {
    int Inside = 0, Outside = 0, TextLost = 0;
};

TInk Compare(const QImage& Bare, const QImage& Annotated)
{
    TInk ink;
    if (Bare.isNull() || Annotated.size() != Bare.size()) {
        ink.Outside = -1;
        return ink;
    }
    for (int y = 0; y < Bare.height(); ++y)
        for (int x = 0; x < Bare.width(); ++x) {
            const int before = Bare.pixelColor(x, y).value(), after = Annotated.pixelColor(x, y).value();
            const bool inside = x >= kSeenLeft - 1 && x <= kSeenRight && y >= kSeenTop - 1 && y <= kSeenBottom;
            if (std::abs(before - after) > 40)
                (inside ? ink.Inside : ink.Outside)++;
            // A line drawn over a letter still shows; a fill that paints it out does not.
            if (inside && before < 100 && after >= 200)
                ink.TextLost++;
        }
    return ink;
}

struct TKind {
    const char* Type;
    std::string Extra;
    bool Visible;    // draws something of its own inside the rectangle
    bool CoversText; // an opaque icon by nature
};

// Every kind given one rectangle on cropped pages turned each way lands in that rectangle of the
// page as seen, in pdftoppm, mutool and our renderer alike, and leaves the text under it drawn.
TEST(PdfDocAnnots, EveryKindLandsInItsRectangleOnTurnedPages)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm", "mutool"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string attach = dir + "/attached.txt";
    qvtest::WriteFileBytes(attach, qv::Bytes{'a', 't', 't', 'a', 'c', 'h', 'e', 'd', '\n'});
    const std::string pts = " --points 80,90,140,150,200,100";
    const std::vector<TKind> kinds = {
        {"Text", "", true, true},
        {"FreeText", "", true, false},
        {"Line", " --points 70,90,210,150", true, false},
        {"Square", "", true, false},
        {"Circle", "", true, false},
        {"Polygon", pts, true, false},
        {"PolyLine", pts, true, false},
        // Text markups given no points mark the whole rectangle.
        {"Highlight", "", true, false},
        {"Underline", "", true, false},
        {"Squiggly", "", true, false},
        {"StrikeOut", "", true, false},
        {"Stamp", "", true, false},
        {"Caret", "", true, true},
        {"Ink", pts, true, false},
        {"FileAttachment", " --file " + Q(attach), false, true},
        {"Link", " --uri https://example.org/x", false, false},
    };
    // Each kind gets its own copy of the four turned pages: kind k on pages 4k+1 to 4k+4, so that
    // one file carries them all and each renderer draws it once.
    const int count = static_cast<int>(kinds.size()) * 4;
    const std::string fixture = MakeTurnedFixture(dir, static_cast<int>(kinds.size()));
    const std::string doc = Beside("QV_PDFDOC", "pdfdoc");
    const std::string probe = Beside("QV_PDFPROBE", "pdfprobe");
    const std::string rect = " --rect " + std::to_string(kSeenLeft) + "," + std::to_string(kSeenTop) + "," +
                             std::to_string(kSeenRight) + "," + std::to_string(kSeenBottom);
    std::string current = fixture;
    for (int page = 1; page <= count; ++page) {
        const TKind& kind = kinds[(page - 1) / 4];
        const std::string out = dir + "/annotated" + std::to_string(page % 2) + ".pdf";
        const JsonValue added = RunJson(Q(doc) + " annot-add " + Q(current) + " " + Q(out) + " --page " +
                                        std::to_string(page) + " --type " + kind.Type + rect +
                                        " --contents 'Hello there' --color 1,0,0" + kind.Extra);
        ASSERT_TRUE(added["ok"].boolean) << kind.Type << " on page " << page << ": " << added["error"].text;
        current = out;
    }
    std::string check;
    EXPECT_EQ(RunCommand("qpdf --check " + Q(current) + " 2>&1", &check), 0) << check;

    // A field given the same rectangle lands on the same place as the annotations.
    std::string withFields = current;
    for (int page = 1; page <= 4; ++page) {
        const std::string out = dir + "/fields" + std::to_string(page % 2) + ".pdf";
        RunJson(Q(doc) + " field-add " + Q(withFields) + " " + Q(out) + " --page " + std::to_string(page) +
                " --kind text --name f" + std::to_string(page) + rect);
        withFields = out;
    }
    const JsonValue annots = RunJson(Q(probe) + " --annots " + Q(withFields))["annots"];
    ASSERT_EQ(annots.items.size(), static_cast<size_t>(count + 4));
    // In page order: the field follows the annotation on each of the first four pages.
    std::vector<const JsonValue*> ofPage(count + 1), fieldOfPage(5);
    for (const JsonValue& a : annots.items) {
        const int page = static_cast<int>(a["page"].number);
        ASSERT_TRUE(page >= 1 && page <= count) << page;
        if (a["subtype"].text == "Widget") {
            ASSERT_LE(page, 4);
            fieldOfPage[page] = &a;
        } else {
            ofPage[page] = &a;
        }
    }

    // Each page drawn by the three renderers, beside the bare pages of the fixture.
    std::string said, bareSaid;
    const std::vector<QImage> barePoppler = PopplerPages(fixture, 1, 4, dir),
                              bareMutool = MutoolPages(fixture, 1, 4, dir, bareSaid),
                              bareOurs = OurPages(fixture, 1, 4, dir);
    const std::string drawn = dir + "/drawn";
    ASSERT_EQ(RunCommand("mkdir -p " + Q(drawn)), 0);
    const std::vector<QImage> poppler = PopplerPages(current, 1, count, drawn),
                              mutool = MutoolPages(current, 1, count, drawn, said),
                              ours = OurPages(current, 1, count, drawn);
    EXPECT_EQ(said.find("ppearance"), std::string::npos) << said;

    for (int page = 1; page <= count; ++page) {
        const TKind& kind = kinds[(page - 1) / 4];
        const std::string type = kind.Type;
        const TTurnedPage& turned = kTurned[(page - 1) % 4];
        SCOPED_TRACE(type + " on a page turned by " + std::to_string(turned.Rotate));
        ASSERT_NE(ofPage[page], nullptr);
        const JsonValue& a = *ofPage[page];
        // The dictionary holds the rectangle as the page shows it, with an appearance of its own
        // for every kind but links and attachments.
        EXPECT_EQ(a["subtype"].text, type);
        EXPECT_EQ(a["contents"].text, "Hello there");
        EXPECT_EQ(a["ap"].boolean, type != "Link" && type != "FileAttachment");
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(a["rect"][i].number, turned.Rect[i], 1e-6) << i;
        if (page <= 4) {
            ASSERT_NE(fieldOfPage[page], nullptr);
            for (size_t i = 0; i < 4; ++i)
                EXPECT_NEAR((*fieldOfPage[page])["rect"][i].number, a["rect"][i].number, 1e-6) << i;
        }
        EXPECT_EQ(a["color"][0].number, 1);
        EXPECT_EQ(a["color"][1].number, 0);
        if (type == "Square")
            EXPECT_TRUE(a["interior"].items.empty()) << "a new square fills nothing";
        if (type == "Polygon" || type == "PolyLine")
            EXPECT_EQ(a["vertices"].items.size(), 6u);
        if (type == "Ink")
            EXPECT_EQ(a["inklist"][0].items.size(), 6u);
        if (type == "Highlight")
            EXPECT_EQ(a["quadpoints"].items.size(), 8u);
        if (type == "Link") {
            EXPECT_EQ(a["action"]["type"].text, "URI");
            EXPECT_EQ(a["action"]["uri"].text, "https://example.org/x");
        }
        if (type == "FileAttachment")
            EXPECT_EQ(a["file"].text, "attached.txt");

        // Drawn inside the rectangle only, with the text under it still drawn.
        const size_t at = static_cast<size_t>(page - 1), bare = at % 4;
        for (const auto& [who, before, after] :
             {std::tuple{"pdftoppm", &barePoppler[bare], &poppler[at]},
              std::tuple{"mutool", &bareMutool[bare], &mutool[at]}, std::tuple{"pdfrender", &bareOurs[bare], &ours[at]}}) {
            SCOPED_TRACE(who);
            ASSERT_FALSE(before->isNull() || after->isNull());
            ASSERT_EQ(before->size(),
                      QSize(turned.Rotate % 180 ? 500 : 400, turned.Rotate % 180 ? 400 : 500));
            // pdftoppm draws a note unturned from the corner that is its rectangle's top left
            // on the unturned page, as if the note were flagged not to rotate.
            if (type == "Text" && turned.Rotate != 0 && std::string(who) == "pdftoppm")
                continue;
            const TInk ink = Compare(*before, *after);
            // Readers draw attachment icons of their own size; the rest stays in the rectangle.
            if (type != "FileAttachment")
                EXPECT_EQ(ink.Outside, 0);
            if (kind.Visible)
                EXPECT_GT(ink.Inside, 100);
            if (!kind.CoversText)
                EXPECT_EQ(ink.TextLost, 0);
        }
    }
}

// A square given an interior colour fills it, over the page's text, within its rectangle.
TEST(PdfDocAnnots, AnInteriorIsFilledWhenGiven)
{
    ASSERT_TRUE(qvtest::HaveTool("pdftoppm")) << "pdftoppm not found";
    const std::string dir = qvtest::MakeTempDir();
    const std::string fixture = MakeTurnedFixture(dir);
    const std::string out = dir + "/filled.pdf";
    const JsonValue added = RunJson(Q(Beside("QV_PDFDOC", "pdfdoc")) + " annot-add " + Q(fixture) + " " + Q(out) +
                                    " --page 2 --type Square --rect 60,80,220,160 --interior 0.8,0.8,0.8");
    ASSERT_TRUE(added["ok"].boolean) << added["error"].text;
    const JsonValue a = RunJson(Q(Beside("QV_PDFPROBE", "pdfprobe")) + " --annots " + Q(out))["annots"][0];
    ASSERT_EQ(a["interior"].items.size(), 3u);
    EXPECT_EQ(a["interior"][2].number, 0.8);
    const TInk ink = Compare(Poppler(fixture, 2, dir), Poppler(out, 2, dir));
    EXPECT_EQ(ink.Outside, 0);
    EXPECT_GT(ink.Inside, 160 * 80 / 2);
    EXPECT_GT(ink.TextLost, 0);
}

TEST(PdfDocAnnots, LinkToAPageAndSharedAttachments)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdfdetach"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string fixture = MakeFixture(dir);
    const std::string doc = Beside("QV_PDFDOC", "pdfdoc");
    const std::string probe = Beside("QV_PDFPROBE", "pdfprobe");
    const std::string linked = dir + "/linked.pdf";
    RunJson(Q(doc) + " annot-add " + Q(fixture) + " " + Q(linked) +
        " --page 1 --type link --rect 10,10,60,60 --dest 2");
    const JsonValue probed = RunJson(Q(probe) + " --annots " + Q(linked));
    EXPECT_EQ(probed["annots"][0]["action"]["type"].text, "GoTo");
    EXPECT_EQ(probed["annots"][0]["action"]["page"].number, 2);

    // The same file attached again (a new run of the component) is read back whole from both.
    const std::string attach = dir + "/payload.bin";
    qv::Bytes payload;
    for (int i = 0; i < 5000; ++i)
        payload.push_back(static_cast<uint8_t>(i * 31 + 7));
    qvtest::WriteFileBytes(attach, payload);
    const std::string once = dir + "/once.pdf", twice = dir + "/twice.pdf";
    RunJson(Q(doc) + " annot-add " + Q(fixture) + " " + Q(once) + " --page 1 --type FileAttachment --rect 10,10,30,30 --file " +
        Q(attach));
    RunJson(Q(doc) + " annot-add " + Q(once) + " " + Q(twice) + " --page 2 --type FileAttachment --rect 10,10,30,30 --file " +
        Q(attach));
    std::string check;
    EXPECT_EQ(RunCommand("qpdf --check " + Q(twice) + " 2>&1", &check), 0) << check;
    const std::string saved = dir + "/saved.bin";
    std::string log;
    EXPECT_EQ(RunCommand("pdfdetach -save 1 -o " + Q(saved) + " " + Q(once) + " 2>&1", &log), 0) << log;
    EXPECT_EQ(qvtest::ReadFileBytes(saved), payload);
    const JsonValue annots = RunJson(Q(probe) + " --annots " + Q(twice))["annots"];
    ASSERT_EQ(annots.items.size(), 2u);
    EXPECT_EQ(annots[0]["file"].text, "payload.bin");
    EXPECT_EQ(annots[1]["file"].text, "payload.bin");
}

} // namespace
