// The font description every text-writing operation receives: a face name, or a font file, or
// font-program bytes, with size, style, colour and encoding.
#pragma once

#include <memory>

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/GraphicsTypes.h"

namespace qv {

class TStream;
class TMemoryStream;

namespace qvFont {
// The encoding of a simple font built from the description.
enum TqvFontEncoding {
    feWinAnsiEncoding, feMacRomanEncoding, feMacExpertEncoding, feStandardEncoding, fePDFDocEncoding
};
} // namespace qvFont

class TqvFont : public TqvObject {
public:
    // "Arial", 8 points, no style, colour 0.
    TqvFont();
    TqvFont(const AnsiString& AName, int ASize, TFontStyles AStyle, TColor AColor);
    ~TqvFont() override;

    void SetFont(const AnsiString& AFontFileName, int ASize, TColor AColor);
    // Takes the stream itself; the font frees it.
    void SetFont(std::unique_ptr<TStream> AFontStream, int ASize, TColor AColor);

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& Value) { FName = Value; }
    int GetSize() const { return FSize; }
    void SetSize(int Value)
    {
        FSize = Value;
        FPointSize = Value;
    }
    // The size as asked for, fractions kept (a /DA may ask for 6.5 points); GetSize is it
    // rounded half to even. Setting it sets both.
    double GetPointSize() const { return FPointSize; }
    void SetPointSize(double Value);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles Value) { FStyle = Value; }
    TColor GetColor() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& Value) { FFileName = Value; }
    qvFont::TqvFontEncoding GetEncoding() const { return FEncoding; }
    void SetEncoding(qvFont::TqvFontEncoding Value) { FEncoding = Value; }
    bool GetAutoSize() const { return FAutoSize; }
    // The face of a collection named by FileName or held in Stream (0 for a single font).
    int GetFaceIndex() const { return FFaceIndex; }
    void SetFaceIndex(int Value) { FFaceIndex = Value; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }

    // The held stream (owned by the font), nullptr when none.
    TStream* GetStream() const { return FStream.get(); }
    // Copies the whole content of Value (from its start) into the font's own memory stream,
    // left at position 0; Value stays the caller's. A stream handed over by SetFont is freed
    // first, since it need not be a memory stream.
    void SetStream(TStream* Value);

private:
    AnsiString FName;
    int FSize;
    double FPointSize;
    TFontStyles FStyle;
    TColor FColor;
    std::unique_ptr<TStream> FStream;
    AnsiString FFileName;
    qvFont::TqvFontEncoding FEncoding = qvFont::feWinAnsiEncoding;
    bool FAutoSize = false;
    int FFaceIndex = 0;
    // FStream is the memory stream SetStream made.
    bool FOwnMemoryStream = false;
};

} // namespace qv
