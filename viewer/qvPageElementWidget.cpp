/*
 * Shows the images of a PDF page as widgets that can be selected, copied and saved. The base
 * widget places itself over its element and takes mouse input only while the viewer is in select
 * mode and unturned. The image widget adds a hover outline, a press that selects, and a context
 * menu whose items act on the image or on the viewer. A press and the placement update both set
 * the flag that decides whether the menu may open. The registration function at the end makes the
 * image widget the class used for image elements.
 */
#include "viewer/qvPageElementWidget.h"

#include <QBuffer>
#include <QClipboard>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include "components/qvPDFClasses.h"
#include "platform/qt/BmpWriter.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/UiServices.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvWidgetManager.h"

namespace qv {

// ---- TqvContentWidget ----

TqvContentWidget::TqvContentWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer),
      FPageSurface(dynamic_cast<TqvPageSurface*>(AOwner))
{
}

TqvContentWidget::~TqvContentWidget() = default;

// Null when the page element is of another class, so callers have to test the result.
TqvPDFPageElement* TqvContentWidget::Element() const
{
    return dynamic_cast<TqvPDFPageElement*>(PageElement());
}

// Empty here: images have no form value or input to activate, and TqvImageElement gets its hover
// effect through the OnMouseEnter and OnMouseLeave callbacks instead.
void TqvContentWidget::setFormValue(QObject*) {}
void TqvContentWidget::ActivateInput() {}
void TqvContentWidget::DoOnMouseEnter(QObject*) {}
void TqvContentWidget::DoOnMouseLeave(QObject*) {}

// Recomputes bounds, cursor and mouse handling from the element and the viewer's present state, so
// it has to run again after a change of zoom, rotation or mode. With a transformed origin of (100,
// 50) and size of (200, 80), the rectangle runs from (98, 48) to (300, 130).
void TqvContentWidget::UpdateWidget()
{
    auto* e = dynamic_cast<TqvPDFImageElement*>(Element());
    if (!FViewer || !e)
        return;
    const TPageIndex page = FPageSurface ? FPageSurface->ConnectedPage() : 0;
    QPoint p(Rnd(e->GetX()), Rnd(e->GetY()));
    QPoint s(Rnd(e->GetScaledWidth()), Rnd(e->GetScaledHeight()));
    FViewer->GetTransformedPoint(p, page);
    FViewer->GetTransformedPoint(s, page);
    // A margin on the left and top edges only, as the outline is drawn inside.
    SetRect(double(p.x()) - 2, double(p.y()) - 2, double(p.x()) + s.x(), double(p.y()) + s.y());
    // Only the select mode on an unturned view works with images; otherwise clicks go to the page.
    const bool active = FViewer->ViewerMode() == vmSelect && FViewer->RotationAngle() == ra0;
    // An inactive image borrows the page's cursor, so the pointer does not change while it crosses
    // the image.
    if (active)
        setCursor(Qt::ArrowCursor);
    else if (FPageSurface)
        setCursor(FPageSurface->cursor());
    FPopupEnabled = active;
    setEnabled(active);
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
    update();
}

// An ignored event goes on to the parent widget, which leaves the page free to answer with a menu
// of its own.
void TqvContentWidget::contextMenuEvent(QContextMenuEvent* Event)
{
    if (FPopupEnabled && FPopUp) {
        FPopUp->popup(Event->globalPos());
        Event->accept();
        return;
    }
    Event->ignore();
}

// ---- TqvImageElement ----

TqvImageElement::TqvImageElement(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvContentWidget(APageElement, AOwner, AViewer)
{
    SetPenColor(clGray);
    SetBrushStyle(bsClear);
    SetPenStyle(psClear);
    if (FViewer && FViewer->ViewerMode() == vmSelect && FViewer->RotationAngle() == ra0)
        setCursor(Qt::ArrowCursor);
    SetPenMode(pmMask);
    // As a child of this widget, the menu is destroyed with it.
    FPopUp = new QMenu(this);
    struct Item {
        const char* Caption;
        void (TqvImageElement::*Handler)();
        bool Radio;
    };
    // MarkMode finds actions by their position in this table, and separators count: Select Tool is
    // action 4. A row added or moved here needs the mi constants changed to match.
    static constexpr Item kItems[] = {
        {"Copy Image", &TqvImageElement::CopyImage, false},
        {"Save Image", &TqvImageElement::SaveImage, false},
        {"Clear Selection", &TqvImageElement::ClearSelection, false},
        {"-", nullptr, false},
        {"Select Tool", &TqvImageElement::SelectMode, true},
        {"Hand Tool", &TqvImageElement::HandMode, true},
        {"Zoom Tool", &TqvImageElement::ZoomMode, true},
        {"Snapshot Tool", &TqvImageElement::Snapshot, true},
        {"Highlight Tool", &TqvImageElement::HighlightMode, true},
        {"-", nullptr, false},
        {"Reset Viewer", &TqvImageElement::ResetViewer, false},
        {"Rotate Clockwise", &TqvImageElement::Rotate, false},
        {"Zoom in", &TqvImageElement::ZoomIn, false},
        {"Zoom out", &TqvImageElement::ZoomOut, false},
        {"-", nullptr, false},
        {"Print", &TqvImageElement::PrintDoc, false},
    };
    // The group is exclusive, so checking one tool unchecks the one before.
    auto* tools = new QActionGroup(FPopUp);
    for (const Item& item : kItems) {
        if (!item.Handler) {
            FPopUp->addSeparator();
            continue;
        }
        QAction* a = FPopUp->addAction(QString::fromLatin1(item.Caption));
        const auto handler = item.Handler;
        QObject::connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        if (item.Radio) {
            a->setCheckable(true);
            tools->addAction(a);
        }
    }
    FPopUp->actions()[miSelect]->setChecked(true);
    OnMouseEnter = [this](QObject* Sender) { Highlight(Sender); };
    OnMouseLeave = [this](QObject* Sender) { RemoveHighlight(Sender); };
}

// setChecked does not emit triggered, so marking a tool never runs its handler.
void TqvImageElement::MarkMode(int AItem)
{
    FPopUp->actions()[AItem]->setChecked(true);
}

// A press selects the image, except that a right press on an unselected one only turns the menu
// off. The menu is therefore offered on images already selected.
void TqvImageElement::DoOnMouseDown(QObject*, Qt::MouseButton Button, TShiftState, int, int)
{
    if (!FViewer || FViewer->ViewerMode() != vmSelect || FViewer->RotationAngle() != ra0 ||
        (Button == Qt::RightButton && !Selected())) {
        FPopupEnabled = false;
        return;
    }
    switch (FViewer->ViewerMode()) {
    case vmSelect: MarkMode(miSelect); break;
    case vmHand: MarkMode(miHand); break;
    case vmZoom: MarkMode(miZoom); break;
    case vmSnapshot: MarkMode(miSnapshot); break;
    case vmHighlight: MarkMode(miHighlight); break;
    default: break;
    }
    // Clearing the internal highlight deselects every image widget of the visible pages, this one too.
    FViewer->ClearInternalHighlightRegions();
    FViewer->ClearHighlightRegions();
    FViewer->ClearSelectedRegions();
    FPopupEnabled = true;
    // The selected look comes after the clearing calls, which would otherwise take it off again.
    SetBrushColor(clSelected);
    SetPenWidth(3);
    SetPenStyle(psSolid);
    update();
}

void TqvImageElement::Highlight(QObject*)
{
    if (!FViewer || FViewer->ViewerMode() != vmSelect || FViewer->RotationAngle() != ra0)
        return;
    SetPenWidth(3);
    SetPenStyle(psDashDotDot);
}

// A selected image keeps its outline when the mouse leaves.
void TqvImageElement::RemoveHighlight(QObject*)
{
    if (!FViewer || FViewer->ViewerMode() != vmSelect || FViewer->RotationAngle() != ra0 || Selected())
        return;
    SetPenStyle(psClear);
}

void TqvImageElement::RemoveFocus()
{
    SetPenStyle(psClear);
    // White under the mask pen leaves the page as it is.
    SetBrushColor(clWhite);
}

// Returns a null image when there is no image stream or it cannot be decoded; both callers test
// for that.
QImage TqvImageElement::DecodedImage() const
{
    auto* e = dynamic_cast<TqvPDFImageElement*>(Element());
    if (!e || !e->GetImage())
        return {};
    TMemoryStream* s = e->GetImage();
    s->SetPosition(0);
    // This constructor copies the bytes, so decoding does not depend on the stream's memory
    // afterwards.
    const QByteArray data(reinterpret_cast<const char*>(s->Memory()), static_cast<qsizetype>(s->GetSize()));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, e->GetisJPEG() ? "jpeg" : "bmp");
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // RGB32 has no alpha channel, so the clipboard and the file writer get the same opaque 32-bit
    // layout whatever the source format.
    return image.convertToFormat(QImage::Format_RGB32);
}

void TqvImageElement::CopyImage()
{
    const QImage image = DecodedImage();
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image);
}

void TqvImageElement::SaveImage()
{
    const QString name = UiServices().SaveFileName(QStringLiteral("Save Image"), QStringLiteral("Bitmap (*.bmp)"), QString());
    if (name.isEmpty())
        return;
    // "photo" becomes "photo.bmp"; a name that already has a suffix is kept as typed.
    QString file = name;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".bmp");
    const QImage image = DecodedImage();
    // The null test comes first, so a failed decode writes no file and ends in the same message as
    // a failed write.
    if (image.isNull() || !SaveBmp(image, file.toStdString()))
        UiServices().Message(QStringLiteral("Cannot save the image to %1").arg(file), mtError, mbOK);
}

void TqvImageElement::SelectMode()
{
    if (FViewer)
        FViewer->SetViewerMode(vmSelect);
    MarkMode(miSelect);
}

// Leaving select mode also drops this image's outline and selection colour, as do the other tool
// handlers below; SelectMode keeps them.
void TqvImageElement::HandMode()
{
    if (FViewer)
        FViewer->SetViewerMode(vmHand);
    MarkMode(miHand);
    RemoveFocus();
}

void TqvImageElement::ZoomMode()
{
    if (FViewer)
        FViewer->SetViewerMode(vmZoom);
    MarkMode(miZoom);
    RemoveFocus();
}

void TqvImageElement::Snapshot()
{
    MarkMode(miSnapshot);
    if (FViewer)
        FViewer->SetViewerMode(vmSnapshot);
    RemoveFocus();
}

void TqvImageElement::HighlightMode()
{
    if (FViewer)
        FViewer->SetViewerMode(vmHighlight);
    MarkMode(miHighlight);
    RemoveFocus();
}

// Drops all regions and returns to actual size and no rotation, but sets no viewer mode, so the
// chosen tool is not reset here.
void TqvImageElement::ResetViewer()
{
    if (!FViewer)
        return;
    FViewer->ClearAllRegions();
    FViewer->SetZoomType(sztActualSize);
    FViewer->SetRotationAngle(ra0);
    FViewer->Update();
}

void TqvImageElement::ZoomIn()
{
    if (FViewer)
        FViewer->ZoomIn();
}

void TqvImageElement::ZoomOut()
{
    if (FViewer)
        FViewer->ZoomOut();
}

// Nothing registers the class at load time: it takes effect only once this function is called.
void RegisterPageElementWidgets()
{
    SetImageWidgetClass(WidgetClassOf<TqvImageElement>());
}

} // namespace qv
