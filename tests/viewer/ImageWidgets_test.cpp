// Image widgets over page images: copying and saving against pdfimages, selection, and the modes
// and rotations in which they stand aside.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>

#include <string>

#include "support/RecordingUiServices.h"
#include "support/RenderSupport.h"
#include "support/ViewerSupport.h"
#include "viewer/qvPageElementWidget.h"

namespace {

using namespace qv;
using qvtest::CorpusFile;
using qvtest::RunCommand;
using qvtest::TViewerRig;

struct TImageRig : TViewerRig {
    explicit TImageRig(const std::string& Path)
    {
        SetClientSize(800, 700);
        Viewer->SetAllowImageCopy(true);
        Viewer->SetViewerMode(vmSelect);
        EXPECT_TRUE(OpenFile(Path));
        Viewer->SetZoomType(sztActualSize);
    }
    std::vector<TqvImageElement*> Widgets(int Page = 1)
    {
        std::vector<TqvImageElement*> out;
        if (TqvPageSurface* s = Viewer->PageManager().GetSurface(Page))
            for (TqvPDFViewerWidget* w : s->WidgetList().Items())
                if (auto* i = dynamic_cast<TqvImageElement*>(w))
                    out.push_back(i);
        return out;
    }
};

// The first image pdfimages writes with Options (-j keeps JPEGs, -png decodes the rest).
QImage PdfimagesFirst(const std::string& Pdf, const std::string& Options)
{
    const std::string dir = qvtest::MakeTempDir();
    if (RunCommand("pdfimages " + Options + " -f 1 -l 1 '" + Pdf + "' '" + dir + "/img'") != 0)
        return {};
    const QStringList files = QDir(QString::fromStdString(dir)).entryList({"img-000.*"}, QDir::Files);
    return files.isEmpty() ? QImage() : QImage(QString::fromStdString(dir) + "/" + files.first());
}

void CheckCopy(const std::string& Pdf, const std::string& PdfimagesOptions)
{
    SCOPED_TRACE(Pdf);
    TImageRig rig(Pdf);
    const auto widgets = rig.Widgets();
    ASSERT_FALSE(widgets.empty());
    QClipboard* clip = QGuiApplication::clipboard();
    clip->clear();
    widgets[0]->CopyImage();
    const QImage first = clip->image();
    widgets[0]->CopyImage();
    const QImage second = clip->image();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(qvtest::MaxChannelDiff(first, second), 0);
    const QImage oracle = PdfimagesFirst(Pdf, PdfimagesOptions);
    ASSERT_FALSE(oracle.isNull());
    EXPECT_LE(qvtest::MaxChannelDiff(first, oracle), 2);
}

TEST(ImageWidgets, CopyGivesThePdfimagesPicture)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdfimages"));
    CheckCopy(CorpusFile("files/sample-pdflatex-image.pdf"), "-j");
    CheckCopy(CorpusFile("files/sample-grayscale-image.pdf"), "-png");
    if (qvtest::NeedTool("convert") && qvtest::NeedTool("img2pdf")) {
        const std::string dir = qvtest::MakeTempDir();
        ASSERT_EQ(RunCommand("convert -size 64x48 gradient:red-blue -colorspace CMYK '" + dir + "/cmyk.jpg' && img2pdf '" +
                             dir + "/cmyk.jpg' -o '" + dir + "/cmyk.pdf'"),
                  0);
        CheckCopy(dir + "/cmyk.pdf", "-j");
    }
}

TEST(ImageWidgets, SaveWritesABitmapOfTheImageSize)
{
    QV_REQUIRE_CORPUS();
    qvtest::TScopedRecordingUi ui;
    TImageRig rig(CorpusFile("files/sample-pdflatex-image.pdf"));
    const auto widgets = rig.Widgets();
    ASSERT_FALSE(widgets.empty());
    const std::string dir = qvtest::MakeTempDir();
    ui->FileNames.push_back(QString::fromStdString(dir + "/out")); // the extension is added
    widgets[0]->SaveImage();
    ASSERT_TRUE(QFile::exists(QString::fromStdString(dir + "/out.bmp")));
    std::string size;
    if (qvtest::NeedTool("identify")) {
        ASSERT_EQ(RunCommand("identify -format '%m %w %h' '" + dir + "/out.bmp'", &size), 0);
        EXPECT_EQ(size, "BMP3 300 200");
    }
    // Cancelling writes nothing.
    widgets[0]->SaveImage();
    EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList(QDir::Files).size(), 1);
}

TEST(ImageWidgets, SelectionMenuAndModes)
{
    QV_REQUIRE_CORPUS();
    TImageRig rig(CorpusFile("files/sample-pdflatex-image.pdf"));
    auto widgets = rig.Widgets();
    ASSERT_FALSE(widgets.empty());
    TqvImageElement* w = widgets[0];
    EXPECT_TRUE(w->isEnabled());
    EXPECT_FALSE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The widget covers the image: 300 × 200 at 72 dpi shown at 96, with the 2-pixel margin.
    EXPECT_EQ(w->width(), 402);
    EXPECT_EQ(w->height(), 269);

    // A right click on an unselected image: no menu, no selection.
    w->DoOnMouseDown(w, Qt::RightButton, {}, 1, 1);
    EXPECT_FALSE(w->PopupEnabled());
    EXPECT_FALSE(w->Selected());
    // A left click selects; a right click then keeps it and allows the menu.
    w->DoOnMouseDown(w, Qt::LeftButton, {ssLeft}, 1, 1);
    EXPECT_TRUE(w->Selected());
    w->DoOnMouseDown(w, Qt::RightButton, {ssRight}, 1, 1);
    EXPECT_TRUE(w->Selected());
    EXPECT_TRUE(w->PopupEnabled());
    // The viewer's clearing of its internal highlight deselects.
    rig.Viewer->ClearInternalHighlightRegions();
    EXPECT_FALSE(w->Selected());

    // "Hand Tool" switches the viewer and deselects; the widgets stand aside in that mode.
    w->DoOnMouseDown(w, Qt::LeftButton, {ssLeft}, 1, 1);
    QList<QAction*> items = w->PopUp()->actions();
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items[TqvImageElement::miRotate]->text(), "Rotate Clockwise");
    items[TqvImageElement::miHand]->trigger();
    EXPECT_EQ(rig.Viewer->ViewerMode(), vmHand);
    EXPECT_FALSE(w->Selected());
    for (TqvImageElement* e : rig.Widgets()) {
        EXPECT_FALSE(e->isEnabled());
        EXPECT_TRUE(e->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // "Rotate Clockwise" and "Print" change nothing.
    rig.Viewer->SetViewerMode(vmSelect);
    const double zoom = rig.Viewer->Zoom();
    w = rig.Widgets()[0];
    w->PopUp()->actions()[TqvImageElement::miRotate]->trigger();
    w->PopUp()->actions()[TqvImageElement::miPrint]->trigger();
    EXPECT_EQ(rig.Viewer->RotationAngle(), ra0);
    EXPECT_EQ(rig.Viewer->Zoom(), zoom);
    EXPECT_TRUE(w->isEnabled());
    // A turned view disables them too, and a click there selects nothing.
    rig.Viewer->SetRotationAngle(raCW90);
    for (TqvImageElement* e : rig.Widgets()) {
        EXPECT_FALSE(e->isEnabled());
        e->DoOnMouseDown(e, Qt::LeftButton, {ssLeft}, 1, 1);
        EXPECT_FALSE(e->Selected());
    }
}

} // namespace
