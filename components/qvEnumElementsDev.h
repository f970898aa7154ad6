// The device that lists what a page is made of: it draws nothing, follows the graphics state and
// reports each image as it is drawn (forms included) and, at the page's end, each shown string
// with the box of its glyph outlines. Positions are points from the page's top-left corner,
// converted into the unit asked for.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/qvCstPDFDoc.h"
#include "components/qvPDFClasses.h"
#include "graphics/PDExportDevice.h"

namespace qv {

class TqvBaseFontHandler;
class TqvPDFont;
class TqvGlyphDrawingData;
class TqvSystemFontGlyphs;

class TqvEnumElementsDev : public TqvPDExportDevice {
public:
    // Glyph outlines are asked at this size and scaled (as the raster device does).
    static constexpr float kOutlineSize = 50.0f;
    // Font programs parsed and kept per page display.
    static constexpr size_t kMaxCachedFonts = 64;

    TqvEnumElementsDev(TqvElementTypes ElementTypes, TqvPDFTextType TextType, TqvMeasurementUnit aMUnit,
                       TqvEnumPageElementCallBack CallBackEvent);
    ~TqvEnumElementsDev() override;

    // Installed families for fonts without a program of their own.
    void SetFontList(const std::vector<std::string>& Value) { FFontList = Value; }
    TqvPDFTextType GetTextType() const { return FTextType; }

    bool CheckPageSlice(TqvObject*, double, double, int, bool, bool, double, double, double, double) override
    {
        return true;
    }
    void StartPage(int nPage, TqvPDState* State) override;
    void EndPage() override;
    void UpdateFont(TqvPDState* State) override;
    void BeginString(TqvPDState* State, const AnsiString& Str) override;
    void EndString(TqvPDState* State) override;
    void DrawChar(TqvPDState* State, double X, double Y, double Dx, double Dy, int Code,
                  const AnsiString& CharName) override;
    void DrawImage(TqvPDState* State, TqvPDImage* Image) override;
    void DrawFormXObject(TqvPDState* State, TqvPDForm* Form) override;

private:
    struct TFontProgram;
    // A string as it is being shown: its text and box in page points (top-left origin).
    struct TPending {
        WideString Text;
        bool HasBox = false;
        double Left = 0, Top = 0, Right = 0, Bottom = 0;
        double X = 0, Y = 0;
    };

    // Device point (y up) of a user-space point, flipped to the page's top-left origin.
    void ToPage(TqvPDState* State, double Ux, double Uy, double& Px, double& Py) const;
    // Byte: the byte shown for a simple font, -1 for a composite one.
    const TqvGlyphDrawingData* GlyphOutline(TqvPDState* State, int Code, const AnsiString& CharName, int Byte,
                                            double& Stretch);
    // The glyph's box in page points; false when it has no outline.
    bool GlyphBox(TqvPDState* State, double X, double Y, int Code, const AnsiString& CharName, int Byte, double& L,
                  double& T, double& R, double& B);
    int NextStringByte(TqvPDFont* Font);
    // The code a composite font's program is asked for at the string's next glyph (its CID, or
    // its glyph index through /CIDToGIDMap), as the raster device is handed it; the interpreter
    // hands this device the raw code instead. -1 past the string's end.
    int NextProgramCode(TqvPDFont* Font);
    double Unit(double Points) const { return ConvertFromPoints(FMMUnit, Points); }

    TqvElementTypes FElementTypes;
    TqvPDFTextType FTextType;
    TqvMeasurementUnit FMMUnit;
    TqvEnumPageElementCallBack FCallBackEvent;
    int FPageNo = 0;
    double FPageHeight = 0;
    std::vector<std::string> FFontList;
    // The selected font's outlines: an embedded program or an installed face.
    std::map<std::string, std::unique_ptr<TFontProgram>> FFontPrograms;
    std::unique_ptr<TFontProgram> FDirectFontProgram;
    TqvBaseFontHandler* FFontHandler = nullptr;
    uint8_t FEncodingType = 0;
    bool FFontIsStandIn = false;
    std::unique_ptr<TqvSystemFontGlyphs> FSystemFonts;
    // The string being shown and where its bytes are.
    AnsiString FString;
    size_t FStringPos = 0;
    bool FInString = false;
    TPending FPending;
    std::vector<TPending> FTextList;
};

} // namespace qv
