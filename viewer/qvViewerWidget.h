// The base of everything the viewer lays over a rendered page that the user can point at or type
// into (page images, annotations, form fields), and the page surface's owning list of them.
//
// A widget paints a shape like the region overlays do: a mask pen multiplies its fill with the page
// beneath, so a white fill leaves the page as it is and a coloured one tints it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "components/qvPDFUtils.h"
#include "core/qvObject.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/qt/KeyMapping.h"
#include "platform/qt/QtColors.h"
#include "viewer/qvViewerWidgets.h"

namespace qv {

class TqvPDFViewer;

enum TqvWidgetType { wtNone, wtForm, wtAnnot };

// Shapes a widget can paint (the region overlays know only the rectangle).
enum TqvWidgetShape { wsRectangle, wsSquare, wsRoundSquare, wsCircle };

class TqvPDFViewerWidget : public QWidget {
public:
    // AOwner is the page surface showing the page (also the parent), AViewer the viewer control;
    // the element is not owned.
    TqvPDFViewerWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvPDFViewerWidget() override;

    const TqvRect& Rect() const { return FRect; }
    // Places the control at the normalised rectangle, each edge rounded; Rect keeps Value as given.
    void SetRect(const TqvRect& Value);
    void SetRect(double ALeft, double ATop, double ARight, double ABottom) { SetRect(TqvRect{ALeft, ATop, ARight, ABottom}); }
    TqvObject* PageElement() const { return FPageElement; }
    void SetPageElement(TqvObject* Value) { FPageElement = Value; }

    // Hooks; the base does nothing.
    virtual void DoOnMouseEnter(QObject* Sender);
    virtual void DoOnMouseLeave(QObject* Sender);
    virtual void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DoOnMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y);
    // Key 0 afterwards: the key was used.
    virtual void DoKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift);
    // An empty Text afterwards: the key was swallowed.
    virtual void DoKeyPress(QObject* Sender, QString& Text);
    virtual void ActivateInput();
    virtual bool CanFocus();
    virtual void SetFocus();
    virtual void RemoveFocus();
    virtual void UpdateWidget();
    virtual TqvWidgetType GetWidgetType() const;
    virtual void SetHighlight(TColor AColour);
    virtual void RemoveHighlight();
    virtual void RemoveHighlight(QObject* Sender);

    // The shape.
    TPenMode PenMode() const { return FPenMode; }
    void SetPenMode(TPenMode Value);
    TPenStyle PenStyle() const { return FPenStyle; }
    void SetPenStyle(TPenStyle Value);
    int PenWidth() const { return FPenWidth; }
    void SetPenWidth(int Value);
    TColor PenColor() const { return FPenColor; }
    void SetPenColor(TColor Value);
    TColor BrushColor() const { return FBrushColor; }
    // A colour given to a clear brush makes it solid again.
    void SetBrushColor(TColor Value);
    TBrushStyle BrushStyle() const { return FBrushStyle; }
    void SetBrushStyle(TBrushStyle Value);
    TqvWidgetShape Shape() const { return FShape; }
    void SetShape(TqvWidgetShape Value);

    // Which Qt events reach the hooks; constructors connect them (the base only the mouse-down).
    std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)> OnMouseUp;
    std::function<void(QObject* Sender)> OnMouseEnter;
    std::function<void(QObject* Sender)> OnMouseLeave;
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender)> OnDblClick;

protected:
    // Paints the shape; subclasses draw over it.
    void PaintShape(QPainter& APainter);
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    TqvRect FRect;
    TqvObject* FPageElement;
    TPenMode FPenMode = pmCopy;
    TPenStyle FPenStyle = psSolid;
    int FPenWidth = 1;
    TColor FPenColor = clBlack;
    TColor FBrushColor = clWhite;
    TBrushStyle FBrushStyle = bsSolid;
    TqvWidgetShape FShape = wsRectangle;
    bool FPressed = false;
};

// A page surface's widgets; the list owns them: a widget leaves it only to be destroyed.
class TqvViewerWidgetList {
public:
    TqvViewerWidgetList() = default;
    ~TqvViewerWidgetList() { Clear(); }
    TqvViewerWidgetList(const TqvViewerWidgetList&) = delete;
    TqvViewerWidgetList& operator=(const TqvViewerWidgetList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    // nullptr out of range.
    TqvPDFViewerWidget* GetItem(int Index) const;
    TqvPDFViewerWidget* operator[](int Index) const { return GetItem(Index); }
    int IndexOf(const TqvPDFViewerWidget* AWidget) const;
    void Add(TqvPDFViewerWidget* AWidget);
    void Delete(int Index);
    // Removes and destroys AWidget; nothing when it is not listed.
    void Extract(TqvPDFViewerWidget* AWidget);
    void Clear();
    const std::vector<TqvPDFViewerWidget*>& Items() const { return FItems; }

private:
    std::vector<TqvPDFViewerWidget*> FItems;
};

} // namespace qv
