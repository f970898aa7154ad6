#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPalette>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/qt/KeyMapping.h"
#include "platform/qt/QtColors.h"
#include "platform/qt/Rounding.h"

namespace {

using namespace qv;

TEST(QtGlue, RoundingSaturatesAndRoundsHalvesToEven)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct TCase {
        double Value;
        int Rounded;
        int Truncated;
    };
    const TCase cases[] = {
        {0.5, 0, 0},         {1.5, 2, 1},           {2.5, 2, 2},          {-0.5, 0, 0},
        {-1.5, -2, -1},      {2.4999, 2, 2},        {-2.7, -3, -2},       {1e12, INT_MAX, INT_MAX},
        {-1e12, INT_MIN, INT_MIN}, {inf, INT_MAX, INT_MAX}, {-inf, INT_MIN, INT_MIN}, {nan, 0, 0},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Rnd(c.Value), c.Rounded) << c.Value;
        EXPECT_EQ(Trunc(c.Value), c.Truncated) << c.Value;
    }
    EXPECT_DOUBLE_EQ(RoundZoom(123.455), 123.46);
    EXPECT_DOUBLE_EQ(RoundZoom(-1.125), -1.13);
    EXPECT_DOUBLE_EQ(RoundZoom(100), 100);
    EXPECT_EQ(RoundZoom(nan), 0);
    EXPECT_EQ(RoundZoom(inf), 0);
}

TEST(QtGlue, ColoursAndSystemColours)
{
    EXPECT_EQ(ColorToQColor(clSkyBlue), QColor(166, 202, 240));
    EXPECT_EQ(ColorToQColor(clGray), QColor(128, 128, 128));
    EXPECT_EQ(QColorToColor(QColor(166, 202, 240)), clSkyBlue);
    EXPECT_EQ(QColorToColor(QColor(0, 255, 255, 10)), clAqua);
    EXPECT_EQ(ColorToQColor(clNone).alpha(), 0);
    const QPalette palette;
    EXPECT_EQ(ColorToQColor(clBtnFace), palette.color(QPalette::Button));
    EXPECT_EQ(ColorToQColor(clWindow), palette.color(QPalette::Base));
    EXPECT_EQ(ColorToQColor(clInfoBk), palette.color(QPalette::ToolTipBase));
    EXPECT_EQ(ColorToQColor(clBtnHighlight), palette.color(QPalette::Light));
    EXPECT_TRUE(IsSystemColor(clBtnHighlight));
    EXPECT_FALSE(IsSystemColor(clWhite));
}

TEST(QtGlue, KeysMapToVirtualKeysAndShiftStates)
{
    struct TCase {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        uint16_t Vk;
        TShiftState Shift;
    };
    const TCase cases[] = {
        {Qt::Key_Backtab, Qt::NoModifier, VK_TAB, {ssShift}},
        {Qt::Key_Tab, Qt::NoModifier, VK_TAB, {}},
        {Qt::Key_Equal, Qt::ControlModifier, VK_OEM_PLUS, {ssCtrl}},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, VK_OEM_PLUS, {ssCtrl, ssShift}},
        {Qt::Key_Plus, Qt::KeypadModifier, VK_ADD, {}},
        {Qt::Key_Minus, Qt::ControlModifier, VK_OEM_MINUS, {ssCtrl}},
        {Qt::Key_7, Qt::KeypadModifier, uint16_t(VK_NUMPAD0 + 7), {}},
        {Qt::Key_7, Qt::NoModifier, uint16_t('7'), {}},
        {Qt::Key_O, Qt::ControlModifier, uint16_t('O'), {ssCtrl}},
        {Qt::Key_PageDown, Qt::AltModifier, VK_NEXT, {ssAlt}},
        {Qt::Key_F3, Qt::NoModifier, uint16_t(VK_F1 + 2), {}},
    };
    for (const TCase& c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers);
        TKeyStroke stroke;
        EXPECT_TRUE(MapKeyEvent(press, stroke)) << c.Key;
        EXPECT_EQ(stroke.Key, c.Vk) << c.Key;
        EXPECT_TRUE(stroke.Shift == c.Shift) << c.Key;
    }
    TKeyStroke stroke;
    EXPECT_FALSE(MapKeyEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true), stroke));
    EXPECT_TRUE(MapKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true), stroke));
    EXPECT_TRUE(MapKeyEvent(QKeyEvent(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier), stroke));
    EXPECT_FALSE(MapKeyEvent(QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier), stroke));
    EXPECT_TRUE(ShiftStateOf(Qt::NoModifier, Qt::LeftButton | Qt::MiddleButton) == (TShiftState{ssLeft, ssMiddle}));
}

} // namespace
