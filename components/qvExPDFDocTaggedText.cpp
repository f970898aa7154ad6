// Marked-up text written onto pages: the markup is cut into runs at its tags, and each run is a
// text watermark placed to the right of the one before.
#include <algorithm>
#include <array>
#include <cmath>

#include "components/qvCstPDFDocWatermarks.h"
#include "components/qvExPDFDoc.h"
#include "fonts/PDFont.h"
#include "fonts/qvFont.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/ConvertError.h"

namespace qv {

namespace {

// Changes only a to z, whose codes lie 32 above the capitals; accented letters pass through
// unchanged.
char16_t Upper(char16_t C)
{
    return C >= u'a' && C <= u'z' ? char16_t(C - 32) : C;
}

// Each character outside ASCII becomes "?", which occurs in none of the names compared here, so
// such text can never match a tag, colour or character set by accident.
std::string UpperAscii(const WideString& S)
{
    std::string out;
    out.reserve(S.size());
    for (char16_t c : S)
        out += c < 0x80 ? char(Upper(c)) : '?';
    return out;
}

// The order matters: ScanTaggedText tests the range from tgBold to tgStrike to recognise the
// opening style tags.
enum TTag { tgNone, tgBold, tgItalic, tgUnderline, tgStrike, tgEndBold, tgEndItalic, tgEndUnderline, tgEndStrike,
            tgFont, tgEndFont };

// Expects the name in capitals with its "<" but without ">". The whole text is compared, so "<BR"
// is not taken for "<B".
TTag TagOf(const std::string& Name)
{
    static constexpr std::pair<const char*, TTag> kTags[] = {
        {"<B", tgBold},         {"<I", tgItalic},         {"<U", tgUnderline},         {"<S", tgStrike},
        {"</B", tgEndBold},     {"</I", tgEndItalic},     {"</U", tgEndUnderline},     {"</S", tgEndStrike},
        {"<FONT", tgFont},      {"</FONT", tgEndFont}};
    for (const auto& [text, tag] : kTags)
        if (Name == text)
            return tag;
    return tgNone;
}

constexpr TColor Rgb(uint32_t R, uint32_t G, uint32_t B)
{
    // Red sits in the lowest byte: Rgb(255, 0, 0) is 0x0000FF and Rgb(0, 0, 255) is 0xFF0000.
    return TColor(R | (G << 8) | (B << 16));
}

int HexDigit(char16_t C)
{
    if (C >= u'0' && C <= u'9')
        return C - u'0';
    const char16_t u = Upper(C);
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A colour name of HTML 4, else "#RRGGBB" (the first character is not looked at); anything else
// is black.
TColor ColorOf(const WideString& Value)
{
    static constexpr std::pair<const char*, TColor> kNames[] = {
        {"AQUA", Rgb(0, 255, 255)},   {"BLACK", Rgb(0, 0, 0)},       {"BLUE", Rgb(0, 0, 255)},
        {"FUCHSIA", Rgb(255, 0, 255)}, {"GRAY", Rgb(128, 128, 128)}, {"GREEN", Rgb(0, 128, 0)},
        {"LIME", Rgb(0, 255, 0)},     {"MAROON", Rgb(128, 0, 0)},    {"NAVY", Rgb(0, 0, 128)},
        {"OLIVE", Rgb(128, 128, 0)},  {"PURPLE", Rgb(128, 0, 128)},  {"RED", Rgb(255, 0, 0)},
        {"SILVER", Rgb(192, 192, 192)}, {"TEAL", Rgb(0, 128, 128)},  {"WHITE", Rgb(255, 255, 255)},
        {"YELLOW", Rgb(255, 255, 0)}};
    const std::string upper = UpperAscii(Value);
    for (const auto& [name, color] : kNames)
        if (upper == name)
            return color;
    // The loop below reads up to index 6, so a shorter value must stop here.
    if (Value.size() < 7)
        return clBlack;
    std::array<int, 3> parts{};
    for (size_t i = 0; i < 3; ++i) {
        // The pairs sit at 1 and 2, 3 and 4, 5 and 6: "#FF8000" gives 255, 128 and 0. Characters
        // after the seventh are not read.
        const int hi = HexDigit(Value[1 + 2 * i]), lo = HexDigit(Value[2 + 2 * i]);
        if (hi < 0 || lo < 0)
            return clBlack;
        parts[i] = hi * 16 + lo;
    }
    return Rgb(uint32_t(parts[0]), uint32_t(parts[1]), uint32_t(parts[2]));
}

// The character-set constants of the Windows GDI by name; -1 for another name.
int CharsetOf(const WideString& Value)
{
    static constexpr std::pair<const char*, int> kSets[] = {
        {"ANSI_CHARSET", 0},        {"DEFAULT_CHARSET", 1},     {"SYMBOL_CHARSET", 2},     {"MAC_CHARSET", 77},
        {"SHIFTJIS_CHARSET", 128},  {"HANGEUL_CHARSET", 129},   {"JOHAB_CHARSET", 130},    {"GB2312_CHARSET", 134},
        {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
        {"HEBREW_CHARSET", 177},    {"ARABIC_CHARSET", 178},    {"BALTIC_CHARSET", 186},   {"RUSSIAN_CHARSET", 204},
        {"THAI_CHARSET", 222},      {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255}};
    const std::string upper = UpperAscii(Value);
    for (const auto& [name, set] : kSets)
        if (upper == name)
            return set;
    return -1;
}

// A whole decimal integer with an optional sign; EConvertError otherwise.
int IntegerOf(const WideString& Value)
{
    const std::string text = WideToUtf8(Value);
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    // Catches empty text and a lone sign. The limit of nine digits keeps the result at 999,999,999
    // or less, so the sum below cannot overflow a 32-bit int.
    if (i >= text.size() || text.size() - i > 9)
        throw EConvertError::InvalidInteger(text);
    int v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            throw EConvertError::InvalidInteger(text);
        v = v * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -v : v;
}

// Only the blank separates; a tab or line break counts as part of a name or value.
bool IsTagSpace(char16_t C)
{
    return C == u' ';
}

// Reads the attributes of a FONT tag from At into Font, up to and past the tag's ">" (or to the
// end of the text).
void ReadFontAttributes(const WideString& S, size_t& At, PlatformFont& Font)
{
    const size_t n = S.size();
    while (At < n) {
        while (At < n && IsTagSpace(S[At]))
            ++At;
        if (At >= n)
            return;
        if (S[At] == u'>') {
            ++At;
            return;
        }
        const size_t nameStart = At;
        while (At < n && S[At] != u'=' && !IsTagSpace(S[At]) && S[At] != u'>')
            ++At;
        const std::string name = UpperAscii(S.substr(nameStart, At - nameStart));
        // Blanks and ">" are already dealt with, so no name was read because an "=" stands here.
        // Without the step the loop would never move on.
        if (At == nameStart) {
            // A stray quote or "=": step over it.
            ++At;
            continue;
        }
        // The "=" must touch the name. In "COLOR = RED" the colour has no value and turns black,
        // the "=" is stepped over, and RED is read as another attribute without a value.
        const bool hasValue = At < n && S[At] == u'=';
        WideString value;
        if (hasValue) {
            ++At;
            if (At < n && S[At] == u'"') {
                // A quoted value may contain blanks and ">", as in FACE="Times New Roman". If the
                // closing quote is absent, the value takes the rest of the text.
                const size_t close = S.find(u'"', At + 1);
                const size_t end = close == WideString::npos ? n : close;
                value = S.substr(At + 1, end - At - 1);
                At = close == WideString::npos ? n : close + 1;
            } else {
                const size_t start = At;
                while (At < n && !IsTagSpace(S[At]) && S[At] != u'"' && S[At] != u'>')
                    ++At;
                value = S.substr(start, At - start);
            }
        }
        if (name == "COLOR") {
            // COLOR is the one attribute that acts without a value; the others are then ignored.
            Font.Color = hasValue ? ColorOf(value) : clBlack;
        } else if (!hasValue) {
            continue;
        } else if (name == "SIZE") {
            // A bad number throws out through ScanTaggedText to its caller. Runs before this tag
            // have been handed over by then.
            Font.Size = IntegerOf(value);
        } else if (name == "FACE") {
            Font.Name = WideToUtf8(value);
        } else if (name == "CHARSET") {
            // An unknown name leaves the character set as it was.
            if (const int set = CharsetOf(value); set >= 0)
                Font.Charset = set;
        }
    }
}

// Restores the component's unit however the call ends.
class TUnitGuard {
public:
    // Notes the unit at construction, so it must be created before the unit is changed, and the
    // document must outlive it.
    explicit TUnitGuard(TqvCustomPDFDocument& Doc) : FDoc(Doc), FUnit(Doc.GetMeasurementUnit()) {}
    ~TUnitGuard() { FDoc.SetMeasurementUnit(FUnit); }
    // A copy would set the unit a second time when it is destroyed, so copying is ruled out.
    TUnitGuard(const TUnitGuard&) = delete;
    TUnitGuard& operator=(const TUnitGuard&) = delete;

private:
    TqvCustomPDFDocument& FDoc;
    TqvMeasurementUnit FUnit;
};

// The width in points of a run as the watermark writes it (the size is whole points there).
double RunWidth(const WideString& Text, const PlatformFont& Font)
{
    if (Text.empty())
        return 0;
    const TqvFont font(Font.Name, static_cast<int>(std::nearbyint(Font.Size)), Font.Style, Font.Color);
    // At 72 dots per inch one dot is one point, so the width needs no conversion.
    return TqvPDFont::MeasureText(WideToAnsi(Text), font, 72).Width;
}

} // namespace

PlatformFont TaggedTextBaseFont()
{
    PlatformFont font;
    font.Name = "Arial";
    font.Size = 12;
    font.Color = clBlack;
    font.Charset = 0;
    return font;
}

// Gathers plain text into a run and hands it over at each known tag, with the font that held
// before that tag. "a<B>b</B>c" gives "a" plain, "b" bold and "c" plain.
void ScanTaggedText(const WideString& HTMLStr, const TqvTaggedRunEvent& OnRun)
{
    // The base font at the bottom is never popped, so fonts.back() is valid throughout.
    std::vector<PlatformFont> fonts{TaggedTextBaseFont()};
    WideString run;
    const auto flush = [&] {
        // Neighbouring tags produce no text between them, and the handler is not called for an
        // empty run.
        if (run.empty())
            return;
        // The handler may raise; the run is gone either way.
        const WideString text = std::move(run);
        run.clear();
        OnRun(text, fonts.back());
    };
    const WideString& s = HTMLStr;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (s[i] != u'<') {
            run += s[i++];
            continue;
        }
        size_t end = i + 1;
        while (end < n && s[end] != u'>' && !IsTagSpace(s[end]))
            ++end;
        const TTag tag = TagOf(UpperAscii(s.substr(i, end - i)));
        if (tag == tgNone) {
            // An unknown tag is ordinary text, brackets included, up to the next "<". In "1 < 2"
            // the name is just "<", so the whole text stays one run.
            const size_t next = s.find(u'<', i + 1);
            const size_t stop = next == WideString::npos ? n : next;
            run.append(s, i, stop - i);
            i = stop;
            continue;
        }
        // Must come before the font changes, or the waiting text would take on the new style.
        flush();
        PlatformFont& top = fonts.back();
        switch (tag) {
        case tgBold: top.Style.Include(fsBold); break;
        case tgItalic: top.Style.Include(fsItalic); break;
        case tgUnderline: top.Style.Include(fsUnderline); break;
        case tgStrike: top.Style.Include(fsStrikeOut); break;
        // Styles are flags, not counts: one closing tag ends the style however often it was
        // opened, and a closing tag without an opening one changes nothing.
        case tgEndBold: top.Style.Exclude(fsBold); break;
        case tgEndItalic: top.Style.Exclude(fsItalic); break;
        case tgEndUnderline: top.Style.Exclude(fsUnderline); break;
        case tgEndStrike: top.Style.Exclude(fsStrikeOut); break;
        case tgEndFont:
            // A surplus closing FONT tag is ignored, which keeps the base font on the stack.
            // Popping also drops styles set inside the tag: in "<FONT><B>x</FONT>y" the y is not
            // bold.
            if (fonts.size() > 1)
                fonts.pop_back();
            break;
        case tgFont: {
            // Only the style is inherited. Inside SIZE=20, a nested FONT tag that sets just a
            // colour is back at 12 points.
            PlatformFont font = TaggedTextBaseFont();
            font.Style = top.Style;
            // May move the stack's storage and leave top dangling, so the style is copied first
            // and top is not used afterwards.
            fonts.push_back(font);
            break;
        }
        case tgNone: break;
        }
        if (tag == tgFont) {
            i = end;
            // Starts at the character that ended the tag's name and moves i past the closing ">".
            ReadFontAttributes(s, i, fonts.back());
        } else if (tag >= tgBold && tag <= tgStrike) {
            // Anything else inside an opening style tag is skipped; without a ">" the rest of the
            // text is dropped.
            const size_t close = s.find(u'>', end);
            i = close == WideString::npos ? n : close + 1;
        } else {
            // A closing tag ends at the character that ended its name.
            i = end < n ? end + 1 : n;
        }
    }
    // The text after the last tag has no tag to trigger its handover.
    flush();
}

void TqvExPDFDocument::TextOut(const WideString& HTMLStr, const AnsiString& PageRange, double XPos, double YPos)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // Positions go to the watermark in points, so the screen's resolution plays no part.
    TUnitGuard unit(*this);
    // Both conversions need the caller's unit, so they must precede the switch to points: 1 inch
    // becomes 72.
    const double x = ConvertToPoints(GetMeasurementUnit(), XPos);
    const double y = ConvertToPoints(GetMeasurementUnit(), YPos);
    SetMeasurementUnit(muPoints);
    TqvTextWatermarkTemplate tmpl;
    tmpl.SetX(x);
    tmpl.SetY(y);
    tmpl.SetFont(TaggedTextBaseFont());
    ScanTaggedText(HTMLStr, [&](const WideString& Run, const PlatformFont& Font) {
        tmpl.SetRenderMode(qvCstPDFDoc::rmFill);
        tmpl.SetOverlay(true);
        tmpl.SetHorizPos(qvCstPDFDoc::hpCustom);
        tmpl.SetVertPos(qvCstPDFDoc::vpCustom);
        // The template still holds the previous run's text and font, so this must come before both
        // are replaced. With X at 72 and a previous run 30 points wide, the new run starts at 102.
        // For the first run the text is empty and X stays put.
        tmpl.SetX(tmpl.GetX() + RunWidth(tmpl.GetText(), tmpl.GetFont()));
        // Each run keeps the same height, so the text forms one line and is never wrapped.
        tmpl.SetY(y);
        tmpl.SetFont(Font);
        tmpl.SetText(Run);
        InsertWatermark(tmpl, PageRange);
    });
}

void TqvExPDFDocument::TextOut(const WideString& HTMLStr, double XPos, double YPos)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return;
    // For five pages the range is "1-5". The other overload locks again while this lock is held,
    // so the lock must let the same thread enter twice.
    TextOut(HTMLStr, "1-" + std::to_string(GetPageCount()), XPos, YPos);
}

} // namespace qv
