// Widgets over the images of a page: in the select mode the user hovers, selects and copies or saves
// an image through its menu. At rest the widget is invisible; a selected image shows tinted.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>

#include "viewer/qvViewerWidget.h"

namespace qv {

class TqvPDFPageElement;
class TqvPageSurface;

class TqvContentWidget : public TqvPDFViewerWidget {
public:
    TqvContentWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvContentWidget() override;

    QMenu* PopUp() const { return FPopUp; }
    TqvPDFViewer* Viewer() const { return FViewer; }
    TqvPageSurface* PageSurface() const { return FPageSurface; }
    TqvPDFPageElement* Element() const;
    // Whether a right click pops the menu up.
    bool PopupEnabled() const { return FPopupEnabled; }

    virtual void setFormValue(QObject* Sender);
    void ActivateInput() override;
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void UpdateWidget() override;

protected:
    void contextMenuEvent(QContextMenuEvent* Event) override;

    QMenu* FPopUp = nullptr; // owned (child of the widget)
    TqvPDFViewer* FViewer;
    TqvPageSurface* FPageSurface;
    bool FPopupEnabled = false;
};

class TqvImageElement : public TqvContentWidget {
public:
    static constexpr TColor clSelected = clSkyBlue;
    enum TMenuItem { miCopy, miSave, miClear, miSelect = 4, miHand, miZoom, miSnapshot, miHighlight,
                     miReset = 10, miRotate, miZoomIn, miZoomOut, miPrint = 15 };

    TqvImageElement(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);

    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void RemoveFocus() override;
    void RemoveHighlight(QObject* Sender) override;
    void Highlight(QObject* Sender);
    bool Selected() const { return BrushStyle() != bsClear && BrushColor() == clSelected; }

    // The image decoded from the element's stream (a JPEG, else a bitmap file); null when neither.
    QImage DecodedImage() const;
    // Menu handlers.
    void CopyImage();
    void SaveImage();
    void ClearSelection() { RemoveFocus(); }
    void SelectMode();
    void HandMode();
    void ZoomMode();
    void Snapshot();
    void HighlightMode();
    void ResetViewer();
    // Left without effect: the view's own rotation and print commands serve.
    void Rotate() {}
    void ZoomIn();
    void ZoomOut();
    void PrintDoc() {}

private:
    void MarkMode(int AItem);
};

void RegisterPageElementWidgets();

} // namespace qv
