#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDForm.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"
#include "support/ContentSupport.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Logs each appearance drawn: the CTM it is drawn under.
class AppearanceDevice : public qvtest::TRecordingDevice {
public:
    std::vector<std::vector<double>> Drawn;
    void DrawFormXObject(TqvPDState* S, TqvPDForm*) override
    {
        const TqvPDMatrix* m = S->GetCTM();
        Drawn.push_back({m->GetM11(), m->GetM12(), m->GetM21(), m->GetM22(), m->GetDx(), m->GetDy()});
    }
};

// One page (objects 1 to 3) whose /Annots lists the objects from 4 on.
class AnnotRender : public ::testing::Test {
protected:
    TqvPDPage* PageWith(const std::vector<std::string>& Objects, int AnnotCount,
                        const std::string& PageEntries = "/MediaBox [0 0 200 100]")
    {
        std::string refs;
        for (int i = 0; i < AnnotCount; ++i)
            refs += std::to_string(4 + i) + " 0 R ";
        std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R " + PageEntries + " /Annots [" + refs + "] >>"};
        all.insert(all.end(), Objects.begin(), Objects.end());
        File = qvtest::MakeTempDir() + "/annots.pdf";
        const std::string pdf = qvtest::PdfOfObjects(all);
        qvtest::WriteFileBytes(File, Bytes(pdf.begin(), pdf.end()));
        Doc.LoadDocument(File);
        return Doc.GetPage(1);
    }
    static std::string Form(const std::string& Entries, const std::string& Content = "0 0 1 rg 0 0 10 10 re f")
    {
        return "<< " + Entries + " /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content +
               "\nendstream";
    }
    // The CTMs appearances are drawn under, at 72 dpi on a page not turned.
    std::vector<std::vector<double>> Drawn(TqvPDPage* Page, bool Printing = false, bool Annots = true)
    {
        AppearanceDevice dev;
        Page->Display(&dev, 72, 72, 0, false, true, Printing, Annots);
        return dev.Drawn;
    }

    TqvPDDocument Doc;
    std::string File;
};

// The form's box, transformed by its matrix, lands on /Rect [100 0 120 40] (the page's own CTM is
// the identity at 72 dpi on a device with y up).
TEST_F(AnnotRender, AppearanceBoxIsMappedOntoRect)
{
    struct Case {
        const char* FormEntries;
        std::vector<double> Ctm;
    } cases[] = {
        {"/BBox [0 0 10 20]", {2, 0, 0, 2, 100, 0}},
        {"/BBox [5 5 15 25]", {2, 0, 0, 2, 90, -10}},
        // turned a quarter: the transformed box is 20 wide and 10 high, stretched to 20 x 40
        {"/BBox [0 0 10 20] /Matrix [0 1 -1 0 0 0]", {1, 0, 0, 4, 120, 0}},
        {"/BBox [0 0 10 20] /Matrix [1 0 0 1 50 50]", {2, 0, 0, 2, 0, -100}},
    };
    for (const Case& c : cases) {
        TqvPDPage* page = PageWith({"<< /Subtype /Square /Rect [100 0 120 40] /AP << /N 5 0 R >> >>", Form(c.FormEntries)}, 1);
        const auto drawn = Drawn(page);
        ASSERT_EQ(drawn.size(), 1u) << c.FormEntries;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(drawn[0][size_t(i)], c.Ctm[size_t(i)], 1e-9) << c.FormEntries << " entry " << i;
    }
}

TEST_F(AnnotRender, FlagsChooseWhatScreenAndPaperShow)
{
    struct Case {
        const char* Flags;
        bool Screen, Print;
    } cases[] = {
        {"", true, false},         {"/F 4", true, true},    {"/F 2", false, false},   {"/F 6", false, false},
        {"/F 32", false, false},   {"/F 36", false, true},  {"/F 1", false, false},   {"/F 5", false, true},
        {"/F (4)", true, false},
    };
    for (const Case& c : cases) {
        TqvPDPage* page = PageWith(
            {std::string("<< /Subtype /Square /Rect [0 0 10 10] ") + c.Flags + " /AP << /N 5 0 R >> >>",
             Form("/BBox [0 0 10 10]")},
            1);
        EXPECT_EQ(Drawn(page, false).size(), c.Screen ? 1u : 0u) << c.Flags;
        EXPECT_EQ(Drawn(page, true).size(), c.Print ? 1u : 0u) << c.Flags;
        EXPECT_TRUE(Drawn(page, false, false).empty()) << c.Flags; // no signature field here
    }
}

TEST_F(AnnotRender, SignatureFieldsAloneWithoutTheAnnotationPass)
{
    TqvPDPage* page = PageWith({"<< /Subtype /Widget /FT /Sig /F 0 /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
                                "<< /Subtype /Widget /FT /Tx /F 4 /Rect [0 0 10 10] /AP << /N 6 0 R >> >>",
                                Form("/BBox [0 0 10 10]")},
                               2);
    EXPECT_EQ(Drawn(page, false, false).size(), 1u);
    EXPECT_EQ(Drawn(page, true, true).size(), 1u);
    EXPECT_EQ(Drawn(page, false, true).size(), 2u);
}

// A field draws its kids with its /V as their state; kids met again (listed in /Annots, or in a
// /Kids loop) are drawn once, and hidden kids not at all.
TEST_F(AnnotRender, KidsAreDrawnOnceWithTheFieldsState)
{
    TqvPDPage* page = PageWith(
        {"<< /FT /Btn /V /Yes /F 4 /Kids [5 0 R 6 0 R 4 0 R 7 0 R] >>",
         "<< /Subtype /Widget /Parent 4 0 R /F 4 /Rect [0 0 10 10] /AP << /N << /Yes 8 0 R /Off 9 0 R >> >> /AS /Off >>",
         "<< /Subtype /Widget /Parent 4 0 R /F 6 /Rect [20 0 30 10] /AP << /N << /Yes 8 0 R >> >> >>",
         "<< /Parent 4 0 R /Kids [4 0 R 5 0 R] >>",
         Form("/BBox [0 0 10 10]"), Form("/BBox [0 0 20 20]")},
        2);
    const auto drawn = Drawn(page, true);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0][0], 1); // the /Yes appearance (10 wide), not /Off (20 wide)
}

TEST_F(AnnotRender, PagesWithoutContentsStillShowTheirAnnotations)
{
    TqvPDPage* page = PageWith({"<< /Subtype /Square /Rect [20 10 60 30] /AP << /N 5 0 R >> >>",
                                Form("/BBox [0 0 4 2]", "1 0 0 rg 0 0 4 2 re f")},
                               1, "/MediaBox [0 0 200 100] /Rotate 90");
    // Turned a quarter clockwise: user (x, y) shows at (y, x) from the top-left, doubled at 144 dpi.
    const QImage image = qvtest::PlayRecord(qvtest::RecordPage(page, 144, 0, false, qvtest::TAnnots::Screen));
    ASSERT_EQ(image.size(), QSize(200, 400));
    EXPECT_EQ(image.pixel(40, 80), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(22, 42), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(58, 118), qRgb(255, 0, 0));
    for (QPoint white : {QPoint(17, 80), QPoint(63, 80), QPoint(40, 37), QPoint(40, 123)})
        EXPECT_EQ(image.pixel(white), qRgb(255, 255, 255)) << white.x() << "," << white.y();
    // As poppler shows it.
    const std::string dir = qvtest::MakeTempDir();
    const QImage poppler = qvtest::RenderPoppler(File, dir, 1, 144).convertToFormat(QImage::Format_RGB32);
    if (!poppler.isNull()) {
        ASSERT_EQ(poppler.size(), image.size());
        EXPECT_EQ(poppler.pixel(40, 80), qRgb(255, 0, 0));
        EXPECT_EQ(poppler.pixel(63, 80), qRgb(255, 255, 255));
    }
    // Left out on request.
    const QImage none = qvtest::PlayRecord(qvtest::RecordPage(page, 144, 0, false, qvtest::TAnnots::None));
    EXPECT_EQ(none.pixel(40, 80), qRgb(255, 255, 255));
}

// Corpus pages with annotations agree with the peers at 72 and 150 dpi as closely as the peers
// agree with each other, and drawing the annotations never takes a page further from them.
TEST(AnnotRenderCorpus, AnnotatedPagesAgreeWithThePeers)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "pdftoppm"}));
    struct Case {
        const char* File;
        int Dpi;
    } cases[] = {
        {"pdfjs-annotation_hidden_noview.pdf", 72}, // only the visible widget shows
        {"pdfjs-annotation_hidden_noview.pdf", 150},
        {"qpdf-appearances-1-rotated.pdf", 150},
        {"qpdf-annotations-rotated-180.pdf", 72},
        {"qpdf-annotation-no-resources.pdf", 150},
        {"pdfjs-quadpoints.pdf", 72},
        {"sample-libre-office-link.pdf", 72},
    };
    for (const Case& c : cases) {
        const std::string path = qvtest::CorpusFile("files/" + std::string(c.File));
        const std::string dir = qvtest::MakeTempDir();
        TqvPDDocument doc;
        doc.LoadDocument(path);
        TqvPDPage* page = doc.GetPage(1);
        const QImage with = qvtest::PlayRecord(qvtest::RecordPage(page, c.Dpi, 0, true, qvtest::TAnnots::Screen));
        const QImage without = qvtest::PlayRecord(qvtest::RecordPage(page, c.Dpi, 0, true));
        const QImage poppler = qvtest::RenderPoppler(path, dir, 1, c.Dpi);
        const QImage mutool = qvtest::RenderMutool(path, dir, 1, c.Dpi);
        const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(with, poppler, mutool);
        const qvtest::PeerVerdict before = qvtest::JudgeAgainstPeers(without, poppler, mutool);
        ASSERT_TRUE(v.Judged) << c.File;
        const double ours = std::min(v.OursVsPoppler, v.OursVsMutool);
        const double withoutAnnots = std::min(before.OursVsPoppler, before.OursVsMutool);
        std::printf("  %s at %d dpi: ours/poppler %.4f ours/mutool %.4f peers %.4f (without annotations %.4f)\n",
                    c.File, c.Dpi, v.OursVsPoppler, v.OursVsMutool, v.PeerVsPeer, withoutAnnots);
        EXPECT_TRUE(v.Agree) << c.File << " at " << c.Dpi;
        EXPECT_LE(ours, withoutAnnots + 1e-4) << c.File << " at " << c.Dpi;
    }
}

} // namespace
