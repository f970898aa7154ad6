#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/qt/GPGraphics.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "support/ViewerSupport.h"

namespace {

using namespace qv;
using qvtest::PagesPdf;
using qvtest::SamePages;
using qvtest::TViewerRig;

std::string ToolPath(const char* Name)
{
    return qvtest::ToolPath(Name);
}

// Share of pixels (over the common part) whose channels all lie within Tolerance.
double ShareWithin(const QImage& A, const QImage& B, int Tolerance)
{
    const int w = std::min(A.width(), B.width()), h = std::min(A.height(), B.height());
    if (w <= 0 || h <= 0)
        return 0;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    long same = 0;
    for (int y = 0; y < h; ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x)
            same += std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x]))}) <= Tolerance;
    }
    return double(same) / (double(w) * h);
}

// The smaller of the two shares of ink (a channel below 160) that has ink of the other picture
// within one pixel.
double InkAgreement(const QImage& A, const QImage& B)
{
    const int w = std::min(A.width(), B.width()), h = std::min(A.height(), B.height());
    const QImage a = A.copy(0, 0, w, h), b = B.copy(0, 0, w, h);
    const std::vector<uint8_t> ma = qvtest::InkMask(a), mb = qvtest::InkMask(b);
    auto covered = [&](const std::vector<uint8_t>& From, const std::vector<uint8_t>& To) {
        long ink = 0, near = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!From[size_t(y) * size_t(w) + size_t(x)])
                    continue;
                ++ink;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        found = xx >= 0 && yy >= 0 && xx < w && yy < h && To[size_t(yy) * size_t(w) + size_t(xx)];
                    }
                near += found;
            }
        return ink ? double(near) / double(ink) : 1.0;
    };
    return std::min(covered(ma, mb), covered(mb, ma));
}

bool IsWhite(const QImage& Image)
{
    const QImage img = Image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((p[x] & 0xFFFFFF) != 0xFFFFFF)
                return false;
    }
    return true;
}

// Paints every surface of the window now.
void PaintWindow(TqvPDFViewer& V)
{
    for (TqvPageSurface* s : V.PageManager().VisiblePages().Items())
        (void)s->grab();
}

class PageSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        TqvPDFCacheManager::CreateInstance(qvtest::MakeTempDir());
        ASSERT_NE(TqvPDFCacheManager::Instance(), nullptr);
    }
    void TearDown() override { TqvPDFCacheManager::FreeInstance(); }
};

struct TGrabCase {
    const char* Name;
    const char* File; // corpus file, or empty for a landscape page made here
    int Page;
    TqvRotationAngle View;
};

// Test names show the case's name rather than its bytes.
void PrintTo(const TGrabCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class PageSurfaceGrab : public PageSurface, public ::testing::WithParamInterface<TGrabCase> {};

TEST_P(PageSurfaceGrab, AtZoom100MatchesTheRenderersOfTheFile)
{
    const TGrabCase& c = GetParam();
    const std::string pdfrender = ToolPath("pdfrender");
    ASSERT_EQ(access(pdfrender.c_str(), X_OK), 0) << "pdfrender not found at " << pdfrender;
    const std::string dir = qvtest::MakeTempDir();
    std::string file = *c.File ? qvtest::CorpusFile(c.File) : dir + "/landscape.pdf";
    if (!*c.File) {
        std::ofstream out(file, std::ios::binary);
        out << PagesPdf(SamePages(1, 842, 595),
                        "0.2 0.4 0.8 rg 40 40 300 200 re f 0 0 0 rg BT /F1 36 Tf 60 450 Td (Landscape page) Tj ET "
                        "1 0 0 RG 4 w 500 100 m 800 500 l S");
    }
    TViewerRig rig;
    rig.SetClientSize(1200, 900);
    rig.Viewer->SetZoom(100);
    rig.Viewer->SetRotationAngle(c.View);
    rig.Viewer->Caching().SetEnabled(false);
    ASSERT_TRUE(rig.OpenFile(file));
    rig.Viewer->GoToPage(c.Page, 0, 0);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(c.Page);
    ASSERT_NE(s, nullptr);
    const QImage ours = s->grab().toImage();
    if (const char* keep = std::getenv("QV_KEEP_GRABS"))
        ours.save(QString::fromStdString(std::string(keep) + "/" + c.Name + ".png"));

    const std::string ref = dir + "/ref.png", pop = dir + "/pop";
    const int degrees = RotationDegrees(c.View);
    ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " --dpi 96 --page " + std::to_string(c.Page) +
                                 " " + qvtest::ShellQuote(file) + " " + ref),
              0);
    ASSERT_EQ(qvtest::RunCommand("pdftoppm -q -r 96 -png -singlefile -f " + std::to_string(c.Page) + " -l " +
                                 std::to_string(c.Page) + " " + qvtest::ShellQuote(file) + " " + pop),
              0);
    if (degrees != 0)
        for (const std::string& f : {ref, pop + ".png"})
            ASSERT_EQ(qvtest::RunCommand("convert " + f + " -rotate " + std::to_string(degrees) + " " + f), 0);
    const QImage expected(QString::fromStdString(ref)), poppler(QString::fromStdString(pop + ".png"));
    ASSERT_FALSE(expected.isNull());
    ASSERT_FALSE(poppler.isNull());
    EXPECT_LE(std::abs(ours.width() - expected.width()), 1);
    EXPECT_LE(std::abs(ours.height() - expected.height()), 1);
    const double within = ShareWithin(ours, expected, 2);
    EXPECT_GE(within, 0.995);
    const double oursInk = InkAgreement(ours, poppler), toolInk = InkAgreement(expected, poppler);
    RecordProperty("within2", std::to_string(within));
    RecordProperty("ink_ours", std::to_string(oursInk));
    RecordProperty("ink_pdfrender", std::to_string(toolInk));
    EXPECT_GE(oursInk, toolInk - 0.01) << oursInk << " vs " << toolInk;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PageSurfaceGrab,
    ::testing::Values(TGrabCase{"letter", "files/sample-crazyones-pdfa.pdf", 1, ra0},
                      TGrabCase{"a4", "files/sample-pdflatex-4-pages.pdf", 1, ra0},
                      TGrabCase{"landscape", "", 1, ra0},
                      TGrabCase{"rotate90", "files/sample-habibi-rotated.pdf", 1, ra0},
                      TGrabCase{"rotate180", "files/sample-habibi-rotated.pdf", 2, ra0},
                      TGrabCase{"rotate270", "files/sample-habibi-rotated.pdf", 3, ra0},
                      TGrabCase{"a4_view90", "files/sample-pdflatex-4-pages.pdf", 1, raCW90},
                      TGrabCase{"rotate90_view90", "files/sample-habibi-rotated.pdf", 1, raCW90}),
    [](const ::testing::TestParamInfo<TGrabCase>& Info) { return std::string(Info.param.Name); });

// Pages whose media or crop boxes lie below zero, turned or not, show in place at zoom 100: every
// page's surface against both peers at the screen's 96 dpi.
TEST_F(PageSurface, PagesBelowZeroShowInPlace)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    for (const char* name : {"negative-mediabox.pdf", "negative-cropbox.pdf", "negative-box-rotated.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        TViewerRig rig;
        rig.SetClientSize(900, 900);
        rig.Viewer->SetZoom(100);
        rig.Viewer->Caching().SetEnabled(false);
        ASSERT_TRUE(rig.OpenFile(file));
        for (int page = 1; page <= rig.Doc.GetPageCount(); ++page) {
            SCOPED_TRACE(std::string(name) + " page " + std::to_string(page));
            rig.Viewer->GoToPage(page, 0, 0);
            TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(page);
            ASSERT_NE(s, nullptr);
            const QImage ours = s->grab().toImage();
            const qvtest::PeerVerdict v = qvtest::JudgePageAgainstPeers(ours, file, page, 96);
            ASSERT_TRUE(v.Judged) << v.Note;
            EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool
                                 << ", peers " << v.PeerVsPeer;
        }
    }
}

// Damaged pages show on the viewer's surfaces as pdfrender draws them (a surface plays the record
// the component makes, the road the driver's page takes): numbers glued to letters paint no page
// black or grey, and curves whose control points lie far out draw at once.
TEST_F(PageSurface, DamagedPagesShowAsTheDriverDrawsThem)
{
    const std::string pdfrender = ToolPath("pdfrender");
    for (const char* name : {"glued-width-and-short-rect.pdf", "damaged-numbers-fill.pdf",
                             "curve-huge-control-points.pdf", "far-curve-controls.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::DataFile(name), ref = qvtest::MakeTempDir() + "/ref.png";
        ASSERT_TRUE(qvtest::RequireFile(file));
        TViewerRig rig;
        rig.SetClientSize(1200, 900);
        rig.Viewer->SetZoom(100);
        rig.Viewer->Caching().SetEnabled(false);
        ASSERT_TRUE(rig.OpenFile(file));
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        const QImage ours = s->grab().toImage();
        ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " --dpi 96 " + qvtest::ShellQuote(file) + " " +
                                     qvtest::ShellQuote(ref) + " >/dev/null"),
                  0);
        const QImage expected(QString::fromStdString(ref));
        ASSERT_FALSE(expected.isNull());
        EXPECT_LE(std::abs(ours.width() - expected.width()), 1);
        EXPECT_LE(std::abs(ours.height() - expected.height()), 1);
        EXPECT_GE(ShareWithin(ours, expected, 2), 0.995);
    }
}

// A push button with an appearance and no /F: the page on screen shows it, as the peers and
// pdfrender draw the page, while the page as printed (the Print flag unset) leaves it out.
TEST_F(PageSurface, AnnotationsShowByTheirViewFlagsAndPrintByTheirPrintFlag)
{
    QV_REQUIRE_CORPUS();
    TViewerRig rig;
    rig.SetClientSize(900, 700);
    rig.Viewer->Caching().SetEnabled(false);
    // The page's own drawing, without field widgets over it (as the application shows it).
    rig.Viewer->SetInteractiveForms(false);
    rig.Viewer->SetZoom(100);
    ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/pdfjs-160F-2019.pdf")));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    // "Réinitialiser" at [34.09 742.56 153.63 762.67] on the media box [-11.96 11.99 583.24 853.67],
    // at 96 dpi, without its edges; its face is /MK /BG (0.86 0.9 0.94).
    const QRect face(64, 124, 154, 22);
    auto faceShare = [&face](const QImage& Image) {
        int n = 0;
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x) {
                const QRgb p = Image.pixel(x, y);
                n += std::abs(qRed(p) - 219) <= 4 && std::abs(qGreen(p) - 229) <= 4 && std::abs(qBlue(p) - 240) <= 4;
            }
        return double(n) / (face.width() * face.height());
    };
    const double screen = faceShare(s->grab().toImage());
    const double printed = faceShare(rig.Doc.GetBitmap(1, 96, 96, 0));
    RecordProperty("button_screen", std::to_string(screen));
    EXPECT_GE(screen, 0.6);
    EXPECT_LE(printed, 0.01);
}

TEST_F(PageSurface, AChangedPageIsRenderedAgainAndNoOther)
{
    TViewerRig rig;
    rig.SetClientSize(600, 600);
    rig.Viewer->Caching().SetEnabled(false);
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(3, 300, 300), "0 0 1 rg 10 10 100 100 re f")));
    PaintWindow(*rig.Viewer);
    auto counts = [&] {
        std::vector<int> r;
        for (TqvPageSurface* s : rig.Viewer->PageManager().VisiblePages().Items())
            r.push_back(s->RenderCount());
        return r;
    };
    EXPECT_EQ(counts(), (std::vector<int>{1, 1, 1}));
    EXPECT_FALSE(rig.Doc.GetModified());
    rig.Doc.MarkPageChanged(2);
    EXPECT_TRUE(rig.Doc.GetModified());
    rig.Viewer->OnDocumentMessage(WM_PDFDOC_CHANGED, &rig.Doc);
    PaintWindow(*rig.Viewer);
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1}));
    EXPECT_FALSE(rig.Doc.FNeedsRedraw[2]);
    // An update without marks redraws the images from the same records.
    rig.Viewer->Update();
    PaintWindow(*rig.Viewer);
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1}));
    // A load clears the document's changed state.
    ASSERT_TRUE(qvtest::LoadPdf(rig.Doc, PagesPdf(SamePages(3, 300, 300))));
    EXPECT_FALSE(rig.Doc.GetModified());
}

TEST_F(PageSurface, PagesComeBackFromTheCacheUnlessCachingIsOff)
{
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching);
        TViewerRig rig;
        rig.SetClientSize(400, 300);
        rig.Viewer->Caching().SetEnabled(caching);
        rig.Viewer->SetZoom(100);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(30, 300, 400), "1 0 0 rg 20 20 200 300 re f")));
        PaintWindow(*rig.Viewer);
        TqvPageSurface* first = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->RenderCount(), 1);
        const QImage before = first->grab().toImage();
        rig.Viewer->GoToPage(25, 0, 0);
        EXPECT_EQ(rig.Viewer->PageManager().GetSurface(1), nullptr);
        rig.Viewer->GoToPage(1, 0, 0);
        TqvPageSurface* again = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(again, nullptr);
        const QImage after = again->grab().toImage();
        EXPECT_EQ(again->RenderCount(), caching ? 0 : 1);
        EXPECT_NE(again->PageEMF(), nullptr);
        EXPECT_EQ(after, before);
    }
}

// Pages of one size, each with a square of its own place, so that a page shown in another's
// image is seen.
std::string DistinctPages(int Count)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (int i = 0; i < Count; ++i) {
        kids += std::to_string(3 + 2 * i) + " 0 R ";
        const std::string content = "0 0 1 rg " + std::to_string(10 + 8 * i) + " 100 20 20 re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Count) + " >>";
    return qvtest::PdfOfObjects(objects);
}

TEST_F(PageSurface, ATurnLendsTheLeftPagesImagesAndShowsTheNewPage)
{
    const std::string pdf = DistinctPages(30);
    auto setUp = [](TViewerRig& Rig) {
        Rig.SetClientSize(400, 300);
        Rig.Viewer->Caching().SetEnabled(false);
        Rig.Viewer->SetZoom(100);
    };
    // Page 25 as a viewer shows it when opened there, with images of its own.
    TViewerRig fresh;
    setUp(fresh);
    ASSERT_TRUE(fresh.Open(pdf));
    fresh.Viewer->GoToPage(25, 0, 0);
    TqvPageSurface* expected = fresh.Viewer->PageManager().GetSurface(25);
    ASSERT_NE(expected, nullptr);
    const QImage want = expected->grab().toImage();

    TViewerRig rig;
    setUp(rig);
    ASSERT_TRUE(rig.Open(pdf));
    PaintWindow(*rig.Viewer);
    std::vector<const uchar*> left;
    for (TqvPageSurface* s : rig.Viewer->PageManager().VisiblePages().Items())
        left.push_back(s->Bitmap().constBits());
    rig.Viewer->GoToPage(25, 0, 0);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(25);
    ASSERT_NE(s, nullptr);
    const QImage got = s->grab().toImage();
    EXPECT_EQ(got, want);
    EXPECT_FALSE(IsWhite(got));
    // The surfaces of the new window drew into images the old window left.
    PaintWindow(*rig.Viewer);
    int reused = 0;
    for (TqvPageSurface* t : rig.Viewer->PageManager().VisiblePages().Items())
        reused += !t->Bitmap().isNull() && std::count(left.begin(), left.end(), t->Bitmap().constBits()) > 0;
    EXPECT_GE(reused, 1);
    // Each page shows its own square: page 24 differs from page 25.
    TqvPageSurface* before = rig.Viewer->PageManager().GetSurface(24);
    ASSERT_NE(before, nullptr);
    EXPECT_NE(before->grab().toImage(), got);
}

TEST_F(PageSurface, AnEditedDocumentSkipsTheCache)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetZoom(100);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(30, 300, 400), "0 1 0 rg 20 20 200 300 re f")));
    PaintWindow(*rig.Viewer);
    const std::string cached = TqvPDFCacheManager::Instance()->FolderPath() + "/" +
                               std::to_string(rig.Doc.GetDocumentHash()) + "/1.tmp";
    struct stat st {};
    ASSERT_EQ(::lstat(cached.c_str(), &st), 0);
    ::unlink(cached.c_str()); // a push would bring it back

    rig.Doc.MarkPageChanged(1);
    rig.Viewer->OnDocumentMessage(WM_PDFDOC_CHANGED, &rig.Doc);
    PaintWindow(*rig.Viewer);
    EXPECT_EQ(rig.Viewer->PageManager().GetSurface(1)->RenderCount(), 2);
    EXPECT_NE(::lstat(cached.c_str(), &st), 0) << "the edited page went to the cache";
    // Page 2 was cached before the edit; a new surface for it renders rather than look it up.
    rig.Viewer->GoToPage(25, 0, 0);
    rig.Viewer->GoToPage(1, 0, 0);
    PaintWindow(*rig.Viewer);
    TqvPageSurface* second = rig.Viewer->PageManager().GetSurface(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->RenderCount(), 1);
}

TEST_F(PageSurface, BackgroundRenderingLeavesPagesWhiteUntilDelivered)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetBackgroundRendering(true);
    rig.Viewer->SetZoom(50);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(2, 300, 300), "0 0 0 rg 0 0 300 300 re f")));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsWhite(s->grab().toImage()));
    EXPECT_EQ(s->PageEMF(), nullptr);
    EXPECT_EQ(s->RenderCount(), 0);
    // A delivered record is shown at once.
    auto* renderer = dynamic_cast<TqvExProPDFDocument*>(&rig.Doc);
    s->SetPageEMF(renderer->GetMetaFile(1, 72, 72, 0));
    const QImage shown = s->grab().toImage();
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF, 0u);
}

TEST_F(PageSurface, RotationAndResizeRedrawWithoutRendering)
{
    TViewerRig rig;
    rig.SetClientSize(800, 800);
    rig.Viewer->SetZoom(50);
    rig.Viewer->Caching().SetEnabled(false);
    // A black band along the top of a portrait page.
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, 400, 600), "0 0 0 rg 0 560 400 40 re f")));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    QImage img = s->grab().toImage();
    EXPECT_EQ(img.size(), QSize(267, 400));
    EXPECT_EQ(img.pixel(130, 5) & 0xFFFFFF, 0u);
    // A redraw at the same size draws into the same image.
    const uchar* pixels = s->Bitmap().constBits();
    rig.Viewer->Update();
    (void)s->grab();
    EXPECT_EQ(s->Bitmap().constBits(), pixels);
    rig.Viewer->RotateClockwise90();
    s = rig.Viewer->PageManager().GetSurface(1);
    img = s->grab().toImage();
    EXPECT_EQ(img.size(), QSize(400, 267));
    // Turned clockwise, the top band is on the right.
    EXPECT_EQ(img.pixel(img.width() - 5, 130) & 0xFFFFFF, 0u);
    EXPECT_EQ(img.pixel(5, 130) & 0xFFFFFF, 0xFFFFFFu);
    rig.Viewer->SetZoom(75);
    s = rig.Viewer->PageManager().GetSurface(1);
    img = s->grab().toImage();
    EXPECT_EQ(img.size(), QSize(600, 400));
    EXPECT_EQ(s->RenderCount(), 1);
    EXPECT_FALSE(s->Bitmap().isNull());
}

// What the screen shows of the viewer's window: the window system's copy, not a fresh paint
// (a grab paints the widget anew and would show a page that never reached the screen).
QImage OnScreen(QWidget& W)
{
    return W.screen()->grabWindow(W.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

bool IsRed(QRgb P)
{
    return qRed(P) > 200 && qGreen(P) < 80 && qBlue(P) < 80;
}

// A turn that keeps a page's bounds (a square page at a fit zoom or any other) reaches the screen
// whole, with or without a link's widget over the page: through the viewer, and as the page
// manager turns a surface it leaves in place (where nothing else moves on the screen).
TEST_F(PageSurface, ATurnOfASquarePageReachesTheScreen)
{
    const struct {
        const char* Name;
        TqvStdZoomType Type; // sztCustom: 80 %
        bool Link;
        bool Clockwise;
        bool SurfaceAlone;
    } cases[] = {{"fit page, the viewer turned", sztFitPage, false, true, false},
                 {"fit page, a link, the surface turned", sztFitPage, true, true, true},
                 {"custom zoom, a link, the surface turned back", sztCustom, true, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TViewerRig rig;
        rig.SetClientSize(1084, 542);
        rig.Viewer->Caching().SetEnabled(false);
        rig.Viewer->SetInteractiveAnnots(true);
        // A red band along the top of a square page.
        const std::string link = c.Link ? "/Annots [<< /Type /Annot /Subtype /Link /Rect [100 100 200 150] "
                                          "/Border [0 0 0] /A << /S /URI /URI (https://example.org/) >> >>]"
                                        : "";
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, 300, 300), "1 0 0 rg 0 270 300 30 re f", link)));
        rig.Show();
        if (c.Type == sztCustom)
            rig.Viewer->SetZoom(80);
        else
            rig.Viewer->SetZoomType(c.Type);
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->width(), s->height());
        EXPECT_EQ(s->WidgetList().Count(), c.Link ? 1 : 0);
        const QRect at(s->mapTo(rig.Viewer.get(), QPoint(0, 0)), s->size());
        const QPoint top = at.topLeft() + QPoint(at.width() / 2, 5);
        const QPoint side = at.topLeft() + QPoint(c.Clockwise ? at.width() - 5 : 5, at.height() / 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return IsRed(OnScreen(*rig.Viewer).pixel(top)); }, 5000))
            << "the page never showed";
        // What the zoom left to paint is painted now: only the turn can paint the page after it.
        rig.Viewer->repaint();
        const QRect bounds = s->geometry();
        if (c.SurfaceAlone)
            s->SetRotationAngle(c.Clockwise ? raCW90 : raACW90);
        else if (c.Clockwise)
            rig.Viewer->RotateClockwise90();
        else
            rig.Viewer->RotateAntiClockwise90();
        ASSERT_EQ(rig.Viewer->PageManager().GetSurface(1), s);
        EXPECT_EQ(s->geometry(), bounds);
        // The band is now along the side the turn took it to, and nowhere else.
        EXPECT_TRUE(QTest::qWaitFor([&] { return IsRed(OnScreen(*rig.Viewer).pixel(side)); }, 5000))
            << "the turned page never reached the screen";
        const QImage shown = OnScreen(*rig.Viewer).copy(at);
        EXPECT_FALSE(IsRed(shown.pixel(top - at.topLeft())));
        EXPECT_GE(ShareWithin(shown, s->grab().toImage(), 8), 0.999);
    }
}

// A surface records the page's pictures with the pixels they cover as it shows them: shown
// larger than that later, the page is recorded again, with more; shown smaller, it is not.
TEST_F(PageSurface, PicturesShownLargerAreRecordedAgain)
{
    TViewerRig rig;
    rig.SetClientSize(800, 800);
    rig.Viewer->SetZoom(100);
    rig.Viewer->Caching().SetEnabled(false);
    // A 256 x 256 gray picture shown 40 pt square (53 pixels at zoom 100).
    std::string hex;
    for (int i = 0; i < 256 * 256; ++i) {
        static const char digits[] = "0123456789abcdef";
        const int v = (i % 256 + i / 256 * 3) & 0xFF;
        hex += digits[v >> 4], hex += digits[v & 15];
    }
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, 400, 600),
                                  "q 40 0 0 40 20 500 cm BI /W 256 /H 256 /CS /G /BPC 8 /F /AHx ID " + hex +
                                      "> EI Q")));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    (void)s->grab();
    auto scale = [&]() {
        const auto record = TGPMetafile::Read(s->PageEMF()->Memory(), s->PageEMF()->Data().size());
        return record ? record->GetImageScale() : -1.0f;
    };
    EXPECT_EQ(s->RenderCount(), 1);
    EXPECT_FLOAT_EQ(scale(), 1);
    rig.Viewer->SetZoom(300);
    s = rig.Viewer->PageManager().GetSurface(1);
    (void)s->grab();
    EXPECT_EQ(s->RenderCount(), 2);
    EXPECT_NEAR(scale(), 3, 0.01);
    for (int zoom : {200, 50, 300}) {
        rig.Viewer->SetZoom(zoom);
        s = rig.Viewer->PageManager().GetSurface(1);
        (void)s->grab();
    }
    EXPECT_EQ(s->RenderCount(), 2);
}

// A page of whole pixels at zoom 400 (360 x 450 pt: 1920 x 2400 pixels): lines of text in a face
// of the system (its glyphs go straight into the pixels), one across the page's edges, words cut
// by a clip, thin and thick lines, a curve and a small picture drawn 16 pixels a sample.
std::string ZoomedPagePdf()
{
    std::string content = "BT /F1 11 Tf 13 TL 8 436 Td";
    for (int i = 0; i < 32; ++i)
        content += " (Line " + std::to_string(i) + " of words that run on, Wag Qjy @ &&% across the page) '";
    content += " ET BT /F1 30 Tf -20 40 Td (Across the edges of the page, both sides) Tj ET"
               " q 100 200 150 40 re W n BT /F1 26 Tf 80 208 Td (Clipped words here) Tj ET Q"
               " 0.2 0 0 RG 0.3 w 10 10 m 350 440 l S 1 0 0.5 RG 3 w 20 300 m 120 450 200 100 340 380 c S"
               " q 12 0 0 9 249 120 cm BI /W 4 /H 3 /CS /RGB /BPC 8 ID ";
    for (int i = 0; i < 12; ++i)
        content += char(40 + 17 * i), content += char(200 - 13 * i), content += char(90 + 11 * (i % 5));
    content += "\nEI Q";
    return PagesPdf(SamePages(2, 360, 450), content);
}

// S's page recorded whole for Scale (its pictures at the pixels they cover there) and played at S's
// size and turn, as a surface records and plays it.
QImage PageRecordedWhole(TViewerRig& Rig, TqvPageSurface& S, double Scale, TqvRotationAngle Turn)
{
    TMemoryStream record;
    const TqvPageSize size = Rig.Doc.GetPageSize(int(S.ConnectedPage()), muPixels);
    Rig.Doc.RenderToStream(&record, int(S.ConnectedPage()), size.Width, size.Height, 96, 96, 0, true, false,
                           Rig.Viewer->PageImageHoldsAnnots(), Scale);
    QImage whole(S.size(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    QPainter painter(&whole);
    PlayPageMetafile(&Rig.Doc, &painter, &record, 0, 0, whole.width(), whole.height(), RotationDegrees(Turn));
    return whole;
}

// The pixels of the view that show surface S, against Whole (S's page played whole) at S's place.
int DiffersFromWhole(TqvPDFViewer& V, TqvPageSurface& S, const QImage& Whole)
{
    const QImage view = V.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect shown = S.geometry() & view.rect();
    if (shown.isEmpty())
        return -1;
    return qvtest::MaxChannelDiff(view.copy(shown), Whole.copy(shown.translated(-S.pos())));
}

// Zoomed in, a surface keeps an image of what the view shows of its page and a margin around, no
// more, and shows there what the page played whole shows, wherever the view goes: by small steps
// and by a view, down, across and back, turned or not.
TEST_F(PageSurface, ZoomedInASurfaceHoldsTheViewAndShowsThePageWhole)
{
    const int steps[][2] = {{0, 0}, {0, 37}, {0, 37}, {0, 300}, {23, 0}, {41, -29}, {0, -300}, {-64, 151}, {300, 0}, {-7, -5}};
    for (TqvRotationAngle turn : {ra0, raCW90, raCW180}) {
        SCOPED_TRACE(RotationDegrees(turn));
        TViewerRig rig;
        rig.SetClientSize(420, 300);
        rig.Viewer->Caching().SetEnabled(false);
        rig.Viewer->SetZoom(400);
        rig.Viewer->SetRotationAngle(turn);
        ASSERT_TRUE(rig.Open(ZoomedPagePdf()));
        rig.Viewer->GoToPage(1, 0, 0);
        rig.Viewer->ScrollDown(200);
        rig.Viewer->ScrollRight(150);
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        (void)rig.Viewer->viewport()->grab();
        // Idle: the margin around the view is drawn.
        QCoreApplication::processEvents();
        const int renders = s->RenderCount();
        ASSERT_NE(s->PageEMF(), nullptr);
        ASSERT_EQ(std::max(s->width(), s->height()), 2400);
        QImage whole(s->size(), QImage::Format_RGB32);
        whole.fill(Qt::white);
        {
            QPainter painter(&whole);
            PlayPageMetafile(&rig.Doc, &painter, s->PageEMF(), 0, 0, whole.width(), whole.height(), RotationDegrees(turn));
        }
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step[0]) + "," + std::to_string(step[1]));
            rig.Viewer->ScrollRight(step[0]);
            rig.Viewer->ScrollDown(step[1]);
            // The painter's smoothed lines and pictures may come out a few levels apart at another
            // offset; a glyph drawn another way, or a pixel out of place, is tens of levels off.
            EXPECT_LE(DiffersFromWhole(*rig.Viewer, *s, whole), 8);
            EXPECT_FALSE(s->Bitmap().isNull());
            EXPECT_LE(s->Bitmap().width(), 420 + 2 * TqvPageSurface::kKeptMargin);
            EXPECT_LE(s->Bitmap().height(), 300 + 2 * TqvPageSurface::kKeptMargin);
            EXPECT_TRUE(s->BitmapRect().contains(s->rect() & QRect(-s->pos(), rig.Viewer->viewport()->size())));
        }
        // A grab of the whole surface, parts off the view included, is the page.
        EXPECT_LE(qvtest::MaxChannelDiff(s->grab().toImage().convertToFormat(QImage::Format_RGB32), whole), 8);
        EXPECT_EQ(s->RenderCount(), renders);
    }
}

// Zoomed far in on a page of pictures (16 of them, each a field of its own colour, 1.4 MiB each as
// shown), a surface records the pictures around the view alone: a zoom step costs what the window
// shows. It shows what the page recorded whole shows wherever the view goes, its record made again
// when the view leaves the part it was made for, turned or not. A record of a part never serves a
// later surface from the cache.
TEST_F(PageSurface, ZoomedInAPageRecordsThePicturesAroundTheView)
{
    const std::string pdf = qvtest::DistinctPicturesPdf(16, 600, 400);
    // How far the view goes, and whether the page is recorded again: made afresh, the record holds
    // what the surface's image does; once the view goes past that, it holds farther around.
    const struct {
        int Right, Down;
        bool Records;
    } steps[] = {{0, 0, false},   {0, 200, false},    {0, 200, true},      {0, 200, false},
                 {1500, 0, true}, {0, 1500, true},    {-900, -2000, true}, {40, 37, false}};
    for (TqvRotationAngle turn : {ra0, raCW90, raCW270}) {
        SCOPED_TRACE(RotationDegrees(turn));
        // A cache of its own: the whole page the last turn left there would serve this one.
        TqvPDFCacheManager::FreeInstance();
        TqvPDFCacheManager::CreateInstance(qvtest::MakeTempDir());
        TViewerRig rig;
        rig.SetClientSize(420, 300);
        rig.Viewer->Caching().SetEnabled(true);
        rig.Viewer->SetZoom(800);
        rig.Viewer->SetRotationAngle(turn);
        ASSERT_TRUE(rig.Open(pdf));
        rig.Viewer->ScrollDown(1000);
        rig.Viewer->ScrollRight(700);
        TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(s, nullptr);
        (void)rig.Viewer->viewport()->grab();
        QCoreApplication::processEvents();
        const QImage whole = PageRecordedWhole(rig, *s, 8, turn);
        int renders = s->RenderCount();
        for (const auto& step : steps) {
            SCOPED_TRACE(std::to_string(step.Right) + "," + std::to_string(step.Down));
            rig.Viewer->ScrollRight(step.Right);
            rig.Viewer->ScrollDown(step.Down);
            EXPECT_LE(DiffersFromWhole(*rig.Viewer, *s, whole), 8);
            const auto record = TGPMetafile::Read(s->PageEMF()->Memory(), s->PageEMF()->Data().size());
            ASSERT_TRUE(record);
            float area[4];
            EXPECT_TRUE(record->GetPictureArea(area));
            EXPECT_EQ(s->RenderCount() > renders, step.Records);
            renders = s->RenderCount();
        }
        // At a size that shows the whole page, nothing of it came from the cache: it is recorded
        // whole, and shows every picture.
        rig.Viewer->SetZoom(25);
        TqvPageSurface* small = rig.Viewer->PageManager().GetSurface(1);
        ASSERT_NE(small, nullptr);
        const QImage shown = small->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_LE(qvtest::MaxChannelDiff(shown, PageRecordedWhole(rig, *small, 1, turn)), 8);
    }
}

// A zoom step onto a page of pictures records and draws the view alone, so pictures only around it
// cost nothing then; once the viewer is idle the surface holds the margin too, and scrolling within
// it plays from the same record. The page shows whole wherever the view goes.
TEST_F(PageSurface, AZoomStepDrawsTheViewFirstAndTheMarginWhenIdle)
{
    TViewerRig rig;
    rig.SetClientSize(420, 300);
    rig.Viewer->Caching().SetEnabled(false);
    rig.Viewer->SetZoom(200);
    ASSERT_TRUE(rig.Open(qvtest::DistinctPicturesPdf(16, 600, 400)));
    rig.Viewer->ScrollDown(250);
    rig.Viewer->ScrollRight(200);
    (void)rig.Viewer->viewport()->grab();
    QCoreApplication::processEvents();
    ASSERT_TRUE(rig.Viewer->ZoomIn());
    ASSERT_DOUBLE_EQ(rig.Viewer->Zoom(), 400);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    const QSize view = rig.Viewer->viewport()->size();
    ASSERT_GT(s->width(), view.width() + 2 * TqvPageSurface::kKeptMargin);
    const int before = s->RenderCount();
    const QImage whole = PageRecordedWhole(rig, *s, 4, ra0);
    EXPECT_LE(DiffersFromWhole(*rig.Viewer, *s, whole), 8);
    const QRect shown = s->rect() & QRect(-s->pos(), view);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(s->RenderCount(), before + 1);
    EXPECT_EQ(s->BitmapRect(), shown);
    // The record holds the pictures of the view alone (its area in frame units, within a pixel).
    const auto record = TGPMetafile::Read(s->PageEMF()->Memory(), s->PageEMF()->Data().size());
    ASSERT_TRUE(record);
    float area[4];
    ASSERT_TRUE(record->GetPictureArea(area));
    const double perPixel = record->GetFrameWidth() / s->width();
    EXPECT_LE(area[2] - area[0], (shown.width() + 2) * perPixel);
    EXPECT_LE(area[3] - area[1], (shown.height() + 2) * perPixel);
    QCoreApplication::processEvents();
    const int margin = TqvPageSurface::kKeptMargin;
    const QRect around = shown.adjusted(-margin, -margin, margin, margin) & s->rect();
    EXPECT_TRUE(s->BitmapRect().contains(around));
    const int renders = s->RenderCount();
    for (const QPoint step : {QPoint(0, 200), QPoint(-200, 0), QPoint(150, -150)}) {
        rig.Viewer->ScrollRight(step.x());
        rig.Viewer->ScrollDown(step.y());
        EXPECT_LE(DiffersFromWhole(*rig.Viewer, *s, whole), 8);
    }
    EXPECT_EQ(s->RenderCount(), renders);
}

// A page of 24 translucent layers over all of it (a disc each, as design exports stack them), shown at
// 312.5 % (300 dpi): 155 MiB of pictures at the pixels they are shown on, past the room a page's
// record has. The view where the last layers lie shows every layer as mutool draws the page; it was
// blank there.
TEST_F(PageSurface, ManyLayersShowInTheView)
{
    const int layers = 24, w = 1100, h = 1540;
    const std::string dir = qvtest::MakeTempDir(), file = dir + "/layers.pdf";
    const std::string pdf = qvtest::StackedLayersPdf(layers, w, h, 264, 369.6);
    std::ofstream(file, std::ios::binary).write(pdf.data(), std::streamsize(pdf.size()));
    TViewerRig rig;
    rig.SetClientSize(600, 400);
    rig.Viewer->Caching().SetEnabled(false);
    rig.Viewer->SetZoom(312.5);
    ASSERT_TRUE(rig.OpenFile(file));
    // Where the last layers lie.
    rig.Viewer->ScrollDown(1150);
    rig.Viewer->ScrollRight(500);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->size(), QSize(w, h));
    const QImage view = rig.Viewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect shown = s->geometry() & view.rect();
    ASSERT_GT(shown.width() * shown.height(), 100000);
    const QImage peer = qvtest::RenderMutool(file, dir, 1, 300);
    ASSERT_EQ(peer.size(), QSize(w, h));
    EXPECT_LE(qvtest::DifferShare(view.copy(shown), peer.copy(shown.translated(-s->pos()))), 0.005);
    // The view only.
    const QImage shownPart = view.copy(shown);
    EXPECT_GE(qvtest::ExpectStackedLayers(shownPart, s->pos() - shown.topLeft(), layers, w, h), 3);
}

// A page far larger than any image a surface takes (200 inches square: 19200 pixels a side): the
// surface keeps an image of the view and its margin only, and shows what lies far into the page.
TEST_F(PageSurface, HugeSurfacesKeepAnImageOfTheViewOnly)
{
    TViewerRig rig;
    rig.SetClientSize(400, 300);
    rig.Viewer->SetZoom(100);
    rig.Viewer->Caching().SetEnabled(false);
    ASSERT_TRUE(rig.Open(PagesPdf(SamePages(1, 14400, 14400), "0 0 1 rg 0 13600 800 800 re f 1 0 0 rg 13150 290 150 60 re f "
                                                              "0 g BT /F1 80 Tf 13100 400 Td (Far out) Tj ET")));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->width(), 19200);
    QImage part(64, 64, QImage::Format_RGB32);
    part.fill(Qt::red);
    s->render(&part, QPoint(), QRegion(0, 0, 64, 64));
    EXPECT_EQ(part.pixel(32, 32) & 0xFFFFFF, 0x0000FFu);
    const int most = (400 + 2 * TqvPageSurface::kKeptMargin) * (300 + 2 * TqvPageSurface::kKeptMargin);
    EXPECT_FALSE(s->Bitmap().isNull());
    EXPECT_LE(s->Bitmap().width() * s->Bitmap().height(), most);
    // Near the bottom right corner (x from 17466 pixels, y from 18560): the words over the square.
    rig.Viewer->SetHScrollPos(17450);
    rig.Viewer->ScrollDown(18530);
    const QImage view = rig.Viewer->viewport()->grab().toImage();
    int red = 0, black = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            const QRgb p = view.pixel(x, y) & 0xFFFFFF;
            red += p == 0xFF0000u;
            black += p == 0;
        }
    EXPECT_GT(red, 100 * 100);
    EXPECT_GT(black, 1000);
    EXPECT_LE(s->Bitmap().width() * s->Bitmap().height(), most);
}

// A real page at the highest zoom (pdfjs-issue7014.pdf at 2919 %: 23819 x 30825 pixels), the view far
// into it: its words show where pdftoppm draws them.
TEST_F(PageSurface, AtTheHighestZoomARealPageShowsItsWords)
{
    QV_REQUIRE_CORPUS();
    TViewerRig rig;
    rig.SetClientSize(1070, 528);
    rig.Viewer->Caching().SetEnabled(false);
    rig.Viewer->SetZoom(2919);
    ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/pdfjs-issue7014.pdf")));
    rig.Viewer->SetHScrollPos(11909);
    rig.Viewer->ScrollDown(10275);
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->height(), 30825);
    const QImage view = rig.Viewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::string pop = qvtest::MakeTempDir() + "/pop";
    ASSERT_EQ(qvtest::RunCommand("pdftoppm -q -r 2802.24 -singlefile -png -x " + std::to_string(-s->x()) + " -y " +
                                 std::to_string(-s->y()) + " -W " + std::to_string(view.width()) + " -H " +
                                 std::to_string(view.height()) + " " +
                                 qvtest::ShellQuote(qvtest::CorpusFile("files/pdfjs-issue7014.pdf")) + " " + pop),
              0);
    const QImage theirs(QString::fromStdString(pop + ".png"));
    ASSERT_FALSE(theirs.isNull());
    const std::vector<uint8_t> ink = qvtest::InkMask(theirs);
    ASSERT_GT(std::count(ink.begin(), ink.end(), 1), 10000) << "words in view";
    EXPECT_GE(InkAgreement(view, theirs), 0.9);
}

TEST_F(PageSurface, AFailedRenderIsReportedAndLeavesThePageWhite)
{
    // A page the renderer cannot draw: a document component that has no rendering at all.
    TqvCustomPDFDocument doc;
    ASSERT_TRUE(qvtest::LoadPdf(doc, PagesPdf(SamePages(1, 300, 300), "0 0 0 rg 0 0 300 300 re f")));
    std::vector<std::string> status;
    doc.OnStatusMessage = [&](TqvObject*, const AnsiString& Text) { status.push_back(Text); };
    TqvPDFViewer v;
    v.Caching().SetEnabled(false);
    v.SetPDFDocument(&doc);
    v.SetActive(true);
    TqvPageSurface* s = v.PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(IsWhite(s->grab().toImage()));
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(status[0].find("Page 1"), std::string::npos);
    // The page keeps it as its note.
    EXPECT_EQ(v.PageNotes(1), QStringList{QString::fromStdString(status[0])});
    (void)s->grab(); // not tried again at every paint
    EXPECT_EQ(status.size(), 1u);
    v.SetPDFDocument(nullptr);
    EXPECT_TRUE(v.PageNotes(1).isEmpty());
}

// Each page keeps what its last drawing said, and says when that changes; a load of the document
// takes every page's notes away.
TEST_F(PageSurface, EachPageKeepsWhatItsDrawingSaid)
{
    const std::string file = qvtest::DataFile("picture-notes-pages.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    TViewerRig rig;
    rig.SetClientSize(700, 500);
    rig.Viewer->Caching().SetEnabled(false);
    std::vector<int> changed;
    rig.Viewer->OnPageNotesChange = [&](TqvPDFViewer*, TPageIndex Page) { changed.push_back(Page); };
    ASSERT_TRUE(rig.OpenFile(file));
    for (int page = 1; page <= 3; ++page) {
        rig.Viewer->GoToPage(page, 0, 0);
        PaintWindow(*rig.Viewer);
    }
    const QString limits = QStringLiteral(": a picture has at most 4294967296 pixels, 67108864 a side");
    EXPECT_EQ(rig.Viewer->PageNotes(1), QStringList{"Page 1: picture 5 0 R left out" + limits});
    EXPECT_TRUE(rig.Viewer->PageNotes(2).isEmpty());
    EXPECT_EQ(rig.Viewer->PageNotes(3), QStringList{"Page 3: picture 6 0 R left out (2 times)" + limits});
    EXPECT_EQ(changed, (std::vector<int>{1, 3}));
    ASSERT_TRUE(rig.Doc.LoadFromFile(file));
    EXPECT_TRUE(rig.Viewer->PageNotes(1).isEmpty());
    EXPECT_TRUE(rig.Viewer->PageNotes(3).isEmpty());
    EXPECT_EQ(changed, (std::vector<int>{1, 3, 0}));
}

} // namespace

namespace {

// Scrolls a long document from top to bottom, painting what shows when Paint is set, and checks at
// every step that surfaces and page images exist only for the window around the view: from the
// current page − 2 to the last page reaching into the view + 1. Rendered counts the renders.
void ScrollThrough(TViewerRig& Rig, bool Paint, int& Rendered)
{
    TqvPDFViewer& v = *Rig.Viewer;
    TqvPageManager& m = v.PageManager();
    v.First();
    for (int guard = 0; guard < 2000; ++guard) {
        if (Paint)
            PaintWindow(v);
        const auto& items = m.VisiblePages().Items();
        const auto live = v.viewport()->findChildren<TqvPageSurface*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(size_t(live.size()), items.size());
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.front()->ConnectedPage(), std::max(1, v.CurrentPageIndex() - 2));
        int lastSeen = v.CurrentPageIndex();
        for (TqvPageSurface* s : items) {
            if (s->y() < m.ClientHeight())
                lastSeen = std::max(lastSeen, s->ConnectedPage());
            // Each surface lives in one window position only once: count it when it leaves.
        }
        EXPECT_LE(items.back()->ConnectedPage(), std::min(m.PageAtScrollPos(1 << 30), lastSeen + 1));
        // Tracked, not compared by address: a surface made after one is freed may take its place.
        std::vector<QPointer<TqvPageSurface>> before(items.begin(), items.end());
        std::vector<int> renders;
        for (TqvPageSurface* s : before)
            renders.push_back(s->RenderCount());
        if (v.VScrollPos() >= v.VertScrollBar().CalcRange()) {
            for (int r : renders)
                Rendered += r;
            break;
        }
        v.ScrollDown(m.ClientHeight());
        const auto& after = m.VisiblePages().Items();
        for (size_t i = 0; i < before.size(); ++i)
            if (!before[i] || std::find(after.begin(), after.end(), before[i].data()) == after.end())
                Rendered += renders[i];
    }
}

} // namespace

TEST_F(PageSurface, ScrollingThroughLongDocumentsKeepsOnlyTheWindow)
{
    {
        // Painted twice: the second pass finds every page in the cache.
        TViewerRig rig;
        rig.SetClientSize(300, 400);
        rig.Viewer->Caching().SetDocumentCount(2);
        ASSERT_TRUE(rig.Open(PagesPdf(SamePages(100, 612, 792), "0 0 1 rg 50 50 300 300 re f")));
        int first = 0, second = 0;
        ScrollThrough(rig, true, first);
        EXPECT_EQ(first, 100);
        ScrollThrough(rig, true, second);
        EXPECT_EQ(second, 0);
        const std::string folder = TqvPDFCacheManager::Instance()->FolderPath();
        struct stat st {};
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        int documents = 0;
        for (const QFileInfo& info :
             QDir(QString::fromStdString(folder)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            ++documents;
            ASSERT_EQ(::lstat(QFile::encodeName(info.filePath()).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
        EXPECT_EQ(documents, 1);
    }
    {
        // A real long document, laid out only (painting all of it is the benchmark's work).
        TViewerRig rig;
        rig.SetClientSize(300, 400);
        ASSERT_TRUE(rig.OpenFile(qvtest::CorpusFile("files/sample-GeoTopo-komprimiert.pdf")));
        ASSERT_EQ(rig.Doc.GetPageCount(), 117);
        int rendered = 0;
        ScrollThrough(rig, false, rendered);
        EXPECT_EQ(rendered, 0);
        rig.Viewer->SetZoom(400);
        ScrollThrough(rig, false, rendered);
    }
}
