/*
 * Three Qt input widgets that report key, mouse and focus events to settable callbacks. A key
 * press goes through KeyUsed first, and the Qt base class sees it just when no callback has used
 * it up. Tabs are caught in event(), before Qt can move the focus with them. For the widgets' own
 * mouse and focus events the base class acts first and the callback is told afterwards. The memo
 * can lay a password line over itself; that line then holds the text, and an event filter feeds
 * its keys and focus losses into the same callbacks, with the memo as sender.
 */
#include "viewer/qvInput.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace qv {

namespace {

// The key handlers first: Key 0 or an empty text means the widget used the key.
bool KeyUsed(TqvInputEvents& Events, QObject* Sender, QKeyEvent* Event)
{
    // The handler works on a copy of the key, so only setting it to 0 has an effect here. A key
    // that MapKeyEvent cannot map skips this step but may still reach OnKeyPress.
    if (Events.OnKeyDown) {
        TKeyStroke stroke;
        if (MapKeyEvent(*Event, stroke)) {
            uint16_t key = stroke.Key;
            Events.OnKeyDown(Sender, key, stroke.Shift);
            if (key == 0)
                return true;
        }
    }
    // Keys without text, such as the arrows, stop at OnKeyDown.
    if (Events.OnKeyPress && !Event->text().isEmpty()) {
        QString text = Event->text();
        Events.OnKeyPress(Sender, text);
        if (text.isEmpty())
            return true;
    }
    return false;
}

// Tab and Backtab reach the key handlers instead of moving the focus.
bool IsTabPress(QEvent* Event)
{
    if (Event->type() != QEvent::KeyPress)
        return false;
    // Qt reports Shift+Tab as Key_Backtab, hence the two codes.
    const int k = static_cast<QKeyEvent*>(Event)->key();
    return k == Qt::Key_Tab || k == Qt::Key_Backtab;
}

void MouseDown(TqvInputEvents& Events, QObject* Sender, QMouseEvent* Event)
{
    if (!Events.OnMouseDown)
        return;
    const QPoint p = Event->position().toPoint();
    Events.OnMouseDown(Sender, Event->button(), ShiftStateOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

} // namespace

// ---- TqvEditInput ----

TqvEditInput::TqvEditInput(QWidget* Parent) : QPlainTextEdit(Parent)
{
    // With false, a Tab the handlers leave unused is typed into the memo as a character.
    setTabChangesFocus(false);
}

void TqvEditInput::SetMaxLength(int Value)
{
    // Negative values mean no limit, as 0 does. The password line needs a number even then and
    // gets 32767, QLineEdit's own default.
    FMaxLength = Value < 0 ? 0 : Value;
    if (FSecret)
        FSecret->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

QString TqvEditInput::Text() const
{
    // Once the line exists it alone holds the text; the memo stays empty.
    return FSecret ? FSecret->text() : toPlainText();
}

void TqvEditInput::SetText(const QString& Value)
{
    if (FSecret)
        FSecret->setText(Value);
    else
        setPlainText(Value);
}

void TqvEditInput::SetLocked(bool Value)
{
    setReadOnly(Value);
    if (FSecret)
        FSecret->setReadOnly(Value);
}

void TqvEditInput::MakeSecret()
{
    // A second call must not build another line: the memo is empty by then.
    if (FSecret)
        return;
    FSecret = new QLineEdit(this);
    FSecret->setEchoMode(QLineEdit::Password);
    FSecret->setFrame(false);
    // Carries over a lock set before this call; later ones reach the line through SetLocked.
    FSecret->setReadOnly(isReadOnly());
    // Copied before the memo is cleared below, or the value would be lost.
    FSecret->setText(toPlainText());
    // The memo keeps nothing of the secret.
    setPlainText(QString());
    FSecret->setGeometry(rect());
    FSecret->installEventFilter(this);
    // Focus given to the memo lands in the line.
    setFocusProxy(FSecret);
    // Hands a limit set earlier, when there was no line yet, to the line.
    SetMaxLength(FMaxLength);
    // A child made while its parent is already on screen stays hidden until it is shown.
    FSecret->show();
}

void TqvEditInput::resizeEvent(QResizeEvent* Event)
{
    // No layout manages the line, so it is resized by hand to keep covering the memo.
    QPlainTextEdit::resizeEvent(Event);
    if (FSecret)
        FSecret->setGeometry(rect());
}

bool TqvEditInput::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched != FSecret || !FSecret)
        return QPlainTextEdit::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::KeyPress:
        // Tab and the widget's own keys go to the key handlers, as the memo's do.
        if (KeyUsed(*this, this, static_cast<QKeyEvent*>(Event))) {
            // An ignored key event would travel on to the parent widget, so it is accepted as well
            // as filtered out.
            Event->accept();
            return true;
        }
        return false;
    case QEvent::FocusOut:
        // Focus sits in the line and not in the memo, so the exit is reported from here. Returning
        // false lets the line handle its own focus loss too.
        ExitUnlessPopup(*static_cast<QFocusEvent*>(Event));
        return false;
    default: return false;
    }
}

int TqvEditInput::LineCount() const
{
    // Counts lines as wrapped on screen: three paragraphs, one of them wrapped into two lines,
    // give 4. A paragraph not laid out yet has no lines and counts as 1.
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    return lines;
}

int TqvEditInput::MemoTextHeight() const
{
    return LineCount() * QFontMetrics(font()).height();
}

bool TqvEditInput::event(QEvent* Event)
{
    // The base event() is where Qt would turn Tab into a focus change, so it is bypassed and the
    // key goes straight to keyPressEvent.
    if (IsTabPress(Event)) {
        keyPressEvent(static_cast<QKeyEvent*>(Event));
        return true;
    }
    return QPlainTextEdit::event(Event);
}

int TqvEditInput::Room() const
{
    if (FMaxLength <= 0)
        return INT32_MAX;
    // Selected characters are about to be replaced, so they do not count as used: with a limit of
    // 10, 9 characters and 3 of them selected, used is 6 and 4 more fit. Text set by SetText may
    // exceed the limit; the result is then held at 0.
    const QTextCursor c = textCursor();
    const int used = static_cast<int>(toPlainText().size()) - (c.selectionEnd() - c.selectionStart());
    return std::max(0, FMaxLength - used);
}

void TqvEditInput::keyPressEvent(QKeyEvent* Event)
{
    if (KeyUsed(*this, this, Event)) {
        Event->accept();
        return;
    }
    // Printable text that does not fit is swallowed. Keys such as Backspace carry unprintable text
    // and must pass, or a full field could not be edited.
    if (!Event->text().isEmpty() && Event->text().at(0).isPrint() && Room() < Event->text().size()) {
        Event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

void TqvEditInput::focusOutEvent(QFocusEvent* Event)
{
    QPlainTextEdit::focusOutEvent(Event);
    ExitUnlessPopup(*Event);
}

void TqvEditInput::ExitUnlessPopup(const QFocusEvent& Event)
{
    // Only the popup reason is exempt; switching to another window, for example, counts as an
    // exit.
    if (Event.reason() != Qt::PopupFocusReason && OnExit)
        OnExit(this);
}

void TqvEditInput::enterEvent(QEnterEvent* Event)
{
    QPlainTextEdit::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TqvEditInput::leaveEvent(QEvent* Event)
{
    QPlainTextEdit::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TqvEditInput::mousePressEvent(QMouseEvent* Event)
{
    // The base class goes first, so the handler finds the text cursor already moved.
    QPlainTextEdit::mousePressEvent(Event);
    MouseDown(*this, this, Event);
}

void TqvEditInput::insertFromMimeData(const QMimeData* Source)
{
    if (!Source || !Source->hasText())
        return;
    QString text = Source->text();
    // A full do-not-scroll field takes no more than what replaces the selection.
    if (FDoNotScroll && MemoTextHeight() > height() - 50) {
        // The field counts as full when its text comes within 50 pixels of its height: at height
        // 200 with 16-pixel lines, 10 lines (160) are over 150 and 9 lines (144) are not. With 4
        // characters selected, a full field then takes 4.
        const QTextCursor c = textCursor();
        text.truncate(c.selectionEnd() - c.selectionStart());
    }
    text.truncate(std::min<qsizetype>(text.size(), Room()));
    // Empty text is dropped only when there is no selection for it to replace.
    if (text.isEmpty() && !textCursor().hasSelection())
        return;
    insertPlainText(text);
}

// ---- TqvListInput ----

TqvListInput::TqvListInput(QWidget* Parent) : QListWidget(Parent) {}

bool TqvListInput::event(QEvent* Event)
{
    // As in the memo, Tab skips the base event() so that it cannot move the focus before the
    // handlers see it.
    if (IsTabPress(Event)) {
        keyPressEvent(static_cast<QKeyEvent*>(Event));
        return true;
    }
    return QListWidget::event(Event);
}

void TqvListInput::keyPressEvent(QKeyEvent* Event)
{
    if (KeyUsed(*this, this, Event)) {
        Event->accept();
        return;
    }
    QListWidget::keyPressEvent(Event);
}

void TqvListInput::focusOutEvent(QFocusEvent* Event)
{
    QListWidget::focusOutEvent(Event);
    // A popup, such as a context menu, borrows the focus and is no exit.
    if (Event->reason() != Qt::PopupFocusReason && OnExit)
        OnExit(this);
}

void TqvListInput::enterEvent(QEnterEvent* Event)
{
    QListWidget::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TqvListInput::leaveEvent(QEvent* Event)
{
    QListWidget::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TqvListInput::mousePressEvent(QMouseEvent* Event)
{
    QListWidget::mousePressEvent(Event);
    MouseDown(*this, this, Event);
    // OnClick comes with the press, not the release, and after OnMouseDown.
    if (OnClick)
        OnClick(this);
}

// ---- TqvComboInput ----

TqvComboInput::TqvComboInput(QWidget* Parent) : QComboBox(Parent)
{
    setEditable(true);
    // Typed text never becomes an item of the field.
    setInsertPolicy(QComboBox::NoInsert);
}

bool TqvComboInput::event(QEvent* Event)
{
    if (IsTabPress(Event)) {
        keyPressEvent(static_cast<QKeyEvent*>(Event));
        return true;
    }
    return QComboBox::event(Event);
}

void TqvComboInput::keyPressEvent(QKeyEvent* Event)
{
    if (KeyUsed(*this, this, Event)) {
        Event->accept();
        return;
    }
    // An unused key goes on to QComboBox, which passes it to its edit line.
    QComboBox::keyPressEvent(Event);
}

void TqvComboInput::focusOutEvent(QFocusEvent* Event)
{
    QComboBox::focusOutEvent(Event);
    // The combo's own drop-down list is a popup as well, so opening it does not end the editing.
    if (Event->reason() != Qt::PopupFocusReason && OnExit)
        OnExit(this);
}

void TqvComboInput::enterEvent(QEnterEvent* Event)
{
    QComboBox::enterEvent(Event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TqvComboInput::leaveEvent(QEvent* Event)
{
    QComboBox::leaveEvent(Event);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TqvComboInput::mousePressEvent(QMouseEvent* Event)
{
    QComboBox::mousePressEvent(Event);
    MouseDown(*this, this, Event);
    // As in the list, the click is reported on the press, after OnMouseDown.
    if (OnClick)
        OnClick(this);
}

} // namespace qv
