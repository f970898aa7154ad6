// Widgets over a page's annotations: links follow their target, file attachments show an icon and
// open, save or remove the embedded file, free-text and other annotations draw their own
// appearance. All share the placement over the page for the current zoom and rotation.
#pragma once

#include <QMenu>
#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/RtlStreams.h"
#include "viewer/qvViewerWidget.h"

namespace qv {

class TqvPDFAnnotation;
class TqvPageSurface;

// A Rotate in 0..359.
int NormalizeAngle(int A);
// "key=value" lines, one per installed family: the name without blanks, then the name.
std::vector<std::string> BuildFontNameMap();

// Attachments are written only under this name into the private folder: the base name without
// either kind of separator, "..", control characters or leading "-"; "attachment" when nothing is
// left. The result never holds a separator and is never empty, "." or "..".
QString CleanAttachmentName(const QString& AName);
// The private 0700 folder for opened attachments, under the runtime (else temporary) folder;
// empty when it cannot be made.
QString AttachmentFolder();
// Only absolute http, https (with a host) and mailto addresses leave the viewer.
bool IsOpenableUrl(const QString& AUrl);

// The rectangle the manager gives an annotation widget first: the wrapper's sides as they come.
TqvRect AnnotWidgetRect(TqvObject* AAnnotation);

class TqvAnnotWidget : public TqvPDFViewerWidget {
public:
    TqvAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    TqvPDFViewer* Viewer() const { return FViewer; }
    TqvPageSurface* PageSurface() const { return FPageSurface; }
    TqvPDFAnnotation* Annotation() const;
    void UpdateWidget() override;

protected:
    TqvPDFViewer* FViewer;
    TqvPageSurface* FPageSurface;
};

class TqvLinkAnnotWidget : public TqvAnnotWidget {
public:
    TqvLinkAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    // Goes to the page of the link's destination (also one given by name), or opens its web or
    // mail address through the desktop's opener.
    void FollowLink();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
};

class TqvAttachmentAnnotWidget : public TqvAnnotWidget {
public:
    TqvAttachmentAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    QMenu* Menu() const { return FMenu; }
    // Writes the embedded file as PDFAttachment_<clean name> into the private folder and opens it;
    // answers the path written, empty on failure.
    QString OpenAttachment();
    void SaveAttachment();
    void RemoveAttachment();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    bool EmbeddedBytes(Bytes& Data) const;
    QMenu* FMenu; // child of the widget
};

// Records the annotation's normal appearance once and plays it scaled into the widget.
class TqvAppearanceWidget : public TqvAnnotWidget {
public:
    using TqvAnnotWidget::TqvAnnotWidget;
    // The recorded appearance; empty when there is none.
    const Bytes& EMFStream();
    // 100/255 for highlights, else 1.
    double AppearanceOpacity() const;

protected:
    // False when nothing was drawn.
    bool DrawAppearance(QPainter& APainter);
    // A text-markup annotation without appearance, drawn from its /QuadPoints as other viewers
    // do: highlights filled, the other kinds as lines. False for any other annotation.
    bool DrawMarkupWithoutAppearance(QPainter& APainter);

private:
    bool FRecorded = false;
    Bytes FEMFStream;
};

class TqvFreeTextAnnotWidget : public TqvAppearanceWidget {
public:
    TqvFreeTextAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FContent;
};

class TqvGenericAnnotWidget : public TqvAppearanceWidget {
public:
    TqvGenericAnnotWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);

protected:
    void paintEvent(QPaintEvent* Event) override;
};

void RegisterAnnotWidgets();

} // namespace qv
