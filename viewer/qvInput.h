// The real input controls a form widget lays over its field while the field is edited: a memo for
// text fields, a list and an editable combo for choice fields. Each hands Tab to the widget's key
// handler (which moves between fields) instead of the window's focus chain.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstdint>
#include <functional>

#include "platform/qt/KeyMapping.h"

class QLineEdit;
class QMimeData;

namespace qv {

// Events of an input control, Sender first; the key handlers answer through references (Key 0 or an
// empty Text: used up).
struct TqvInputEvents {
    std::function<void(QObject* Sender)> OnMouseEnter;
    std::function<void(QObject* Sender)> OnMouseLeave;
    std::function<void(QObject* Sender, Qt::MouseButton Button, TShiftState Shift, int X, int Y)> OnMouseDown;
    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)> OnKeyDown;
    std::function<void(QObject* Sender, QString& Text)> OnKeyPress;
    std::function<void(QObject* Sender)> OnExit;
};

class TqvEditInput : public QPlainTextEdit, public TqvInputEvents {
public:
    explicit TqvEditInput(QWidget* Parent = nullptr);

    bool DoNotScroll() const { return FDoNotScroll; }
    void SetDoNotScroll(bool Value) { FDoNotScroll = Value; }
    // 0: no limit. Typing and pasting stop at this many characters.
    int MaxLength() const { return FMaxLength; }
    void SetMaxLength(int Value);
    QString Text() const;
    void SetText(const QString& Value);
    // From now on the text is a secret (a password field's value), typed into a line that echoes
    // one bullet per character, laid over the memo and taking its focus, keys and exit.
    void MakeSecret();
    // The secret's line; nullptr until MakeSecret.
    QLineEdit* SecretLine() const { return FSecret; }
    // Read-only for the memo and for the secret's line alike.
    void SetLocked(bool Value);
    int LineCount() const;
    // The line count times the height of "W" in the control's font.
    int MemoTextHeight() const;

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    // Paste: plain text only, cut to the room left; the clipboard is never touched.
    void insertFromMimeData(const QMimeData* Source) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Leaving the control is an exit, unless a menu or a drag takes the focus for a moment.
    void ExitUnlessPopup(const QFocusEvent& Event);

    QLineEdit* FSecret = nullptr;
    // How many characters of Incoming still fit (MaxLength, replacing the selection).
    int Room() const;
    bool FDoNotScroll = false;
    int FMaxLength = 0;
};

class TqvListInput : public QListWidget, public TqvInputEvents {
public:
    explicit TqvListInput(QWidget* Parent = nullptr);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

class TqvComboInput : public QComboBox, public TqvInputEvents {
public:
    explicit TqvComboInput(QWidget* Parent = nullptr);

protected:
    bool event(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
};

} // namespace qv
