// One page of a document: its boxes with their inheritance through the page tree, rotation,
// size, the top-down coordinate conversion, duration, resources, Update and FreeResources, and
// the deep copy of pages and objects from another document.
// Annotations, contents, display and the drawing canvas come with the graphics model and
// authoring.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/PDElement.h"
#include "core/PDTypes.h"
#include "fonts/PDFont.h"
#include "graphics/PDContentStream.h"

#include "graphics/PDColorSpace.h"
#include "graphics/PDResource.h"
#include "platform/base/GraphicsTypes.h"

namespace qv {

class TqvFont;
class TqvObjNumberMapping;
class TqvPD8bitFont;
class TqvPDAction;
class TqvPDAnnot;
class TqvPDContents;
class TqvPDFileAttachmentAnnot;
class TqvPDState;
class TqvPDExportDevice;
class TqvPDDictionary;
class TqvPDFormField;
class TqvPDInheritedProperty;
class TqvPDIndirectRef;
class TqvPDInteger;
class TqvPDMatrix;
class TqvPDRect;
class TStream;

enum TqvPDAnnotType : int;
enum TRenderMode { rmUnderLay, rmOverLay };
// The page actions of /AA: O (page opened) and C (page closed).
enum TqvPageActionTrigger { atBeforePageOpen, atAfterPageClose };
enum TqvPathStatus { psPathBegins, psPathEnds, psNoPath };
enum TqvHAlignment { haLeft, haCenter, haRight };
enum TqvVAlignment { vaTop, vaCenter, vaBottom };

// One figure of a multi-figure item: pen and brush (either may be left out), points and how
// many of them to draw.
struct TqvPolyShapeEntry {
    TBrush Brush;
    TPen Pen;
    bool HasBrush = true;
    bool HasPen = true;
    TPDPoints Points;
    int Count = 0;
};

class TqvPolyShapeItem {
public:
    std::vector<std::unique_ptr<TqvPolyShapeEntry>>& GetShapes() { return FShapes; }
    bool GetFillAlternate() const { return FFillAlternate; }
    void SetFillAlternate(bool Value) { FFillAlternate = Value; }

private:
    std::vector<std::unique_ptr<TqvPolyShapeEntry>> FShapes;
    bool FFillAlternate = false;
};

// Points with an operation code each (2, 3 line; 4 first of three curve points; 6 move).
class TqvPolyDrawItem {
public:
    const TBrush& GetBrush() const { return FBrush; }
    void SetBrush(const TBrush& Value) { FBrush = Value; }
    const TPen& GetPen() const { return FPen; }
    void SetPen(const TPen& Value) { FPen = Value; }
    // Sizes both arrays to FNoPoints.
    void SetPoints();

    int FNoPoints = 0;
    std::vector<uint8_t> FOperations;
    TPDPoints FPoints;

private:
    TBrush FBrush;
    TPen FPen;
};

// Several polygons: FNoPoints[j] points of FPoints each, one polygon after the other.
class TqvPolyPolygonItem {
public:
    int GetNoPoly() const { return FNoPoly; }
    void SetNoPoly(int Value) { FNoPoly = Value; }
    const TBrush& GetBrush() const { return FBrush; }
    void SetBrush(const TBrush& Value) { FBrush = Value; }
    const TPen& GetPen() const { return FPen; }
    void SetPen(const TPen& Value) { FPen = Value; }
    bool GetFillAlternate() const { return FFillAlternate; }
    void SetFillAlternate(bool Value) { FFillAlternate = Value; }
    void SetNoPoints();
    void SetPoints();
    // FPoints[Position]; the origin for a position outside it.
    TPDPoint GetPoints(int Position) const;

    std::vector<int> FNoPoints;
    TPDPoints FPoints;

private:
    TBrush FBrush;
    TPen FPen;
    int FNoPoly = 0;
    bool FFillAlternate = false;
};

class TqvPDXObject;

// Handlers of the resource enumerations (fonts and colour spaces have theirs in their units).
using TqvPDEnumXObjectEvent = std::function<void(TqvPDXObject* XObject, AnsiString& Name, bool& Cancel)>;
using TqvPDEnumProcSetEvent = std::function<void(const AnsiString& ProcSet, bool& Cancel)>;

class TqvPDPage : public TqvPDElement {
public:
    // ABaseObject is the page dictionary (nullptr allowed for a page made to receive a copy).
    TqvPDPage(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDPage() override;

    // The page's own /MediaBox, else the first one up the /Parent chain of /Pages nodes, else the
    // inherited properties' (then IsInheritedMediaBox). nullptr when none is found; an own entry
    // that is not an array raises ExBadPage.
    TqvPDRect* GetMediabox();
    // The page's own /CropBox, else the nearest one of the nodes above it (then
    // IsInheritedCropBox); nullptr when none; an own entry that is not an array raises ExBadPage.
    TqvPDRect* GetCropbox();
    // The page's own /BleedBox or /TrimBox; an empty rectangle when absent.
    TqvPDRect* GetBleedbox();
    TqvPDRect* GetTrimBox();
    // /Rotate in 0..359: the page's own, else the nearest node's above it; 0 when absent or not
    // an integer.
    int GetRotate();
    // Stores Value mod 360 (sign of Value kept) in the page's own /Rotate.
    void SetRotate(int Value);

    // Crop box, else media box, else 612 x 792; unrotated.
    // The crop box within the media box (the crop box alone when it misses the media box, either
    // box alone when only one is present); false without either.
    bool GetVisibleBox(TqvPDRect& Box);
    // Size of the visible box, else 612 x 792.
    TqvPageSize GetPageSize();
    // The default CTM of a display with these settings (Rotate added to the page's /Rotate), for
    // the box MakeBox gives.
    void GetDefaultCTM(TqvPDMatrix& Matix, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool UpsideDown);
    double GetPageWidth() { return GetPageSize().Width; }
    double GetPageHeight() { return GetPageSize().Height; }
    // A y measured down from the top into user space: |H - Y| with H the page height, or the
    // width when the page is turned by 90 or 270 degrees; 0 when H is 0.
    double TopDownY(double Y);
    // The page as seen: the visible box turned by ARotate degrees (0, 90, 180 or 270; any other
    // turn is shown unturned). SeenMatrix takes seen points (origin at the seen bottom-left, y up,
    // points) into default user space; SeenToUser takes a point measured from the seen top-left
    // corner (y down) through it. Annotations, fields and flattening all place things with these.
    void SeenMatrix(int ARotate, TqvPDMatrix& M);
    void SeenToUser(double X, double Y, int ARotate, double& U, double& V);
    // The same with the page's own /Rotate.
    void SeenToUser(double X, double Y, double& U, double& V) { SeenToUser(X, Y, GetRotate(), U, V); }
    // The seen page's height: the box height, or its width when turned by 90 or 270 degrees.
    double SeenHeight(int ARotate);

    // Set the page's own box (Top is the lower y, as in the array): the sides of its own cached
    // box, else a new array [ALeft ATop ARight Abottom] of reals in the page dictionary. A box
    // found in a node above the page is never changed through the page.
    void SetMediaBox(double ALeft, double ATop, double ARight, double Abottom);
    void SetCropBox(double ALeft, double ATop, double ARight, double Abottom);

    // /Dur rounded (0 when absent; not a number raises ExBadPage); the setter changes a /Dur read
    // before.
    int GetDuration();
    void SetDuration(int Value);

    // AImageStream's bytes from its start as the page's /Thumb image: uncompressed RGB, 8 bits,
    // AImageWidth x AImageHeight (whole numbers). False, and nothing written, when the sizes are
    // not positive whole numbers or the data is not exactly width x height x 3 bytes.
    bool AddThumbnail(TStream* AImageStream, double AImageWidth, double AImageHeight);
    // /Dur := Duration (a real) and /Trans := a transition dictionary of the effect with /D
    // Duration, replacing any earlier entries of both keys.
    void SetPageTransitionEffect(float Duration, TqvPDTransitionEffect TransitionEffect);
    // Resource enumeration and link processing do nothing; the handlers are never called.
    void EnumFontResources(const TqvPDEnumFontEvent&) {}
    void EnumXObjectResources(const TqvPDEnumXObjectEvent&) {}
    void EnumColorSpaceResources(const TqvPDEnumColorSpaceEvent&) {}
    void EnumProcSetResources(const TqvPDEnumProcSetEvent&) {}
    void ProcessLinks(TqvPDExportDevice*, TqvPDElement*) {}

    // The page's own /Resources as an element made once, else the nearest node's above it.
    TqvPDResource* GetResource();

    // Displays the whole page on OutDev (a slice of -1 everywhere).
    void Display(TqvPDExportDevice* OutDev, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                 bool Printing, bool RenderAnnots);
    // Asks the device first (CheckPageSlice); Rotate is added to the page's /Rotate. The state's
    // page box is the visible box; a page without /Contents is displayed blank.
    void DisplaySlice(TqvPDExportDevice* OutDev, double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool Crop,
                      int SliceX, int SliceY, int SliceW, int SliceH, bool Printing, bool RenderAnnots);
    // Box := the user-space rectangle of the slice (device pixels at the resolution, rotated),
    // or the media box (UseMediaBox) or crop box (then Crop true) without a slice.
    void MakeBox(double hDPI, double vDPI, int Rotate, bool UseMediaBox, bool UpsideDown, int SliceX, int SliceY,
                 int SliceW, int SliceH, TqvPDRect& Box, bool& Crop);

    // The page's /Contents as an element made once; nullptr when the page has no /Contents.
    TqvPDContents* GetContents();
    // The same, made over no object for a page without /Contents (its first AddStream gives the
    // page a contents array).
    TqvPDContents* GetOrMakeContents();

    // Lists ResObject (a reference or an object of the document, or a direct value, which is
    // copied) under ResName in the subdictionary of ResType; resProcSet adds the name ResName to
    // /ProcSet once (ResObject unused). The first addition gives the page resources of its own:
    // a new indirect /Resources holding the entries the page had (its own or inherited) with each
    // subdictionary copied into it, so that no other page sharing them is changed.
    void AddResource(TqvPDResourceType ResType, const AnsiString& ResName, TqvPDBaseObject* ResObject);

    // The form fields among the page's annotations (widgets of a field, in /Annots order, an
    // annotation listed twice counted once), made on first use and owned by the page.
    int GetFormFieldCount();
    // Field Index (1-based); nullptr out of range.
    TqvPDFormField* GetFormField(int Index);

    // ---- Form fields of the page (authoring/PDPageFields.cpp) ----
    // The first field (in index order) whose field name is AFieldName exactly; nullptr when none.
    TqvPDFormField* GetFormField(const AnsiString& AFieldName);
    // Each field's appearance preparation before a save or a display.
    void UpdateFormFieldChanges();
    // Removes the field (1-based index, or the first of that name) from the /AcroForm field tree,
    // its widgets and itself from /Annots, and the field from the page's lists (the object stays
    // alive: callers may hold it). A field the page does not have changes nothing.
    void RemoveFormField(int Index);
    void RemoveFormField(const AnsiString& AFieldName);

    // ---- Form field creation (authoring/PDPageFieldCreate.cpp) ----
    // Writes AFormField (a field object of one of the seven kinds, normally made without a
    // dictionary) as new PDF structure on this page: the /AcroForm (made when missing), the field
    // and widget dictionaries with their appearances, /Annots, /Fields and /DR; the catalog's and
    // the page's field lists gain the new field. Another class is refused before any object is
    // made (false). AFormField stays the caller's.
    bool AddFormField(TqvPDFormField* AFormField);
    // Maps a rectangle given in top-left coordinates of the page as seen (its /Rotate applied,
    // relative to the visible box) into default user space: left, bottom, right, top with
    // left < right and bottom < top, the visible box's origin added.
    void MapFieldRect(const TqvPDRect& R, int AOrientation, TqvPDRect& M);
    // The other way: a rectangle of user space (as /Rect holds it) as the page is seen, top-left
    // based in points from the visible box's seen top-left corner, its /Rotate applied.
    void SeenRectOf(const TqvPDRect& R, TqvPDRect& M);

    // ---- Annotations and page actions (authoring/PDPageAnnots.cpp) ----
    // The page's annotation objects in /Annots order, made once with the annotation factory (an
    // indirect annotation listed twice counts once; kinds the factory does not make are left
    // out); nullptr when the page has no /Annots. Widgets are the document's field objects.
    const std::vector<TqvPDAnnot*>* GetAnnots();
    int GetAttachmentCount();
    // File attachment N (0-based, annotation order); nullptr out of range.
    TqvPDFileAttachmentAnnot* GetAttachment(int N);
    // Removes the annotation (0-based index of GetAnnots, or the object) from /Annots, wherever
    // it sits in a /Kids array, with its kids, and from the list; the object is not freed. An
    // index or object the page does not have changes nothing.
    void RemoveAnnot(int AnnotIndex);
    void RemoveAnnot(TqvPDAnnot* AnnotObject);
    // The action the factory makes of /AA (a page's /AA has no /S: nullptr); made once.
    TqvPDAction* GetActions();
    // AAction's dictionary under O or C of /AA (made when missing).
    void AddAction(TqvPDAction* AAction, TqvPageActionTrigger ATriggerType);
    void RemoveAction(TqvPageActionTrigger ATriggerType);
    // The /V (string bytes or name) of the field in /Annots that is, or has as a kid, the object
    // numbered ObjNumber; empty without an /AcroForm or a match.
    AnsiString WidgetFieldValue(uint32_t ObjNumber);
    // The annotation passes of a display: appearances drawn over the page under PageState (the
    // page's initial state). On screen Invisible, Hidden and NoView annotations are left out;
    // printing draws only those with the Print flag and never Hidden ones. RenderSign draws the
    // signature fields alone.
    void RenderAnnots(TqvPDExportDevice* OutDev, const TqvPDState& PageState, bool Printing);
    void RenderSign(TqvPDExportDevice* OutDev, const TqvPDState& PageState);

    // ---- Annotation creation (authoring/PDPageAnnots.cpp) ----
    // Writes a new indirect annotation dictionary from the properties of Annot (one of the
    // thirteen creatable kinds, normally made without a dictionary; anything else changes nothing),
    // with an appearance drawn from its own entries (every kind but links and file attachments),
    // lists it in /Annots and adds an annotation object over it to the page's list. Positions are
    // top-left based on the page as seen (SeenToUser). A markup without points marks its whole
    // rectangle. Inputs are checked first: a bad number (EConvertError), an ink annotation without
    // points (ExBadAnnot) or an unreadable file (EFOpenError) leaves the document unchanged.
    // Annot stays the caller's.
    void InsertAnnotation(TqvPDAnnot* Annot);
    // The entries every kind shares (rectangle, colour, flags, opacity, texts, border, /AP, date).
    void FillAnnotationDictionary(TqvPDAnnot* Annot, TqvPDDictionary* Dict);
    // A new file reference embedding the file Annot names; raises EFOpenError.
    std::unique_ptr<TqvPDIndirectRef> BuildAttachmentFileSpec(TqvPDFileAttachmentAnnot* Annot);
    // Kept for callers of the older creation interface: they change nothing and make nothing.
    void AddAnnot(int AddAfter, TqvPDAnnot* Annot);
    TqvPDAnnot* AddNewAnnot(int AddAfter, TqvPDAnnotType AnnotType, const TqvPDRect& InitialRect);
    TqvPDAnnot* CreateAnnot(TqvPDAnnotType AnnotType, const TqvPDRect& InitialLocation);
    // << /N appearance >> and the appearance form itself (a new indirect stream).
    std::unique_ptr<TqvPDDictionary> BuildAppearanceDictionary(TqvPDAnnot* Annot);
    std::unique_ptr<TqvPDIndirectRef> BuildAnnotationAppearance(TqvPDAnnot* Annot);
    // The content of that form, in the page-as-seen space its /Matrix takes into user space; CR LF
    // for the kinds drawn by the reader (links, file attachments).
    AnsiString AnnotationAppearanceContent(TqvPDAnnot* Annot);

    // Prepares the page for a save: dictionary marked changed and not written, resources
    // updated, /Parent pointed at the parent element's dictionary.
    void Update() override;
    // Releases everything the page made (boxes, resources and the caches of its inherited
    // properties); all is made again on the next request. Resources a caller holds (see
    // HoldResources) are kept, out of the page's way, until the page goes.
    void FreeResources();
    // A caller keeps objects of the page's current resources (fonts handed out in a list):
    // releasing the resources no longer frees those objects.
    void HoldResources() { FResourcesHeld = true; }

    int GetPageNum() const { return FPageNum; }
    void SetPageNum(int Value) { FPageNum = Value; }
    TqvPDInheritedProperty* GetInheritedProp() const { return FInheritedProp.get(); }
    // The page owns its property; the property's parent chain belongs to the page tree.
    void SetInheritedProp(std::unique_ptr<TqvPDInheritedProperty> Value);
    bool GetIsInheritedMediaBox() const { return FIsInheritedMediaBox; }
    bool GetIsInheritedCropBox() const { return FIsInheritedCropBox; }
    // The page dictionary, nullptr when the page has none.
    TqvPDDictionary* PageDict() const;
    // The value an inheritable entry has for this page: its own, else the nearest one above it
    // (through the inherited properties, or the /Parent chain without them). Holder answers the
    // dictionary holding it. nullptr when none.
    TqvPDBaseObject* FindInheritable(const AnsiString& Key, TqvPDDictionary** Holder = nullptr);

    // A deep copy of Source (an object of another document, or of this one) and of everything it
    // refers to, made in this page's document: every copied indirect object takes a new number
    // of this document and is recorded in the mapping (source number = copy number), and an
    // object the mapping already holds is not copied again. Page-tree nodes, empty dictionaries
    // and references that do not resolve copy to nothing; /Parent, /P, /Dest and /DPart entries,
    // and /B of pages, are left out. Stream data is copied into memory, so the copy stays valid
    // when the source document is closed. Answers a reference to the copy for an indirect
    // Source, else the direct copy; nullptr when nothing is copied.
    std::unique_ptr<TqvPDBaseObject> DuplicateObject(TqvPDBaseObject* Source,
                                                     TqvObjNumberMapping& AOldObjNumberMappingList);
    // Makes this page (made without a dictionary) a copy of Page: a new page dictionary with the
    // attributes Page inherits written into it (resources, media box, crop box; the page tree
    // sets the rotation), its annotations pointing at it and its widgets listed in the
    // catalog's /AcroForm /Fields. Copying a page whose copy is already a page of this document
    // makes a new page dictionary that shares the copied resources.
    void Assign(TqvPDPage* Page, TqvObjNumberMapping& AOldObjNumberMappingList);

    // ---- Drawing canvas (authoring/PDPage.cpp) ----
    // Positions are points from the top-left corner of the page as seen (its /Rotate applied);
    // isNative takes y as box-relative and upwards instead. Every writing operation opens an
    // overlay drawing stream when none is current and brings /Length up to date.

    // Wraps the page's contents again and opens a new drawing stream over (q old Q q new Q) or
    // under (q new Q q old Q) them.
    void SetRenderMode(TRenderMode RenderMode);
    // The current drawing stream (owned by the contents); nullptr until one is opened.
    TqvPDContentStream* GetCurrentCS() const { return FCurrentCS; }
    void MoveTo(double AX, double AY, bool isNative = false);
    void LineTo(double AX, double AY, bool isNative = false);
    void CurveTo(double X1, double Y1, double X2, double Y2, double X3, double Y3, bool isNative = false);
    // Top-left and bottom-right corners.
    void Rectangle(double X1, double Y1, double X2, double Y2);
    void ClosePath();
    void FillPath();
    void StrokePath();
    void FillAndStrokePath();
    void CloseAndStrokePath();
    void CloseFillAndStrokePath();
    void EndPath();
    void SetPenColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetBrushColor(uint8_t AR, uint8_t AG, uint8_t AB);
    void SetPenWidth(double AValue);
    void SetOpacity(int AStrokeValue, int AFillValue);
    void SetTextRenderMode(TTextRenderMode AValue);
    // Written without a line end; /Length follows with the next operation.
    void SetDashPattern(TPenStyle aPenStyle, TqvPenJoinStyle aPenJoinStyle, TqvPenCapStyle aPenCapStyle);
    void SetEvenOddFillMode(bool AValue);
    void SetBrushStyle(const TBrush& aBrush);
    // Text in the font's colour with its top-left corner at (AX, AY).
    void TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY, TqvWritingMode AWritingMode,
                 int AAngle);
    // In a simple font made for writing, shared by reference between pages (see the content
    // writer); the fill colour as above.
    void TextOut(const WideString& Text, const TqvFont& AFont, TqvPD8bitFont& AWrittenFont, double AX, double AY,
                 TqvWritingMode AWritingMode, int AAngle);
    // Clipped to aClipRect (Left, Top, Right, Bottom from the top-left corner; not changed).
    void TextOut(const WideString& Text, const TqvFont& AFont, double AX, double AY, const TqvPDRect& aClipRect,
                 TqvWritingMode AWritingMode, int AAngle);
    // Aligned and justified text: opens the stream, writes no text.
    void TextOut(const WideString& Text, const TqvPDRect& aClipRect, double AX, double AY, const TqvFont& AFont,
                 bool aJustify, bool aJustifyLastLine, double aPointOfRotationX, double aPointOfRotationY,
                 TqvWritingMode AWritingMode, TqvHAlignment aHAlign, TqvVAlignment aVAlign, int AAngle);
    // The font's fill colour, then Text shaped and written glyph by glyph in composite fonts
    // (one per face the text needs); AFont names the last face used afterwards. Characters that
    // no installed face has are left out and appended to AUnshown.
    void UniCodeTextOut(const WideString& Text, TqvFont& AFont, double AX, double AY, TqvWritingMode AWritingMode,
                        int AAngle, WideString* AUnshown = nullptr);
    // Only the font's fill colour.
    void TextOutU(const WideString& Text, const TqvFont& AFont, double AX, double AY, TqvWritingMode AWritingMode,
                  int AAngle);
    // A form XObject of the document drawn under AMatrix, given in the page's default user space
    // (see TqvPDContentStream::PlaceForm); false when nothing is written.
    bool DrawForm(TqvPDBaseObject* AForm, const TqvPDMatrix& AMatrix);
    // A Windows bitmap with its top-left corner at (AX, AY); false when the stream holds none.
    bool InsertImage(double AX, double AY, TStream& AStream, TqvOutFormat AImageFormat, bool AInLine, double AWidth,
                     double AHeight, int AAngle, TqvImageOutFormat OutFormat);

    // ---- Shapes (authoring/PDPageShapes.cpp); a pen or brush passed as nullptr is not set ----
    void DrawLine(double aX1, double aY1, double aX2, double aY2, const TPen* APen, int aOpacityStroke,
                  int aOpacityFill);
    void DrawLine(double aX1, double aY1, double aX2, double aY2, int aPenWidth, TColor aPenColor, int aOpacityStroke,
                  int aOpacityFill);
    void DrawRectangle(double aX1, double aY1, double aX2, double aY2, const TPen* APen, const TBrush* aBrush,
                       int aOpacityStroke, int aOpacityFill);
    void DrawRectangle(double aX1, double aY1, double aX2, double aY2, int aPenWidth, TColor aPenColor,
                       TColor aBrushColor, int aOpacityStroke, int aOpacityFill);
    void DrawRoundRect(double X1, double Y1, double X2, double Y2, double X3, double Y3, const TPen* APen,
                       const TBrush* aBrush, int aOpacityStroke, int aOpacityFill);
    void DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius, int aPenWidth,
                     TColor aPenColor, TColor aBrushColor, int aOpacityStroke, int aOpacityFill);
    void DrawEllipse(double aCenterX, double aCenterY, double aMajorRadius, double aMinorRadius, const TPen* APen,
                     const TBrush* aBrush, int aOpacityStroke, int aOpacityFill);
    void DrawArc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                 const TPen* APen);
    void DrawChord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                   const TPen* APen, const TBrush* aBrush, int aOpacityStroke, int aOpacityFill);
    void DrawPie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4,
                 const TPen* APen, const TBrush* aBrush, int aOpacityStroke, int aOpacityFill);
    // A regular polygon with vertex 0 straight above the centre; nothing below three sides.
    void DrawPolygon(double aCenterX, double aCenterY, double aSideLength, int aNumOfSides, int aPenWidth,
                     TColor aPenColor, TColor aFillColor, int aOpacityStroke, int aOpacityFill);
    // The first ACount points (at most all of them), closed.
    void DrawPolygon(const TPDPoints& Points, int ACount, int aPenWidth, TColor aPenColor, TColor aFillColor,
                     int aOpacityStroke, int aOpacityFill);
    void DrawPolygon(const TPDPoints& Points, int ACount, const TPen* APen, const TBrush* aBrush, int aOpacityStroke,
                     int aOpacityFill);
    void DrawPolyline(const TPen* APen, const TBrush* aBrush, const TPDPoints& Points, int aOpacityStroke,
                      int aOpacityFill);
    void DrawPolyBezier(const TPDPoints& Points, const TPen* APen);
    void PolyDraw(const TqvPolyDrawItem& AObject);
    void DrawPolyPolygon(const TqvPolyPolygonItem& AObject);
    void DrawPolyPolyline(TqvPolyShapeItem& AObject, bool IsClosed);

    // A new direct action dictionary for AAction (owned by the caller), written from the
    // action's properties; the destination's top-down rectangle is converted on a copy.
    std::unique_ptr<TqvPDDictionary> BuildActionDictionary(TqvPDAction* AAction);

    // The contents belong to another owner; FreeResources leaves them alone.
    bool DoNotFreeContents = false;

private:
    // A drawing or wrapper stream holding CR LF, Data, CR LF, as a new object of the document.
    std::unique_ptr<TqvPDContentStream> NewContentStream(const AnsiString& Data);
    void UpdateContentLength();
    // The current drawing stream, an overlay one opened when there is none.
    TqvPDContentStream* Canvas();
    // Sets width, colour and dash of a pen.
    void ApplyPen(const TPen& APen);
    // Paint by rule: both visible F&S, pen S, brush F, neither S or (AEndWhenNeither) n.
    void PaintByRule(bool APen, bool ABrush, bool AEndWhenNeither);
    void EllipsePath(double CX, double CY, double RX, double RY);
    // The arc of the ellipse in box (X1, Y1)-(X2, Y2) from the direction of (X3, Y3) to that of
    // (X4, Y4), its path started at the arc's start; ASpoke first draws the radius from there to
    // the centre (a pie's first side). Start point and centre out in native coordinates.
    void ArcPath(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4, bool ASpoke,
                 double& StartX, double& StartY, double& CX, double& CY);

    // A new file reference (indirect) embedding Data, its /F and /UF the name of Path.
    TqvPDDictionary* MakeAttachmentFileSpec(const AnsiString& Path, Bytes Data);

    TqvPDRect* OwnBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache);
    void SetBox(const AnsiString& Key, std::unique_ptr<TqvPDRect>& Cache, bool& Own, bool& Inherited,
                double ALeft, double ATop, double ARight, double ABottom);
    // The document objects are made in: the document core's, else the parent element's object's.
    TqvPDObjectDoc* ObjectDoc() const;
    // Names the page's document in object-number mappings.
    uint64_t MappingKey() const;
    // The catalog dictionary of the page's document; nullptr when it cannot be found.
    TqvPDDictionary* CatalogDict() const;
    // The nearest /Pages node above the page (by /Parent) holding Key.
    TqvPDDictionary* ParentHolding(const AnsiString& Key) const;

    std::unique_ptr<TqvPDRect> FMediaBox;
    std::unique_ptr<TqvPDRect> FCropBox;
    std::unique_ptr<TqvPDRect> FBleedBox;
    std::unique_ptr<TqvPDRect> FTrimBox;
    // /Dur as read (an integer or a real of the page dictionary).
    TqvPDBaseObject* FDuration = nullptr;
    std::unique_ptr<TqvPDResource> FResource;
    // FResource (or, without one, the inherited property's) was handed out; resources released
    // while held go to FHeldResources.
    bool FResourcesHeld = false;
    std::vector<std::unique_ptr<TqvPDResource>> FHeldResources;
    // Releases FResource, keeping it among the held ones when a caller holds it.
    void DropResource();
    int FPageNum = 0;
    bool FIsInheritedCropBox = false;
    bool FIsInheritedMediaBox = false;
    // FMediaBox / FCropBox are over the page's own arrays (not a node's above it).
    bool FOwnMediaBox = false;
    bool FOwnCropBox = false;
    std::unique_ptr<TqvPDInheritedProperty> FInheritedProp;
    std::unique_ptr<TqvPDContents> FContents;
    // Owned by FContents.
    TqvPDContentStream* FCurrentCS = nullptr;
    bool FFirstPoint = false;
    // The page's /Resources is its own copy, made by AddResource.
    bool FOwnResources = false;
    bool FFormFieldsRead = false;
    void RemoveFormField(TqvPDFormField* AField);
    std::vector<std::unique_ptr<TqvPDFormField>> FFormFields;
    // Fields whose names and values widgets of this page share.
    std::vector<std::unique_ptr<TqvPDFormField>> FGroupParents;
    // The annotation list (widgets belong to the document) and the annotations the page made.
    bool FAnnotsRead = false;
    bool FHasAnnots = false;
    std::vector<TqvPDAnnot*> FAnnotList;
    std::vector<std::unique_ptr<TqvPDAnnot>> FOwnedAnnots;
    std::unique_ptr<TqvPDAction> FAdditionalAction;
    bool FActionsRead = false;
    // A C (calculate) trigger was written and no /CO entry answered it yet.
    bool FCOEntryRequired = false;
    // Field creation steps (authoring/PDPageFieldCreate.cpp).
    struct TFieldCreation;
    TqvPDBaseObject* CreateFieldDictionary(TFieldCreation& C, TqvPDFormField* AField);
    void CreateRadioItems(TFieldCreation& C, TqvPDFormField* AButton, TqvPDBaseObject* AParent);
    void AddWidgetEntries(TFieldCreation& C, TqvPDFormField* AField, TqvPDDictionary* ADict, bool ANames);
    std::unique_ptr<TqvPDDictionary> BuildFieldTriggers(TqvPDFormField* AField);
    std::unique_ptr<TqvPDDictionary> BuildAppearanceCharacteristics(TFieldCreation& C, TqvPDFormField* AField,
                                                                     TqvPDFormField* AItem);
    std::unique_ptr<TqvPDDictionary> BuildAppearanceStates(TFieldCreation& C, TqvPDFormField* AField,
                                                           TqvPDFormField* AItem);
    TqvPDBaseObject* BuildFieldAppearance(TFieldCreation& C, TqvPDFormField* AField, int AState,
                                          TqvPDFormField* AItem, int ADown);
};

} // namespace qv
