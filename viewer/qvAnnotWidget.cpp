/*
 * Shows the annotations of a PDF page as widgets lying on the page surface, and acts on clicks,
 * double clicks and menus. UpdateWidget turns an annotation's rectangle into a place on the
 * surface, through the page's visible box, the viewer's transform and the rotations. Links jump to
 * a page or open a checked address, and attachments are written out under a cleaned name. Other
 * annotations are drawn from their appearance, recorded once as a metafile and played into the
 * widget's rectangle on each paint, with text or simple markup as the fallback.
 * RegisterAnnotWidgets ties the widget classes to the model classes, and its order matters.
 */
#include "viewer/qvAnnotWidget.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QFontDatabase>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "authoring/PDAction.h"
#include "authoring/PDAnnot.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "components/qvExPDFDoc.h"
#include "components/qvExProPDFDoc.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "platform/qt/GPGraphics.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/UiServices.h"
#include "viewer/qvPDFCacheManager.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvWidgetManager.h"

namespace qv {

// The result is 0 to 359 for any input. The remainder keeps the sign of A in C++, so -90 stays -90
// and needs the added turn to become 270, while 450 gives 90 directly.
int NormalizeAngle(int A)
{
    const int r = A % 360;
    return r < 0 ? r + 360 : r;
}

// Lines of the form key=family, where the key is the family name without its spaces: "DejaVu Sans"
// gives "DejaVuSans=DejaVu Sans". keys and lines run in parallel, so an index found in one is good
// for the other.
std::vector<std::string> BuildFontNameMap()
{
    std::vector<std::string> lines;
    std::vector<std::string> keys;
    for (const QString& family : QFontDatabase::families()) {
        QString key = family;
        key.remove(QLatin1Char(' '));
        const std::string k = key.toStdString();
        // A later family with the same key replaces the value.
        bool replaced = false;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == k) {
                lines[i] = k + "=" + family.toStdString();
                replaced = true;
            }
        if (!replaced) {
            keys.push_back(k);
            lines.push_back(k + "=" + family.toStdString());
        }
    }
    return lines;
}

// Makes a plain file name out of one that comes from the document, so that it cannot point to
// another folder. For example "docs/-re..port.pdf" loses its folder, then the double dot, then the
// leading dash, and ends as "report.pdf". The result is never empty.
QString CleanAttachmentName(const QString& AName)
{
    QString name = AName;
    // Both separators count on every platform, since the file may have been written on another
    // one.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    // Surrogates are dropped with the control and format characters, so a character stored as a
    // pair vanishes whole. The shortening below can then cut one unit at a time without splitting
    // a pair.
    for (QChar c : name)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.category() != QChar::Other_Control &&
            c.category() != QChar::Other_Format && c.category() != QChar::Other_Surrogate)
            clean.append(c);
    // Dots go in pairs, so a single dot, as before an extension, stays: "a...b" becomes "a.b".
    while (clean.contains(QLatin1String("..")))
        clean.replace(QLatin1String(".."), QString());
    while (clean.startsWith(QLatin1Char('-')) || clean.startsWith(QLatin1Char(' ')))
        clean.remove(0, 1);
    // File names are limited to 255 bytes, the prefix included.
    while (clean.toUtf8().size() > 200)
        clean.chop(1);
    // Reached by a name that ends in a separator or held nothing but dropped characters.
    if (clean.isEmpty() || clean == QLatin1String("."))
        clean = QStringLiteral("attachment");
    return clean;
}

// The user's runtime folder is preferred, with the temporary folder where the system has none. An
// empty result means that the private folder could not be made, and callers must test for it
// before writing.
QString AttachmentFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/velquor-attachments");
    return MakePrivateFolder(QFile::encodeName(folder).toStdString()) ? folder : QString();
}

bool IsOpenableUrl(const QString& AUrl)
{
    // Checked on the raw text, before QUrl parses it: spaces and control characters are refused
    // rather than encoded.
    for (QChar c : AUrl)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
            return false;
    const QUrl url(AUrl, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// An object that is not an annotation gives an all-zero rectangle.
TqvRect AnnotWidgetRect(TqvObject* AAnnotation)
{
    auto* a = dynamic_cast<TqvPDFAnnotation*>(AAnnotation);
    if (!a)
        return {};
    return {a->GetRectLeft(), a->GetRectTop(), a->GetRectRight(), a->GetRectBottom()};
}

// ---- TqvAnnotWidget ----

TqvAnnotWidget::TqvAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer),
      FPageSurface(dynamic_cast<TqvPageSurface*>(AOwner))
{
    // The place set here is only a first one: it leaves out the page's visible box, the rotations
    // and the viewer's transform, which UpdateWidget applies. FPageSurface is null when the owner
    // is not a page surface, so later uses test it.
    setCursor(Qt::PointingHandCursor);
    if (TqvPDFAnnotation* a = Annotation()) {
        SetBrushColor(a->GetBackgroundColor());
        SetBrushStyle(bsSolid);
        SetRect(Rnd(PointsToPixels(a->GetRectLeft())), Rnd(PointsToPixels(a->GetRectTop())),
                Rnd(PointsToPixels(a->GetRectRight())), Rnd(PointsToPixels(a->GetRectBottom())));
    }
}

// Null when the page element is missing or is not an annotation, so callers test it.
TqvPDFAnnotation* TqvAnnotWidget::Annotation() const
{
    return dynamic_cast<TqvPDFAnnotation*>(PageElement());
}

// Works on two opposite corners: shift to the visible box, convert to pixels, pass through the
// viewer's transform, then turn for the annotation's own rotation. Without a surface, viewer or
// document, the steps that need them are skipped.
void TqvAnnotWidget::UpdateWidget()
{
    TqvPDFAnnotation* a = Annotation();
    if (!a)
        return;
    // The wrapper gives x in PDF space and y down from the page height: the page's visible box
    // (below zero, or a crop box off the origin) moves them onto the page as shown.
    double dx = 0, dy = 0;
    if (FPageSurface && FViewer && FViewer->PDFDocument()) {
        const TqvRect box = FViewer->PDFDocument()->GetPageVisibleBox(FPageSurface->ConnectedPage(), muPoints);
        // With a visible box that starts at x = 50, an annotation at x = 60 lies 10 points from
        // the shown left edge.
        dx = -box.Left;
        dy = box.Top;
    }
    auto px = [](double V) { return std::abs(Rnd(PointsToPixels(V))); };
    QPoint p1(px(a->GetRectLeft() + dx), px(a->GetRectTop() + dy));
    QPoint p2(px(a->GetRectRight() + dx), px(a->GetRectBottom() + dy));
    if (FPageSurface && FViewer) {
        FViewer->GetTransformedPoint(p1, FPageSurface->ConnectedPage());
        FViewer->GetTransformedPoint(p2, FPageSurface->ConnectedPage());
    }
    int r = 0;
    if (FPageSurface && FViewer && FViewer->PDFDocument())
        r = NormalizeAngle(FViewer->PDFDocument()->GetPageRotate(FPageSurface->ConnectedPage()));
    const int d = NormalizeAngle(static_cast<int>(a->GetRotate()));
    TqvRect rect{double(p1.x()), double(p1.y()), double(p2.x()), double(p2.y())};
    // Applies only when the page and the annotation are both turned; with either at 0 the
    // transformed corners are used as they are.
    if (r != 0 && d != 0 && FPageSurface) {
        const double w = FPageSurface->width(), h = FPageSurface->height();
        switch (d) {
        // On a surface 600 wide, corners (10, 20) and (50, 40) become left 560, top 10, right 580,
        // bottom 50: the box of 40 by 20 now stands 20 wide and 40 high.
        case 90: rect = {w - p2.y(), double(p1.x()), w - p1.y(), double(p2.x())}; break;
        case 180: rect = {w - p2.x(), h - p2.y(), w - p1.x(), h - p1.y()}; break;
        case 270: rect = {double(p1.y()), h - p2.x(), double(p2.y()), h - p1.x()}; break;
        default: break; // other angles: unrotated
        }
    }
    // The transform may leave the corners in either order; SetRect sorts them for the widget's
    // geometry.
    SetRect(rect);
    update();
}

// ---- TqvLinkAnnotWidget ----

TqvLinkAnnotWidget::TqvLinkAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvAnnotWidget(APageElement, AOwner, AViewer)
{
    SetShape(wsRectangle);
    setCursor(Qt::PointingHandCursor);
    SetPenMode(pmMask);
    SetPenStyle(psClear);
    // Replaces the solid brush set by the base constructor, which would cover the page text under
    // the link.
    SetBrushStyle(bsClear);
    if (TqvPDFAnnotation* a = Annotation())
        setToolTip(QString::fromStdU16String(a->GetAnnotTitle()));
    // A jump may free this page's surface and the widget with it: it is made once the click is over.
    OnClick = [this](QObject*) {
        // Without a viewer there is no receiver to queue the call on, and FollowLink itself then
        // returns without a jump.
        if (!FViewer) {
            FollowLink();
            return;
        }
        QMetaObject::invokeMethod(
            FViewer, [link = QPointer<TqvLinkAnnotWidget>(this)] {
                // The pointer turns null if the widget was destroyed between the click and this
                // queued call.
                if (link)
                    link->FollowLink();
            },
            Qt::QueuedConnection);
    };
}

void TqvLinkAnnotWidget::mousePressEvent(QMouseEvent* Event)
{
    // The press is the link's: the page under it starts no drag, selection or zoom.
    TqvAnnotWidget::mousePressEvent(Event);
    // Accepted after the base handler, so that whatever it left on the event, Qt does not pass the
    // press on to the parent.
    Event->accept();
}

namespace {

// The page a link's /Dest, else the /D of an action the model made nothing of (one written
// without /S), leads to in the viewer's document (given by page, number or name); 0 when none.
int PageOfLinkDestValue(TqvCustomPDFDocument* Doc, TqvPDAnnot* Annot)
{
    TqvPDDocument* facade = Doc ? Doc->GetPDDocument() : nullptr;
    TqvPDDictionary* dict = Annot ? Annot->Dict() : nullptr;
    if (!facade || !dict)
        return 0;
    // /Dest comes first; the action's /D is read only when there is no /Dest at all.
    TqvPDBaseObject* value = dict->LookUp("Dest");
    if (!value)
        if (TqvPDBaseObject* a = dict->LookUp("A"); a && a->IsDict())
            value = static_cast<TqvPDDictionary*>(a)->LookUp("D");
    return PageOfDestinationValue(facade, value);
}

} // namespace

// Tries the sources in a fixed order: the link's destination, the raw dictionary when the action
// has no model, a go-to action that already knows its page, then the model's action type. Each
// jump is followed at once by a return, and it must stay so, since GoToPage may free this widget.
void TqvLinkAnnotWidget::FollowLink()
{
    auto* link = dynamic_cast<TqvPDFLinkAnnotation*>(PageElement());
    if (!link || !FViewer)
        return;
    // A destination ends the search even when its page number is not above zero; the action is
    // then not tried.
    if (TqvPDFDestination* d = link->GetDestination()) {
        if (d->GetPageNo() > 0)
            FViewer->GoToPage(d->GetPageNo(), 0, 0);
        return;
    }
    TqvPDFAction* action = link->GetAction();
    TqvPDAction* model = action ? action->GetPDAction() : nullptr;
    if (!model) {
        if (const int page = PageOfLinkDestValue(FViewer->PDFDocument(), link->GetAnnot()); page > 0)
            FViewer->GoToPage(page, 0, 0);
        return;
    }
    if (auto* go = dynamic_cast<TqvPDFGoToAction*>(action)) {
        FViewer->GoToPage(go->GetPageNo(), 0, 0);
        return;
    }
    switch (model->GetActionType()) {
    case actionGoTo:
        // Reached by a go-to action whose wrapper is not a TqvPDFGoToAction: its target is looked
        // up in the document, and a result of 0 means no jump.
        if (const int page = PageOfGoTo(model, FViewer->PDFDocument() ? FViewer->PDFDocument()->GetPDDocument() : nullptr);
            page > 0)
            FViewer->GoToPage(page, 0, 0);
        return;
    case actionURI: {
        // Latin-1 maps each byte to one character, so no byte is lost or replaced before the
        // address is checked or shown in the status.
        const QString url = QString::fromLatin1(model->GetURI().c_str());
        // Only web and mail addresses leave the viewer; a file, a program or a script never runs.
        if (IsOpenableUrl(url))
            UiServices().OpenUrl(url);
        else
            FViewer->SetStatus(QStringLiteral("Link not opened: ") + url);
        return;
    }
    default:
        FViewer->SetStatus(QStringLiteral("Link not followed: ") +
                           QString::fromStdString(ActionTypeName(model->GetActionType())) + QStringLiteral(" action"));
        return;
    }
}

// ---- TqvAttachmentAnnotWidget ----

TqvAttachmentAnnotWidget::TqvAttachmentAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvAnnotWidget(APageElement, AOwner, AViewer)
{
    SetShape(wsRectangle);
    setCursor(Qt::PointingHandCursor);
    SetPenMode(pmMask);
    SetPenStyle(psClear);
    OnDblClick = [this](QObject*) { OpenAttachment(); };
    if (auto* f = dynamic_cast<TqvPDFFileAttachment*>(PageElement())) {
        SetBrushColor(f->GetIconColor());
        setToolTip(QString::fromStdU16String(f->GetFileName()));
    }
    // The menu is a child of the widget and is deleted with it. Passing this as the context of the
    // connections cuts them at the same time, so no handler runs on a destroyed widget.
    FMenu = new QMenu(this);
    QObject::connect(FMenu->addAction(QStringLiteral("Open &File")), &QAction::triggered, this, [this] { OpenAttachment(); });
    QObject::connect(FMenu->addAction(QStringLiteral("&Save Embedded File to Disk")), &QAction::triggered, this,
                     [this] { SaveAttachment(); });
    QObject::connect(FMenu->addAction(QStringLiteral("&Remove Attachment")), &QAction::triggered, this,
                     [this] { RemoveAttachment(); });
}

void TqvAttachmentAnnotWidget::contextMenuEvent(QContextMenuEvent* Event)
{
    // popup returns at once, unlike exec, so no nested event loop runs inside this handler.
    FMenu->popup(Event->globalPos());
    Event->accept();
}

void TqvAttachmentAnnotWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintShape(p);
    // A page with a folded corner, drawn: the symbol font of other systems is not here.
    const double h = height() / 1.3, w = h * 0.75;
    // The sheet is centred with sides of 3 to 4. A widget 20 wide and 26 high gets a sheet of 15
    // by 20 at (2.5, 3), with a fold of 4.5.
    const QRectF page((width() - w) / 2, (height() - h) / 2, w, h);
    const double fold = w * 0.3;
    QPolygonF outline;
    outline << page.topLeft() << QPointF(page.right() - fold, page.top()) << QPointF(page.right(), page.top() + fold)
            << page.bottomRight() << page.bottomLeft();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, std::max(1.0, h / 16)));
    p.setBrush(Qt::white);
    p.drawPolygon(outline);
    // The outline only cuts the corner off; these two lines draw the flap that is folded over.
    p.drawPolyline(QPolygonF() << QPointF(page.right() - fold, page.top())
                               << QPointF(page.right() - fold, page.top() + fold)
                               << QPointF(page.right(), page.top() + fold));
}

// False only when the element is not a file attachment. An attachment with no content gives true
// and empty Data, so an empty file can still be opened or saved.
bool TqvAttachmentAnnotWidget::EmbeddedBytes(Bytes& Data) const
{
    auto* f = dynamic_cast<TqvPDFFileAttachment*>(PageElement());
    if (!f)
        return false;
    TMemoryStream stream;
    f->SaveToStream(stream);
    Data.assign(stream.Memory(), stream.Memory() + stream.GetSize());
    return true;
}

// Returns the path of the written copy, or an empty string when nothing was written.
QString TqvAttachmentAnnotWidget::OpenAttachment()
{
    auto* f = dynamic_cast<TqvPDFFileAttachment*>(PageElement());
    Bytes data;
    if (!f || !EmbeddedBytes(data))
        return {};
    const QString folder = AttachmentFolder();
    const QString path = folder + QStringLiteral("/PDFAttachment_") +
                         CleanAttachmentName(QString::fromStdU16String(f->GetFileName()));
    // The folder is tested first, so nothing is written when it could not be made. The path built
    // from an empty folder then serves only the message.
    if (folder.isEmpty() || !WritePrivateFile(QFile::encodeName(path).toStdString(), data.data(), data.size())) {
        UiServices().Message(QStringLiteral("Cannot write the attachment to %1").arg(path), mtError, mbOK);
        return {};
    }
    UiServices().OpenFile(path);
    return path;
}

void TqvAttachmentAnnotWidget::SaveAttachment()
{
    auto* f = dynamic_cast<TqvPDFFileAttachment*>(PageElement());
    if (!f)
        return;
    const QString name = UiServices().SaveFileName(QStringLiteral("Save Embedded File to Disk"), QString(),
                                                   CleanAttachmentName(QString::fromStdU16String(f->GetFileName())));
    // An empty name means that no file was chosen, which is not an error.
    if (name.isEmpty())
        return;
    Bytes data;
    // The result needs no test: it is false only for an element that is not a file attachment, and
    // that was ruled out above.
    EmbeddedBytes(data);
    // QSaveFile writes to a temporary file and puts it in place of the target only at commit. If
    // any step of the chain below fails, the later ones do not run and a file that already had
    // this name keeps its content.
    QSaveFile file(name);
    // Never executable, whatever stood there before.
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther) &&
                    file.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) == qint64(data.size()) &&
                    file.commit();
    if (!ok)
        UiServices().Message(QStringLiteral("Cannot save the attachment to %1").arg(name), mtError, mbOK);
}

void TqvAttachmentAnnotWidget::RemoveAttachment()
{
    hide();
    // Removal is offered by this document class alone, so the cast decides whether the document
    // can do it.
    auto* doc = FViewer ? dynamic_cast<TqvExProPDFDocument*>(FViewer->PDFDocument()) : nullptr;
    if (doc && FPageSurface && Annotation())
        doc->RemoveAnnotation(FPageSurface->ConnectedPage(), *Annotation());
}

// ---- Appearance drawing ----

const Bytes& TqvAppearanceWidget::EMFStream()
{
    // Gives the recorded appearance, or empty bytes when there is none or it could not be drawn.
    // The reference is to a member, so it holds only as long as the widget.
    if (FRecorded)
        return FEMFStream;
    // Set before the work, so a missing or failing appearance is remembered too and is not tried
    // again on every paint.
    FRecorded = true;
    TqvPDFAnnotation* a = Annotation();
    TqvPDAnnot* model = a ? a->GetAnnot() : nullptr;
    if (!model || !model->GetNormalAP())
        return FEMFStream;
    TMemoryStream stream;
    try {
        // The device lives only inside the try block, so it is destroyed before the stream is read
        // below. Keep that order, and keep the stream declared outside, as the device writes to
        // it.
        TqvPDImageDevice device(&stream, true, true, true);
        device.SetTransparantBackground(true);
        device.SetFontList(BuildFontNameMap());
        a->Display(&device, ScreenDPI(), ScreenDPI());
    } catch (const std::exception&) {
        // An appearance that cannot be drawn leaves the widget to its fallback.
        return FEMFStream;
    }
    FEMFStream.assign(stream.Memory(), stream.Memory() + stream.GetSize());
    return FEMFStream;
}

// Highlights are drawn at about 39% so that the text under them stays readable; all other types
// are opaque.
double TqvAppearanceWidget::AppearanceOpacity() const
{
    TqvPDFAnnotation* a = Annotation();
    TqvPDAnnot* model = a ? a->GetAnnot() : nullptr;
    return model && model->GetAnnotType() == annotHighlight ? 100.0 / 255.0 : 1.0;
}

// True means that the appearance has been dealt with; false tells the paint handler to use its
// fallback.
bool TqvAppearanceWidget::DrawAppearance(QPainter& APainter)
{
    const Bytes& data = EMFStream();
    if (data.empty())
        return false;
    const QRectF target(rect());
    // Too small to show anything, but an appearance exists, so the answer is true and no fallback
    // is drawn.
    if (target.width() <= 1 || target.height() <= 1)
        return true;
    const auto record = TGPMetafile::Read(data.data(), data.size());
    if (!record)
        return false;
    APainter.save();
    APainter.setOpacity(AppearanceOpacity());
    // The metafile is fitted to the widget's whole rectangle, so a change of zoom needs no new
    // recording.
    record->Play(APainter, target);
    APainter.restore();
    return true;
}

namespace {

// An entry that is missing or not a number counts as 0, so a damaged array still gives
// coordinates.
double NumberAt(TqvPDArray* A, int K)
{
    TqvPDBaseObject* v = A->Get(K);
    return v && v->IsNumber() ? v->GetNumberValue() : 0;
}

QColor MarkupColour(const TqvPDColorValue& C)
{
    auto unit = [](double V) { return std::clamp(V, 0.0, 1.0); };
    // Components are clamped to 0 to 1, as values from a file may lie outside. CMYK of 0, 0.5, 1,
    // 0.2 leaves k = 0.8 and gives red 0.8, green 0.4, blue 0.
    switch (C.ColorSpace) {
    case TqvPDColorSpaceType::Transparent: return QColor::fromRgbF(1, 1, 0); // no /C: yellow
    case TqvPDColorSpaceType::DeviceCMYK: {
        const double k = 1 - unit(C.Values[3]);
        return QColor::fromRgbF(float((1 - unit(C.Values[0])) * k), float((1 - unit(C.Values[1])) * k),
                                float((1 - unit(C.Values[2])) * k));
    }
    default: return QColor::fromRgbF(float(unit(C.Values[0])), float(unit(C.Values[1])), float(unit(C.Values[2])));
    }
}

} // namespace

// Draws highlights, underlines, strike-outs and squiggly lines straight from /QuadPoints when the
// annotation brings no usable appearance. False means another type or missing arrays.
bool TqvAppearanceWidget::DrawMarkupWithoutAppearance(QPainter& APainter)
{
    TqvPDFAnnotation* a = Annotation();
    TqvPDAnnot* model = a ? a->GetAnnot() : nullptr;
    TqvPDDictionary* dict = model ? model->Dict() : nullptr;
    if (!dict)
        return false;
    const TqvPDAnnotType type = model->GetAnnotType();
    if (type != annotHighlight && type != annotUnderline && type != annotStrikeOut && type != annotSquiggly)
        return false;
    TqvPDBaseObject* q = dict->LookUp("QuadPoints");
    TqvPDBaseObject* r = dict->LookUp("Rect");
    if (!q || !q->IsArray() || !r || !r->IsArray() || static_cast<TqvPDArray*>(r)->GetLength() < 4)
        return false;
    auto* rect = static_cast<TqvPDArray*>(r);
    // The two corners of /Rect may be stored in any order, so they are sorted before use.
    const double x1 = std::min(NumberAt(rect, 0), NumberAt(rect, 2)), x2 = std::max(NumberAt(rect, 0), NumberAt(rect, 2));
    const double y1 = std::min(NumberAt(rect, 1), NumberAt(rect, 3)), y2 = std::max(NumberAt(rect, 1), NumberAt(rect, 3));
    // An empty box would make map divide by zero, and it has no area to draw in.
    if (x2 - x1 <= 0 || y2 - y1 <= 0)
        return true;
    int turn = 0;
    if (FPageSurface && FViewer && FViewer->PDFDocument())
        turn = NormalizeAngle(FViewer->PDFDocument()->GetPageRotate(FPageSurface->ConnectedPage()));
    const double w = width(), h = height();
    // Page space to the widget: the /Rect box fills it, turned with the page.
    auto map = [&](double X, double Y) {
        // u runs from the left and v from the top, while PDF y grows upwards. With a box of x 100
        // to 300 and y 500 to 600, the point (150, 600) has u = 0.25 and v = 0. That is (50, 0) in
        // a widget of 200 by 100, and (100, 50) when the page is turned by 90 and the widget is
        // 100 by 200.
        const double u = (X - x1) / (x2 - x1), v = (y2 - Y) / (y2 - y1);
        switch (turn) {
        case 90: return QPointF((1 - v) * w, u * h);
        case 180: return QPointF((1 - u) * w, (1 - v) * h);
        case 270: return QPointF(v * w, (1 - u) * h);
        default: return QPointF(u * w, v * h);
        }
    };
    const QColor colour = MarkupColour(model->GetColor());
    auto* quads = static_cast<TqvPDArray*>(q);
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    APainter.setOpacity(AppearanceOpacity());
    // Each quadrilateral takes eight numbers; an incomplete group at the end is left out, so ten
    // numbers give one shape.
    for (int k = 0; k + 8 <= quads->GetLength(); k += 8) {
        // Points in the order upper left, upper right, lower left, lower right.
        const QPointF ul = map(NumberAt(quads, k), NumberAt(quads, k + 1));
        const QPointF ur = map(NumberAt(quads, k + 2), NumberAt(quads, k + 3));
        const QPointF ll = map(NumberAt(quads, k + 4), NumberAt(quads, k + 5));
        const QPointF lr = map(NumberAt(quads, k + 6), NumberAt(quads, k + 7));
        if (type == annotHighlight) {
            APainter.setPen(Qt::NoPen);
            APainter.setBrush(colour);
            // The lower corners are swapped against the order in the file, so that the outline
            // runs round the shape instead of crossing itself.
            APainter.drawPolygon(QPolygonF() << ul << ur << lr << ll);
            continue;
        }
        // The line grows with the height of the marked text, a fourteenth of it but at least one
        // pixel: 28 pixels give a line of 2.
        const double thick = std::max(1.0, QLineF(ul, ll).length() / 14);
        APainter.setPen(QPen(colour, thick));
        // A strike-out joins the middles of the left and right edges. Underline and squiggly both
        // get a straight line, raised a fourteenth of the height so that it stays inside the
        // shape.
        if (type == annotStrikeOut)
            APainter.drawLine((ul + ll) / 2, (ur + lr) / 2);
        else
            APainter.drawLine(ll + (ul - ll) / 14, lr + (ur - lr) / 14);
    }
    APainter.restore();
    return true;
}

TqvFreeTextAnnotWidget::TqvFreeTextAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvAppearanceWidget(APageElement, AOwner, AViewer)
{
    SetShape(wsRectangle);
    setCursor(Qt::PointingHandCursor);
    SetPenMode(pmMask);
    SetPenStyle(psClear);
    SetBrushStyle(bsClear);
    if (auto* f = dynamic_cast<TqvPDFFreeTextAnnotation*>(PageElement())) {
        SetPenColor(f->GetBorderColor());
        // Kept for paintEvent, which writes it out when there is no appearance to draw.
        FContent = QString::fromStdU16String(f->GetContents());
    }
}

void TqvFreeTextAnnotWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // drawText takes the baseline, not the top, of the text; starting at the ascent keeps the
    // first line inside the widget.
    if (!DrawAppearance(p))
        p.drawText(QPointF(0, p.fontMetrics().ascent()), FContent);
}

TqvGenericAnnotWidget::TqvGenericAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvAppearanceWidget(APageElement, AOwner, AViewer)
{
    SetShape(wsRectangle);
    setCursor(Qt::PointingHandCursor);
    SetPenMode(pmMask);
    SetBrushColor(clRed);
    if (TqvPDFAnnotation* a = Annotation())
        setToolTip(QString::fromStdU16String(a->GetContents()));
}

// When neither the appearance nor the markup can be drawn, nothing is painted and the page shows
// through, but the tooltip with the contents still works.
void TqvGenericAnnotWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!DrawAppearance(p))
        DrawMarkupWithoutAppearance(p);
}

// The last matching pair wins in the registry, so the general class must come first. Registered
// after the others, it would also match links, attachments and free text and take them over.
void RegisterAnnotWidgets()
{
    RegisterAnnotWidgetClass(WidgetClassOf<TqvGenericAnnotWidget>(), ModelClassOf<TqvPDFAnnotation>());
    RegisterAnnotWidgetClass(WidgetClassOf<TqvLinkAnnotWidget>(), ModelClassOf<TqvPDFLinkAnnotation>());
    RegisterAnnotWidgetClass(WidgetClassOf<TqvAttachmentAnnotWidget>(), ModelClassOf<TqvPDFFileAttachment>());
    RegisterAnnotWidgetClass(WidgetClassOf<TqvFreeTextAnnotWidget>(), ModelClassOf<TqvPDFFreeTextAnnotation>());
}

} // namespace qv
