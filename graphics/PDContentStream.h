// The element over one content stream (page contents, form XObject, pattern cell, Type 3 glyph
// procedure). It interprets the stream's operators against a graphics state and reports them to
// an output device; page editing uses the element itself.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PDElement.h"
#include "core/PDRect.h"
#include "fonts/PDFont.h"
#include "graphics/PDImage.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/Shaper.h"

namespace qv {

class TqvFont;
class TqvPD8bitFont;
class TqvPDArray;
class TqvPDCIDFont;
class TqvPDExportDevice;
class TqvOptionalContent;
class TqvPDFont;
class TqvPDPage;
class TqvPDForm;
class TqvPDGState;
class TqvPDMatrix;
class TqvPDParser;
class TqvPDResource;
class TqvPDState;
class TqvPDXObject;

// The clip that W or W* leave pending until the path ends.
enum TqvClip { clipNone, clipNormal, clipEO };

class TqvPDContentStream;

// Operands before an operator: 32 are kept, slot 33 stays empty.
constexpr int kMaxOperands = 32;
using TqvArgumentList = std::array<std::unique_ptr<TqvPDBaseObject>, kMaxOperands + 1>;
using TqvOperationFunc = void (TqvPDContentStream::*)(const TqvArgumentList& Args, int NumArgs);

// What an operand must be for its operator to run.
enum TqvArgCheck : uint8_t {
    acBoolean,         // 0
    acInteger,         // 1
    acNumber,          // 2
    acString,          // 3
    acName,            // 4
    acArray,           // 5
    acDictOrName,      // 6
    acNumberOrName,    // 7
    acNone             // 8: operators without operands
};

// A stretch of shaped text in one composite font made for writing: the font, the codes of its
// glyphs as a hexadecimal string, and their advance per point of font size.
struct TqvShapedRun {
    TqvPDCIDFont* Font = nullptr;
    AnsiString Hex;
    double Advance = 0;
};

// One operator: its keyword, operand count rule (n >= 0: exactly the first n operands are used,
// fewer skip the operator; -m: at most m), operand checks and handler.
struct TqvOperator {
    const char* Op;
    int NumArgs;
    std::array<uint8_t, kMaxOperands + 1> ArgChk;
    TqvOperationFunc Operation;
};

constexpr int kOperatorCount = 73;

// Line join and cap the writer puts after a dash pattern (none: nothing written).
enum TqvPenJoinStyle { pjsNone, pjsBevel, pjsMiter, pjsRound };
enum TqvPenCapStyle { pcsNone, pcsRound, pcsSquare, pcsFlat };
enum TTextRenderMode { trmFill, trmStroke, trmFillStroke };

class TqvPDContentStream : public TqvPDElement {
public:
    // Marked-content sequences nested deeper than this are not tracked (their EMC still ends one).
    static constexpr size_t kMaxMarkedDepth = 1 << 16;
    // Deeper q nesting is not saved (and its Q not restored): each q copies the current path.
    static constexpr int kMaxSaveDepth = 256;
    // Path points q may copy in one run; beyond it further saves are dropped likewise.
    static constexpr int64_t kMaxSavedPathPoints = 1 << 22;
    // Nested runs (forms, pattern cells, glyph procedures) deeper than this are not run: files
    // nest forms 100 deep, as other readers draw them. Each level holds a few kilobytes of stack.
    static constexpr int kMaxNestedRuns = 100;
    // Nested runs one outermost run may start in all: forms that each draw the next several
    // times would otherwise multiply their runs level by level.
    static constexpr int64_t kMaxRunsPerPage = 1 << 17;

    // ABaseObject is the stream object (belongs to the document); AParentElement the page, page
    // contents, form, pattern or font.
    TqvPDContentStream(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // Frees the current state (with every state saved beneath it) unless IsNestedCall.
    ~TqvPDContentStream() override;

    // A new element over the same stream object, document and parent element.
    std::unique_ptr<TqvPDContentStream> Clone() const;

    // Interprets the stream as the contents of page PageNum (1-based) with that page's
    // resources. Any failure ends the run quietly.
    void Display(TqvPDExportDevice* AExportDev, double hDPI, double vDPI, int PageNum, int Rotate,
                 const TqvPDRect& Box, const TqvPDRect& CropBox);
    // Interprets the stream with the caller's state and resources (AResources may be nullptr).
    // The state is taken over unless IsNestedCall. Failures propagate.
    void DispalyObject(TqvPDExportDevice* AExportDev, TqvPDState* aState, TqvPDResource* AResources);
    // What every device does to draw a form's content: a nested run over the form's stream on
    // ADevice with a copy of State and the form's resources (matrix and clip are the device's
    // own). Failures of the run propagate.
    static void DisplayForm(TqvPDExportDevice* ADevice, TqvPDState* State, TqvPDForm* Form);

    TqvPDState* GetCurrentState() const { return FState; }
    TqvPDState* GetState() const { return FState; }
    // Takes the state over (unless IsNestedCall); a state held before is freed.
    void SetState(TqvPDState* Value);
    // q and Q.
    void SaveState();
    void RestoreState();

    bool GetIsNestedCall() const { return FIsNestedCall; }
    void SetIsNestedCall(bool Value) { FIsNestedCall = Value; }
    bool GetIsPatternStream() const { return FIsPatternStream; }
    void SetIsPatternStream(bool Value) { FIsPatternStream = Value; }
    // The stream is a Type 3 glyph procedure (d1 there fixes the colours).
    bool GetIsGlyphProcedure() const { return FIsGlyphProcedure; }
    void SetIsGlyphProcedure(bool Value) { FIsGlyphProcedure = Value; }
    TqvPDResource* GetPageResource() const { return FPageResource; }
    TqvClip GetClip() const { return FClip; }
    int GetIgnoreUndef() const { return FIgnoreUndef; }
    // Operands left on the stack by the last run (those after the last operator).
    int GetNumArgs() const { return NumArgs; }

    // ---- Writing (authoring/PDContentStream.cpp) ----
    // Each operation appends operator lines ended by CR LF to the end of the stream's data; the
    // caller keeps /Length. Points are box-relative with y up, as the page is seen (its /Rotate
    // applied): they are turned into user space by the rotation, then moved by the crop box
    // (else media box) origin.

    void Save();
    void Restore();
    void MoveTo(double AX, double AY);
    void LineTo(double AX, double AY);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3);
    // Corners (X1, Y1) top-left and (X2, Y2) bottom-right; written from the lower-left user-space
    // corner with positive sides.
    void Rectangle(double X1, double Y1, double X2, double Y2);
    void ClosePath();
    void FillPath();
    void StrokePath();
    void FillAndStrokePath();
    void CloseAndStrokePath();
    void CloseFillAndStrokePath();
    void EndPath();
    void SetPenWidth(double AValue);
    void SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetTextRenderMode(TTextRenderMode AValue);
    // Dash, join and cap of the pen fields, without a line end: the next operator follows on the
    // same line.
    void SetDashPattern();
    // "/name gs" for an ExtGState of the page with /CA AStrokeValue % and /ca AFillValue %; the
    // last one written is reused while the page still lists it with the same values.
    void SetOpacity(int AStrokeValue, int AFillValue);
    void SetBrushStyle(const TBrush&) {}
    static AnsiString GetPattern(TBrushStyle aBrushStyle);

    // Text in a simple font: one of the standard fonts when the description's name and style
    // name one, else a font over the face it names (its file, or the installed face). Fonts are
    // made by the writer and reused only when the writer made them. (AX, AY) is the top-left of
    // the text, y up; lines split at CR, LF and CR LF. Nothing is written when no face is found.
    void TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY, TqvWritingMode AWritingMode,
                 int AAngle);
    // The same, each text object clipped to aClipRect (Left, Top = lower y, Right, Bottom = upper
    // y, box-relative like the points); the caller's rectangle is not changed.
    void TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY, const TqvPDRect& aClipRect,
                 TqvWritingMode AWritingMode, int AAngle);
    // The same in a simple font made for writing (its dictionary already created), listed in the
    // page resources by reference, so that every page using it shares one font object. (AX, AY)
    // is the top-left of the text: the first baseline lies the font's ascent below it and lines
    // follow each other by the font's ascent to descent; characters without a code in the font's
    // encoding are written as "?". Nothing is written when the font has no dictionary.
    void TextOut(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont& AWrittenFont, double AX, double AY,
                 TqvWritingMode AWritingMode, int AAngle);
    // The simple font a field appearance on this writer's page uses for AFont: the writer's own
    // font for the description (made once per document), listed in the page resources (made when
    // missing) under Tag. False when no face is found.
    bool FieldFontFor(const TqvFont& AFont, AnsiString& Tag, TqvPDBaseObject*& FontObj);
    // Splits Text into lines and escapes the string delimiters (tab gives eight blanks; BS, LF,
    // FF and CR give nothing).
    static std::vector<WideString> EscapeText(const WideString& Text);
    // Text shaped in the description's face (with installed faces for what it lacks) and written
    // glyph by glyph in composite fonts, one text object per run of one face, each starting where
    // the previous one's shaped advance ended. On return AFont names the face of the last run.
    // Characters that no installed face has are left out (they take no room) and appended to
    // AUnshown.
    void UniCodeTextOut(const WideString& Text, TqvFont& AFont, double AX, double AY, TqvWritingMode AWritingMode,
                        int AAngle, WideString* AUnshown = nullptr);
    // Writes the shaped glyphs of Text (advances at size 1000) in a composite font over the face
    // AFont names (its file and face index when set), made once per document by the writer. Each
    // line (each character in vertical writing) gets the glyphs of its own characters. Clusters
    // with a glyph 0 and the zero-width glyphs that stand in for invisible characters are not
    // written.
    void TextOutEx(const WideString& Text, const TqvFont& AFont, double AX, double AY, bool AIsComplex,
                   const TqvGlyphList& AGlyphInfoList, TqvWritingMode AWritingMode, int AAngle);
    // One line of text shaped as UniCodeTextOut shapes it, as runs of the composite fonts
    // TextOutEx writes with, in visual order, for text placed elsewhere than on this writer's
    // page (appearance streams list the fonts themselves). With ARecord the fonts record the
    // glyphs with their text (for /W, ToUnicode and the subset); without it the line is only
    // measured. Characters that no installed face has are left out and appended to AUnshown;
    // the zero-width glyphs that stand in for invisible characters are left out too.
    std::vector<TqvShapedRun> ShapeLine(const WideString& ALine, const TqvFont& AFont, bool ARecord,
                                        WideString* AUnshown);

    // A Windows bitmap from AStream placed with its top-left corner at (AX, AY), y up, AWidth x
    // AHeight points, turned by AAngle degrees about that corner; as an image XObject or inline.
    // False (nothing written) when the stream holds no bitmap the reader accepts.
    bool InsertImage(double AX, double AY, TStream& AStream, TqvOutFormat AImageFormat, bool AInLine, double AWidth,
                     double AHeight, int AAngle, TqvImageOutFormat AOutFormat);
    // The form XObject AForm (an indirect stream of the document) drawn under AMatrix, which is
    // given in the page's default user space (not in the seen, box-relative points of the other
    // operations): "q AMatrix cm /name Do Q", the form listed in the page resources under a
    // generated XObject name, or the name that already lists it there. The form keeps its own
    // resources. The stream becomes a form XObject other readers draw: /Type /XObject and
    // /Subtype /Form added, a box or matrix that is not plain numbers written as the numbers
    // read from it. False (nothing written) without a page, for a direct object, another kind of
    // XObject, or a form without a box with an area.
    bool PlaceForm(TqvPDBaseObject* AForm, const TqvPDMatrix& AMatrix);
    // Width x height x 3 bytes, rows from the top, red, green, blue.
    static Bytes GetBitmapAsRGBStream(const TqvBitmap& Bitmap);
    // One-dimensional coding for iofCCITT3, Group 4 otherwise; pixels darker than half are black.
    static Bytes GetBitmapAsCCITTStream(const TqvBitmap& Bitmap, TqvImageOutFormat AFormat);

    bool GetEvenOddFillMode() const { return FEvenOddFillMode; }
    void SetEvenOddFillMode(bool Value) { FEvenOddFillMode = Value; }
    TqvPenJoinStyle GetPenJoinStyle() const { return FPenJoinStyle; }
    void SetPenJoinStyle(TqvPenJoinStyle Value) { FPenJoinStyle = Value; }
    TqvPenCapStyle GetPenCapStyle() const { return FPenCapStyle; }
    void SetPenCapStyle(TqvPenCapStyle Value) { FPenCapStyle = Value; }
    TPenStyle GetPenStyle() const { return FPenStyle; }
    void SetPenStyle(TPenStyle Value) { FPenStyle = Value; }
    // Size of the stream's data.
    uint64_t DataSize() const;

    // The note for a device when the decoded data of AStream (a content stream object, or one
    // made of the page's joined contents) was cut at ALimit bytes.
    static std::string CutNote(const TqvPDBaseObject* AStream, uint64_t ALimit);

    // The table entry for a keyword; nullptr when the keyword is no operator.
    static const TqvOperator* LookUpOperator(const AnsiString& Keyword);
    static const std::array<TqvOperator, kOperatorCount>& OperatorTable();

private:
    // Writing helpers.
    TqvPDPage* WriterPage() const;
    void Append(const AnsiString& Text);
    // A box-relative point in user space.
    void MapPoint(double X, double Y, double& UX, double& UY) const;
    struct TTextFrame;
    TTextFrame BeginTextFrame(double AX, double ABaseline, AnsiString& Out) const;
    // AWritten nullptr: a standard or installed-face font chosen by AFont.
    void WriteText(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont* AWritten, double AX, double AY,
                   const TqvPDRect* AClip, TqvWritingMode AWritingMode, int AAngle);
    struct TSimpleFace;
    // The standard or face-based simple font of a description on this page; false when none.
    bool SimpleFaceFor(const TqvFont& AFont, bool AReuse, TSimpleFace& Out);
    // The face of a simple font made for writing (its dictionary created) at size ASize.
    bool WrittenFace(TqvPD8bitFont& AFont, double ASize, TSimpleFace& Out);
    // The composite font over AFace made by the writer (once per document); nullptr when the
    // face cannot be read.
    TqvPDCIDFont* CompositeFontFor(const TqvFont& AFont, const ShaperFace& AFace);
    // The tag under which this page lists the font object AFontObject (listing it when needed).
    AnsiString PageFontTag(TqvPDBaseObject* AFontObject, const AnsiString& APreferred);

    void BuildOperatorTable();
    void RunStream();
    void MainLoop();
    void ClearArgs();
    void ExecuteOperator(const AnsiString& Keyword);
    // Pops the saves of this run still open (content with more q than Q).
    void CloseOpenSaves();
    void ReleaseState();
    // Paint ops: with a current point and at least one sub-path run Paint, then end the path.
    template <typename TPaint> void PaintPath(TPaint Paint);
    // The interpreter's end of a path object (clip applied, path cleared).
    void ClosePathObject();

    // What w, J, j, M, d and Tf set, and gs with the same entries of an ExtGState.
    void ApplyLineWidth(double Value);
    void ApplyLineCap(int Value);
    void ApplyLineJoin(int Value);
    void ApplyMiterLimit(double Value);
    // Elements that are not numbers count as 0.
    void ApplyDash(const TqvPDArray& Array, double Phase);
    void ApplyFont(TqvPDFont* Font, double Size);
    // The /SMask entry of an ExtGState set with gs.
    void ApplySoftMask(TqvPDGState& GState);

    // Handlers.
    void OpNothing(const TqvArgumentList& Args, int NumArgs);
    void OpSave(const TqvArgumentList& Args, int NumArgs);
    void OpRestore(const TqvArgumentList& Args, int NumArgs);
    void OpConcat(const TqvArgumentList& Args, int NumArgs);
    void OpLineWidth(const TqvArgumentList& Args, int NumArgs);
    void OpLineCap(const TqvArgumentList& Args, int NumArgs);
    void OpLineJoin(const TqvArgumentList& Args, int NumArgs);
    void OpMiterLimit(const TqvArgumentList& Args, int NumArgs);
    void OpDash(const TqvArgumentList& Args, int NumArgs);
    void OpFlatness(const TqvArgumentList& Args, int NumArgs);
    void OpExtGState(const TqvArgumentList& Args, int NumArgs);
    void OpMoveTo(const TqvArgumentList& Args, int NumArgs);
    void OpLineTo(const TqvArgumentList& Args, int NumArgs);
    void OpCurveTo(const TqvArgumentList& Args, int NumArgs);
    void OpCurveToV(const TqvArgumentList& Args, int NumArgs);
    void OpCurveToY(const TqvArgumentList& Args, int NumArgs);
    void OpClosePath(const TqvArgumentList& Args, int NumArgs);
    void OpRectangle(const TqvArgumentList& Args, int NumArgs);
    void OpStroke(const TqvArgumentList& Args, int NumArgs);
    void OpCloseStroke(const TqvArgumentList& Args, int NumArgs);
    void OpFill(const TqvArgumentList& Args, int NumArgs);
    void OpEOFill(const TqvArgumentList& Args, int NumArgs);
    void OpFillStroke(const TqvArgumentList& Args, int NumArgs);
    void OpEOFillStroke(const TqvArgumentList& Args, int NumArgs);
    void OpCloseFillStroke(const TqvArgumentList& Args, int NumArgs);
    void OpCloseEOFillStroke(const TqvArgumentList& Args, int NumArgs);
    void OpEndPath(const TqvArgumentList& Args, int NumArgs);
    void OpClip(const TqvArgumentList& Args, int NumArgs);
    void OpEOClip(const TqvArgumentList& Args, int NumArgs);
    void OpFillGray(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeGray(const TqvArgumentList& Args, int NumArgs);
    void OpFillRGB(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeRGB(const TqvArgumentList& Args, int NumArgs);
    void OpFillCMYK(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeCMYK(const TqvArgumentList& Args, int NumArgs);
    void OpFillColorSpace(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeColorSpace(const TqvArgumentList& Args, int NumArgs);
    void OpFillColor(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeColor(const TqvArgumentList& Args, int NumArgs);
    void OpFillColorN(const TqvArgumentList& Args, int NumArgs);
    void OpStrokeColorN(const TqvArgumentList& Args, int NumArgs);
    void OpShade(const TqvArgumentList& Args, int NumArgs);
    // d1 of a glyph procedure: the glyph is a shape painted in the colour (and opacity) the text
    // is shown with, the stroke's in a stroking render mode, the fill's otherwise.
    void OpUncolouredGlyph(const TqvArgumentList& Args, int NumArgs);
    void OpXObject(const TqvArgumentList& Args, int NumArgs);
    // BI up to and including EI (ID and EI then never reach the table).
    void OpInlineImage(const TqvArgumentList& Args, int NumArgs);
    void OpBeginCompat(const TqvArgumentList& Args, int NumArgs);
    // Marked content: a sequence tagged /OC with a group that is off by default paints nothing.
    void OpBeginMarked(const TqvArgumentList& Args, int NumArgs);
    void OpBeginMarkedProps(const TqvArgumentList& Args, int NumArgs);
    void OpEndMarked(const TqvArgumentList& Args, int NumArgs);
    void PushMarked(bool Hidden);
    // Whether the optional-content entry OC (resolved) shows by the document's default state.
    bool OptionalContentShows(const TqvPDBaseObject* OC);
    // Inside hidden optional content paths, clips and text positions still change; nothing paints.
    bool IsContentHidden() const { return FHiddenMarks > 0; }
    void OpEndCompat(const TqvArgumentList& Args, int NumArgs);
    // Text object, state, positioning and showing.
    void OpBeginText(const TqvArgumentList& Args, int NumArgs);
    void OpEndText(const TqvArgumentList& Args, int NumArgs);
    void OpCharSpace(const TqvArgumentList& Args, int NumArgs);
    void OpWordSpace(const TqvArgumentList& Args, int NumArgs);
    void OpHorizScaling(const TqvArgumentList& Args, int NumArgs);
    void OpLeading(const TqvArgumentList& Args, int NumArgs);
    void OpSetFont(const TqvArgumentList& Args, int NumArgs);
    void OpRender(const TqvArgumentList& Args, int NumArgs);
    void OpRise(const TqvArgumentList& Args, int NumArgs);
    void OpTextMove(const TqvArgumentList& Args, int NumArgs);
    void OpTextMoveSet(const TqvArgumentList& Args, int NumArgs);
    void OpTextNextLine(const TqvArgumentList& Args, int NumArgs);
    void OpTextMatrix(const TqvArgumentList& Args, int NumArgs);
    void OpShowText(const TqvArgumentList& Args, int NumArgs);
    void OpShowTextNextLine(const TqvArgumentList& Args, int NumArgs);
    void OpShowTextSpacing(const TqvArgumentList& Args, int NumArgs);
    void OpShowTextArray(const TqvArgumentList& Args, int NumArgs);
    // UpdateFont when the font or the text geometry changed since it was last reported.
    void ReportFontChange();
    // Shows one string through the current font: glyph by glyph, as raw text, or by running
    // Type 3 glyph procedures.
    void ShowString(const AnsiString& Data);
    // BeginStringOp, the string operand shown, EndStringOp.
    void ShowStringOp(const TqvPDBaseObject* Str);
    void ShowGlyphs(const AnsiString& Data);
    void ShowType3Glyphs(const AnsiString& Data);
    // Runs a Type 3 glyph procedure at the current text position under a save of its own.
    void DrawType3Glyph(TqvPDBaseObject* Proc, TqvPDResource* Resources, const TqvPDMatrix& FontMatrix, int Code,
                        double Width);
    // The glyph name of each code from a Type 3 font's /Differences (cached for the last font).
    const std::array<AnsiString, 256>& Type3GlyphNames(TqvPDFont* Font);
    // Device-space colour operators share these.
    void SetDeviceColor(bool Stroke, int Family, const TqvArgumentList& Args, int NumArgs);
    void SetColorSpaceByName(bool Stroke, const AnsiString& Name);

    TqvPDExportDevice* FExportDev = nullptr;
    TqvPDState* FState = nullptr;
    double FhDPI = 0;
    double FvDPI = 0;
    int FRotate = 0;
    std::unique_ptr<TqvPDRect> FBox;
    std::unique_ptr<TqvPDRect> FCropBox;
    int FPageNum = 0;
    // The page's initial CTM (the state's matrix at the start of Display).
    const TqvPDMatrix* FBaseMatrix = nullptr;
    TqvPDParser* FParser = nullptr;
    uint32_t FUpdateLevel = 0;
    TqvPDResource* FPageResource = nullptr;
    TqvClip FClip = clipNone;
    int FIgnoreUndef = 0;
    const std::array<TqvOperator, kOperatorCount>* FOpTable = nullptr;
    bool FIsNestedCall = false;
    double LLDx = 0;
    bool FIsCapitalTJ = false;
    bool FIsPatternStream = false;
    bool FIsGlyphProcedure = false;
    TqvArgumentList Args;
    int NumArgs = 0;
    bool FFontChanged = false;
    // Glyph names of the last Type 3 font shown; made when one is shown, so that the nested runs
    // of forms keep small frames.
    const TqvPDFont* FType3NamesFont = nullptr;
    std::unique_ptr<std::array<AnsiString, 256>> FType3Names;

    // Saves of the current run still open, saves dropped (depth or path budget) and not yet
    // matched by Q, path points appended since the path was last cleared, and path points q
    // may still copy.
    int FSaveDepth = 0;
    int FDroppedSaves = 0;
    // A token that is no object (a damaged number, a stray brace) came since the last operator.
    bool FAfterBadToken = false;
    int64_t FPathPoints = 0;
    int64_t FSaveBudget = 0;
    // Marked-content sequences open in this run (hidden or not, innermost last), how many of
    // them hide, and the document's optional-content states once a sequence or XObject asks.
    std::vector<bool> FMarks;
    int FHiddenMarks = 0;
    std::unique_ptr<TqvOptionalContent> FOptionalContent;
    // The form of the last ExtGState soft mask; kept until the next gs with /SMask.
    std::unique_ptr<TqvPDXObject> FSoftMaskForm;

    // Writer state.
    bool FEvenOddFillMode = false;
    TqvPenJoinStyle FPenJoinStyle = pjsNone;
    TqvPenCapStyle FPenCapStyle = pcsNone;
    TPenStyle FPenStyle = psSolid;
    AnsiString FPrevGStateTag;
    // The whole text of the UniCodeTextOut call under way (glyph clusters point into it).
    const WideString* FSourceText = nullptr;
};

} // namespace qv
