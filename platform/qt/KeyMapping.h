// Qt key and mouse events in the terms the viewer's handlers use: virtual-key codes and a shift
// state set.
#pragma once

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <initializer_list>

class QKeyEvent;

namespace qv {

enum TShiftStateItem { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };

// A set of modifier keys and mouse buttons.
class TShiftState {
public:
    constexpr TShiftState() = default;
    constexpr TShiftState(std::initializer_list<TShiftStateItem> Items)
    {
        for (TShiftStateItem i : Items)
            Include(i);
    }
    constexpr bool Contains(TShiftStateItem I) const { return (FBits & Bit(I)) != 0; }
    constexpr void Include(TShiftStateItem I) { FBits |= Bit(I); }
    constexpr void Exclude(TShiftStateItem I) { FBits &= static_cast<uint8_t>(~Bit(I)); }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr bool operator==(const TShiftState&) const = default;

private:
    static constexpr uint8_t Bit(TShiftStateItem I) { return static_cast<uint8_t>(1u << I); }
    uint8_t FBits = 0;
};

// Virtual-key codes the viewer and its widgets look at.
enum : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
};

// Digits and letters keep their ASCII codes ('0'..'9', 'A'..'Z').
struct TKeyStroke {
    uint16_t Key = 0; // 0: nothing the handlers know
    TShiftState Shift;
};

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons = Qt::NoButton);

// The key of a press or release. Backtab is Shift+Tab, '=' and '+' share VK_OEM_PLUS, keypad
// digits and operators get their keypad codes. False for releases made by auto-repeat (each
// repeat is a press of its own) and for keys without a code.
bool MapKeyEvent(const QKeyEvent& Event, TKeyStroke& Stroke);
// The same for a bare Qt key and its modifiers.
uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers);

} // namespace qv
