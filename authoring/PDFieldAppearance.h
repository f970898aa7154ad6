// The pieces every generated field appearance is made of: number, colour and string text, the
// box of a field by orientation with its form XObject, the field font listed on the page, the
// bevels and box fills, and caption measuring. The templates of new fields (PDPageFields) and of
// regenerated ones (PDFormFieldAppearance) are data on top of these.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "authoring/PDFormField.h"
#include "core/PDTypes.h"
#include "platform/base/GraphicsTypes.h"

namespace qv {

class TqvFont;
class TqvFontProcessor;
class TqvPD8bitFont;
class TqvPDCIDFont;
class TqvPDFont;
class TqvPDArray;
class TqvPDBaseObject;
class TqvPDElementDoc;
class TqvPDIndirectRef;
class TqvPDObjectDoc;
class TqvPDContentStream;
class TqvPDPage;

namespace FieldAppearance {

// A number as appearances write it: up to six decimals, no trailing zeros, a point.
AnsiString Num(double V);
// The first three components of a colour, each as Num, joined by blanks.
AnsiString ColorText(const TqvPDColorValue& C);
// A font colour (0x00BBGGRR) as "r g b", each byte / 255 with four decimals.
AnsiString FontColorText(TColor C);
// A font size scaled by 0.75 and rounded half to even.
int ScaledSize(double Size);
// The body of a literal string: backslash and both parentheses escaped.
AnsiString Literal(const AnsiString& S);
// Text converted to the ANSI code page, then escaped as Literal.
AnsiString LiteralText(const WideString& S);

// The box of an appearance: W x H as the field is seen, BW x BH as /BBox holds it (swapped for
// quarter turns), and the orientation that turns the box onto the page.
struct TqvFieldBox {
    double W = 0;
    double H = 0;
    TqvPDFormFieldOrientation Orientation = ffo0;
    double BW() const { return Orientation == ffo90 || Orientation == ffo270 ? H : W; }
    double BH() const { return Orientation == ffo90 || Orientation == ffo270 ? W : H; }
};
// The box of a field whose mapped rectangle is W x H (absolute values taken).
TqvFieldBox BoxOf(double W, double H, TqvPDFormFieldOrientation AOrientation);
// /BBox [0 0 BW BH] and the /Matrix of the orientation, as arrays of reals.
std::unique_ptr<TqvPDArray> BBoxArray(const TqvFieldBox& Box);
std::unique_ptr<TqvPDArray> MatrixArray(const TqvFieldBox& Box);

// A new indirect form XObject holding Content (one line, no filter): /Subtype /Form, /BBox,
// /Matrix, /Resources << /ProcSet [/PDF /Text] /Font << /Tag font >> >> (no /Font without a
// tag or font), /Length. Answers the stream object (the document's), nullptr without a document.
// AObjDoc is the document the new containers resolve references through.
TqvPDBaseObject* AddFormXObject(TqvPDElementDoc* ADoc, TqvPDObjectDoc* AObjDoc, const TqvFieldBox& Box,
                                const AnsiString& Tag, TqvPDBaseObject* FontObj, const AnsiString& Content);
// A reference to an indirect object.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj);

// The font of a field on a page: one font dictionary per document and font description (a
// standard font for the standard names and their aliases, "Arial" giving Helvetica; else the
// installed face; Helvetica when neither is found), listed in the page's /Resources (made when the
// page has none) under Tag. False when the page has no dictionary.
bool FieldFont(TqvPDPage* APage, const TqvFont& AFont, AnsiString& Tag, TqvPDBaseObject*& FontObj);

// Background fill: BG " rg 0 0 W H re f ".
AnsiString BoxFill(const TqvPDColorValue& Bg, double W, double H);
// A raised bevel two units deep: white along the left and top edges, dark grey (0.502) along the
// right and bottom ones.
AnsiString RaisedBevel(double W, double H);
// A sunken bevel one unit inside the border: dark grey (0.502) along the left and top edges,
// light grey (0.7529) along the right and bottom ones.
AnsiString SunkenBevel(double W, double H);

// How a template shows and measures a value's text: the operators that show one line at a size
// (the current point at the line's start), and the extent of a text at a size in points (the
// advance, and the face's ascent to descent; both 0 when nothing measures it).
template <class TString> struct TqvTextOps {
    std::function<AnsiString(const TString& ALine, double ASize)> Show;
    std::function<void(const TString& AText, double ASize, double& AWidth, double& AHeight)> Extent;
};
using TqvFieldText = TqvTextOps<WideString>;

// Text the field font cannot encode: lines shaped and shown in composite fonts made for writing
// (Identity-H over the face that has the glyphs: the field font's embedded program, else AFont's
// installed face, else another installed one), each selected by a tag of its own in the
// appearance; the field font keeps its tag and the /DA its size.
class TqvShapedFieldText {
public:
    // AFieldTag is the field font's tag in the appearance's resources; AFieldFont its dictionary
    // (may be nullptr), whose embedded program shapes AValue when it has some of the characters
    // the field font cannot encode.
    TqvShapedFieldText(TqvPDPage* APage, const TqvFont& AFont, const AnsiString& AFieldTag,
                       TqvPDBaseObject* AFieldFont = nullptr, const WideString& AValue = {});
    ~TqvShapedFieldText();
    const TqvFieldText& Text() const { return FText; }
    // The fonts shown so far, tag and font dictionary, for the appearance's /Font.
    const std::vector<std::pair<AnsiString, TqvPDBaseObject*>>& Fonts() const { return FFonts; }
    // The characters shown so far that no installed face has (left out), each once.
    const WideString& Unshown() const { return FUnshown; }
    // True when every character of AText is in the field font's simple encoding (the ANSI code
    // page its literal strings are written in).
    static bool Encodable(const WideString& AText);
    // The name under which the embedded TrueType or OpenType program of the simple font AFont
    // (a font dictionary) is held for shaping (see HoldFontData) when its Unicode map has a
    // character of AText that the field font cannot encode; empty otherwise (no such program,
    // too large, unreadable).
    static std::string EmbeddedProgramFor(TqvPDBaseObject* AFont, const WideString& AText);

private:
    AnsiString TagOf(TqvPDBaseObject* AFont, const AnsiString& APreferred);
    std::unique_ptr<TqvPDContentStream> FWriter;
    AnsiString FFieldTag;
    std::unique_ptr<TqvFont> FFont;
    std::vector<std::pair<AnsiString, TqvPDBaseObject*>> FFonts;
    WideString FUnshown;
    TqvFieldText FText;
};

// The field's /DA font as a reader shows it: whether it has a glyph for every character of a
// value, and the value written in its own codes and measured by its own widths. A simple font
// shows a character when the ANSI code page byte the value is written in is, in its encoding,
// the glyph of that character and has a width, and its embedded program (when it has one) or
// its glyph procedures hold that glyph. A composite font shows a character when it is not
// embedded and its CMap is a predefined Unicode one that maps the character to a CID.
class TqvFieldFontText {
public:
    // AFontDict: the font dictionary /DA names in the form's /DR.
    TqvFieldFontText(TqvPDElementDoc* ADoc, TqvPDBaseObject* AFontDict);
    ~TqvFieldFontText();
    // False when the dictionary makes no font this class reads.
    bool Readable() const { return FFont != nullptr; }
    bool IsComposite() const { return FComposite != nullptr; }
    bool Shows(const WideString& AText);
    // The width of AText at size 1 in the font's widths (a composite font's value as Codes).
    double Width(const WideString& AText);
    // A value the font shows, written and measured in it (for a composite font: hexadecimal
    // strings of its codes).
    const TqvFieldText& Text() const { return FText; }

private:
    AnsiString Codes(const WideString& AText) const;
    bool ProgramHas(const AnsiString& AName, char16_t AChar);
    std::unique_ptr<TqvPDFont> FFont;
    TqvPD8bitFont* FSimple = nullptr;
    TqvPDCIDFont* FComposite = nullptr;
    std::unique_ptr<TqvFontProcessor> FProgram;
    bool FProgramRead = false;
    TqvFieldText FText;
};

// What a template writes the text in: the font's resource name, size and colour, and the box
// colours.
struct TqvTemplateStyle {
    AnsiString Tag; // the font's resource name, its own bytes
    // "BT", the font's name as written in content (escaped) and a blank.
    AnsiString BeginText() const;
    // Points, fractions kept (written as the /DA asks); 0 or less is an automatic size.
    double Size = 0;
    TColor Color = 0;
    TqvPDColorValue Bg;
    TqvPDColorValue Bc;
};

// ---- Templates of new fields; W and H are the box as seen ----
// State 0 on (the character 4 in the field font), 1 off, 2 down (empty).
AnsiString CheckBoxTemplate(const TqvTemplateStyle& S, int AState, double W, double H);
// State 0 on (ASymbol), 1 off; Down 1 the pressed look.
AnsiString RadioItemTemplate(const TqvTemplateStyle& S, const AnsiString& ASymbol, int AState, int ADown, double W,
                             double H);
// State 0 multiple lines (baseline at H - size - 2), 1 one line (baseline at Y). A size of 0 sets
// the text at an automatic size (LayoutAutoText, Y unused).
AnsiString TextFieldTemplate(const TqvTemplateStyle& S, int AState, double Y, double W, double H,
                             const WideString& AValue, const TqvFont& AFont);
// Combo and list boxes alike: the sunken box with the value.
AnsiString ChoiceTemplate(const TqvTemplateStyle& S, double W, double H, const WideString& AValue);
// The raised button with ACaption at (X, Y).
AnsiString PushButtonTemplate(const TqvTemplateStyle& S, const AnsiString& ACaption, double X, double Y, double W,
                              double H);
// Where a push button's caption goes: centred by its measured width, the baseline from the font
// size; (0, 0) when the font cannot be measured.
void PushButtonCaptionPosition(const AnsiString& ACaption, const TqvFont& AFont, double W, double H, double& X,
                               double& Y);

// ---- Templates of regenerated fields; W and H are the box as seen, values 8-bit text ----
// Text and list boxes: AKind 0 several lines (wrapped to W in AFont), 1 one line, placed by AQ:
// 0 from 2 points inside the left edge, 1 centred, 2 ending 2 points inside the right edge
// (several lines each by its own width); AComb > 0 sets one line as a comb, one character in the
// middle of each of AComb equal cells. The box is filled and framed in the colours given, a colour
// space Transparent (no colour given) draws nothing. Several lines stop at the first that would
// pass the box's height, the first line aside. A size of 0 sets the text at an automatic size
// (LayoutAutoText, AKind 0 being several lines). AMeasure, when given, measures the value's width
// (the field font's own widths) in place of AFont's face.
AnsiString RegenTextTemplate(const TqvTemplateStyle& S, int AKind, double W, double H, const AnsiString& AValue,
                             int AQ, const TqvFont& AFont, int AComb = 0, const TqvFieldText* AMeasure = nullptr);
// A list box showing its options, one per line from the top as a single choice's line is set,
// the chosen ones (indexes into AOptions) on a band of kListHighlight; the first line is option
// ATop, or the first chosen one when that would not be in view.
AnsiString RegenListTemplate(const TqvTemplateStyle& S, double W, double H, const std::vector<AnsiString>& AOptions,
                             const std::vector<int>& AChosen, int ATop, const TqvFont& AFont);
AnsiString RegenListTemplate(const TqvTemplateStyle& S, double W, double H, const std::vector<WideString>& AOptions,
                             const std::vector<int>& AChosen, int ATop, const TqvFieldText& AText);
// The fill colour behind a chosen option of a list.
constexpr const char* kListHighlight = "0.6 0.75 0.86";
// AKind 0 normal, 1 rollover, 2 down (the border of the normal one is a unit wider).
AnsiString RegenPushButtonTemplate(const TqvTemplateStyle& S, int AKind, const AnsiString& ACaption, double X,
                                   double Y, double W, double H);
AnsiString RegenComboTemplate(const TqvTemplateStyle& S, double W, double H, const AnsiString& AValue);
// The same two templates for a value shown and measured by AText (text shown in composite
// fonts: the field font's own, or those made for writing).
AnsiString RegenTextTemplate(const TqvTemplateStyle& S, int AKind, double W, double H, const WideString& AValue,
                             int AQ, const TqvFont& AFont, const TqvFieldText& AText, int AComb = 0);
AnsiString RegenComboTemplate(const TqvTemplateStyle& S, double W, double H, const WideString& AValue,
                              const TqvFieldText& AText);
// AText broken for a width: a chunk ends at a blank, comma, hyphen, point, colon or semicolon
// (or a carriage return, which restarts the count); when the running width reaches ALimit, CR LF
// goes before the chunk so far, which starts the count of the next line (a chunk that fills a
// line alone is broken before the character that passed the limit). Widths are AFont's, measured
// character by character.
AnsiString WrapText(const AnsiString& AText, const TqvFont& AFont, double ALimit);

// ---- Text at an automatic size (a /DA size of 0) ----
// Room kept inside each edge of the box: the one-point border the templates draw and a point of
// padding.
constexpr double kAutoTextInset = 2;
// Several lines are never set larger than this.
constexpr int kMaxAutoMultiLineSize = 12;
// The size of automatically sized text other than text fields (choices, captions): the largest
// whole size up to 12 whose line fits a box H high, at least 4.
int LineAutoSize(double H);
// Where text at an automatic size goes in a box W x H (points, as seen, y up): the whole size,
// the lines with the x each starts at, and the first baseline; lines follow each other by the
// size.
template <class TString> struct TqvAutoTextOf {
    int Size = 1;
    std::vector<TString> Lines;
    std::vector<double> X;
    double Baseline = 0;
};
using TqvAutoText = TqvAutoTextOf<AnsiString>;
// One line (AMultiLine false): the largest whole size whose line fits both the height and the
// width inside kAutoTextInset, centred upright. Several lines: the largest whole size up to
// kMaxAutoMultiLineSize at which the text, its own line breaks kept and wrapped to the width,
// fits the height, set from the top. AQ 1 centres the lines, 2 sets them right, else left. The
// size is at least 1; measures are AFont's face (its size does not matter).
TqvAutoText LayoutAutoText(const AnsiString& AText, const TqvFont& AFont, bool AMultiLine, int AQ, double W,
                           double H);
// The text object of such a layout: "BT /Tag size Tf ", AColor (the fill colour operator and a
// blank), then the lines, "ET".
AnsiString AutoTextObject(const AnsiString& ATag, const AnsiString& AColor, const TqvAutoText& AText);
// The same for a value shown and measured by AOps.
TqvAutoTextOf<WideString> LayoutAutoText(const WideString& AText, const TqvFont& AFont, bool AMultiLine, int AQ,
                                         double W, double H, const TqvFieldText& AOps);
AnsiString AutoTextObject(const AnsiString& ATag, const AnsiString& AColor, const TqvAutoTextOf<WideString>& AText,
                          const TqvFieldText& AOps);

} // namespace FieldAppearance

// The extent of Text (ANSI code page) in AFont at the screen resolution of a headless session
// (96 pixels per inch): the sum of the glyph advances and the font's ascent to descent, whole
// pixels. False, and both 0, when no installed face answers the font's name and style. Font
// processors are kept per name and style.
bool MeasureTextExtent(const AnsiString& Text, const TqvFont& AFont, int& AWidth, int& AHeight);
// The same extent in points, unrounded: what appearances place text by.
bool MeasureTextPoints(const AnsiString& Text, const TqvFont& AFont, double& AWidth, double& AHeight);
// The ascent and descent (below the baseline: negative) of AFont's installed face in points at its
// size; false, and both 0, without a face.
bool MeasureFontLine(const TqvFont& AFont, double& AAscent, double& ADescent);

} // namespace qv
