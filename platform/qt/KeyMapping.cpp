/*
 * Translates Qt key and mouse state into virtual-key codes and shift sets. MapKeyEvent takes a
 * whole key event, gets the code from VirtualKeyOf and the set from ShiftStateOf, and tells its
 * caller whether there is anything to handle. The functions keep no state between calls, and a
 * code of 0 stands for a key without a mapping.
 */
#include "platform/qt/KeyMapping.h"

#include <QKeyEvent>

namespace qv {

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons)
{
    TShiftState s;
    if (Modifiers & Qt::ShiftModifier)
        s.Include(ssShift);
    if (Modifiers & Qt::AltModifier)
        s.Include(ssAlt);
    if (Modifiers & Qt::ControlModifier)
        s.Include(ssCtrl);
    if (Buttons & Qt::LeftButton)
        s.Include(ssLeft);
    if (Buttons & Qt::RightButton)
        s.Include(ssRight);
    if (Buttons & Qt::MiddleButton)
        s.Include(ssMiddle);
    return s;
}

uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers)
{
    const bool keypad = (Modifiers & Qt::KeypadModifier) != 0;
    // Qt's codes for digits and letters are their ASCII codes, so they pass unchanged. Keypad 5
    // becomes 0x60 + 5 = 0x65, while 5 on the main row stays 0x35.
    if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
        return static_cast<uint16_t>(keypad ? VK_NUMPAD0 + (QtKey - Qt::Key_0) : QtKey);
    if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z)
        return static_cast<uint16_t>(QtKey);
    // Both numberings run without gaps, so an offset is enough: F5 gives 0x70 + 4 = 0x74.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return static_cast<uint16_t>(VK_F1 + (QtKey - Qt::Key_F1));
    switch (QtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : 0;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : 0;
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    // '=' shares its key with '+' on the common layouts, so Ctrl+= zooms in like Ctrl++.
    case Qt::Key_Equal: return VK_OEM_PLUS;
    default: return 0;
    }
}

bool MapKeyEvent(const QKeyEvent& Event, TKeyStroke& Stroke)
{
    // Stroke is left untouched on this path.
    if (Event.type() == QEvent::KeyRelease && Event.isAutoRepeat())
        return false;
    Stroke.Key = VirtualKeyOf(Event.key(), Event.modifiers());
    Stroke.Shift = ShiftStateOf(Event.modifiers());
    // VirtualKeyOf folds Backtab into VK_TAB, so Shift must be in the set for handlers to tell it
    // from a plain Tab.
    if (Event.key() == Qt::Key_Backtab)
        Stroke.Shift.Include(ssShift);
    return Stroke.Key != 0;
}

} // namespace qv
