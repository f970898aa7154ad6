// Form widgets: the fields of a page drawn in the viewer's form colours over the rendered page, edited
// through real input controls laid over them, and written back into the component's field wrappers.
// Values compare with line breaks normalised, so leaving a field unchanged writes nothing.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

#include <string>
#include <vector>

#include "viewer/qvInput.h"
#include "viewer/qvViewerWidget.h"

namespace qv {

class TqvPDFFormField;
class TqvPDFFormRadioButton;
class TqvPDFormRadioButton;
class TqvPageSurface;

// The field's Rect, where the manager first places a form widget.
TqvRect FormWidgetRect(TqvObject* AFormField);
// The field's qualified name; its own name when the page's field object carries none.
std::string QualifiedNameOf(const TqvPDFFormField* AField);
// "\r\n" and "\r" become "\n".
QString NormalizeLineBreaks(const QString& AText);
// The characters that stand for the check-box and radio symbols (check, circle, cross, diamond,
// square, star), drawn in DejaVu Sans.
QString CheckSymbolText(int ASymbol, bool ARadio);

class TqvViewerFormWidget : public TqvPDFViewerWidget {
public:
    TqvViewerFormWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvViewerFormWidget() override;

    TqvPDFViewer* Viewer() const { return FViewer; }
    TqvPageSurface* PageSurface() const { return FPageSurface; }
    // The field wrapper (radio items answer their group's).
    virtual TqvPDFFormField* Field() const;
    int PageNumber() const;

    virtual void SetFormValue(QObject* Sender);
    virtual void DoFocusChange();
    virtual void DoValueChange();
    virtual void DoOnChange(QObject* Sender);
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoOnMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoKeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift) override;
    void DoKeyPress(QObject* Sender, QString& Text) override;
    void UpdateWidget() override;
    TqvWidgetType GetWidgetType() const override { return wtForm; }
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvPDFViewerWidget::RemoveHighlight;
    void DoViewerMouseActivity(QObject* Sender, TShiftState Shift, int MouseActivity, int PageNumber, int X, int Y,
                               TqvPDFFormField* FormField);

protected:
    // The field's font size at the current zoom, never below 1.
    int ZoomedFontSize(double AFieldSize) const;
    double Zoom() const;
    void ReportPointer(TShiftState Shift, int Activity);

    TqvPDFViewer* FViewer;
    TqvPageSurface* FPageSurface;
};

class TqvEdit : public TqvViewerFormWidget {
public:
    TqvEdit(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvEdit() override;

    TqvEditInput* Input() const { return FInput; }
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void ActivateInput() override;
    bool CanFocus() override;
    void SetFocus() override { ActivateInput(); }
    void UpdateWidget() override;
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvViewerFormWidget::RemoveHighlight;
    // For hosts: writes the input's text when it differs, and leaves the text as it is.
    void SetFormValue(QObject* Sender) override;
    void DoOnExit(QObject* Sender);
    void InputKeyPress(QObject* Sender, QString& Key);
    int AutoFitFontSize(const QString& AText);
    // Whether the last paint had to leave text out (the "+" mark).
    bool ValueElided() const { return FElided; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool IsMultiline() const;
    // A password field: typed and shown as bullets.
    bool IsSecret() const;
    bool IsDoNotScroll() const;
    bool AutoFit() const;
    // Writes the input's text into the field when it differs; true when it wrote.
    bool WriteInput();
    void ApplyInputFont();
    int FAutoFitFontHeight = 0;
    QPointer<TqvEditInput> FInput;
    bool FElided = false;
};

class TqvCheckBox : public TqvViewerFormWidget {
public:
    TqvCheckBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    bool Checked() const;
    void SetChecked(bool Value);
    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void DoOnChange(QObject* Sender) override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FCheckSymbol;
};

// A push button whose colours survive hovering: the colour before the pointer came back when it goes.
class TColorButton : public QPushButton {
public:
    explicit TColorButton(QWidget* Parent);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor Value);
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor Value);
    TColor HoverColor() const { return FHoverColor; }
    void SetHoverColor(TColor Value);
    TqvInputEvents Events;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TColor FBackBeforeHoverColor;
    TColor FBackColor;
    TColor FForeColor;
    TColor FHoverColor;
};

class TqvPushButton : public TqvViewerFormWidget {
public:
    TqvPushButton(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvPushButton() override;
    TColorButton* Button() const { return FButton; }
    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void DoOnMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void UpdateWidget() override;
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvViewerFormWidget::RemoveHighlight;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TColor FaceColor() const;
    QPointer<TColorButton> FButton;
};

class TqvRadioGroup;

class TqvRadioItem : public TqvViewerFormWidget {
public:
    // AModel: the model button whose item AIndex this is (the field's own, or the group above a
    // field that stands for one widget).
    TqvRadioItem(TqvObject* APageElement, TqvPDFFormRadioButton* ARadioParent, int AIndex, QWidget* AOwner,
                 TqvPDFViewer* AViewer, TqvPDFormRadioButton* AModel = nullptr);
    int SelectedIndex() const;
    TqvPDFFormField* Field() const override;
    bool Checked() const { return FChecked; }
    int Index() const { return FIndex; }
    TqvRadioGroup* RadioGroup = nullptr;
    void DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y) override;
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void UpdateWidget() override;
    // The engine item's rectangle on the unzoomed page as shown, in pixels; false when it has none.
    bool ItemRect(QPoint& P1, QPoint& P2) const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FChecked = false;
    int FIndex;
    TqvPDFFormRadioButton* FParent;
    TqvPDFormRadioButton* FModel;
};

class TqvRadioGroup : public TqvViewerFormWidget {
public:
    TqvRadioGroup(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvRadioGroup() override;
    const std::vector<QPointer<TqvRadioItem>>& Input() const { return FInput; }
    void UpdateWidget() override;
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvViewerFormWidget::RemoveHighlight;
    void SetFormValue(QObject* Sender) override;

private:
    std::vector<QPointer<TqvRadioItem>> FInput;
};

class TqvListBox : public TqvViewerFormWidget {
public:
    TqvListBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvListBox() override;
    TqvListInput* Input() const { return FInput; }
    void ActivateInput() override;
    bool CanFocus() override;
    void SetFocus() override;
    void SetFormValue(QObject* Sender) override;
    void UpdateWidget() override;
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvViewerFormWidget::RemoveHighlight;

private:
    QPointer<TqvListInput> FInput;
};

class TqvComboBox : public TqvViewerFormWidget {
public:
    TqvComboBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer);
    ~TqvComboBox() override;
    TqvComboInput* Input() const { return FInput; }
    void ActivateInput() override;
    bool CanFocus() override;
    void SetFocus() override;
    void DoOnMouseEnter(QObject* Sender) override;
    void DoOnMouseLeave(QObject* Sender) override;
    void SetFormValue(QObject* Sender) override;
    void UpdateWidget() override;
    void SetHighlight(TColor AColour) override;
    void RemoveHighlight() override;
    using TqvViewerFormWidget::RemoveHighlight;

private:
    QPointer<TqvComboInput> FInput;
};

void RegisterFormWidgets();

} // namespace qv
