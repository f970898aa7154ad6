/*
 * Puts widgets over a page's form fields, so that values are shown, edited and written back to the
 * document. A field's rectangle is moved by the visible box, turned and zoomed in UpdateWidget,
 * and native inputs laid on the page surface follow the widget's geometry. Text fields paint
 * themselves and get an input on the first click, while list and combo boxes make theirs at
 * construction. Leaving an input compares its text with the field, writes a difference and then
 * reports it through the viewer's events. The field's own change callback leads back to
 * UpdateWidget, so a value set elsewhere shows too. Filling, colours and zoom are asked of the
 * viewer at the time of use.
 */
#include "viewer/qvFormWidget.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "authoring/PDFormChoiceBox.h"
#include "authoring/PDFormRadioButton.h"
#include "authoring/PDRadioItem.h"
#include "components/qvExPDFDoc.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/qt/Rounding.h"
#include "platform/qt/UiServices.h"
#include "viewer/qvPDFViewer.h"
#include "viewer/qvWidgetManager.h"

namespace qv {

namespace {

const char* const kSymbolFont = "DejaVu Sans";

// Latin-1 maps each byte to the code point of the same number, so no byte string can fail to
// convert and the length stays the same.
QString FromAnsi(const AnsiString& S)
{
    return QString::fromLatin1(S.data(), static_cast<qsizetype>(S.size()));
}

// Takes only family, bold and italic from the field's font. The size comes from the caller, who
// has already fitted it to the zoom or the box. QFont refuses a point size of 0 or less, hence the
// lower bound of 1.
QFont FontOf(const TFont& F, int ASize)
{
    QFont f(QString::fromStdString(F.Name));
    f.setPointSize(std::max(1, ASize));
    f.setBold(F.Style.Contains(fsBold));
    f.setItalic(F.Style.Contains(fsItalic));
    return f;
}

void SetInputColours(QWidget* AInput, TColor ABack, TColor AText)
{
    // Starts from the input's present palette, so roles not set here keep their colours. Several
    // roles get the same colour because edits and lists paint with Base and Text, while buttons
    // and plain widgets use Button or Window and their text roles.
    QPalette p = AInput->palette();
    p.setColor(QPalette::Base, ColorToQColor(ABack));
    p.setColor(QPalette::Window, ColorToQColor(ABack));
    p.setColor(QPalette::Button, ColorToQColor(ABack));
    p.setColor(QPalette::Text, ColorToQColor(AText));
    p.setColor(QPalette::WindowText, ColorToQColor(AText));
    p.setColor(QPalette::ButtonText, ColorToQColor(AText));
    AInput->setPalette(p);
}

// Accepts sides in either order, as y may run up or down: the smaller value becomes the corner and
// the absolute difference the size. Left 10, Right 110, Top 50, Bottom 30 gives a rectangle at
// (10, 30), 100 wide and 20 high.
QRect RectOfWidget(const TqvRect& R)
{
    return QRect(Rnd(std::min(R.Left, R.Right)), Rnd(std::min(R.Top, R.Bottom)), Rnd(std::fabs(R.Right - R.Left)),
                 Rnd(std::fabs(R.Top - R.Bottom)));
}

// Going away is no exit: nothing is written then.
template <class TInput>
void FreeInput(QPointer<TInput>& Input)
{
    // The exit callback captures the owning widget, which is being destroyed when this runs.
    // Deleting a focused input can still send a focus-out, so the callback must be cleared before
    // the delete.
    if (Input)
        Input->OnExit = nullptr;
    // The input is a child of the page surface, which may have deleted it first. The guarded
    // pointer is then null, and deleting null does nothing.
    delete Input.data();
}

// A choice input made hidden over the widget's rectangle, holding the field's options.
template <class TInput, class TField>
TInput* NewChoiceInput(TField* Field, QWidget* Surface, const TqvRect& Rect)
{
    // The surface is the parent, so the input lies beside the form widget rather than inside it.
    // Callers must therefore move and raise it themselves. It stays hidden until the caller has
    // set selection, handlers and colours.
    auto* input = new TInput(Surface);
    input->hide();
    input->setGeometry(RectOfWidget(Rect));
    // Options go in by the field's order, so a row number is also the option's index.
    // TqvListBox::SetFormValue relies on this when it hands the row to the field.
    for (int i = 0; i < Field->GetOptionCount(); ++i)
        input->addItem(QString::fromStdU16String(Field->GetOption(i)));
    return input;
}

// What a choice field's value shows: its options' display texts (the value holds export
// values).
QString ShownChoice(TqvPDFFormField* AField)
{
    // Without a choice model behind the field there is no table of display texts, and the raw
    // value is shown instead.
    const WideString value = AField->GetValue();
    auto* model = dynamic_cast<TqvPDFormChoiceBox*>(AField->GetFormField());
    return QString::fromStdU16String(model ? model->DisplayOf(value) : value);
}

} // namespace

// An object that is no form field gets an empty rectangle instead of an error.
TqvRect FormWidgetRect(TqvObject* AFormField)
{
    auto* f = dynamic_cast<TqvPDFFormField*>(AFormField);
    return f ? f->GetRect() : TqvRect{};
}

// Falls back to the field's own name when the qualified one is empty; a null field gives an empty
// string.
std::string QualifiedNameOf(const TqvPDFFormField* AField)
{
    if (!AField)
        return {};
    std::string name = AField->GetQualifiedName();
    return name.empty() ? AField->GetFieldName() : name;
}

QString NormalizeLineBreaks(const QString& AText)
{
    QString s = AText;
    // The pair must go first. With the single replacement first, "\r\n" would turn into two line
    // breaks. In this order "a\r\nb\rc" becomes "a\nb\nc".
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QString CheckSymbolText(int ASymbol, bool ARadio)
{
    // Check, circle, cross, diamond, square, star; a radio's circle is a filled dot.
    static constexpr char16_t kBox[] = {0x2714, 0x25CF, 0x2717, 0x25C6, 0x25A0, 0x2605};
    // An index outside the table falls back to the check mark, so the array is never read out of
    // bounds. Index 1, for example, gives U+25CF. The six symbols lie in the basic plane, so one
    // QChar holds each of them.
    if (ASymbol < 0 || ASymbol > 5)
        ASymbol = 0;
    (void)ARadio;
    return QString(QChar(kBox[ASymbol]));
}

// ---- TqvViewerFormWidget ----

TqvViewerFormWidget::TqvViewerFormWidget(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvPDFViewerWidget(APageElement, AOwner, AViewer), FViewer(AViewer),
      FPageSurface(dynamic_cast<TqvPageSurface*>(AOwner))
{
    // The text cursor is the default for form widgets; check boxes, push buttons and radio items
    // set their own after this constructor has run.
    setCursor(Qt::IBeamCursor);
    // The wrapper (and its model field) may outlive the widget, and the widget the model after a
    // reload: the callback holds a guarded pointer, and the destructor touches neither.
    if (auto* f = dynamic_cast<TqvPDFFormField*>(APageElement)) {
        QPointer<TqvViewerFormWidget> self(this);
        f->SetOnValueChange([self](TqvPDFormField*) {
            if (self)
                self->DoOnChange(self);
        });
    }
}

TqvViewerFormWidget::~TqvViewerFormWidget() = default;

// Null when the page element is of another type, so the result needs a test before use.
TqvPDFFormField* TqvViewerFormWidget::Field() const
{
    return dynamic_cast<TqvPDFFormField*>(PageElement());
}

// Pages count from 1, so 0 stands for no surface. Callers test for a number above 0 before they
// ask the document for a page's box or size.
int TqvViewerFormWidget::PageNumber() const
{
    return FPageSurface ? FPageSurface->ConnectedPage() : 0;
}

// A percentage; without a viewer the widget behaves as at 100.
double TqvViewerFormWidget::Zoom() const
{
    return FViewer ? FViewer->Zoom() : 100;
}

// Scales a field's font size by the zoom over the screen's DPI and cuts the fraction. At 96 DPI,
// size 12 at zoom 150 gives 18.75, so 18; at zoom 5 it gives 0.6, which truncates to 0 and is
// raised to 1.
int TqvViewerFormWidget::ZoomedFontSize(double AFieldSize) const
{
    // The design's formula gives 0 or less at low zoom; a font needs a size of 1 at least.
    return std::max(1, Trunc(AFieldSize * Zoom() / ScreenDPI()));
}

// The base has no input to read, so there is nothing to write. Widgets whose value comes from an
// input or a group of items have their own version.
void TqvViewerFormWidget::SetFormValue(QObject*) {}

void TqvViewerFormWidget::DoFocusChange()
{
    if (FViewer && FViewer->OnFormFieldFocus)
        FViewer->OnFormFieldFocus(FViewer, Field());
}

void TqvViewerFormWidget::DoValueChange()
{
    if (FViewer && FViewer->OnFormFieldValueChanged)
        FViewer->OnFormFieldValueChanged(FViewer, Field());
}

// Reached from the field's change callback, after the value was set. It must only show the value:
// writing the field here would call back into this method.
void TqvViewerFormWidget::DoOnChange(QObject*)
{
    UpdateWidget();
}

void TqvViewerFormWidget::DoViewerMouseActivity(QObject* Sender, TShiftState Shift, int MouseActivity, int PageNumber,
                                                int X, int Y, TqvPDFFormField* FormField)
{
    if (FViewer && FViewer->OnFormMouseActivity)
        FViewer->OnFormMouseActivity(Sender, Shift, static_cast<TqvFormMouseActivity>(MouseActivity), PageNumber, X, Y,
                                     FormField);
}

// Sends the cursor's screen position at the time of the call, not the position carried by the
// event, so handlers get the same kind of coordinates from each widget that reports through here.
void TqvViewerFormWidget::ReportPointer(TShiftState Shift, int Activity)
{
    const QPoint p = QCursor::pos();
    DoViewerMouseActivity(FViewer, Shift, Activity, PageNumber(), p.x(), p.y(), Field());
}

// Drops the viewer's highlights and selection first, then reports the focus and after it the
// click. Handlers can count on that order. Derived widgets call this before their own work, so
// these reports also go out for a field that cannot be changed.
void TqvViewerFormWidget::DoOnMouseDown(QObject*, Qt::MouseButton, TShiftState Shift, int, int)
{
    if (FViewer) {
        FViewer->ClearInternalHighlightRegions();
        FViewer->ClearHighlightRegions();
        FViewer->ClearSelectedRegions();
    }
    DoFocusChange();
    ReportPointer(Shift, fmaClick);
}

// Derived widgets call this first and then may set a width of their own, so the later value
// counts: a check box ends at 2 on entering and a push button at 4.
void TqvViewerFormWidget::DoOnMouseEnter(QObject*)
{
    SetPenWidth(1);
}

void TqvViewerFormWidget::DoOnMouseLeave(QObject*)
{
    SetPenWidth(0);
}

void TqvViewerFormWidget::DoOnMouseUp(QObject*, Qt::MouseButton, TShiftState, int, int)
{
    SetPenWidth(0);
}

void TqvViewerFormWidget::DoKeyDown(QObject*, uint16_t& Key, TShiftState Shift)
{
    // Only Tab is handled here; other keys pass through unchanged to the input.
    if (Key != VK_TAB)
        return;
    if (FPageSurface) {
        if (Shift.Contains(ssShift))
            FPageSurface->FocusPrior(this);
        else
            FPageSurface->FocusNext(this);
    }
    // Key is a reference, and zero marks the Tab as used. This happens without a page surface too,
    // when there is no neighbour to move the focus to.
    Key = 0;
}

// The text side of the same Tab: emptying the string through the reference keeps a tab character
// from being typed into the value.
void TqvViewerFormWidget::DoKeyPress(QObject*, QString& Text)
{
    if (Text == QLatin1String("\t"))
        Text.clear();
}

void TqvViewerFormWidget::SetHighlight(TColor AColour)
{
    SetBrushColor(AColour);
}

void TqvViewerFormWidget::RemoveHighlight()
{
    if (FViewer)
        SetBrushColor(FViewer->FormHighlightColor());
}

// Works out where the field lies now and moves the widget there. It must run again after a change
// of zoom, rotation or page. Radio fields are left out because their items place themselves, each
// from its own rectangle.
void TqvViewerFormWidget::UpdateWidget()
{
    TqvPDFFormField* f = Field();
    if (!f || f->GetFieldType() == qvCstPDFDoc::ftRadio)
        return;
    const TqvRect r = f->GetRect();
    TqvRect c;
    if (FViewer && FViewer->PDFDocument() && PageNumber() > 0)
        c = FViewer->PDFDocument()->GetPageVisibleBox(PageNumber(), muPixels);
    // x in PDF space, y down from the page height: the visible box's left and lower edges move
    // them onto the page as shown.
    QPoint p1(Rnd(r.Left - c.Left), Rnd(r.Top + c.Top)), p2(Rnd(r.Right - c.Left), Rnd(r.Bottom + c.Top));
    // A field turned by 90 degrees swaps width and height. With a page 800 wide and a field of
    // Left 100, Top 50, Right 300, Bottom 80, the corners become (750, 300) and (720, 100), so 200
    // by 30 turns into 30 by 200. The y of p1 must be set before that of p2, and its x likewise,
    // since p2 is reckoned from p1.
    if (f->GetRotationAngle() == 90 && FViewer && FViewer->PDFDocument() && PageNumber() > 0) {
        const auto s = FViewer->PDFDocument()->GetPageSize(PageNumber(), muPixels);
        p1.setX(Rnd(s.Width - r.Top));
        p1.setY(Rnd(r.Right));
        p2.setY(Rnd(r.Left - r.Right + p1.y()));
        p2.setX(p1.x() + Rnd(r.Top - r.Bottom));
    }
    // Up to here the points are unzoomed page pixels. The viewer changes them in place to the
    // position for the current view, and the widget's rectangle must be set only after that.
    if (FPageSurface && FViewer) {
        FViewer->GetTransformedPoint(p1, PageNumber());
        FViewer->GetTransformedPoint(p2, PageNumber());
    }
    SetRect(p1.x(), p1.y(), p2.x(), p2.y());
    update();
}

// ---- TqvEdit ----

TqvEdit::TqvEdit(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    // No outline is drawn until the pointer enters; DoOnMouseEnter switches the pen to solid and
    // DoOnMouseLeave clears it again.
    SetPenStyle(psClear);
    SetPenWidth(0);
    if (FViewer)
        SetBrushColor(FViewer->FormHighlightColor());
    OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
    OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
}

TqvEdit::~TqvEdit()
{
    FreeInput(FInput);
}

// This and the three queries below read the field anew at each call, and answer false when the
// field is no text field.
bool TqvEdit::IsMultiline() const
{
    auto* t = dynamic_cast<TqvPDFFormTextField*>(Field());
    return t && t->GetIsMultiline();
}

bool TqvEdit::IsSecret() const
{
    auto* t = dynamic_cast<TqvPDFFormTextField*>(Field());
    return t && t->GetIsPassword();
}

bool TqvEdit::IsDoNotScroll() const
{
    auto* t = dynamic_cast<TqvPDFFormTextField*>(Field());
    return t && t->GetIsDoNotScroll();
}

bool TqvEdit::AutoFit() const
{
    auto* t = dynamic_cast<TqvPDFFormTextField*>(Field());
    return t && t->GetAutoFit();
}

void TqvEdit::DoOnMouseEnter(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseEnter(Sender);
    ReportPointer({ssShift}, fmaEnter);
    SetPenStyle(psSolid);
}

void TqvEdit::DoOnMouseLeave(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseLeave(Sender);
    ReportPointer({ssShift}, fmaExit);
    SetPenStyle(psClear);
}

// Presses on the widget and on its input both arrive here. Only the widget's own press may
// activate: otherwise a click inside a single-line input would select the whole text again and the
// caret could not be placed.
void TqvEdit::DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    TqvViewerFormWidget::DoOnMouseDown(Sender, Button, Shift, X, Y);
    // A click inside the input belongs to the input.
    if (Sender != FInput.data())
        ActivateInput();
}

// Finds the largest tried font size that fits the widget and keeps it in FAutoFitFontHeight, which
// paintEvent reuses. One-line fields look only at the height, multi-line fields also at how AText
// wraps.
int TqvEdit::AutoFitFontSize(const QString& AText)
{
    if (!IsMultiline()) {
        int size = 50;
        QFont f;
        // Tries 50, 48, 46 and so on until a line is no higher than the widget, then takes one
        // less: a fit at 20 gives 19. If nothing fits, the loop ends at 2 and the result is 1.
        while (size > 2) {
            f.setPointSize(size);
            if (QFontMetrics(f).height() <= height())
                break;
            size -= 2;
        }
        FAutoFitFontHeight = std::max(1, size - 1);
        return FAutoFitFontHeight;
    }
    int size = std::max(1, Rnd(Zoom() / 100 * 12));
    const int w = std::max(1, width());
    // Answers how many lines the text takes at the given size when wrapped at the widget's width,
    // and sets Fit to the number of lines the height holds. Fit is rounded and at least 1: a
    // height of 50 with lines of 18 gives 3.
    auto linesAt = [&](int Size, int& Fit) {
        QFont f;
        f.setPointSize(std::max(1, Size));
        const QFontMetrics m(f);
        Fit = std::max(1, Rnd(double(height()) / std::max(1, m.height())));
        QTextLayout layout(AText + QLatin1Char(' '), f);
        layout.beginLayout();
        int lines = 0;
        // An invalid line means that the text is used up. Each line must get its width before the
        // next is created, because the width decides where the next one starts.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(w);
            ++lines;
        }
        layout.endLayout();
        return lines;
    };
    int fit = 0;
    // Starts from 12 scaled by the zoom and shrinks by a third while the text needs too many
    // lines. At zoom 150 the sizes tried are 18, 12, 8, 5 and 3; below 4 it stops, even if the
    // text still does not fit.
    while (linesAt(size, fit) > fit && size >= 4)
        size = Rnd(size / 1.5);
    FAutoFitFontHeight = std::max(1, size);
    return FAutoFitFontHeight;
}

void TqvEdit::ApplyInputFont()
{
    TqvPDFFormField* f = Field();
    if (!FInput || !f)
        return;
    const TFont& font = f->GetFont();
    // Auto-fit measures the input's text rather than the field's value, because the user may have
    // typed text that is not written yet.
    const int size = AutoFit() ? AutoFitFontSize(FInput->Text()) : ZoomedFontSize(font.Size);
    FInput->setFont(FontOf(font, size));
}

// Makes the input on the first call and keeps it for later ones; the part below the creation block
// runs on each activation and brings lock, colours and position up to date. Read-only fields never
// get an input.
void TqvEdit::ActivateInput()
{
    TqvPDFFormField* f = Field();
    if (!f || f->GetReadOnly() || !FPageSurface)
        return;
    if (!FInput) {
        FInput = new TqvEditInput(FPageSurface);
        FInput->hide();
        FInput->setGeometry(RectOfWidget(Rect()));
        if (auto* t = dynamic_cast<TqvPDFFormTextField*>(f))
            FInput->SetMaxLength(t->GetMaxLength());
        QString text = QString::fromStdU16String(f->GetValue());
        // A field without a value offers its default text in the new input. The field itself is
        // not changed by this.
        if (text.isEmpty() && !f->GetDefaultValue().empty())
            text = FromAnsi(f->GetDefaultValue());
        FInput->SetText(text);
        if (IsSecret())
            FInput->MakeSecret();
        FInput->OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
        FInput->OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
        FInput->OnMouseDown = [this](QObject* S, Qt::MouseButton B, TShiftState Sh, int X, int Y) {
            DoOnMouseDown(S, B, Sh, X, Y);
        };
        FInput->OnKeyDown = [this](QObject* S, uint16_t& K, TShiftState Sh) { DoKeyDown(S, K, Sh); };
        FInput->OnKeyPress = [this](QObject* S, QString& K) { InputKeyPress(S, K); };
        FInput->OnExit = [this](QObject* S) { DoOnExit(S); };
        ApplyInputFont();
        if (IsMultiline()) {
            // With auto-fit the font shrinks to hold the text, so the limit on scrolling is set
            // only for fields with a fixed font size.
            if (!AutoFit() && IsDoNotScroll())
                FInput->SetDoNotScroll(true);
            FInput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            FInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            FInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        } else {
            FInput->setLineWrapMode(QPlainTextEdit::NoWrap);
            FInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            FInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        FInput->setFrameShape(QFrame::Box);
        // A plain-text document takes its alignment from one default option for the whole text. It
        // is read, changed and set back so that its other settings stay.
        QTextOption o = FInput->document()->defaultTextOption();
        switch (f->GetJustification()) {
        case qvCstPDFDoc::fjCentered: o.setAlignment(Qt::AlignHCenter); break;
        case qvCstPDFDoc::fjRightJustified: o.setAlignment(Qt::AlignRight); break;
        default: o.setAlignment(Qt::AlignLeft); break;
        }
        FInput->document()->setDefaultTextOption(o);
        FInput->setEnabled(!f->GetReadOnly());
    }
    // Filling may have been switched since the input was made.
    FInput->SetLocked(!(FViewer && FViewer->AllowFormFilling()));
    SetInputColours(FInput, FViewer ? FViewer->FormHighlightColor() : clWhite, FViewer ? FViewer->FormTextColor() : clBlack);
    // The input may have been hidden since an earlier zoom, so it takes the widget's present
    // geometry. It is a sibling on the surface and must be raised to lie above the widget.
    FInput->setGeometry(geometry());
    FInput->show();
    FInput->raise();
    if (AutoFit())
        ApplyInputFont();
    if (FInput->isEnabled()) {
        FInput->setFocus(Qt::OtherFocusReason);
        // A secret field types into a line of its own, so the selection is made there. One-line
        // text is selected whole, ready to be overtyped; multi-line text keeps its caret.
        if (QLineEdit* secret = FInput->SecretLine())
            secret->selectAll();
        else if (!IsMultiline())
            FInput->selectAll();
        DoFocusChange();
    }
    // Without the focus nobody is typing, so the field's current value may replace what the input
    // still holds.
    if (!FInput->hasFocus() && QApplication::focusWidget() != FInput)
        FInput->SetText(QString::fromStdU16String(f->GetValue()));
}

bool TqvEdit::CanFocus()
{
    TqvPDFFormField* f = Field();
    return f && !f->GetReadOnly() && isVisible();
}

// Writes the input's text into the field only when it differs, and answers whether it did. Both
// sides are compared with the same line breaks: a field holding "a\r\nb" counts as equal to a
// typed "a\nb" and is not reported as changed.
bool TqvEdit::WriteInput()
{
    TqvPDFFormField* f = Field();
    if (!f || !FInput)
        return false;
    const QString text = FInput->Text();
    if (NormalizeLineBreaks(QString::fromStdU16String(f->GetValue())) == NormalizeLineBreaks(text))
        return false;
    // The wrapper writes the field and calls back DoOnChange, which shows the new value.
    f->SetValue(text.toStdU16String());
    // Reported after the write, so a handler that reads the field finds the new value.
    DoValueChange();
    return true;
}

void TqvEdit::DoOnExit(QObject*)
{
    // The text is written before the input is hidden; the repaint then shows the value drawn by
    // the widget itself in the same place.
    WriteInput();
    if (FInput)
        FInput->hide();
    update();
}

void TqvEdit::SetFormValue(QObject*)
{
    if (!FViewer || !FViewer->AllowFormFilling())
        return;
    // The input keeps its text as typed: it is text, not the body of a PDF string.
    WriteInput();
}

void TqvEdit::InputKeyPress(QObject* Sender, QString& Key)
{
    // The font is fitted to the text with the new key already added, so it shrinks before the
    // character appears rather than after it.
    if (AutoFit()) {
        if (FInput)
            FInput->setFont(FontOf(Field()->GetFont(), AutoFitFontSize(FInput->Text() + Key)));
        return;
    }
    if (Key == QLatin1String("\t")) {
        Key.clear();
        return;
    }
    // Return would start a second line, which a one-line field cannot show, so the key is dropped.
    if ((Key == QLatin1String("\r") || Key == QLatin1String("\n")) && !IsMultiline()) {
        Key.clear();
        return;
    }
    // Backspace passes unchecked because it can only shorten the text; otherwise a full field
    // could not be corrected.
    if (IsDoNotScroll() && FInput && !Key.isEmpty() && Key != QLatin1String("\b")) {
        // Would the text with this key need more lines than the field shows?
        const QFontMetrics m(FInput->font());
        // The 4 pixels are taken off the height before dividing: 64 high with lines of 15 gives 4
        // lines. The result is at least 1, so a very low field still takes one line.
        const int fit = std::max(1, (height() - 4) / std::max(1, m.height()));
        QTextLayout layout(FInput->Text() + Key, FInput->font());
        layout.setTextOption(FInput->document()->defaultTextOption());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Wraps at the width the input's document really has, the viewport less the margin on
            // both sides; with another width the count would differ from what the user sees.
            line.setLineWidth(std::max(1, FInput->viewport()->width() - 2 * int(FInput->document()->documentMargin())));
            ++lines;
        }
        layout.endLayout();
        // QTextLayout does not break at "\n", so each line break in the text is added here. Text
        // that wraps into 3 lines and holds one break counts as 4.
        lines += static_cast<int>(FInput->Text().count(QLatin1Char('\n')));
        if (lines > fit) {
            Key.clear();
            UiServices().Beep();
        }
    }
    (void)Sender;
}

void TqvEdit::UpdateWidget()
{
    TqvViewerFormWidget::UpdateWidget();
    TqvPDFFormField* f = Field();
    if (!f)
        return;
    if (FInput) {
        // While the user is typing, the input's text is newer than the field's value and must not
        // be replaced, for instance by a zoom change.
        if (!FInput->hasFocus())
            FInput->SetText(QString::fromStdU16String(f->GetValue()));
        FInput->setGeometry(geometry());
        ApplyInputFont();
        FInput->update();
    } else if (AutoFit()) {
        // Called for its side effect: it refreshes the stored size that paintEvent uses, since the
        // widget's height or the value may have changed.
        AutoFitFontSize(QString::fromStdU16String(f->GetValue()));
    }
    update();
}

void TqvEdit::SetHighlight(TColor AColour)
{
    TqvViewerFormWidget::SetHighlight(AColour);
    // The input covers the widget and paints with its own palette, so changing the widget's brush
    // alone would not be seen while editing.
    if (FInput)
        SetInputColours(FInput, AColour, FViewer ? FViewer->FormTextColor() : clBlack);
}

void TqvEdit::RemoveHighlight()
{
    TqvViewerFormWidget::RemoveHighlight();
    if (FInput && FViewer)
        SetInputColours(FInput, FViewer->FormHighlightColor(), FViewer->FormTextColor());
}

void TqvEdit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintShape(p);
    TqvPDFFormField* f = Field();
    if (!f)
        return;
    const TFont& font = f->GetFont();
    // A stored size of 0 means that none has been worked out yet. Otherwise the stored one is
    // used, which saves measuring the text at each paint.
    int size = AutoFit() ? (FAutoFitFontHeight ? FAutoFitFontHeight : AutoFitFontSize(QString::fromStdU16String(f->GetValue())))
                         : ZoomedFontSize(font.Size);
    p.setFont(FontOf(font, size));
    p.setPen(ColorToQColor(FViewer ? FViewer->FormTextColor() : clBlack));
    // The margins of 5 and 2 pixels grow with the zoom; at 200 they are 10 and 4.
    const int r5 = Rnd(Zoom() / 100 * 5), r2 = Rnd(Zoom() / 100 * 2);
    const bool multi = IsMultiline();
    const QRect box = multi ? QRect(QPoint(r5, r2), QPoint(width() - r5, height() - r5)) : QRect(QPoint(r5, r2), QPoint(width(), height()));
    // For a secret field this text is swapped for bullets before anything is drawn. They are
    // counted by code points, so a character outside the basic plane gives one bullet, not two.
    QString value = QString::fromStdU16String(f->GetValue());
    // A secret is shown as one bullet per character, as its input echoes it.
    if (IsSecret())
        value = QString(value.toUcs4().size(), QChar(0x2022));
    const auto just = f->GetJustification();
    // Cleared at the start of each paint. Centred and right-aligned text returns before the
    // overflow test, so it never gets the "+" mark.
    FElided = false;
    if (just == qvCstPDFDoc::fjCentered || just == qvCstPDFDoc::fjRightJustified) {
        p.drawText(box, (just == qvCstPDFDoc::fjCentered ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignTop, value);
        return;
    }
    const QFontMetrics m(p.font());
    if (!multi) {
        // A one-line field shows only the text before the first line break. FElided is set when
        // that line had to be shortened or the font is higher than the widget.
        const QString line = NormalizeLineBreaks(value).section(QLatin1Char('\n'), 0, 0);
        const QString shown = m.elidedText(line, Qt::ElideRight, std::max(0, box.width()));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
        FElided = shown != line || m.height() > height();
    } else {
        // Measured with the same flags and text as the drawing below, so the height is that of the
        // wrapped text as drawn.
        const QRect needed = m.boundingRect(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, NormalizeLineBreaks(value));
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, NormalizeLineBreaks(value));
        FElided = needed.height() > height();
    }
    if (FElided)
        p.drawText(box, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, QStringLiteral("+"));
}

// ---- TqvCheckBox ----

TqvCheckBox::TqvCheckBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    SetShape(wsSquare);
    auto* c = dynamic_cast<TqvPDFFormCheckBox*>(Field());
    // A background of 0 counts as none set, and the viewer's highlight colour is used instead.
    const TColor back = c ? c->GetBackgroundColor() : 0;
    SetBrushColor(back != 0 ? back : (FViewer ? FViewer->FormHighlightColor() : clWhite));
    FCheckSymbol = CheckSymbolText(c ? int(c->GetSymbol()) : 0, false);
    setCursor(Qt::ArrowCursor);
    SetPenStyle(psSolid);
    SetPenWidth(0);
    OnClick = [this](QObject*) { DoFocusChange(); };
    OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
    OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
}

bool TqvCheckBox::Checked() const
{
    auto* c = dynamic_cast<TqvPDFFormCheckBox*>(Field());
    return c && c->GetChecked();
}

void TqvCheckBox::SetChecked(bool Value)
{
    if (auto* c = dynamic_cast<TqvPDFFormCheckBox*>(Field()))
        c->SetChecked(Value);
}

// The base part comes first and runs for read-only fields too, so focus and click are always
// reported. Only then is filling checked and the state turned over, and the change is reported
// after the field holds it.
void TqvCheckBox::DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    TqvViewerFormWidget::DoOnMouseDown(Sender, Button, Shift, X, Y);
    TqvPDFFormField* f = Field();
    if (!f || !FViewer || !FViewer->AllowFormFilling() || f->GetReadOnly())
        return;
    SetChecked(!Checked());
    DoValueChange();
    update();
}

void TqvCheckBox::DoOnMouseEnter(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseEnter(Sender);
    // Set after the base call, which leaves the width at 1. The thicker border shows which box the
    // pointer is on.
    SetPenWidth(2);
    DoFocusChange();
    ReportPointer({ssShift}, fmaEnter);
}

void TqvCheckBox::DoOnMouseLeave(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseLeave(Sender);
    SetPenWidth(1);
    ReportPointer({ssShift}, fmaExit);
}

void TqvCheckBox::DoOnChange(QObject*)
{
    UpdateWidget();
    update();
}

void TqvCheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintShape(p);
    if (!Checked())
        return;
    QFont font(QString::fromLatin1(kSymbolFont));
    font.setBold(true);
    // A pixel size taken from the widget's height lets the mark follow the zoom: a box 20 high
    // gets a mark of 16.
    font.setPixelSize(std::max(1, Rnd(height() * 0.8)));
    p.setFont(font);
    p.setPen(ColorToQColor(!isEnabled() ? TColor(0x808080) : (FViewer ? FViewer->FormTextColor() : clBlack)));
    p.drawText(rect(), Qt::AlignCenter, FCheckSymbol);
}

// ---- TColorButton ----

TColorButton::TColorButton(QWidget* Parent) : QPushButton(Parent)
{
    FBackColor = ColorToRGB(clBtnFace);
    FForeColor = ColorToRGB(clBtnText);
    FHoverColor = ColorToRGB(clBtnFace);
    // Starts equal to the face colour, so a leave without an earlier enter changes nothing.
    FBackBeforeHoverColor = FBackColor;
}

void TColorButton::SetBackColor(TColor Value)
{
    if (Value != FBackColor) {
        FBackColor = Value;
        update();
    }
}

void TColorButton::SetForeColor(TColor Value)
{
    if (Value != FForeColor) {
        FForeColor = Value;
        update();
    }
}

void TColorButton::SetHoverColor(TColor Value)
{
    if (Value != FHoverColor) {
        FHoverColor = Value;
        update();
    }
}

void TColorButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QStyleOptionButton o;
    initStyleOption(&o);
    o.palette.setColor(QPalette::Button, ColorToQColor(FBackColor));
    o.palette.setColor(QPalette::ButtonText, ColorToQColor(FForeColor));
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &o, &p, this);
    // A style may ignore the palette's button colour, so the face is filled here by hand. The 2
    // pixels left on each side keep the style's frame visible.
    p.fillRect(rect().adjusted(2, 2, -2, -2), ColorToQColor(FBackColor));
    p.setPen(isEnabled() ? ColorToQColor(FForeColor) : palette().color(QPalette::Disabled, QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TColorButton::enterEvent(QEnterEvent* Event)
{
    // The colour must be stored before SetBackColor overwrites it, as leaveEvent puts it back from
    // there.
    FBackBeforeHoverColor = FBackColor;
    SetBackColor(FHoverColor);
    QPushButton::enterEvent(Event);
    if (Events.OnMouseEnter)
        Events.OnMouseEnter(this);
}

void TColorButton::leaveEvent(QEvent* Event)
{
    SetBackColor(FBackBeforeHoverColor);
    QPushButton::leaveEvent(Event);
    if (Events.OnMouseLeave)
        Events.OnMouseLeave(this);
}

void TColorButton::mousePressEvent(QMouseEvent* Event)
{
    // The base class goes first, so the button is already in its pressed state when the handler
    // changes its caption.
    QPushButton::mousePressEvent(Event);
    if (Events.OnMouseDown) {
        const QPoint pt = Event->position().toPoint();
        Events.OnMouseDown(this, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons()), pt.x(), pt.y());
    }
}

void TColorButton::mouseReleaseEvent(QMouseEvent* Event)
{
    QPushButton::mouseReleaseEvent(Event);
    // Fires on each release the button receives, even after the pointer was dragged off it, where
    // clicked() stays silent. TqvPushButton needs this to put its normal caption back.
    if (Events.OnClick)
        Events.OnClick(this);
}

// ---- TqvPushButton ----

TqvPushButton::TqvPushButton(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field());
    if (b)
        SetRect(b->GetRect());
    SetPenStyle(psSolid);
    if (b && FPageSurface) {
        // The visible button lies on the page surface, above the widget that draws the border. The
        // 2 pixels kept free on each side leave that border in view: a rectangle of 100 by 24 at
        // (10, 10) gives a button of 96 by 20 at (12, 12).
        FButton = new TColorButton(FPageSurface);
        FButton->setFont(FontOf(b->GetFont(), ZoomedFontSize(b->GetFont().Size)));
        FButton->setText(FromAnsi(b->GetNormalCaption()));
        FButton->SetBackColor(FaceColor());
        FButton->SetHoverColor(FaceColor());
        const QRect r = RectOfWidget(Rect());
        FButton->setGeometry(r.left() + 2, r.top() + 2, std::max(0, r.width() - 4), std::max(0, r.height() - 4));
        FButton->Events.OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
        FButton->Events.OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
        FButton->Events.OnMouseDown = [this](QObject* S, Qt::MouseButton B, TShiftState Sh, int X, int Y) {
            DoOnMouseDown(S, B, Sh, X, Y);
        };
        FButton->Events.OnClick = [this](QObject* S) { DoOnMouseUp(S, Qt::LeftButton, {}, 0, 0); };
        FButton->show();
    }
    setCursor(Qt::PointingHandCursor);
    SetPenWidth(3);
    SetBrushColor(FaceColor());
}

TqvPushButton::~TqvPushButton()
{
    // The button's handlers capture this widget, so it must not outlive it. The surface may have
    // deleted it already, and the guarded pointer is then null.
    delete FButton.data();
}

// A background of 0 counts as none set and gives the system's button colour.
TColor TqvPushButton::FaceColor() const
{
    TqvPDFFormField* f = Field();
    const TColor back = f ? f->GetBackgroundColor() : 0;
    return back != 0 ? back : ColorToRGB(clBtnFace);
}

void TqvPushButton::DoOnMouseDown(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    TqvViewerFormWidget::DoOnMouseDown(Sender, Button, Shift, X, Y);
    auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field());
    // An empty caption for the pressed state leaves the present text standing; the release or
    // leaving the button brings the normal caption back.
    if (b && FButton && !b->GetDownCaption().empty())
        FButton->setText(FromAnsi(b->GetDownCaption()));
    ReportPointer({ssShift}, fmaExit);
}

void TqvPushButton::DoOnMouseEnter(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseEnter(Sender);
    auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field());
    if (b && FButton && !b->GetRolloverCaption().empty())
        FButton->setText(FromAnsi(b->GetRolloverCaption()));
    SetPenWidth(4);
    ReportPointer({ssShift}, fmaEnter);
}

void TqvPushButton::DoOnMouseLeave(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseLeave(Sender);
    if (auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field()); b && FButton)
        FButton->setText(FromAnsi(b->GetNormalCaption()));
    SetPenWidth(3);
    ReportPointer({ssShift}, fmaExit);
}

void TqvPushButton::DoOnMouseUp(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)
{
    TqvViewerFormWidget::DoOnMouseUp(Sender, Button, Shift, X, Y);
    if (auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field()); b && FButton)
        FButton->setText(FromAnsi(b->GetNormalCaption()));
    SetPenWidth(3);
    ReportPointer({ssShift}, fmaExit);
}

void TqvPushButton::UpdateWidget()
{
    TqvViewerFormWidget::UpdateWidget();
    // The button is no child of this widget, so it does not move along. Place, font size and
    // stacking order are set here after the base has worked out the new geometry.
    if (TqvPDFFormField* f = Field(); f && FButton) {
        FButton->setGeometry(geometry());
        FButton->setFont(FontOf(f->GetFont(), ZoomedFontSize(f->GetFont().Size)));
        FButton->raise();
    }
}

void TqvPushButton::SetHighlight(TColor AColour)
{
    SetBrushColor(AColour);
    if (FButton) {
        // Both colours are set, otherwise moving the pointer onto the button would take the
        // highlight away.
        FButton->SetBackColor(AColour);
        FButton->SetHoverColor(AColour);
    }
}

void TqvPushButton::RemoveHighlight()
{
    TqvViewerFormWidget::RemoveHighlight();
    if (FButton) {
        FButton->SetBackColor(FaceColor());
        FButton->SetHoverColor(FaceColor());
    }
}

void TqvPushButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintShape(p);
    if (auto* b = dynamic_cast<TqvPDFFormPushButton*>(Field()))
        p.drawText(rect(), Qt::AlignCenter, FromAnsi(b->GetNormalCaption()));
}

// ---- Radio items ----

TqvRadioItem::TqvRadioItem(TqvObject* APageElement, TqvPDFFormRadioButton* ARadioParent, int AIndex, QWidget* AOwner,
                           TqvPDFViewer* AViewer, TqvPDFormRadioButton* AModel)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer), FIndex(AIndex), FParent(ARadioParent), FModel(AModel)
{
    // AModel is given only when the field has no items of its own and this one belongs to the
    // group above; AIndex then counts within that group. Without it the choice is read from and
    // written to ARadioParent.
    SetShape(ARadioParent && ARadioParent->GetSymbol() == qvExPDFDoc::pfcsCircle ? wsCircle : wsRectangle);
    if (FViewer)
        SetBrushColor(FViewer->FormHighlightColor());
    SetBrushStyle(bsSolid);
    SetPenColor(clBlack);
    SetPenWidth(1);
    setCursor(Qt::ArrowCursor);
    FChecked = AIndex == SelectedIndex();
    OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
    OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
}

// The page element here is the single item, not a field, so the field comes from the radio parent.
TqvPDFFormField* TqvRadioItem::Field() const
{
    return FParent;
}

// The group's model comes first because FIndex counts its items; the field below it has none to
// count. -1 means that there is no parent to ask.
int TqvRadioItem::SelectedIndex() const
{
    if (FModel)
        return FModel->GetSelectedItemIndex();
    return FParent ? FParent->GetSelectedItemIndex() : -1;
}

bool TqvRadioItem::ItemRect(QPoint& P1, QPoint& P2) const
{
    auto* item = dynamic_cast<TqvPDRadioItem*>(PageElement());
    TqvPDRect* r = item ? item->GetRect() : nullptr;
    if (!r)
        return false;
    // Onto the page as shown, from its visible box's left edge and down from its top: an item on a
    // page holds y down from the page height, one without a page its PDF y negated.
    double dx = 0, dy = 0;
    if (FViewer && FViewer->PDFDocument() && PageNumber() > 0) {
        const TqvRect box = FViewer->PDFDocument()->GetPageVisibleBox(PageNumber(), muPoints);
        dx = -box.Left;
        dy = item->GetPage() ? box.Top : box.Bottom;
    }
    // Drops the sign after the conversion, which turns a negated y into a distance down the page:
    // at 96 DPI, 72 and -72 points both give 96 pixels.
    auto px = [](double V) { return std::abs(Rnd(PointsToPixels(V))); };
    P1 = QPoint(px(r->GetLeft() + dx), px(r->GetTop() + dy));
    P2 = QPoint(px(r->GetRight() + dx), px(r->GetBottom() + dy));
    return true;
}

void TqvRadioItem::DoOnMouseDown(QObject*, Qt::MouseButton, TShiftState Shift, int, int)
{
    // Nothing is reported when the item cannot be changed, not even the focus, unlike widgets that
    // call the base method.
    if (!FParent || FParent->GetReadOnly() || !FViewer || !FViewer->AllowFormFilling())
        return;
    if (FChecked) {
        // A click on a ticked item never clears the field's choice.
        if (!FParent->GetAtleastOneSelectedItem() && SelectedIndex() != FIndex)
            FChecked = false;
    } else {
        // The order matters: the choice is stored first, then the group reports it, so a handler
        // reads the new value. The surface is repainted last, and each item's paint picks up its
        // tick from the field.
        FChecked = true;
        if (FModel)
            FModel->SetSelectedItemIndex(FIndex);
        else
            FParent->SetSelectedItemIndex(FIndex);
        if (RadioGroup)
            RadioGroup->SetFormValue(this);
        // The other items of the group (maybe in other group widgets) show the new choice.
        if (FPageSurface)
            FPageSurface->update();
    }
    update();
    DoFocusChange();
    ReportPointer(Shift, fmaClick);
}

void TqvRadioItem::DoOnMouseEnter(QObject*)
{
    SetPenWidth(2);
}

void TqvRadioItem::DoOnMouseLeave(QObject*)
{
    SetPenWidth(1);
}

// Uses the item's own rectangle and skips the base method, which works from the whole field and
// leaves radio fields alone.
void TqvRadioItem::UpdateWidget()
{
    QPoint p1, p2;
    if (!ItemRect(p1, p2))
        return;
    if (FPageSurface && FViewer) {
        FViewer->GetTransformedPoint(p1, PageNumber());
        FViewer->GetTransformedPoint(p2, PageNumber());
    }
    SetRect(p1.x(), p1.y(), p2.x(), p2.y());
    update();
}

void TqvRadioItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    PaintShape(p);
    // The tick follows the field; a paint never reports a change of its own.
    {
        // Brings the stored tick in line with the field at each paint, which is how an item loses
        // it when another is chosen. A negative index, no choice, leaves FChecked as it is.
        const int selected = SelectedIndex();
        if (selected == FIndex)
            FChecked = true;
        else if (selected >= 0)
            FChecked = false;
    }
    if (!FChecked)
        return;
    if (Shape() == wsCircle) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Leaves a quarter of each side free, so in an item of 20 by 20 the dot reaches from 5 to
        // 15.
        const int w4 = Rnd(width() / 4.0), h4 = Rnd(height() / 4.0);
        p.drawEllipse(QRect(QPoint(w4, h4), QPoint(width() - w4, height() - h4)));
        return;
    }
    QFont font(QString::fromLatin1(kSymbolFont));
    font.setBold(true);
    font.setPixelSize(std::max(1, Rnd(height() * 0.8)));
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, CheckSymbolText(FParent ? int(FParent->GetSymbol()) : 0, true));
}

TqvRadioGroup::TqvRadioGroup(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    // The group itself is never seen: no fill, no line, and hidden at the end. It makes the items,
    // passes calls on to them and reports their changes.
    SetShape(wsRoundSquare);
    SetBrushStyle(bsClear);
    SetPenStyle(psClear);
    auto* field = dynamic_cast<TqvPDFFormRadioButton*>(Field());
    auto* model = field ? dynamic_cast<TqvPDFormRadioButton*>(field->GetFormField()) : nullptr;
    // A page lists one field per widget: a field without items of its own stands for one item of
    // the group above it, and shows only that one.
    TqvPDFormRadioButton* group = model;
    bool ownOnly = false;
    if (model && model->GetItemCount() == 0)
        if (auto* parent = dynamic_cast<TqvPDFormRadioButton*>(model->GetGroupParent())) {
            group = parent;
            ownOnly = true;
        }
    if (group) {
        for (int i = 0; i < group->GetItemCount(); ++i) {
            TqvPDRadioItem* engineItem = group->GetRadioItem(i);
            // An item of the group above is this widget's own when both stand on the same
            // dictionary; the others are shown by their own fields' widgets and would otherwise
            // appear twice.
            if (!engineItem || (ownOnly && engineItem->Dict() != model->Dict())) {
                // An empty entry keeps positions in FInput equal to item indexes when an item is
                // missing. Loops over FInput must therefore test each pointer.
                if (!ownOnly)
                    FInput.emplace_back();
                continue;
            }
            // The items are children of AOwner, not of this widget: it hides itself, and Qt hides
            // children along with their parent.
            auto* item = new TqvRadioItem(engineItem, field, i, AOwner, AViewer, ownOnly ? group : nullptr);
            item->RadioGroup = this;
            item->show();
            FInput.emplace_back(item);
        }
    }
    hide();
}

TqvRadioGroup::~TqvRadioGroup()
{
    // Each item holds a plain pointer back to this group, so none may outlive it. Items the
    // surface has already deleted are null here.
    for (const auto& item : FInput)
        delete item.data();
}

void TqvRadioGroup::UpdateWidget()
{
    TqvViewerFormWidget::UpdateWidget();
    for (const auto& item : FInput)
        if (item)
            item->UpdateWidget();
}

void TqvRadioGroup::SetHighlight(TColor AColour)
{
    TqvViewerFormWidget::SetHighlight(AColour);
    for (const auto& item : FInput)
        if (item)
            item->SetHighlight(AColour);
}

void TqvRadioGroup::RemoveHighlight()
{
    TqvViewerFormWidget::RemoveHighlight();
    for (const auto& item : FInput)
        if (item)
            item->RemoveHighlight();
}

// Called by an item after the choice was stored, so nothing is written here: it repaints the
// group's items and reports the change.
void TqvRadioGroup::SetFormValue(QObject*)
{
    auto* field = dynamic_cast<TqvPDFFormRadioButton*>(Field());
    if (!field || !FViewer || !FViewer->AllowFormFilling() || field->GetReadOnly())
        return;
    const QString value = QString::fromStdU16String(field->GetValue());
    for (const auto& item : FInput)
        if (item)
            item->update();
    (void)value;
    DoValueChange();
}

// ---- TqvListBox ----

TqvListBox::TqvListBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    if (FViewer)
        SetBrushColor(FViewer->FormHighlightColor());
    SetPenStyle(psSolid);
    ActivateInput();
}

TqvListBox::~TqvListBox()
{
    FreeInput(FInput);
}

// The first call builds and fills the input; a later one only renews the colours, so a selection
// the user has made is kept.
void TqvListBox::ActivateInput()
{
    auto* f = dynamic_cast<TqvPDFFormListBox*>(Field());
    const TColor back = FViewer ? FViewer->FormHighlightColor() : clWhite;
    const TColor text = FViewer ? FViewer->FormTextColor() : clBlack;
    if (FInput) {
        SetInputColours(FInput, back, text);
        return;
    }
    if (!f || !FPageSurface)
        return;
    FInput = NewChoiceInput<TqvListInput>(f, FPageSurface, Rect());
    FInput->setSelectionMode(f->GetIsMultiSelect() ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    const QStringList lines = NormalizeLineBreaks(ShownChoice(f)).split(QLatin1Char('\n'));
    if (f->GetIsMultiSelect()) {
        // A multi-select value holds one choice per line, and each line selects the items with the
        // same text. Empty lines, such as the one after a final line break, select nothing.
        for (const QString& line : lines)
            for (int i = 0; i < FInput->count(); ++i)
                if (!line.isEmpty() && FInput->item(i)->text() == line)
                    FInput->item(i)->setSelected(true);
    } else if (!lines.isEmpty() && !lines.first().isEmpty()) {
        // A single choice is compared as a whole and not line by line, so an option whose text
        // holds a line break can still be found.
        const QString whole = ShownChoice(f);
        for (int i = 0; i < FInput->count(); ++i)
            if (FInput->item(i)->text() == whole) {
                FInput->setCurrentRow(i);
                break;
            }
    }
    FInput->OnMouseEnter = [this](QObject*) {
        if (FInput)
            SetInputColours(FInput, clSkyBlue, FViewer ? FViewer->FormTextColor() : clBlack);
    };
    FInput->OnKeyDown = [this](QObject* S, uint16_t& K, TShiftState Sh) { DoKeyDown(S, K, Sh); };
    // The choice goes to the field when the list loses the focus, not at each click, so trying
    // several rows gives one change at most.
    FInput->OnExit = [this](QObject* S) { SetFormValue(S); };
    FInput->OnClick = [this](QObject*) { DoFocusChange(); };
    FInput->setFrameShape(QFrame::NoFrame);
    SetInputColours(FInput, back, text);
    FInput->setEnabled(FViewer && FViewer->AllowFormFilling() && !f->GetReadOnly());
    FInput->show();
}

bool TqvListBox::CanFocus()
{
    return FInput && FInput->isEnabled() && FInput->isVisible();
}

void TqvListBox::SetFocus()
{
    if (CanFocus())
        FInput->setFocus(Qt::OtherFocusReason);
    // Reported even when the input could not take the focus, for example because it is disabled.
    DoFocusChange();
}

void TqvListBox::SetFormValue(QObject*)
{
    auto* f = dynamic_cast<TqvPDFFormListBox*>(Field());
    if (!f || !FInput || !FViewer || !FViewer->AllowFormFilling())
        return;
    if (f->GetIsMultiSelect()) {
        QString value;
        for (int i = 0; i < FInput->count(); ++i)
            if (FInput->item(i)->isSelected())
                value += FInput->item(i)->text() + QStringLiteral("\r\n");
        // Compared as lists without empty parts, so the line break after the last entry makes no
        // difference: "A\r\nC\r\n" and "A\nC" both give A and C, and nothing is written.
        if (NormalizeLineBreaks(value).split(QLatin1Char('\n'), Qt::SkipEmptyParts) !=
            NormalizeLineBreaks(ShownChoice(f)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            f->SetValue(value.toStdU16String());
            DoValueChange();
        }
        return;
    }
    const int row = FInput->currentRow();
    const QString chosen = row >= 0 && FInput->item(row)->isSelected() ? FInput->item(row)->text() : QString();
    // A list without a selected row writes nothing and the field keeps its value. Otherwise the
    // row is passed as the option's index, and only when its text differs from what the field
    // shows.
    if (chosen != ShownChoice(f) && row >= 0 && FInput->item(row)->isSelected()) {
        f->SetSelectedItemIndex(row);
        DoValueChange();
    }
}

void TqvListBox::UpdateWidget()
{
    TqvViewerFormWidget::UpdateWidget();
    TqvPDFFormField* f = Field();
    if (!FInput || !f)
        return;
    FInput->setGeometry(geometry());
    QFont font = FInput->font();
    // Scaled by the zoom alone, without the screen's DPI: size 10 at zoom 150 gives 15.
    font.setPointSize(std::max(1, Rnd(f->GetFont().Size * Zoom() / 100)));
    FInput->setFont(font);
    SetInputColours(FInput, FViewer ? FViewer->FormHighlightColor() : clWhite, FViewer ? FViewer->FormTextColor() : clBlack);
    FInput->raise();
}

void TqvListBox::SetHighlight(TColor AColour)
{
    TqvViewerFormWidget::SetHighlight(AColour);
    if (FInput)
        SetInputColours(FInput, AColour, FViewer ? FViewer->FormTextColor() : clBlack);
}

void TqvListBox::RemoveHighlight()
{
    TqvViewerFormWidget::RemoveHighlight();
    if (FInput && FViewer)
        SetInputColours(FInput, FViewer->FormHighlightColor(), FViewer->FormTextColor());
}

// ---- TqvComboBox ----

TqvComboBox::TqvComboBox(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer)
    : TqvViewerFormWidget(APageElement, AOwner, AViewer)
{
    SetPenStyle(psClear);
    ActivateInput();
}

TqvComboBox::~TqvComboBox()
{
    FreeInput(FInput);
}

void TqvComboBox::ActivateInput()
{
    auto* f = dynamic_cast<TqvPDFFormComboBox*>(Field());
    const TColor back = FViewer ? FViewer->FormHighlightColor() : clWhite;
    const TColor text = FViewer ? FViewer->FormTextColor() : clBlack;
    if (FInput) {
        SetInputColours(FInput, back, text);
        return;
    }
    if (!f || !FPageSurface)
        return;
    FInput = NewChoiceInput<TqvComboInput>(f, FPageSurface, Rect());
    FInput->OnExit = [this](QObject* S) { SetFormValue(S); };
    FInput->OnMouseEnter = [this](QObject* S) { DoOnMouseEnter(S); };
    FInput->OnMouseLeave = [this](QObject* S) { DoOnMouseLeave(S); };
    FInput->OnKeyDown = [this](QObject* S, uint16_t& K, TShiftState Sh) { DoKeyDown(S, K, Sh); };
    FInput->OnClick = [this](QObject*) { DoFocusChange(); };
    FInput->setFrame(false);
    // A value that is none of the options gives index -1, which leaves the combo without a current
    // item instead of showing a wrong one.
    FInput->setCurrentIndex(FInput->findText(ShownChoice(f), Qt::MatchExactly));
    SetInputColours(FInput, back, text);
    FInput->setEnabled(FViewer && FViewer->AllowFormFilling() && !f->GetReadOnly());
    FInput->show();
}

bool TqvComboBox::CanFocus()
{
    return FInput && FInput->isEnabled() && FInput->isVisible();
}

void TqvComboBox::SetFocus()
{
    if (CanFocus())
        FInput->setFocus(Qt::OtherFocusReason);
    DoFocusChange();
}

void TqvComboBox::DoOnMouseEnter(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseEnter(Sender);
    ReportPointer({ssShift}, fmaEnter);
}

void TqvComboBox::DoOnMouseLeave(QObject* Sender)
{
    TqvViewerFormWidget::DoOnMouseLeave(Sender);
    ReportPointer({ssShift}, fmaExit);
}

// Runs when the combo loses the focus. It looks up the shown text among the items, accepts other
// text only for an editable combo, and compares display texts, so leaving the combo unchanged
// writes and reports nothing.
void TqvComboBox::SetFormValue(QObject*)
{
    TqvPDFFormField* f = Field();
    if (!f || !FInput || !FViewer || !FViewer->AllowFormFilling())
        return;
    // Typed text that is no item keeps the field's value, unless the combo takes typed text.
    const int index = FInput->findText(FInput->currentText(), Qt::MatchExactly);
    auto* combo = dynamic_cast<TqvPDFFormComboBox*>(f);
    if (index < 0 && !(combo && combo->GetIsEditable()))
        return;
    const QString text = index < 0 ? FInput->currentText() : FInput->itemText(index);
    if (text == ShownChoice(f))
        return;
    f->SetValue(text.toStdU16String());
    DoValueChange();
}

void TqvComboBox::UpdateWidget()
{
    TqvViewerFormWidget::UpdateWidget();
    TqvPDFFormField* f = Field();
    if (!FInput || !f)
        return;
    FInput->setGeometry(geometry());
    QFont font = FInput->font();
    // Starts from two less than the field's size and cuts the fraction: size 12 at zoom 150 and 96
    // DPI gives 10 * 150 / 96 = 15.6, so 15. Small fields or a low zoom end at 1.
    font.setPointSize(std::max(1, Trunc((f->GetFont().Size - 2) * Zoom() / ScreenDPI())));
    FInput->setFont(font);
    SetInputColours(FInput, FViewer ? FViewer->FormHighlightColor() : clWhite, FViewer ? FViewer->FormTextColor() : clBlack);
    FInput->raise();
}

void TqvComboBox::SetHighlight(TColor AColour)
{
    TqvViewerFormWidget::SetHighlight(AColour);
    // As with the other inputs, the palette has to be changed too, because the combo covers the
    // widget's own background.
    if (FInput)
        SetInputColours(FInput, AColour, FViewer ? FViewer->FormTextColor() : clBlack);
}

void TqvComboBox::RemoveHighlight()
{
    TqvViewerFormWidget::RemoveHighlight();
    if (FInput && FViewer)
        SetInputColours(FInput, FViewer->FormHighlightColor(), FViewer->FormTextColor());
}

// Ties each field type to the widget class that shows it. TqvRadioItem is not listed, because
// TqvRadioGroup makes its items itself; a new kind of field needs a line here.
void RegisterFormWidgets()
{
    RegisterFormWidgetClass(WidgetClassOf<TqvEdit>(), ModelClassOf<TqvPDFFormTextField>());
    RegisterFormWidgetClass(WidgetClassOf<TqvCheckBox>(), ModelClassOf<TqvPDFFormCheckBox>());
    RegisterFormWidgetClass(WidgetClassOf<TqvPushButton>(), ModelClassOf<TqvPDFFormPushButton>());
    RegisterFormWidgetClass(WidgetClassOf<TqvRadioGroup>(), ModelClassOf<TqvPDFFormRadioButton>());
    RegisterFormWidgetClass(WidgetClassOf<TqvListBox>(), ModelClassOf<TqvPDFFormListBox>());
    RegisterFormWidgetClass(WidgetClassOf<TqvComboBox>(), ModelClassOf<TqvPDFFormComboBox>());
}

} // namespace qv
