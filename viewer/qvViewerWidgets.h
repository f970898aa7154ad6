// Shapes laid over page surfaces to mark regions: a filled highlight and an outlined region
// selection. A transparent shape tints what lies beneath (multiply), so text under a highlight
// stays readable.
#pragma once

#include <QFont>
#include <QWidget>

#include <functional>

#include "platform/base/GraphicsTypes.h"
#include "platform/qt/KeyMapping.h"
#include "platform/qt/QtColors.h"
#include "viewer/qvViewerTypes.h"

namespace qv {

enum TPenMode { pmCopy, pmMask };
// TPenStyle comes from GraphicsTypes (psSolid, psClear).
enum TShapeType { stRectangle };

class TqvViewerWidget : public QWidget {
public:
    explicit TqvViewerWidget(QWidget* Parent = nullptr);

    // The region in page coordinates.
    TRect ActualBoundsRect() const { return FActualBoundsRect; }
    void SetActualBoundsRect(const TRect& Value) { FActualBoundsRect = Value; }
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int Value) { FPageIndex = Value; }
    // The caller's object attached to the region and the region that owns the widget; never owned.
    void* AssociatedObj() const { return FAssociatedObj; }
    void SetAssociatedObj(void* Value) { FAssociatedObj = Value; }
    void* AssociatedRgn() const { return FAssociatedRgn; }
    void SetAssociatedRgn(void* Value) { FAssociatedRgn = Value; }
    bool Transparent() const { return FTransparent; }
    // True: mask pen (a tint) without outline; False: copy pen with a solid outline.
    void SetTransparent(bool Value);

    TPenMode PenMode() const { return FPenMode; }
    void SetPenMode(TPenMode Value);
    TPenStyle PenStyle() const { return FPenStyle; }
    void SetPenStyle(TPenStyle Value);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor Value);
    TColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(TColor Value);
    TShapeType Shape() const { return FShape; }
    void SetShape(TShapeType Value);

    // Mouse events in the widget's pixels; a widget without them lets the mouse through to the
    // surface beneath.
    using TMouseEvent = std::function<void(TqvViewerWidget* Sender, TShiftState Shift, int X, int Y)>;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TRect FActualBoundsRect;
    int FPageIndex = 0;
    void* FAssociatedObj = nullptr;
    void* FAssociatedRgn = nullptr;
    bool FTransparent = false;
    TPenMode FPenMode = pmCopy;
    TPenStyle FPenStyle = psSolid;
    TColor FPenColor = clBlack;
    TColor FBrushColor = clWhite;
    TShapeType FShape = stRectangle;
};

class TqvHighlightWidget : public TqvViewerWidget {
public:
    explicit TqvHighlightWidget(QWidget* Parent = nullptr);
};

class TqvRegionSelectionWidget : public TqvHighlightWidget {
public:
    explicit TqvRegionSelectionWidget(QWidget* Parent = nullptr);

    TqvSelectionType SelectionType() const { return FSelectionType; }
    void SetSelectionType(TqvSelectionType Value);
    TColor LabelColor() const { return FLabelColor; }
    void SetLabelColor(TColor Value) { FLabelColor = Value; }
    const QString& LabelText() const { return FLabelText; }
    void SetLabelText(const QString& Value) { FLabelText = Value; }
    const QFont& LabelFont() const { return FLabelFont; }
    void SetLabelFont(const QFont& Value) { FLabelFont = Value; }
    TColor LabelFontColor() const { return FLabelFontColor; }
    void SetLabelFontColor(TColor Value) { FLabelFontColor = Value; }

private:
    TqvSelectionType FSelectionType = stText;
    TColor FLabelColor = clAqua;
    QFont FLabelFont;
    TColor FLabelFontColor = clRed;
    QString FLabelText;
};

} // namespace qv
