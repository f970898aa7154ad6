// Annotation widgets: links reach pages or only web and mail addresses, attachments are written
// only inside a private folder, removal reaches the saved file, appearances are drawn with the
// highlight opacity, and placement follows the page and annotation rotations.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <sys/stat.h>

#include "authoring/PDAnnot.h"
#include "components/qvExPDFDoc.h"
#include "platform/qt/GPGraphics.h"
#include "support/PdfFixtures.h"
#include "support/RecordingUiServices.h"
#include "support/ViewerSupport.h"
#include "viewer/qvAnnotWidget.h"

namespace {

using namespace qv;
using qvtest::CorpusFile;
using qvtest::RunCommand;
using qvtest::TViewerRig;

// Returns 0 when the path cannot be read, which can never equal the 0600 that callers expect. The
// mask 07777 keeps the set-id and sticky bits, so an exact comparison catches those too.
unsigned PermissionsOf(const QString& Path)
{
    // lstat does not follow symbolic links, so a link left in place of the file would show its own
    // mode, not that of its target.
    struct stat st;
    return ::lstat(QFile::encodeName(Path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Both switches are set before a test opens its document. With interactive forms off, as one test
// below sets them, a square annotation gets no widget, so tests that look for generic widgets
// depend on this constructor.
struct TAnnotRig : TViewerRig {
    TAnnotRig()
    {
        SetClientSize(900, 1100);
        Viewer->SetInteractiveAnnots(true);
        Viewer->SetInteractiveForms(true);
    }
    // Moves the viewer to the page first, then picks the widgets of type W from that page's
    // surface, in list order. The result is empty when the page has no surface. The pointers are
    // borrowed from the surface and die with it, so callers fetch them again after a move to
    // another page.
    template <class W>
    std::vector<W*> Widgets(int Page)
    {
        std::vector<W*> out;
        Viewer->GoToPage(Page, 0, 0);
        if (TqvPageSurface* s = Viewer->PageManager().GetSurface(Page))
            for (TqvPDFViewerWidget* w : s->WidgetList().Items())
                if (auto* t = dynamic_cast<W*>(w))
                    out.push_back(t);
        return out;
    }
};

TEST(AnnotWidgets, NamesAndAddresses)
{
    struct NameCase {
        QString In, Out;
    };
    // The part after the last slash or backslash is kept, then control characters and the leading
    // dash go. When nothing usable remains, as for "dir\\", ".." or a lone character 1, the name
    // becomes "attachment". Letters outside ASCII stay as they are.
    const NameCase names[] = {
        {"report.txt", "report.txt"}, {"../../x", "x"},        {"/etc/x", "x"},
        {"C:\\x\\y.txt", "y.txt"},    {"-rf", "rf"},           {QString(QChar(1)), "attachment"},
        {"", "attachment"},           {"..", "attachment"},    {"a/..", "attachment"},
        {"dir\\", "attachment"},      {"x\ny", "xy"},          {"Ωμέγα.txt", "Ωμέγα.txt"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(CleanAttachmentName(c.In), c.Out) << c.In.toStdString();
    struct UrlCase {
        const char* Url;
        bool Open;
    };
    const UrlCase urls[] = {
        {"https://martin-thoma.com/", true}, {"http://example.org/a?b=c", true}, {"mailto:a@example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},       {"file:///bin/sh", false},          {"javascript:alert(1)", false},
        {"relative/page.html", false},       {"/bin/sh", false},                 {"http://", false},
        {"ftp://example.org/", false},       {"https://exa mple.org", false},    {"", false},
    };
    for (const UrlCase& c : urls)
        EXPECT_EQ(IsOpenableUrl(QString::fromLatin1(c.Url)), c.Open) << c.Url;
    // Angles are brought into one turn from either side: -90 + 360 = 270 and 450 - 360 = 90.
    EXPECT_EQ(NormalizeAngle(-90), 270);
    EXPECT_EQ(NormalizeAngle(450), 90);
}

TEST(AnnotWidgets, LinkOpensItsWebAddress)
{
    QV_REQUIRE_CORPUS();
    // Must exist before the click: while it lives, requests to the desktop land in its Calls list
    // and no browser is started.
    qvtest::TScopedRecordingUi ui;
    TAnnotRig rig;
    ASSERT_TRUE(rig.OpenFile(CorpusFile("files/sample-libre-office-link.pdf")));
    auto links = rig.Widgets<TqvLinkAnnotWidget>(1);
    ASSERT_EQ(links.size(), 1u);
    QTest::mouseClick(links[0], Qt::LeftButton, Qt::NoModifier, links[0]->rect().center());
    // The link is followed once the click is over.
    QCoreApplication::processEvents();
    // Comparing the whole list also proves that the click opened the address once and brought up
    // no message.
    EXPECT_EQ(ui->Calls, std::vector<std::string>{"url:https://martin-thoma.com/"});
}

// Three pages; page 1 carries links of every kind, in this order.
std::string LinksPdf()
{
    // Objects are numbered from 1 in the order of this list, so the pages are 3 to 5 and the links
    // 6 to 11. Inserting an entry shifts the references after it. The first two links aim at
    // object 5, the third page; the other four name targets that must be refused.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 700 110 720] /Dest [5 0 R /XYZ 0 792 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 650 110 670] /A << /S /GoTo /D [5 0 R /Fit] >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 600 110 620] /A << /S /URI /URI (file:///bin/sh) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 550 110 570] /A << /S /URI /URI (javascript:alert\\(1\\)) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 500 110 520] /A << /S /URI /URI (relative/page.html) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 450 110 470] /A << /S /Launch /F (/bin/sh) >> >>"};
    return qvtest::PdfOfObjects(objects);
}

TEST(AnnotWidgets, LinksReachPagesAndRefuseOtherTargets)
{
    qvtest::TScopedRecordingUi ui;
    TAnnotRig rig;
    rig.SetClientSize(700, 500);
    ASSERT_TRUE(rig.Open(LinksPdf()));
    auto links = rig.Widgets<TqvLinkAnnotWidget>(1);
    ASSERT_EQ(links.size(), 6u);
    for (int i = 0; i < 2; ++i) {
        rig.Viewer->GoToPage(1, 0, 0);
        // Fetched anew on each pass, because following the previous link left page 1 and may have
        // destroyed its widgets.
        links = rig.Widgets<TqvLinkAnnotWidget>(1);
        links[size_t(i)]->FollowLink();
        EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 3) << "link " << i;
    }
    for (int i = 2; i < 6; ++i) {
        rig.Viewer->GoToPage(1, 0, 0);
        links = rig.Widgets<TqvLinkAnnotWidget>(1);
        // Cleared first, so that the text found afterwards can only come from this link and not
        // from the one before.
        rig.Viewer->SetStatus(QString());
        links[size_t(i)]->FollowLink();
        EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 1) << "link " << i;
        EXPECT_FALSE(rig.Viewer->Status().isEmpty()) << "link " << i;
    }
    // None of the six links asked the desktop for anything: page links are handled inside the
    // viewer, and refusals show in the status line, not in a message box.
    EXPECT_TRUE(ui->Calls.empty());
}

// Links given by name, in /Dests and in the /Names tree, as /Dest or as a GoTo action's /D (a
// string or a name), reach their pages; a name the document lacks leads nowhere. A click on a
// link that leaves its page (and with it its widget) is followed once the click is over.
TEST(AnnotWidgets, LinksByNameReachTheirPages)
{
    // Pages are objects 3 to 7, so /old leads to page 2, (ch3) to page 3 and (far) to page 5. The
    // keys in the /Names array stand in sorted order, as a name tree requires.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Dests << /old [4 0 R /Fit] >> "
        "/Names << /Dests << /Names [(ch3) [5 0 R /XYZ 0 792 0] (far) [7 0 R /Fit]] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [8 0 R 9 0 R 10 0 R 11 0 R 12 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 700 110 720] /Dest (ch3) >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 650 110 670] /A << /S /GoTo /D (ch3) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 600 110 620] /Dest /old >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 550 110 570] /A << /S /GoTo /D (missing) >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [10 500 110 520] /A << /S /GoTo /D (far) >> >>"};
    TAnnotRig rig;
    rig.SetClientSize(700, 500);
    ASSERT_TRUE(rig.Open(qvtest::PdfOfObjects(objects)));
    // One entry for each of the first four links: ch3 by /Dest, ch3 by action, /old, and the
    // missing name, which stays on page 1. The fifth link is left for the click below.
    const int expected[] = {3, 3, 2, 1};
    for (int i = 0; i < 4; ++i) {
        rig.Viewer->GoToPage(1, 0, 0);
        auto links = rig.Widgets<TqvLinkAnnotWidget>(1);
        ASSERT_EQ(links.size(), 5u);
        links[size_t(i)]->FollowLink();
        EXPECT_EQ(rig.Viewer->CurrentPageIndex(), expected[i]) << "link " << i;
    }
    rig.Viewer->GoToPage(1, 0, 0);
    auto links = rig.Widgets<TqvLinkAnnotWidget>(1);
    ASSERT_EQ(links.size(), 5u);
    // This link goes to page 5, far enough for page 1 to lose its surface. The clicked widget is
    // destroyed with it, so the links vector must not be used after the events have run.
    QTest::mouseClick(links[4], Qt::LeftButton, Qt::NoModifier, links[4]->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 5);
    // Proves that the widget really went away during the test; were page 1 still laid out, the
    // click would not have exercised that case.
    EXPECT_EQ(rig.Viewer->PageManager().GetSurface(1), nullptr);
}

// Links that give their page as a number (from 0) reach it, by /Dest or a go-to action's /D, as
// mutool reads them (#page=3, #page=2); numbers past either end of the page list lead nowhere.
TEST(AnnotWidgets, LinksByPageNumberReachTheirPages)
{
    TAnnotRig rig;
    rig.SetClientSize(700, 500);
    ASSERT_TRUE(rig.OpenFile(qvtest::DataFile("link-dest-page-number.pdf")));
    auto links = rig.Widgets<TqvLinkAnnotWidget>(1);
    ASSERT_EQ(links.size(), 4u);
    // The first link is followed by a real click as well, which takes the deferred path; the loop
    // below calls FollowLink directly.
    QTest::mouseClick(links[0], Qt::LeftButton, Qt::NoModifier, links[0]->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.Viewer->CurrentPageIndex(), 3);
    // The numbers in the document count from 0 and the viewer's pages from 1, so a link to number
    // 2 ends on page 3. The last two links are out of range and leave the viewer on page 1.
    const int expected[] = {3, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
        rig.Viewer->GoToPage(1, 0, 0);
        links = rig.Widgets<TqvLinkAnnotWidget>(1);
        links[size_t(i)]->FollowLink();
        EXPECT_EQ(rig.Viewer->CurrentPageIndex(), expected[i]) << "link " << i;
    }
}

// Where the page draws its annotations itself (interactive forms off, as in the application),
// only links get widgets: the square's half-transparent appearance is drawn once, by the page.
TEST(AnnotWidgets, OverPagesThatDrawTheirAnnotationsOnlyLinksAreLaid)
{
    // Fills the form's whole 100 by 100 box with red. The annotation's rectangle is also 100 by
    // 100, so the appearance is neither stretched nor shrunk. The /Length below is taken from this
    // string, so the two cannot drift apart.
    const std::string square = "/G gs 1 0 0 rg 0 0 100 100 re f";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [50 50 150 150] /F 4 /AP << /N 6 0 R >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [200 200 250 250] /A << /S /URI /URI (https://example.org/) >> >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /ExtGState << /G << /ca 0.5 >> >> >> "
        "/Length " + std::to_string(square.size()) + " >>\nstream\n" + square + "\nendstream"};
    TAnnotRig rig;
    // Undoes the rig's setting, and must come before Open so that the page is laid out in this
    // mode from the start.
    rig.Viewer->SetInteractiveForms(false);
    rig.Viewer->Caching().SetEnabled(false);
    // The zoom fixes the pixel read below. At 4/3 pixel per point, the square's centre, 100 points
    // from the left and from the bottom of a 300 point page, falls at x = 100 * 4/3 = 133 and y =
    // (300 - 100) * 4/3 = 267.
    rig.Viewer->SetZoom(100);
    ASSERT_TRUE(rig.Open(qvtest::PdfOfObjects(objects)));
    TqvPageSurface* s = rig.Viewer->PageManager().GetSurface(1);
    ASSERT_NE(s, nullptr);
    // The page lists two annotations but one widget is laid; the cast below shows that it is the
    // link and not the square.
    ASSERT_EQ(s->WidgetList().Items().size(), 1u);
    auto* link = dynamic_cast<TqvLinkAnnotWidget*>(s->WidgetList().Items()[0]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    // Half red over white once; twice would be three quarters.
    const QRgb centre = s->grab().toImage().pixel(133, 267);
    EXPECT_NEAR(qRed(centre), 255, 2);
    // One pass at opacity 0.5 leaves 255 * 0.5, about 128, in green and blue. A second pass would
    // bring them down to about 64, well outside the tolerance.
    EXPECT_NEAR(qGreen(centre), 128, 3);
    EXPECT_NEAR(qBlue(centre), 128, 3);
}

TEST(AnnotWidgets, AttachmentsOpenFromThePrivateFolder)
{
    QV_REQUIRE_CORPUS();
    for (const char* name : {"files/qpdf-fields-two-pages.pdf", "files/qpdf-annotations-rotated-180.pdf"}) {
        SCOPED_TRACE(name);
        qvtest::TScopedRecordingUi ui;
        TAnnotRig rig;
        ASSERT_TRUE(rig.OpenFile(CorpusFile(name)));
        std::vector<TqvAttachmentAnnotWidget*> found;
        // Stops at the first page that has attachments, so the viewer still shows that page and
        // the pointers found stay valid.
        for (int p = 1; p <= rig.Doc.GetPageCount() && found.empty(); ++p)
            found = rig.Widgets<TqvAttachmentAnnotWidget>(p);
        ASSERT_FALSE(found.empty());
        QTest::mouseDClick(found[0], Qt::LeftButton, Qt::NoModifier, found[0]->rect().center());
        // The file takes a fixed prefix before the cleaned name, here attachment1.txt.
        const QString path = AttachmentFolder() + "/PDFAttachment_attachment1.txt";
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(ui->Calls, std::vector<std::string>{"file:" + path.toStdString()});
        // Readable and writable by the owner alone, whatever the process's umask would have
        // allowed.
        EXPECT_EQ(PermissionsOf(path), 0600u);
        // Where the tool is present, the bytes written are compared with those that an independent
        // program extracts.
        if (qvtest::NeedTool("pdfdetach")) {
            const std::string dir = qvtest::MakeTempDir();
            // pdfdetach is run from inside the new folder so that its output lands there. The
            // corpus path therefore has to be absolute, as the cd comes first.
            ASSERT_EQ(RunCommand("cd '" + dir + "' && pdfdetach -saveall '" + CorpusFile(name) + "'"), 0);
            EXPECT_EQ(qvtest::ReadFileBytes(path.toStdString()), qvtest::ReadFileBytes(dir + "/attachment1.txt"));
        }
    }
}

TEST(AnnotWidgets, HostileAttachmentNamesStayInside)
{
    // Two layers of escaping apply. The C++ literal's four backslashes become two in the PDF
    // string, which stands for one, giving C:\x\y.txt; "\\001" reaches the document as an octal
    // escape for character 1.
    const char* names[] = {"../../x", "/etc/x", "C:\\\\x\\\\y.txt", "-rf", "\\001", ""};
    std::string annots, objs;
    // The third entry is a placeholder for the page, which can be written only once the references
    // to its annotations have been collected.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    std::string refs;
    // Objects 1 to 3 are the catalog, the page tree and the page. Each name then takes two
    // numbers, annotation n and its embedded file n + 1: 4 and 5 for the first name, 14 and 15 for
    // the sixth.
    int n = 4;
    for (const char* name : names) {
        refs += std::to_string(n) + " 0 R ";
        objects.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /Type /Filespec /F (" +
                          std::string(name) + ") /EF << /F " + std::to_string(n + 1) + " 0 R >> >> >>");
        objects.push_back("<< /Type /EmbeddedFile /Length 5 >>\nstream\nhello\nendstream");
        n += 2;
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>";
    qvtest::TScopedRecordingUi ui;
    TAnnotRig rig;
    ASSERT_TRUE(rig.Open(qvtest::PdfOfObjects(objects)));
    // Asked for before the parent is listed, so that creating the folder itself does not count as
    // a change outside it.
    const QString folder = AttachmentFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QDir parent = QFileInfo(folder).dir();
    // Hidden entries are included, since a stray file whose name begins with a dot would otherwise
    // go unnoticed.
    const QStringList outsideBefore = parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    auto widgets = rig.Widgets<TqvAttachmentAnnotWidget>(1);
    ASSERT_EQ(widgets.size(), 6u);
    for (TqvAttachmentAnnotWidget* w : widgets) {
        const QString path = w->OpenAttachment();
        ASSERT_FALSE(path.isEmpty());
        // The file must lie directly in the folder; one in a subfolder would fail as well.
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        EXPECT_EQ(PermissionsOf(path), 0600u);
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The folder is closed to others too, so that they can neither list nor reach the files in it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), outsideBefore);
    // The six names clean to four: "../../x" and "/etc/x" both give x, while character 1 and the
    // empty name both give "attachment".
    EXPECT_TRUE(QFile::exists(folder + "/PDFAttachment_x"));
    EXPECT_TRUE(QFile::exists(folder + "/PDFAttachment_y.txt"));
    EXPECT_TRUE(QFile::exists(folder + "/PDFAttachment_rf"));
    EXPECT_TRUE(QFile::exists(folder + "/PDFAttachment_attachment"));
}

TEST(AnnotWidgets, RemoveHidesAndReachesTheSavedFile)
{
    QV_REQUIRE_CORPUS();
    qvtest::TScopedRecordingUi ui;
    TAnnotRig rig;
    const std::string in = CorpusFile("files/qpdf-fields-two-pages.pdf");
    ASSERT_TRUE(rig.OpenFile(in));
    std::vector<TqvAttachmentAnnotWidget*> found;
    for (int p = 1; p <= rig.Doc.GetPageCount() && found.empty(); ++p)
        found = rig.Widgets<TqvAttachmentAnnotWidget>(p);
    ASSERT_FALSE(found.empty());
    found[0]->RemoveAttachment();
    // The widget is hidden, not destroyed, so the pointer can still be used after the removal.
    EXPECT_FALSE(found[0]->isVisible());
    const std::string out = qvtest::MakeTempDir() + "/out.pdf";
    // Saved under a new name, which leaves the input untouched for the count below.
    rig.Viewer->SaveToFile(QString::fromStdString(out));
    const std::string probe = qvtest::ToolPath("pdfprobe", "QV_PDFPROBE");
    // Counts annotations by the quoted type name in the probe's JSON output. The check inside is
    // EXPECT because ASSERT returns without a value, which a lambda returning a number cannot do.
    auto count = [&](const std::string& File) {
        std::string json;
        EXPECT_EQ(RunCommand("'" + probe + "' --annots '" + File + "'", &json), 0);
        size_t n = 0;
        for (size_t at = json.find("\"FileAttachment\""); at != std::string::npos; at = json.find("\"FileAttachment\"", at + 1))
            ++n;
        return n;
    };
    // One is added to the saved file's count, not taken from the input's: the counts are unsigned,
    // and 0 - 1 would wrap to a huge number.
    EXPECT_EQ(count(out) + 1, count(in));
}

// A page with /Rotate R and a square of /Rotate D at [100 600 200 700]; the widget's place. With
// Boxes, the page's box entries instead of its media box [0 0 612 792], and the square moved
// by (Dx, Dy) with them.
QRect PlacedSquare(int PageRotate, int AnnotRotate, const std::string& Boxes = "/MediaBox [0 0 612 792]",
                   int Dx = 0, int Dy = 0)
{
    const auto n = [](int V) { return std::to_string(V); };
    // The offsets move both corners of the rectangle, so the square stays 100 points wide and high
    // wherever the box lies.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R " + Boxes + " /Rotate " + n(PageRotate) + " /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [" + n(100 + Dx) + " " + n(600 + Dy) + " " + n(200 + Dx) + " " +
            n(700 + Dy) + "] /Rotate " + n(AnnotRotate) + " >>"};
    TAnnotRig rig;
    EXPECT_TRUE(rig.Open(qvtest::PdfOfObjects(objects)));
    // A fixed scale makes the places from separate calls comparable; a zoom fitted to the window
    // could differ between an upright and a turned page.
    rig.Viewer->SetZoomType(sztActualSize);
    auto widgets = rig.Widgets<TqvGenericAnnotWidget>(1);
    // An empty rectangle means that the document did not give exactly one widget. The rectangle is
    // returned by value, as the rig and its widgets end with this function.
    return widgets.size() == 1 ? widgets[0]->geometry() : QRect();
}

TEST(AnnotWidgets, PlacementFollowsBothRotations)
{
    const QRect plain = PlacedSquare(0, 0);
    // Without this check, two failed placements would both be empty and compare equal below.
    ASSERT_FALSE(plain.isEmpty());
    // Either angle alone leaves the placement unrotated.
    EXPECT_EQ(PlacedSquare(0, 90), plain);
    // Only the size is compared here, since turning the page moves the square to another place on
    // it.
    EXPECT_EQ(PlacedSquare(90, 0).size(), plain.size());
    // Both non-zero: the annotation's angle chooses; 90 and 270 swap the sides.
    EXPECT_EQ(PlacedSquare(90, 90).size(), plain.size().transposed());
    EXPECT_EQ(PlacedSquare(180, 180).size(), plain.size());
    EXPECT_EQ(PlacedSquare(270, 270).size(), plain.size().transposed());
}

// The square keeps its place on the page shown wherever the page's box lies: below zero, or a
// crop box inside a larger media box.
TEST(AnnotWidgets, PlacementFollowsThePagesBox)
{
    const QRect plain = PlacedSquare(0, 0);
    ASSERT_FALSE(plain.isEmpty());
    // The box is still 612 by 792 with its corner at (-300, -1000). The square moves to [-200 -400
    // -100 -300], again 100 points from the left edge and 600 from the bottom.
    EXPECT_EQ(PlacedSquare(0, 0, "/MediaBox [-300 -1000 312 -208]", -300, -1000), plain);
    // The crop box sets the origin. Measured from the media box's corner at (-400, -1100), the
    // square would lie 100 points too far right and up.
    EXPECT_EQ(PlacedSquare(0, 0, "/MediaBox [-400 -1100 612 792] /CropBox [-300 -1000 312 -208]", -300, -1000), plain);
    EXPECT_EQ(PlacedSquare(0, 0, "/MediaBox [0 0 700 900] /CropBox [50 40 662 832]", 50, 40), plain);
}

TEST(AnnotWidgets, HighlightsDrawnAtTheirOpacity)
{
    QV_REQUIRE_CORPUS();
    TAnnotRig rig;
    ASSERT_TRUE(rig.OpenFile(CorpusFile("files/pdfjs-issue7014.pdf")));
    auto widgets = rig.Widgets<TqvGenericAnnotWidget>(1);
    ASSERT_FALSE(widgets.empty());
    int checked = 0;
    for (TqvGenericAnnotWidget* w : widgets) {
        const Bytes& record = w->EMFStream();
        // Annotations without a recorded appearance have nothing to compare with, and those under
        // 4 pixels wide or high are passed over.
        if (record.empty() || w->width() < 4 || w->height() < 4)
            continue;
        // Highlights at 100/255 over the page; underlines and strike-outs opaque.
        const bool highlight = w->Annotation()->GetAnnot()->GetAnnotType() == annotHighlight;
        const double a = highlight ? 100.0 / 255.0 : 1.0;
        EXPECT_NEAR(w->AppearanceOpacity(), a, 1e-9);
        QImage drawn(w->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        // With DrawChildren alone the widget's own background is left out, so the white fill shows
        // through the half-transparent drawing.
        w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage opaque(w->size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        {
            QPainter p(&opaque);
            // The reference image plays the same record at full strength and the same size. The
            // enclosing block ends the painter before the pixels are read.
            TGPMetafile::Read(record.data(), record.size())->Play(p, QRectF(opaque.rect()));
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb d = drawn.pixel(x, y), o = opaque.pixel(x, y);
                // What a channel of the opaque image becomes over white at opacity a. For a
                // highlight, c = 0 gives 255 - 100 = 155 and c = 255 stays 255; with a = 1 the
                // value is c itself.
                auto mix = [&](int c) { return int(std::lround(255 * (1 - a) + c * a)); };
                // The largest difference over all pixels and channels is kept, so that one check
                // per widget is enough and a bad drawing does not print thousands of failures.
                worst = std::max({worst, std::abs(qRed(d) - mix(qRed(o))), std::abs(qGreen(d) - mix(qGreen(o))),
                                  std::abs(qBlue(d) - mix(qBlue(o)))});
            }
        EXPECT_LE(worst, 2);
        // Only highlights are counted, so the final check fails if the page yielded nothing but
        // opaque marks.
        checked += highlight;
    }
    EXPECT_GT(checked, 0);
}

// A highlight without appearance (every other viewer draws its own): the widget draws the
// quadrilaterals in /C at the highlight opacity, on a plain page and on a turned one.
TEST(AnnotWidgets, HighlightWithoutAppearanceDrawnFromItsPoints)
{
    for (int turn : {0, 90}) {
        SCOPED_TRACE(turn);
        const std::string dir = qvtest::MakeTempDir();
        // The left half of the box is highlighted, the right half is not.
        const std::string pdf = qvtest::PdfOfObjects(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + std::to_string(turn) +
                 " /Annots [4 0 R] >>",
             "<< /Type /Annot /Subtype /Highlight /Rect [100 652 300 692] /F 4 /C [0 0 1] "
             "/QuadPoints [100 692 200 692 100 652 200 652] >>"});
        qvtest::WriteFileBytes(dir + "/out.pdf", Bytes(pdf.begin(), pdf.end()));
        TAnnotRig rig;
        ASSERT_TRUE(rig.OpenFile(dir + "/out.pdf"));
        auto widgets = rig.Widgets<TqvGenericAnnotWidget>(1);
        ASSERT_EQ(widgets.size(), 1u);
        TqvGenericAnnotWidget* w = widgets[0];
        // Shows that the widget has no recorded appearance to play, so what is rendered next must
        // come from /QuadPoints and /C.
        EXPECT_TRUE(w->EMFStream().empty());
        QImage drawn(w->size(), QImage::Format_RGB32);
        drawn.fill(Qt::white);
        w->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // Blue at 100/255 over white, and white where no quadrilateral is.
        const int mixed = int(std::lround(255 * (1 - 100.0 / 255.0)));
        // Turning the page clockwise by 90 degrees brings its left side to the top, so the
        // highlighted half becomes the upper one and the sample moves from a quarter of the width
        // to a quarter of the height.
        const QPoint inside = turn == 0 ? QPoint(drawn.width() / 4, drawn.height() / 2)
                                        : QPoint(drawn.width() / 2, drawn.height() / 4);
        const QPoint outside = turn == 0 ? QPoint(drawn.width() * 3 / 4, drawn.height() / 2)
                                         : QPoint(drawn.width() / 2, drawn.height() * 3 / 4);
        const QRgb in = drawn.pixel(inside), out = drawn.pixel(outside);
        EXPECT_NEAR(qRed(in), mixed, 2);
        EXPECT_NEAR(qGreen(in), mixed, 2);
        EXPECT_NEAR(qBlue(in), 255, 2);
        // No tolerance here: outside the quadrilateral nothing may be painted, not even faintly.
        EXPECT_EQ(out, qRgb(255, 255, 255));
    }
}

} // namespace

namespace {

TEST(AnnotWidgets, SaveAttachmentKeepsTheFileClosedAndPlain)
{
    QV_REQUIRE_CORPUS();
    qvtest::TScopedRecordingUi ui;
    TAnnotRig rig;
    ASSERT_TRUE(rig.OpenFile(CorpusFile("files/qpdf-fields-two-pages.pdf")));
    std::vector<TqvAttachmentAnnotWidget*> found;
    for (int p = 1; p <= rig.Doc.GetPageCount() && found.empty(); ++p)
        found = rig.Widgets<TqvAttachmentAnnotWidget>(p);
    ASSERT_FALSE(found.empty());
    // A target that was executable does not stay so.
    const QString target = QString::fromStdString(qvtest::MakeTempDir()) + "/saved.txt";
    {
        // The block closes the file before the save, which then meets an existing target with the
        // owner's execute bit set.
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The recorder hands this name out as the answer to the next file dialog; it has to be queued
    // before SaveAttachment asks.
    ui->FileNames.push_back(target);
    found[0]->SaveAttachment();
    EXPECT_EQ(ui->Calls, std::vector<std::string>{"save:Save Embedded File to Disk"}); // saved, not opened
    // The mask 0111 covers the execute bits of owner, group and others.
    EXPECT_EQ(PermissionsOf(target) & 0111, 0u);
    // Guards against a save that merely truncated the existing file.
    EXPECT_FALSE(qvtest::ReadFileBytes(target.toStdString()).empty());
}

} // namespace
