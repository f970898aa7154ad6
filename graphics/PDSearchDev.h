// Text of a page rebuilt into lines: text items (runs of characters, one rectangle per
// character) are grouped into lines in reading order and handed out as a line list, a
// TqvWideStringList whose strings are the line texts and whose objects are TqvLine objects.
// Coordinates are points from the top-left corner of the media box, y growing downwards.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/PDRect.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "core/qvWidestrings.h"
#include "fonts/PDEncoding.h"
#include "graphics/PDExportDevice.h"
#include "platform/base/GraphicsTypes.h"

namespace qv {

class TqvFont;
class TqvPDFont;
class TqvPD8bitFont;
class TqvPDForm;
class TqvPDImage;
class TqvPDRect;
class TqvPDState;

// A rectangle: X, Y is the top-left corner.
class TqvFormatingRect {
public:
    TqvFormatingRect() = default;
    TqvFormatingRect(double AX, double AY, double AWidth, double AHeight)
        : FX(AX), FY(AY), FHeight(AHeight), FWidth(AWidth) {}

    double GetX() const { return FX; }
    double GetY() const { return FY; }
    double GetWidth() const { return FWidth; }
    double GetHeight() const { return FHeight; }
    void SetX(double Value) { FX = Value; }
    void SetY(double Value) { FY = Value; }
    void SetWidth(double Value) { FWidth = Value; }
    void SetHeight(double Value) { FHeight = Value; }
    double GetLeft() const { return FX; }
    double GetTop() const { return FY; }
    double GetRight() const { return FX + FWidth; }
    double GetBottom() const { return FY + FHeight; }
    // Where the advance runs along the baseline: the sides unless SetAdvance said otherwise. A
    // slanted glyph's box reaches past its advance, so gaps between glyphs are measured here.
    double GetAdvanceLeft() const { return FX + FAdvanceIn; }
    double GetAdvanceRight() const { return FX + FWidth - FAdvanceOut; }
    // Kept as distances from the sides, so the span moves with the rectangle.
    void SetAdvance(double Left, double Right)
    {
        FAdvanceIn = Left - FX;
        FAdvanceOut = FX + FWidth - Right;
    }

private:
    double FX = 0;
    double FY = 0;
    double FHeight = 0;
    double FWidth = 0;
    double FAdvanceIn = 0;
    double FAdvanceOut = 0;
};

enum TqvFormatingTextAlignment { ftaBaseLine, ftaSuperScript, ftaSubScript };

// Follows the glyphs of a run one by one: the glyph the current stretch of a word stands on and
// how far the word has reached along the baseline. A glyph drawn back over that glyph (a vowel
// sign, an accent or a candrabindu placed by a move back) continues the word, and what comes
// next is measured from the furthest reach, not from the sign.
class TqvWordReach {
public:
    // Part of a glyph's height a covering glyph may stand past the glyph or the reach.
    static constexpr double kSlack = 0.05;

    // Whether R lies on the glyph's line (their boxes overlap by half the taller height at
    // least), starts no earlier than the glyph's advance and ends no further than the reach.
    bool Covers(const TqvFormatingRect& R) const;
    // Takes R on: into the word when it covers, else as the glyph the next stretch stands on.
    // Answers whether it covered.
    bool Follow(const TqvFormatingRect& R);
    // Takes on what a run drawn over this word reached; its last glyph becomes the one the word
    // stands on when it got further.
    void Extend(const TqvWordReach& Later);
    void Clear() { FStarted = false; }
    bool Started() const { return FStarted; }
    // The furthest advance and box side so far; meaningful once started.
    double GetAdvanceReach() const { return FAdvanceReach; }
    double GetRightReach() const { return FRightReach; }

private:
    bool FStarted = false;
    TqvFormatingRect FBase;
    double FAdvanceReach = 0;
    double FRightReach = 0;
};

// One text item: a run of characters, each with its rectangle (character N has rectangle N).
// The box: X is the left edge of the first character, Y the bottom edge of the first
// character, Width from the left of the first to the right of the last character, Height the
// tallest character; its advance runs from the first character's to the last one's.
class TqvFormatingTextElement : public TqvObject {
public:
    TqvFormatingTextElement();
    ~TqvFormatingTextElement() override;

    const WideString& GetText() const { return FText; }
    void SetText(const WideString& Value) { FText = Value; }
    void AppendChar(char16_t Value) { FText += Value; }
    // The system font describing the item's PDF font; nullptr when none was given.
    TqvFont* GetFont() const { return FFont.get(); }
    void SetFont(std::unique_ptr<TqvFont> Value);
    TqvFormatingTextAlignment GetTextAlignment() const { return FTextAlignment; }
    void SetTextAlignment(TqvFormatingTextAlignment Value) { FTextAlignment = Value; }
    TqvFormatingRect& GetBoundingRect() { return FBoundingRect; }
    const TqvFormatingRect& GetBoundingRect() const { return FBoundingRect; }
    std::vector<TqvFormatingRect>& GetCharBoundingRect() { return FCharBoundingRect; }
    const std::vector<TqvFormatingRect>& GetCharBoundingRect() const { return FCharBoundingRect; }

    // Width, Height and advance of the box from the character rectangles, its right side where
    // the last word reaches; nothing without rectangles.
    void CompleteBoundingRect();
    // Appends a character rectangle, following the word it belongs to.
    void AddCharRect(const TqvFormatingRect& R);
    // Whether R would be drawn back over the glyph the item's last word stands on (TqvWordReach),
    // as followed by AddCharRect and CompleteBoundingRect.
    bool Covers(const TqvFormatingRect& R) const { return FWord.Covers(R); }
    // Where the item's last word stood when its box was completed.
    const TqvWordReach& GetWord() const { return FWord; }
    // The width of a space of the item's PDF font in page units; 0 when not known.
    double GetSpaceWidth() const { return FSpaceWidth; }
    void SetSpaceWidth(double Value) { FSpaceWidth = Value; }
    // The direction the item's text runs in, degrees clockwise from the page's x axis (y down).
    // Its box and rectangles are kept in the frame turned by it, where the text runs left to
    // right; ToPage turns such a rectangle back onto the page (its bounding box there).
    double GetDirection() const { return FDirection; }
    void SetDirection(double Degrees);
    TqvFormatingRect ToFrame(const TqvFormatingRect& R) const;
    TqvFormatingRect ToPage(const TqvFormatingRect& R) const;
    // Where the first character stands, y of its baseline in the item's frame; NaN when not known
    // (vertical writing), and then the box's Y stands in for it when lines are grouped.
    double GetBaseline() const { return FBaseline; }
    void SetBaseline(double Value) { FBaseline = Value; }

private:
    WideString FText;
    std::unique_ptr<TqvFont> FFont;
    TqvFormatingRect FBoundingRect;
    std::vector<TqvFormatingRect> FCharBoundingRect;
    TqvFormatingTextAlignment FTextAlignment = ftaBaseLine;
    double FSpaceWidth = 0;
    TqvWordReach FWord;
    double FBaseline = std::numeric_limits<double>::quiet_NaN();
    double FDirection = 0;
    double FCos = 1;
    double FSin = 0;

    static TqvFormatingRect Turn(const TqvFormatingRect& R, double Cos, double Sin);
};

// The text items of a page, in the order they were recorded; the holder owns them.
using TqvTextItemList = std::vector<std::unique_ptr<TqvFormatingTextElement>>;

// One line segment: items left to right (not owned) and their common box.
class TqvFormatingLineElement : public TqvObject {
public:
    std::vector<TqvFormatingTextElement*>& GetDocItems() { return FDocItems; }
    const std::vector<TqvFormatingTextElement*>& GetDocItems() const { return FDocItems; }
    TqvFormatingRect& GetBoundingRect() { return FBoundingRect; }
    const TqvFormatingRect& GetBoundingRect() const { return FBoundingRect; }
    double GetLeft() const { return FLeft; }
    double GetCenter() const { return FCenter; }
    double GetRight() const { return FRight; }
    void SetBounds(double ALeft, double ACenter, double ARight)
    {
        FLeft = ALeft;
        FCenter = ACenter;
        FRight = ARight;
    }

private:
    std::vector<TqvFormatingTextElement*> FDocItems;
    TqvFormatingRect FBoundingRect;
    double FLeft = 0;
    double FCenter = 0;
    double FRight = 0;
};

// One output line: its text and one rectangle per character.
class TqvLine : public TqvObject {
public:
    TqvLine();
    ~TqvLine() override;

    const WideString& GetText() const { return FText; }
    void SetText(const WideString& Value) { FText = Value; }
    int32_t GetStartY() const { return FStartY; }
    void SetStartY(int32_t Value) { FStartY = Value; }
    int32_t getYFactor() const { return FYFactor; }
    void SetYFactor(int32_t Value) { FYFactor = Value; }

    int64_t GetRectSize() const { return static_cast<int64_t>(FRects.size()); }
    // Rectangle Index (0-based), nullptr out of range.
    const TqvPDRect* GetRect(int64_t Index) const;
    // Appends aRect; Index is not used.
    void AddRect(std::unique_ptr<TqvPDRect> aRect, int64_t Index = 0);
    void AddRect(double ALeft, double ATop, double ARight, double ABottom);
    // Fonts stay empty: the analysis never adds any.
    void AddFont(std::unique_ptr<TqvFont> AFont);
    int64_t GetFontCount() const { return static_cast<int64_t>(FFonts.size()); }

private:
    WideString FText;
    // Made in place, a block of them at a time: a page's lines hold a rectangle per character.
    std::deque<TqvPDRect> FRects;
    std::vector<std::unique_ptr<TqvFont>> FFonts;
    int32_t FStartY = 0;
    int32_t FYFactor = 0;
};

// Width in whole pixels of one space in a font, as the screen would show it.
using TqvSpaceWidthMeasure = std::function<int32_t(const TqvFont* AFont)>;

// The width of a space from the metrics of the standard font family nearest the font's name
// (Courier, Times or Helvetica) at the font's point size on a 96 dpi screen.
int32_t StandardSpaceWidth(const TqvFont* AFont);

// Turns the text items of a page into lines appended to a line list.
class TqvLineAnalyzer : public TqvObject {
public:
    // Merging and joining segments (plain mode) stop after this much work per page (segment
    // pairs compared, items moved), leaving the rest as they are: a hostile page cannot take
    // quadratic or cubic time.
    static constexpr int64_t kMaxMergeWork = int64_t{1} << 26;

    // Keeps both (neither owned) and completes the box of the last item.
    TqvLineAnalyzer(TqvTextItemList* ATextItemList, TqvWideStringList* AFinalList);
    ~TqvLineAnalyzer() override;

    bool GetNeedFormatting() const { return FNeedFormatting; }
    void SetNeedFormatting(bool Value) { FNeedFormatting = Value; }
    // Replaces the space measurement (StandardSpaceWidth by default), e.g. with real font metrics.
    void SetSpaceWidthMeasure(TqvSpaceWidthMeasure Value);

    // Appends the page's lines to the final list, which takes the TqvLine objects (it must own
    // its objects). Items keep their number but may change their texts, boxes and rectangles.
    void Analyze();

private:
    using TSegment = std::unique_ptr<TqvFormatingLineElement>;

    double Space(const TqvFont* AFont);
    // Letters whose baselines lie within this part of their height of a line's belong to it (plain
    // mode): a larger initial sits on the line of the letters after it, its box reaching lower.
    static constexpr double kBaselineBand = 0.1;
    // ... when neither font is more than this many times the size of the other: a heading's larger
    // initials and raised markers are within it, an initial dropped beside several lines is not.
    static constexpr double kBaselineSizes = 2.0;
    // Equal baselines looked at for a bucket of a fitting size.
    static constexpr int kSizeClasses = 8;

    // The font of the segment's largest size (the first of equals), its size in Size.
    static const TqvFont* LargestFont(const TqvFormatingLineElement& Segment, int32_t& Size);
    // Whether fonts of these sizes may share a line (kBaselineSizes).
    static bool OfASize(int32_t A, int32_t B);
    // Part of its font's size a letter may have a smaller run on its baseline or below start back
    // under it and still continue its word: a subscript tucked under an italic letter's overhang
    // stays within it, a label set over a sign goes further.
    static constexpr double kTuckIn = 0.2;
    // How far B may start back over A and continue its word (kTuckIn); 0 unless B is smaller and
    // no higher.
    static double TuckIn(const TqvFormatingTextElement& A, const TqvFormatingTextElement& B);

    // Buckets one direction's items into lines and cuts them into segments.
    void BuildSegments(std::vector<TqvFormatingTextElement*>& Items, std::vector<TSegment>& Segments);
    static void ComputeSegmentBounds(TqvFormatingLineElement& Segment);
    void InsertWordGaps();
    bool Spend(int64_t Units);
    void Absorb(TqvFormatingLineElement& Into, TqvFormatingLineElement& From, double FromHeight);
    void MergeStackedSegments(std::vector<TSegment>& Segments);
    void JoinNeighbours(std::vector<TSegment>& Segments);
    void EmitLines(const std::vector<TSegment>& Segments);

    TqvTextItemList* FTextItemList;
    TqvWideStringList* FFinalList;
    bool FNeedFormatting = false;
    TqvSpaceWidthMeasure FMeasure;
    std::unordered_map<const TqvFont*, double> FSpaceCache;
    int64_t FWork = 0;
};

// The glyphs recorded in a page's text items, found again by their text and place, so that a
// glyph drawn again over the same glyph (a halo or a shadow, faked bold, a caption drawn again in
// clipped strips) is found whatever run drew it. Each glyph is kept in one cell of a grid twice
// its height, by text; a glyph is looked for in the few cells a copy of it may lie in. Glyphs are
// known by ids in the order they were kept, so that a run drawn again can be followed glyph by
// glyph along the run it repeats.
class TqvDrawnGlyphs {
public:
    // Glyphs kept per page; past them a page's glyphs are recorded as they come.
    static constexpr size_t kMaxGlyphs = size_t{1} << 20;
    // Glyphs of one cell looked at.
    static constexpr int kMaxProbe = 64;
    // Part of its advance a copy's advance may lie off the glyph's (and at most a tenth of the
    // height): letters repeated side by side are a whole advance apart.
    static constexpr double kAdvancePart = 0.3;

    explicit TqvDrawnGlyphs(const TqvTextItemList& AItems) : FItems(AItems) {}

    // Whether B is the glyph of A drawn again at about the same place.
    static bool Overprints(const TqvFormatingRect& A, const TqvFormatingRect& B);
    // What Find and Add know a glyph's text by.
    static uint32_t TextKey(const WideString& Text);
    // Whether a glyph of Text, with Box in the frame of Direction, is in the items.
    bool Find(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction) const;
    // The ids of such glyphs (at most kMaxMatches), appended to Ids.
    void FindAll(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction,
                 std::vector<uint32_t>& Ids) const;
    static constexpr size_t kMaxMatches = 16;
    // Keeps the glyph of Len characters at Pos of item Item, Box its rectangle there (in the item's
    // frame, which is the glyph's).
    void Add(uint32_t Key, const TqvFormatingRect& Box, size_t Item, size_t Pos, size_t Len);
    // The id of the glyph kept last before glyph Id, spaces passed over; 0 when there is none.
    uint32_t Before(uint32_t Id) const;
    void Clear();

private:
    struct TSlot {
        uint32_t Cell = 0; // 0: free
        uint32_t Head = 0; // index + 1 of the cell's latest glyph
    };
    struct TPlace {
        uint32_t Item = 0;
        uint32_t Pos = 0;
        uint32_t Len = 0;
        uint32_t Next = 0; // index + 1 of the cell's glyph before, 0 for none
        bool Space = false;
    };
    static uint32_t CellKey(uint32_t Text, int Scale, int64_t X, int64_t Y);
    // Calls Match with the id of each glyph Find would accept until it answers true.
    template <typename F>
    void ForEachMatch(const WideString& Text, uint32_t Key, const TqvFormatingRect& Box, double Direction,
                      F&& Match) const;
    // The slot of a cell: its own, else the free one it would take.
    size_t SlotOf(uint32_t Cell) const;
    void Grow();

    const TqvTextItemList& FItems;
    std::vector<TPlace> FPlaces;
    // Cells by open addressing, at most half full.
    std::vector<TSlot> FSlots;
    size_t FCells = 0;
};

// Collects the text of one page, character by character with the box each character covers,
// and at EndPage turns it into lines appended to the line list it was made with. The page is
// displayed through it at 72 dpi; boxes are in points from the top-left corner. One device
// serves one page.
// The byte of the shown string Str at Pos that a simple font's next glyph came from, Pos moved past
// it; zero bytes that decode to nothing are passed over, as the interpreter does. -1 at the end.
int NextShownByte(TqvPDFont* Font, const AnsiString& Str, size_t& Pos);

class TqvSearchDevice : public TqvPDExportDevice {
public:
    // A glyph box that cannot be measured gets this size.
    static constexpr double kDefaultCharWidth = 3.6;
    static constexpr double kDefaultCharHeight = 7.0;

    // ALines is filled at EndPage and stays the caller's (it must own its objects).
    explicit TqvSearchDevice(TqvWideStringList* ALines);
    ~TqvSearchDevice() override;

    bool CheckPageSlice(TqvObject* Page, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int nPage, TqvPDState* State) override;
    void EndPage() override;
    void UpdateTextMatrix(TqvPDState* /*State*/) override { FNewTJ = FMoved = true; }
    void UpdateTextPos(TqvPDState* /*State*/) override { FNewTJ = FMoved = true; }
    void BeginStringOp(TqvPDState* /*State*/) override { ++FOp; }
    void BeginString(TqvPDState* State, const AnsiString& Str) override;
    void EndString(TqvPDState* State) override;
    void DrawChar(TqvPDState* State, double X, double Y, double Dx, double Dy, int Code,
                  const AnsiString& CharName) override;
    void DrawFormXObject(TqvPDState* State, TqvPDForm* Form) override;

    // Map of PDF font names to installed font names (name=value lines); not owned. Kept for the
    // callers; boxes come from the fonts' own metrics.
    const TqvWideStringList* GetFontList() const { return FFontList; }
    void SetFontList(const TqvWideStringList* Value) { FFontList = Value; }
    TqvTextItemList& GetTextItems() { return FTextItems; }
    bool GetNewTJ() const { return FNewTJ; }
    void SetNewTJ(bool Value) { FNewTJ = Value; }
    int64_t GetTJCount() const { return FTJCount; }
    bool GetMaintainTableAndColumn() const { return FMaintainTableAndColumn; }
    void SetMaintainTableAndColumn(bool Value) { FMaintainTableAndColumn = Value; }
    bool GetTrimSpaces() const { return FTrimSpaces; }
    void SetTrimSpaces(bool Value) { FTrimSpaces = Value; }
    bool GetSingleString() const { return FSingleString; }

    // The system font describing an item's PDF font: style from the font's flags and name, the
    // name without subset prefix, separators and style words, size and colour from the state.
    static std::unique_ptr<TqvFont> MakeItemFont(TqvPDState* State);
    // The width of a space of the state's font in page units.
    static double SpaceWidth(TqvPDState* State);
    // The same per unit of the font's size (a quarter when the font has no usable space).
    static double SpaceUnit(TqvPDFont* Font);
    // The cleaned font name MakeItemFont gives.
    static AnsiString ItemFontName(const AnsiString& PDFName);

protected:
    // The box the glyph at (X, Y) of text space covers, in page points from the top left:
    // its advance wide, from the font's descent to its ascent; false when there is none. Its
    // advance span (SetAdvance) is the glyph's own; Spacing gets how much further along the
    // baseline the text position moved (Dx: character and word spacing), negative when it moved
    // less far. Direction gets the way the baseline runs on the page, in whole degrees clockwise;
    // Box is in the frame turned by it (the page's own for upright text), Baseline the y of the
    // glyph's baseline in that frame (NaN for vertical writing).
    bool GlyphBox(TqvPDState* State, double X, double Y, double Dx, double Dy, TqvFormatingRect& Box,
                  double& Direction, double& Baseline, double& Spacing) const;

    TqvWideStringList* FLines;

private:
    // Part of a glyph's height its baseline may lie off an item's for punctuation to join the item.
    static constexpr double kBaselineShift = 0.1;
    // A glyph follows the one before on its line when it starts where that one's advance ends,
    // back by a part of a space at most (kAbutting) or on by a word's gap (kWordGap spaces): a
    // line set glyph by glyph or word by word is one run, as a TJ array's strings are.
    static constexpr double kAbutting = 0.25;
    static constexpr double kWordGap = 1.25;
    static bool Follows(double Gap, double Space);
    // Character spacing spreads letters (a heading set wide, a scan's text layer fitting its words)
    // or places glyphs that another move puts back (cells of one string kerned back together, a
    // word space made by spacing on a last letter). Spacing joins a glyph's advance only where
    // every glyph of its text operation keeps it, and then by this many spaces at most: with the
    // word gap at half a space, letters spread up to a space and a tenth read as words; dots of a
    // leader spread further, and columns set apart by spacing, do not.
    static constexpr double kLetterSpacing = 0.6;
    // The next glyph starting back by more than this part of the spacing gives it back.
    static constexpr double kGivenBack = 0.5;
    // The frame GlyphBox turns glyph boxes into, kept for the direction last met.
    mutable TqvFormatingTextElement FFrame;
    // Ascent and descent of a Type 3 font's glyphs in text space per unit of size.
    static void Type3Extent(TqvPDFont* Font, double& Ascent, double& Descent);
    // What every character of a font gives its item (cleaned name, style, space width per unit
    // of size), worked out once for the font last shown instead of at every character.
    struct TItemLook {
        const TqvPDFont* Font = nullptr;
        AnsiString FontName;
        AnsiString ItemName;
        TFontStyles Style;
        double SpaceUnit = 0.25;
    };
    // What a glyph gives the item it goes to: its font's look, size, colour and space width. A
    // glyph waiting to be recorded keeps its own, as the state moves on.
    struct TGlyphLook {
        std::shared_ptr<const TItemLook> Look;
        int Size = 0;
        TColor Color = 0;
        double SpaceWidth = 0;
        // Looks of one string share their serial.
        uint64_t Serial = 0;
    };
    // Box is the glyph's box in the frame of Direction (see GlyphBox); Moved says the text
    // position was set anew just before the glyph.
    void Record(const TGlyphLook& Look, char16_t Char, bool HasBox, const TqvFormatingRect& Box, double Direction,
                double Baseline, bool Moved);
    // Whether a glyph with Box on Baseline, in the item's look, follows where its word ends
    // (Follows): a glyph or word placed on its own along the item's line.
    bool ContinuesItem(const TqvFormatingTextElement& Item, const TGlyphLook& Look, const TqvFormatingRect& Box,
                       double Baseline) const;
    // The text a glyph stands for: ToUnicode of the code as shown, else the glyph name, else the
    // code of a simple font; a CID no map gives a character for is no text.
    WideString GlyphText(TqvPDFont* Font, int Byte, int Code, const AnsiString& CharName);
    // The names of an embedded Type 1 or CFF program's own encoding under the font's /Differences;
    // nullptr when the font takes its names from elsewhere. Read once per font.
    const TqvEncodingArray* ProgramEncoding(TqvPD8bitFont* Font);
    // The byte of the shown string a simple font's glyph came from; -1 when not known.
    int NextStringByte(TqvPDFont* Font);

    bool FSingleString = true;
    // The string being shown and the position of its next glyph's byte.
    AnsiString FString;
    size_t FStringPos = 0;
    const TqvWideStringList* FFontList = nullptr;
    double FWidth = 0;
    double FHeight = 0;
    double FPageHeight = 0;
    TqvTextItemList FTextItems;
    bool FNewTJ = false;
    int64_t FTJCount = 0;
    bool FMaintainTableAndColumn = false;
    bool FTrimSpaces = false;
    // What each byte of a simple font shown on the page reads as, worked out once per font and
    // byte (with the code and name it came with) rather than at every glyph. A font is known by
    // its address and dictionary: a font of a form run may take the address of one gone.
    struct TByteText {
        bool Known = false;
        int Code = 0;
        AnsiString Name;
        WideString Text;
    };
    struct TFontTexts {
        const TqvPDFont* Font = nullptr;
        const TqvPDBaseObject* Dict = nullptr;
        bool ProgramRead = false;
        std::unique_ptr<TqvEncodingArray> ProgramNames;
        std::array<TByteText, 256> Bytes;
    };
    std::vector<std::unique_ptr<TFontTexts>> FFontTexts;
    TFontTexts& FontTexts(TqvPDFont* Font);
    // The text of a simple font's byte, through FontTexts.
    const WideString& ByteText(TqvPDFont* Font, int Byte, int Code, const AnsiString& CharName);
    // A run is drawn glyph after glyph, each where the one before ended: the glyphs of a string,
    // and glyphs placed one by one along a line. A run whose glyphs (its spaces aside) repeat
    // glyphs drawn before, at their places and in their order, is a copy and adds no text (a halo,
    // a shadow, a caption drawn again in strips); a run that differs anywhere (a value drawn over
    // another, a text layer under different ink) is kept whole. Its glyphs wait until that is
    // known; a copy left unfinished at the end of the page is left out.
    struct TWaiting {
        WideString Text;
        bool HasBox = false;
        TqvFormatingRect Box;
        double Direction = 0;
        double Baseline = 0;
        TGlyphLook Look;
        bool Moved = false;
        bool DrawnBefore = false;
        // How far spacing moved the text position past the glyph (see GlyphBox), and the text
        // operation that drew it.
        double Spacing = 0;
        uint64_t Op = 0;
    };
    TqvDrawnGlyphs FDrawn{FTextItems};
    bool FInString = false;
    // The text position was set anew since the last glyph drawn.
    bool FMoved = false;
    // Glyphs of the string being shown drawn so far.
    size_t FStringGlyphs = 0;
    // The last glyph of the run being drawn (none after a glyph without a box).
    struct TRunEnd {
        bool Started = false;
        TqvFormatingRect Box;
        double Direction = 0;
        double Baseline = 0;
        double Space = 0;
    };
    TRunEnd FRunEnd;
    // Every glyph of the run so far repeats the run drawn before it, or is a space.
    bool FCopySoFar = true;
    // The ids of the glyphs drawn before that the run's last glyph may repeat (TqvDrawnGlyphs),
    // each following the one its glyph before repeats; empty before its first glyph.
    std::vector<uint32_t> FChain;
    std::vector<uint32_t> FMatches;
    std::vector<TWaiting> FWaiting;
    // FNewTJ when the first waiting glyph was drawn.
    bool FWaitNewTJ = false;
    // The last run was a copy left out: a run of spaces after it goes with it.
    bool FCopyLeftOut = false;
    // Whether a glyph continues the run being drawn.
    bool ContinuesRun(const TqvFormatingRect& Box, double Direction, double Baseline, double Space) const;
    // Ends the run: a copy is left out, anything else waiting is recorded. MovedAfter: the text
    // position was set anew after its last glyph.
    void EndRun(bool MovedAfter);
    // Records a glyph's text and keeps its place.
    void Keep(const TWaiting& Glyph);
    // Glyphs whose advance spacing may join (kLetterSpacing): Len rectangles from Pos of item Item,
    // by Extra, unless their operation gave spacing back.
    struct TSpaced {
        uint32_t Item = 0;
        uint32_t Pos = 0;
        uint32_t Len = 0;
        uint64_t Op = 0;
        double Extra = 0;
    };
    std::vector<TSpaced> FSpaced;
    // Operations some glyph of which had its spacing given back, ascending.
    std::vector<uint64_t> FGivenBack;
    uint64_t FOp = 0;
    // The glyph kept last, to see whether the next one keeps its spacing.
    struct TKept {
        bool Valid = false;
        TqvFormatingRect Box;
        double Direction = 0;
        double Baseline = 0;
        double Spacing = 0;
        uint64_t Op = 0;
        bool Leader = false;
        // Its entry in FSpaced; SIZE_MAX when none.
        size_t Spaced = SIZE_MAX;
    };
    TKept FLastKept;
    // Notes whether Glyph, kept after FLastKept, shows that glyph's spacing given back.
    void NoteSpacing(const TWaiting& Glyph);
    // Joins the kept spacing of the page's glyphs to their advances (before the analysis).
    void JoinSpacing();
    void KeepWaiting(bool MovedAfter);

    std::shared_ptr<const TItemLook> FLook;
    const std::shared_ptr<const TItemLook>& ItemLook(TqvPDState* State);
    // The look of the string being shown, worked out at its first glyph.
    TGlyphLook FStringLook;
    bool FStringLookValid = false;
    uint64_t FLookSerial = 0;
    const TGlyphLook& GlyphLook(TqvPDState* State);
    // The item DescribeItem gave a look last, and the look's serial.
    const TqvFormatingTextElement* FDescribed = nullptr;
    uint64_t FDescribedSerial = 0;
    // The item's font and space width for the look (the font kept when it says the same).
    void DescribeItem(const TGlyphLook& Look, TqvFormatingTextElement& Item);
};

// S := text of line N (0-based); empty when List is null or N is out of range.
void GetLineText(WideString& S, const TqvWideStringList* List, int64_t N);
// The rectangle of character N (from 1) of line L (0-based), widened to whole units. False
// without touching R when there is no such line object; false with R all zeros when the line
// has no rectangle N.
bool GetLineCharRect(const TqvWideStringList* List, int64_t L, int64_t N, TRect& R);
// Frees the list with its lines and clears List; false when freeing failed.
bool FreeLineList(TqvWideStringList*& List);

} // namespace qv
