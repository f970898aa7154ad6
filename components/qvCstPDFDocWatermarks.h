// Watermark templates of the document component: text, a picture or a simple vector shape that
// TqvCustomPDFDocument::InsertWatermark draws onto chosen pages. Positions and lengths are in the
// component's measurement unit; pen widths in points.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "components/qvPDFUtils.h"
#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "fonts/qvFont.h"
#include "graphics/PDImage.h"
#include "platform/base/GraphicsTypes.h"
#include "platform/base/Shaper.h"

namespace qv {

// Their values share names with the font description's and the model's enumerations.
namespace qvCstPDFDoc {
enum TqvHorizontalPosition { hpLeft, hpCenter, hpRight, hpCustom };
enum TqvVerticalPosition { vpTop, vpMiddle, vpBottom, vpCustom };
// How text is painted (not the canvas's over/under placement).
enum TqvRenderMode { rmFill, rmStroke, rmFillStroke };
enum TqvWrtMode { wmHorizontal, wmVertical };
enum TqvFontEmbedding { tfeNone, tfeFull, tfeSubset };
enum TqvFontEncoding { feWinAnsiEncoding, feMacRomanEncoding, feMacExpertEncoding, feStandardEncoding, fePDFDocEncoding };
// Handed to the canvas as the image output format of the same position.
enum TqvImageWatermarkOutputFormat { iwoBMP, iwoCCITT3, iwoCCITT4 };

// The font description's encoding of the same name (the one table both enumerations meet in).
qvFont::TqvFontEncoding ToFontEncoding(TqvFontEncoding Value);
} // namespace qvCstPDFDoc

// A picture of a kind an image template cannot take.
class EUnsupportedImageError : public EPDFException {
public:
    static constexpr const char* kFormat = EUnsupportedImage::kFormat;
    explicit EUnsupportedImageError(const std::string& Message) : EPDFException(Message) {}
};

// The name of a picture kind in messages.
const char* PictureKindName(TqvPicture::TKind Kind);

class TqvWatermarkTemplate : public TqvObject {
public:
    TqvWatermarkTemplate() = default;
    ~TqvWatermarkTemplate() override = default;

    const WideString& GetName() const { return FName; }
    void SetName(const WideString& Value) { FName = Value; }

private:
    WideString FName;
};

// Text and pictures: placed by a position rule or at (X, Y), turned by Angle degrees, over or under
// the page content.
class TqvCustomWatermarkTemplate : public TqvWatermarkTemplate {
public:
    int GetAngle() const { return FAngle; }
    void SetAngle(int Value) { FAngle = Value; }
    bool GetOverlay() const { return FOverlay; }
    void SetOverlay(bool Value) { FOverlay = Value; }
    double GetX() const { return FX; }
    void SetX(double Value) { FX = Value; }
    double GetY() const { return FY; }
    void SetY(double Value) { FY = Value; }
    qvCstPDFDoc::TqvHorizontalPosition GetHorizPos() const { return FHorizPos; }
    void SetHorizPos(qvCstPDFDoc::TqvHorizontalPosition Value) { FHorizPos = Value; }
    qvCstPDFDoc::TqvVerticalPosition GetVertPos() const { return FVertPos; }
    void SetVertPos(qvCstPDFDoc::TqvVerticalPosition Value) { FVertPos = Value; }

    // The top-left corner in points for an object of W x H points on a page of PW x PH points (as
    // displayed). X and Y come in as the template's raw X and Y; the custom positions convert them
    // from Unit. Angle is used as given, not reduced into 0..359.
    void GetWatermarkPosition(double& X, double& Y, double PW, double PH, double W, double H,
                              TqvMeasurementUnit Unit, int Angle) const;

private:
    int FAngle = 0;
    bool FOverlay = false;
    double FX = 0;
    double FY = 0;
    qvCstPDFDoc::TqvHorizontalPosition FHorizPos = qvCstPDFDoc::hpCustom;
    qvCstPDFDoc::TqvVerticalPosition FVertPos = qvCstPDFDoc::vpCustom;
};

class TqvTextWatermarkTemplate : public TqvCustomWatermarkTemplate {
public:
    // The default font with the ANSI character set.
    TqvTextWatermarkTemplate() { FFont.Charset = 0; }

    // The text may hold the component's text variables (<%PageNo%>, <%TotPage%>, ...) and line breaks.
    const WideString& GetText() const { return FText; }
    void SetText(const WideString& Value) { FText = Value; }
    // The template's own font; writing copies the given font's attributes into it.
    PlatformFont& GetFont() { return FFont; }
    const PlatformFont& GetFont() const { return FFont; }
    void SetFont(const PlatformFont& Value) { FFont = Value; }
    qvCstPDFDoc::TqvFontEncoding GetFontEncoding() const { return FFontEncoding; }
    void SetFontEncoding(qvCstPDFDoc::TqvFontEncoding Value) { FFontEncoding = Value; }
    // tfeFull embeds the installed font program (once per document); tfeSubset writes like tfeNone.
    qvCstPDFDoc::TqvFontEmbedding GetEmbedTrueTypeFonts() const { return FEmbedTrueTypeFonts; }
    void SetEmbedTrueTypeFonts(qvCstPDFDoc::TqvFontEmbedding Value) { FEmbedTrueTypeFonts = Value; }
    TColor GetStrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(TColor Value) { FStrokeColor = Value; }
    qvCstPDFDoc::TqvRenderMode GetRenderMode() const { return FRenderMode; }
    void SetRenderMode(qvCstPDFDoc::TqvRenderMode Value) { FRenderMode = Value; }
    qvCstPDFDoc::TqvWrtMode GetWritingMode() const { return FWritingMode; }
    void SetWritingMode(qvCstPDFDoc::TqvWrtMode Value) { FWritingMode = Value; }
    // Percent; serves for filling too.
    int GetOpacityStroke() const { return FStrokeOpacity; }
    void SetOpacityStroke(int Value) { FStrokeOpacity = Value; }

private:
    WideString FText;
    PlatformFont FFont;
    qvCstPDFDoc::TqvFontEncoding FFontEncoding = qvCstPDFDoc::feWinAnsiEncoding;
    qvCstPDFDoc::TqvFontEmbedding FEmbedTrueTypeFonts = qvCstPDFDoc::tfeNone;
    TColor FStrokeColor = 0;
    qvCstPDFDoc::TqvRenderMode FRenderMode = qvCstPDFDoc::rmFill;
    qvCstPDFDoc::TqvWrtMode FWritingMode = qvCstPDFDoc::wmHorizontal;
    int FStrokeOpacity = 100;
};

class TqvImageWatermarkTemplate : public TqvCustomWatermarkTemplate {
public:
    // 0: the picture's own size in pixels.
    double GetWidth() const { return FWidth; }
    void SetWidth(double Value) { FWidth = Value; }
    double GetHeight() const { return FHeight; }
    void SetHeight(double Value) { FHeight = Value; }
    int GetOpacityFill() const { return FFillOpacity; }
    void SetOpacityFill(int Value) { FFillOpacity = Value; }
    // nullptr until a picture is set.
    const TqvPicture* GetImage() const { return FImage ? &*FImage : nullptr; }
    // A copy of a bitmap or JPEG picture; any other kind raises EUnsupportedImageError and keeps the
    // picture held before.
    void SetImage(const TqvPicture& Value);
    // Whatever the format, the picture is written as a bitmap.
    TqvOutFormat GetImageFormat() const { return FImageFormat; }
    void SetImageFormat(TqvOutFormat Value) { FImageFormat = Value; }
    // Always false: pictures become image objects.
    bool GetInLine() const { return FInLine; }
    qvCstPDFDoc::TqvImageWatermarkOutputFormat GetOutputImageFormat() const { return FOutImageFormat; }
    void SetOutputImageFormat(qvCstPDFDoc::TqvImageWatermarkOutputFormat Value) { FOutImageFormat = Value; }

private:
    double FWidth = 0;
    double FHeight = 0;
    int FFillOpacity = 100;
    std::optional<TqvPicture> FImage;
    TqvOutFormat FImageFormat = ofBMP;
    bool FInLine = false;
    qvCstPDFDoc::TqvImageWatermarkOutputFormat FOutImageFormat = qvCstPDFDoc::iwoBMP;
};

// Shapes always lie over the page content.
class TqvShapeWatermark : public TqvWatermarkTemplate {
public:
    TColor GetStrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(TColor Value) { FStrokeColor = Value; }
    // Points, whatever the component's unit.
    double GetPenWidth() const { return FPenWidth; }
    void SetPenWidth(double Value) { FPenWidth = Value; }
    int GetOpacityStroke() const { return FStrokeOpacity; }
    void SetOpacityStroke(int Value) { FStrokeOpacity = Value; }

private:
    TColor FStrokeColor = 0;
    double FPenWidth = 1.0;
    int FStrokeOpacity = 100;
};

class TqvOpenShapeWatermark : public TqvShapeWatermark {
public:
    TqvPoint& GetInitialPoint() { return FInitialPoint; }
    const TqvPoint& GetInitialPoint() const { return FInitialPoint; }
    void SetInitialPoint(const TqvPoint& Value) { FInitialPoint = Value; }
    TqvPoint& GetEndPoint() { return FEndPoint; }
    const TqvPoint& GetEndPoint() const { return FEndPoint; }
    void SetEndPoint(const TqvPoint& Value) { FEndPoint = Value; }

private:
    TqvPoint FInitialPoint;
    TqvPoint FEndPoint;
};

class TqvLineWatermarkTemplate : public TqvOpenShapeWatermark {};

// A control point at (0, 0) counts as absent.
class TqvCurveWaterMarkTemplate : public TqvOpenShapeWatermark {
public:
    TqvPoint& GetFirstControlPoint() { return FFirstControlPoint; }
    const TqvPoint& GetFirstControlPoint() const { return FFirstControlPoint; }
    void SetFirstControlPoint(const TqvPoint& Value) { FFirstControlPoint = Value; }
    TqvPoint& GetSecondControlPoint() { return FSecondControlPoint; }
    const TqvPoint& GetSecondControlPoint() const { return FSecondControlPoint; }
    void SetSecondControlPoint(const TqvPoint& Value) { FSecondControlPoint = Value; }

private:
    TqvPoint FFirstControlPoint;
    TqvPoint FSecondControlPoint;
};

// clNone as a colour paints nothing with it: a shape with no fill is only stroked.
class TqvClosedShapeWatermark : public TqvShapeWatermark {
public:
    TColor GetFillcolor() const { return FFillcolor; }
    void SetFillcolor(TColor Value) { FFillcolor = Value; }
    int GetOpacityFill() const { return FFillOpacity; }
    void SetOpacityFill(int Value) { FFillOpacity = Value; }

private:
    TColor FFillcolor = clNone;
    int FFillOpacity = 100;
};

// Opposite corners.
class TqvRectangleWatermarkTemplate : public TqvClosedShapeWatermark {
public:
    TqvPoint& GetInitialPoint() { return FInitialPoint; }
    const TqvPoint& GetInitialPoint() const { return FInitialPoint; }
    void SetInitialPoint(const TqvPoint& Value) { FInitialPoint = Value; }
    TqvPoint& GetEndPoint() { return FEndPoint; }
    const TqvPoint& GetEndPoint() const { return FEndPoint; }
    void SetEndPoint(const TqvPoint& Value) { FEndPoint = Value; }

private:
    TqvPoint FInitialPoint;
    TqvPoint FEndPoint;
};

class TqvCircleWaterMarkTemplate : public TqvClosedShapeWatermark {
public:
    double GetRadius() const { return FRadius; }
    void SetRadius(double Value) { FRadius = Value; }
    TqvPoint& GetCenter() { return FCenter; }
    const TqvPoint& GetCenter() const { return FCenter; }
    void SetCenter(const TqvPoint& Value) { FCenter = Value; }

private:
    double FRadius = 0;
    TqvPoint FCenter;
};

// MajorRadius is horizontal, MinorRadius vertical.
class TqvEllipseWaterMarkTemplate : public TqvClosedShapeWatermark {
public:
    TqvPoint& GetCenter() { return FCenter; }
    const TqvPoint& GetCenter() const { return FCenter; }
    void SetCenter(const TqvPoint& Value) { FCenter = Value; }
    double GetMajorRadius() const { return FMajorRadius; }
    void SetMajorRadius(double Value) { FMajorRadius = Value; }
    double GetMinorRadius() const { return FMinorRadius; }
    void SetMinorRadius(double Value) { FMinorRadius = Value; }

private:
    TqvPoint FCenter;
    double FMajorRadius = 0;
    double FMinorRadius = 0;
};

// A regular polygon whose first vertex lies straight above the centre; fewer than three sides
// draw nothing.
class TqvPolygonWatermark : public TqvClosedShapeWatermark {
public:
    TqvPoint& GetCenter() { return FCenter; }
    const TqvPoint& GetCenter() const { return FCenter; }
    void SetCenter(const TqvPoint& Value) { FCenter = Value; }
    int GetNoOfSides() const { return FNoOfSides; }
    void SetNoOfSides(int Value) { FNoOfSides = Value; }
    double GetSideLength() const { return FSideLength; }
    void SetSideLength(double Value) { FSideLength = Value; }

private:
    TqvPoint FCenter;
    int FNoOfSides = 0;
    double FSideLength = 0;
};

} // namespace qv
