// The device that renders pages: each page is recorded through the drawing layer of
// platform/qt (GPGraphics) and handed to the caller's stream at EndPage as one recorded page,
// which the viewer, the printer and the page cache play back onto a QPainter at any scale.
//
// Coordinates: every PDF point (x, y) is handed to the drawing layer as (x, -y); the world
// transform is the CTM conjugated by that flip, after a translation by the page height, so user
// space lands at device x = M11·x + M21·y + Dx, device y = PageHeight - (M12·x + M22·y + Dy).
//
// The header names the drawing layer's types only, so callers need no Qt.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "fonts/qvFontEngine.h"
#include "graphics/PDExportDevice.h"

namespace qv {

class TStream;
class TqvPDFont;
class TqvPDForm;
class TqvPDShadingPattern;
class TqvPDPattern;
class TqvPDTilingPattern;
class TqvPDGroup;
class TGPGraphics;
class TqvBaseFontHandler;
class TqvFontProgram;
class TqvSystemFontGlyphs;
class TqvGlyphDrawingData;
class TMemoryStream;
class TGPMatrix;
class TqvBitmap;
struct TGPCell;
class TGPPath;
struct TGPPen;
struct TGPSolidBrush;

// One soft mask, reachable from the graphics state's SMaskStateRef of the states it masks: the
// drawing layer's offscreen layer that holds the mask and receives the masked content. Kept by
// the device until the page ends, so a reference left in a state never points at freed memory.
class TqvPDSMaskState {
public:
    // 0 once the mask has ended.
    uint32_t FLayer = 0;
    // The state the mask was set on: only that state's Q or next gs with /SMask ends it.
    const TqvPDState* FOwner = nullptr;
};

class TqvPDImageDevice : public TqvPDExportDevice {
public:
    // aImage receives each finished page at its current position; it is not owned. aUseGDI is
    // accepted and ignored; aUseDualEMFPlus only marks the record's kind.
    TqvPDImageDevice(TStream* aImage, bool allowAntiAlias, bool aUseGDI, bool aUseDualEMFPlus);
    // For a record played at a known size, Scale × its frame's: images are decoded and kept at
    // the pixels they cover there (see TGPGraphics::SetImageScale); 0 keeps their own pixels.
    // Set before the page starts.
    void SetImageScale(double Scale) { FImageScale = std::isfinite(Scale) && Scale > 0 ? Scale : 0; }
    // The record is played at once onto this many device pixels (a painter's): the image scale
    // counts from them, not from the frame's (by area, so a turned page counts the same); 0: the
    // frame's. Set before the page starts.
    void SetShownArea(double Pixels) { FShownArea = std::isfinite(Pixels) && Pixels > 0 ? Pixels : 0; }
    // For a record drawn once at its frame's size: SetImageScale(1), or 0.
    void SetImagesAtFrameResolution(bool On) { SetImageScale(On ? 1 : 0); }
    // The record is made to be played within this part of its frame (x0 y0 x1 y1, device pixels of
    // the page): pictures that lie outside it are neither decoded nor recorded (see
    // TGPGraphics::SetPictureArea). Set before the page starts.
    void SetPictureArea(double X0, double Y0, double X1, double Y1)
    {
        FPictureArea[0] = X0, FPictureArea[1] = Y0, FPictureArea[2] = X1, FPictureArea[3] = Y1;
    }
    // Pictures are averaged down by Factor each way before they are recorded (a page whose pictures
    // outgrow its room, recorded again). Set before the page starts.
    void SetImageShrink(double Factor) { FImageShrink = Factor; }
    // When the page's pictures turn out to outgrow its room, nothing is handed to the caller's
    // stream: the page is to be recorded again with SetImageShrink, as GetImageBytesWanted says.
    void SetRoomTrial(bool On) { FRoomTrial = On; }
    // After the page: whether its pictures outgrew the room as they came, and the bytes they took.
    bool GetImageRoomShort() const { return FImageRoomShort; }
    uint64_t GetImageBytesWanted() const { return FImageBytesWanted; }
    ~TqvPDImageDevice() override;

    bool CheckPageSlice(TqvObject* Page, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                        double SliceX, double SliceY, double SliceW, double SliceH) override;
    void StartPage(int nPage, TqvPDState* State) override;
    void EndPage() override;
    void SaveState(TqvPDState* State) override;
    void RestoreState(TqvPDState* State) override;
    void ResetDevice(TqvPDState* State) override;
    void UpdateCTM(TqvPDState* State, const TqvPDMatrix& CTM) override;
    void UpdateLineWidth(TqvPDState* State) override;
    void UpdateLineCap(TqvPDState* State) override;
    void UpdateLineJoin(TqvPDState* State) override;
    void UpdateMiterLimit(TqvPDState* State) override;
    void UpdateFillColor(TqvPDState* State) override;
    void UpdateStrokeColor(TqvPDState* State) override;
    void UpdateFillOpacity(TqvPDState* State) override;
    void UpdateStrokeOpacity(TqvPDState* State) override;
    void Fill(TqvPDState* State) override;
    void EvenOddFill(TqvPDState* State) override;
    void Stroke(TqvPDState* State) override;
    void Clip(TqvPDState* State) override;
    void EvenOddClip(TqvPDState* State) override;
    void ClipToStrokePath(TqvPDState* State) override;
    // Axial and radial shadings (the fill pattern the interpreter set for sh) over the whole clip,
    // as bands of solid colour; other shading types draw nothing.
    void DoPathShade(TqvPDState* State) override;
    // Text: glyphs are drawn as paths from the outlines of the font's program, or of an installed
    // face when the program is not embedded (chosen by name through FontList and fontconfig).
    void UpdateFont(TqvPDState* State) override;
    void DrawChar(TqvPDState* State, double X, double Y, double Dx, double Dy, int Code,
                  const AnsiString& CharName) override;
    // The string being shown: a simple TrueType font finds its glyphs from the bytes.
    void BeginString(TqvPDState* State, const AnsiString& Str) override;
    // Glyphs shown in a clipping render mode clip here, at the end of their text object.
    void EndTextObject(TqvPDState* State) override;
    // Forgets the parsed font programs.
    void ClearFonts() override;
    // The character map of a font program that a simple font's codes are looked up in.
    static qvFontEngine::TqvFontEncoding CharMapEncoding(TqvPDFont& Font);
    // Glyph outlines are asked for at this size (72 dpi) and scaled to the text size.
    static constexpr float kGlyphOutlineSize = 50.0f;
    // The outline of one glyph of Font from its program Handler (Encoding as CharMapEncoding gives
    // it), at kGlyphOutlineSize; Byte is the byte shown for a simple font, -1
    // for a composite one. nullptr when the program has no such glyph.
    static TqvGlyphDrawingData* ProgramGlyphOutline(TqvBaseFontHandler* Handler,
                                                    qvFontEngine::TqvFontEncoding Encoding, TqvPDFont* Font,
                                                    int Code, const AnsiString& CharName, int Byte);
    // The decoded image (masks as alpha, stencils in the fill colour) into the unit square of user
    // space, first row at the top, at the fill opacity; nearest-neighbour when enlarged both ways.
    void DrawImage(TqvPDState* State, TqvPDImage* Image) override;
    // The form's content under its matrix and box: a transparency group drawn at a fill opacity
    // below 1 goes through a layer composed with that opacity; the form of a soft mask (the
    // CurrentDrawingIsSMask flag set) draws the mask.
    void DrawFormXObject(TqvPDState* State, TqvPDForm* AForm) override;
    // Intersects the clip with the form's /BBox.
    void ClipFormXObject(TqvPDForm* Form);
    // Draws the mask form into the mask layer begun for it; the content follows at
    // UpdateExGStateforGroup.
    void DrawGroupFormXObjectInsideSMask(TqvPDState* State, TqvPDGroup* Group, TqvPDForm* Form);
    // What is drawn from here lands in the mask's content layer.
    void UpdateExGStateforGroup(TqvPDState* State) override;
    // A mask set on State is composed; one State inherited is suspended until State's Q, so that
    // what State paints meanwhile is not masked.
    void ClearSoftMask(TqvPDState* State) override;
    // Undoes State's soft-mask changes: composes the mask set on it and resumes the one it
    // suspended.
    void EndExGState(TqvPDState* State) override;
    // Translates the world transform by (X, -Y), prepended.
    void Fortest(float X, float Y);

    const std::vector<std::string>& GetFontList() const { return FFontList; }
    void SetFontList(const std::vector<std::string>& Value) { FFontList = Value; }
    // Where an empty font list is taken from at the first font that needs one (listing the
    // installed families costs more than many a page).
    void SetFontListSource(std::function<const std::vector<std::string>&()> Source)
    {
        FFontListSource = std::move(Source);
    }
    bool GetTransparantBackground() const { return FTransparantBackground; }
    void SetTransparantBackground(bool Value) { FTransparantBackground = Value; }

    // The pen and brush as they stand (nullptr outside a page); for tests and later parts.
    const TGPPen* GetPen() const { return FPen.get(); }
    const TGPSolidBrush* GetBrush() const { return FBrush.get(); }
    // The handler of the current font (nullptr when nothing can draw it); for tests.
    TqvBaseFontHandler* GetFontHandler() const { return FFontHandler; }
    // Number of fonts (object and tag) whose programs the device took up so far; for tests. The
    // programs themselves are parsed once per document (TqvFontProgram).
    int GetParsedFontCount() const { return FParsedFonts; }
    // Number of tiling cells whose content ran so far in the device's life; for tests.
    int GetCellRunCount() const { return FCellRuns; }
    // What the last page drew of its pictures short of what they show, because a bound was
    // reached: one line per picture and cause, such as "Page 1: picture 5 0 R left out (890
    // times): a page holds at most 128 MiB of pictures, 65536 pixels a side"; empty when every
    // picture was drawn whole.
    const std::vector<std::string>& GetNotes() const { return FNotes; }
    // Kept for the page's notes, each text once.
    void NoteDamage(const std::string& What) override;

    // Fonts whose programs were taken up, kept at most; more empties the list first.
    static constexpr size_t kMaxCachedFonts = 256;
    TGPGraphics* GetGraphics() const { return FGraphics.get(); }

private:
    // The state's current path as figures; the caller picks the fill mode.
    void BuildPath(TqvPDState* State, TGPPath& Path) const;
    void ApplyDash(TqvPDState* State);
    void FillWith(TqvPDState* State, bool EvenOdd);
    // Path (drawing-layer space) filled with Pattern: a shading through the path's smoothed
    // coverage, or a tiling pattern's cells; patterns the device cannot paint leave it unpainted.
    // Stroking takes the stroke's opacity and colour (of an uncoloured pattern) instead of the
    // fill's. For a path fill (PathFill), a shaded rectangle that lies along the page's pixel grid
    // covers the whole pixels it touches instead, as other readers draw it.
    void FillWithPattern(TqvPDState* State, TqvPDPattern* Pattern, const TGPPath& Path, bool Stroking = false,
                         bool PathFill = false);
    void TilingFill(TqvPDState* State, TqvPDTilingPattern* Pattern, const TGPPath& Path, bool Stroking);
    // Records the cell's content once (as Cell, coloured by the fill or, Stroking, the stroke
    // colour for an uncoloured pattern); the cell's number, or -1.
    int RecordCell(TqvPDState* State, TqvPDTilingPattern* Pattern, const TGPCell& Cell, bool Stroking);
    // Draws Path (built, dash applied) with the pen, or fills its widened outline with the
    // stroke pattern.
    void StrokeOutline(TqvPDState* State, const TGPPath& Path);
    // The world transform of the space patterns are placed in: the page's default space, the
    // form's space at Do, or the cell space of the pattern being recorded.
    const TGPMatrix& PatternBase() const;
    // Paints Shading over the current clip; a pattern fill (PatternFill) maps it through the
    // pattern's matrix from the page's default space, sh through the CTM. SmoothClip keeps the
    // smoothed edges of a clip other than rectangles.
    void PaintShading(TqvPDShadingPattern* Shading, bool PatternFill, bool SmoothClip = false);
    void ClipWith(TqvPDState* State, bool EvenOdd);
    // Builds Path, applies the dash and draws it; false outside a page.
    bool StrokeWith(TqvPDState* State, TGPPath& Path);
    // Undoes the mask changes made since there were Count (those of a form run that is over).
    void EndMasksAbove(size_t Count);
    void DropPendingMask();
    // Forgets the innermost changes whose mask layer has ended.
    void ForgetEndedMasks();
    // Why a picture was drawn short of what it shows.
    enum class TPictureShort { LeftOut, Thinned, TooLarge };
    // Counts one such draw of Image for the page's notes.
    void NotePicture(TqvPDImage* Image, TPictureShort Why);
    // The page's notes from what NotePicture counted.
    void WriteNotes();

    TStream* FImage;
    bool FAllowAntiAlias;
    std::unique_ptr<TGPMatrix> FCurrentMatrix;
    // The world transform of the page's default space (pattern fills start from it).
    std::unique_ptr<TGPMatrix> FPageWorld;
    std::unique_ptr<TGPPen> FPen;
    std::unique_ptr<TGPSolidBrush> FBrush;
    std::vector<uint32_t> FStateStack;
    double FFillOpacity = 255.0;
    double FStrokeOpacity = 255.0;
    std::vector<std::string> FFontList;
    std::function<const std::vector<std::string>&()> FFontListSource;
    std::vector<std::string>& FontListNow();
    std::unique_ptr<TGPGraphics> FGraphics;
    double FWidth = 0;
    double FPageHeight = 0;
    bool FUseDualEMFPLus;
    bool FTransparantBackground = false;
    double FImageScale = 0;
    // Device pixels the record is played into (0: its frame's).
    double FShownArea = 0;
    double FPictureArea[4] = {0, 0, 0, 0};
    double FImageShrink = 1;
    bool FRoomTrial = false;
    bool FImageRoomShort = false;
    uint64_t FImageBytesWanted = 0;
    // The page being drawn, and its pictures drawn short by picture (object and generation, 0 for
    // inline ones) and cause, in the order first met, each with its count.
    int FPageNum = 0;
    struct TPictureNote {
        uint32_t Number, Generation;
        TPictureShort Why;
        int Count;
    };
    std::vector<TPictureNote> FPictureNotes;
    std::map<std::tuple<uint32_t, uint32_t, int>, size_t> FPictureNoteAt;
    std::vector<std::string> FNotes;
    // What NoteDamage was told on this page, in the order first told.
    std::vector<std::string> FDamageNotes;
    // Fonts whose refused program was noted on this page: numbered, number, generation, tag.
    std::set<std::tuple<bool, uint32_t, uint32_t, AnsiString>> FRefusedFontsNoted;
    // The mask layer drawn by the last soft-mask form, waiting for its content.
    uint32_t FPendingMask = 0;
    std::vector<std::unique_ptr<TqvPDSMaskState>> FSMaskStates;
    // What states changed about the soft mask, innermost last: a mask a state set, or a mask it
    // inherited and suspended (what it paints is not masked until its Q). At most as many as
    // the drawing layer nests, and one suspension per mask.
    struct TMaskChange {
        TqvPDSMaskState* Mask;
        const TqvPDState* Owner;
        bool Suspended;
    };
    std::vector<TMaskChange> FMaskChanges;

    // A font's program as the document parsed it, held while the font is (its font object may go
    // with its page, and the document's cache may let the program go).
    struct TFontProgram {
        std::shared_ptr<TqvFontProgram> Program;
        TqvBaseFontHandler* Handler = nullptr;
        // Names the font's glyphs in the page's glyph shapes.
        uint32_t GlyphFont = 0;
        ~TFontProgram();
    };
    // Keyed by font object number and resource tag, or by the stand-in font's file.
    std::map<std::string, std::unique_ptr<TFontProgram>> FFontPrograms;
    // The program of a direct font dictionary while that font is selected.
    std::unique_ptr<TFontProgram> FDirectFontProgram;
    TqvBaseFontHandler* FFontHandler = nullptr;
    // Character-map encoding for look-ups by code (a qvFontEngine::TqvFontEncoding).
    uint8_t FEncodingType = 0;
    // The current font has no program and an installed face draws it.
    bool FFontIsStandIn = false;
    // The string being shown and the position of its next glyph's byte (simple fonts).
    AnsiString FShownString;
    size_t FShownPos = 0;
    std::unique_ptr<TqvSystemFontGlyphs> FSystemFonts;
    int FParsedFonts = 0;
    // Glyphs shown in a clipping render mode since the text object began.
    std::unique_ptr<TGPPath> FTextClip;
    // The outline of the glyph shown (as DrawChar looks it up), at kGlyphOutlineSize; Stretch gets
    // a stand-in's condensing. nullptr when there is none.
    const TqvGlyphDrawingData* CurrentOutline(TqvPDState* State, int Code, const AnsiString& CharName, int Byte,
                                              double& Stretch);
    // A glyph's outline recorded once per page as a shape, with its bounds in outline units.
    struct TGlyphShape {
        int Shape = -1; // -1: nothing to draw
        float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        double Stretch = 1;
    };
    // The current font's glyph, its shape defined at its first showing on the page.
    const TGlyphShape& GlyphShape(TqvPDState* State, int Code, const AnsiString& CharName, int Byte);
    // Glyph shapes kept at most; more empties the table (the shapes are defined again).
    static constexpr size_t kMaxGlyphShapes = size_t(1) << 16;
    // A glyph by its key: the font's name in the table over its glyph name's number (0: none),
    // then the code over the byte shown.
    struct TGlyphEntry {
        uint64_t Font;
        uint64_t Code;
        TGlyphShape Glyph;
    };
    // Entries in the order first shown, which stay in place as more come, found through an
    // index of entry numbers + 1 (0: free) placed by hash and kept at most half full; glyph
    // names get numbers in FGlyphNames. A page of many glyphs keeps them in little room.
    std::deque<TGlyphEntry> FGlyphEntries;
    std::vector<uint32_t> FGlyphIndex;
    std::unordered_map<AnsiString, uint32_t> FGlyphNames;
    void ClearGlyphShapes();
    // The current font's name in the glyph table, and the next one to give.
    uint32_t FGlyphFont = 0;
    uint32_t FNextGlyphFont = 1;
    // Fonts drawn by installed faces, by font object number and tag.
    std::map<std::string, uint32_t> FStandInFonts;
    // Innermost last; empty on the page itself.
    std::vector<TGPMatrix> FPatternBases;
    // Cells recorded on this page: by pattern, colour (uncoloured patterns), the context they
    // were recorded in and the linear part of their matrix; the translation they were recorded at.
    struct TCellPlace {
        int Id;
        float Dx, Dy;
    };
    std::map<std::tuple<const void*, uint32_t, int, float, float, float, float>, TCellPlace> FCells;
    int FCellRuns = 0;
};

// A page recorded into AImage by raster devices made with the arguments, Prepare setting each up
// (image scale, fonts, picture area) and Display showing the page on it: once, or, when the page's
// pictures outgrow the room a record has for them, once more with every picture averaged down
// alike (SetImageShrink), rather than the last ones drawn from few pixels. Notes gets the notes of
// the record handed over.
void RecordPageWithinRoom(TStream* AImage, bool AllowAntiAlias, bool UseDualEMFPlus,
                          const std::function<void(TqvPDImageDevice&)>& Prepare,
                          const std::function<void(TqvPDImageDevice&)>& Display, std::vector<std::string>& Notes);

} // namespace qv
