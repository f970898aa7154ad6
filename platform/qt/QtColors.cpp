/*
 * Converts between QColor and packed TColor values with red in the lowest byte. ColorToQColor
 * treats clNone, system colours and plain RGB separately; system colours go through PaletteRole to
 * the application's palette, so their result follows the current theme. The way back through
 * QColorToColor starts from the RGB parts alone, so a system colour does not return as its index.
 */
#include "platform/qt/QtColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace qv {

namespace {

// The low byte of Color is the system colour's index. On false Role is left unset, so the caller
// must check the result before using it.
bool PaletteRole(TColor Color, QPalette::ColorGroup& Group, QPalette::ColorRole& Role)
{
    Group = QPalette::Active;
    switch (Color & 0xFF) {
    case 0: // scroll bar
    case 1: // desktop
    case 12: // application work space
        Role = QPalette::Window;
        return true;
    case 4:
        Role = QPalette::Window;
        return true;
    case 5:
        Role = QPalette::Base;
        return true;
    case 7: // menu text
    case 8:
        Role = QPalette::Text;
        return true;
    case 13:
        Role = QPalette::Highlight;
        return true;
    case 14:
        Role = QPalette::HighlightedText;
        return true;
    case 15:
        Role = QPalette::Button;
        return true;
    case 16:
        Role = QPalette::Dark;
        return true;
    case 17:
        // Greyed text is the one entry taken from the Disabled group.
        Group = QPalette::Disabled;
        Role = QPalette::Text;
        return true;
    case 18:
        Role = QPalette::ButtonText;
        return true;
    case 20:
        Role = QPalette::Light;
        return true;
    case 23:
        Role = QPalette::ToolTipText;
        return true;
    case 24:
        Role = QPalette::ToolTipBase;
        return true;
    default:
        return false;
    }
}

} // namespace

QColor ColorToQColor(TColor Color)
{
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (IsSystemColor(Color)) {
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        if (!PaletteRole(Color, group, role))
            return QColor(Qt::black);
        // Before the application object exists, a default palette stands in.
        const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
        return palette.color(group, role);
    }
    if (Color & 0xFF000000u)
        return QColor(Qt::black);
    // 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF));
}

TColor QColorToColor(const QColor& Color)
{
    // Converted first because the colour may be held in another model, such as HSV. Alpha is
    // dropped.
    const QColor rgb = Color.toRgb();
    return RGBToColor(static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()),
                      static_cast<uint8_t>(rgb.blue()));
}

} // namespace qv
