// Base of the PDF font resources (simple and composite fonts): what every font has (names, tag,
// kind, metrics, descriptor flags, embedded program, ToUnicode map), the shared font-descriptor
// reader, the style questions the devices ask, and the factory that turns a font dictionary into
// the right font object.
#pragma once

#include <functional>
#include <memory>

#include "core/PDElement.h"
#include "core/PDTypes.h"
#include "platform/base/RtlStreams.h"

namespace qv {

struct PlatformFont;
class TqvFontProcessor;

class TqvPDCMapParser;
class TqvFont;
class TqvFontProgram;
class TqvPDMatrix;
class TqvPDObjectDoc;
class TqvPDRect;

// The kind of font and of its program; the devices pick their glyph handling by it.
enum TqvPDFontType {
    UnknowType, Type1, Type1C, Type1COT, Type3, TrueType, TrueTypeOT, CIDType0, CIDType0C, CIDType0COT,
    CIDType2, CIDType2OT
};

enum TqvWritingMode { wmHorizontal, wmVertical };

class TqvPDFont;

// Called for each font while the fonts of a document or page are enumerated.
using TqvPDEnumFontEvent = std::function<void(TqvPDFont* Font, AnsiString& Name, bool& Cancel)>;

class TqvPDFont : public TqvPDElement {
public:
    // Font descriptor flags (PDF bit numbering 1, 2, 3, 4, 6, 7, 19).
    static constexpr int kFixedPitch = 0x1;
    static constexpr int kSerif = 0x2;
    static constexpr int kSymbolic = 0x4;
    static constexpr int kScript = 0x8;
    static constexpr int kNonsymbolic = 0x20;
    static constexpr int kItalic = 0x40;
    static constexpr int kForceBold = 0x40000;
    // A decoded font program larger than this is refused (the largest real fonts, CJK ones,
    // hold about 20 MiB): its text is drawn with a stand-in. ToUnicode maps are cut there.
    static constexpr uint64_t kMaxFontProgramBytes = uint64_t(64) << 20;
    static constexpr uint64_t kMaxToUnicodeBytes = uint64_t(32) << 20;

    // Tag, name and original name set, no streams, not embedded.
    TqvPDFont(const AnsiString& aTag, const AnsiString& aName);
    ~TqvPDFont() override;
    TqvPDFont(const TqvPDFont&) = delete;
    TqvPDFont& operator=(const TqvPDFont&) = delete;

    // The font a font dictionary describes, owned by the caller, with AResource as its parent
    // element; nullptr for no dictionary or a kind not built here (a dictionary without
    // /Subtype is a Type 1 font). Never raises.
    static std::unique_ptr<TqvPDFont> MakeFont(TqvPDElementDoc* AParentDoc, TqvPDElement* AResource,
                                               const AnsiString& ATag, TqvPDBaseObject* AFontDict);

    struct TqvTextExtent {
        double Width = 0;
        double Height = 0;
    };
    // The extent in pixels at ADpi of a Windows-1252 text in the installed face the font
    // description names: the advances' sum, and the face's ascent to descent. Zero when no face
    // is installed.
    static TqvTextExtent MeasureText(const AnsiString& AText, const TqvFont& AFont, int ADpi = 96);
    // The extent in points of a Windows-1252 text at AFont's size: through AProcessor (a face
    // opened at 1000 pixels per em) when it opened, else through MeasureText at 96 dpi.
    static TqvTextExtent MeasureWrittenText(TqvFontProcessor* AProcessor, const AnsiString& AText,
                                            const PlatformFont& AFont);

    // Builds the dictionaries of a new font.
    virtual void CreateFontDict() = 0;
    virtual bool IsCIDFont() { return false; }
    virtual TqvWritingMode WritingMode() { return wmHorizontal; }
    // Decodes the code that starts at the 1-based byte position Index of aStr: Processed gets
    // the bytes it took, Code the code or the value standing for it, CharName the glyph name
    // where the font has one, Dx/Dy the displacement per unit of font size and Ox/Oy the
    // position vector of vertical writing. Answers 1 when a code was decoded, else 0.
    virtual int GetNextChar(const AnsiString& aStr, int Index, int& Processed, int& Code, AnsiString& CharName,
                            double& Dx, double& Dy, double& Ox, double& Oy) = 0;
    virtual double GetCharWidth(int /*ACharCode*/) { return 0; }
    // Whether a single byte 0 that GetNextChar gives neither a code nor a name is still a glyph
    // to show (otherwise nothing is drawn or advanced for it).
    virtual bool ShowsCodeZero() { return false; }

    // The tag equals aTag exactly.
    bool Matches(const AnsiString& aTag) const { return FTag == aTag; }
    bool IsFixedWidth() const { return (FFlags & kFixedPitch) != 0; }
    bool IsSerif() const { return (FFlags & kSerif) != 0; }
    bool IsSymbolic() const { return (FFlags & kSymbolic) != 0; }
    bool IsBold() const { return FIsBold || (FFlags & kForceBold) != 0; }
    bool IsItalic() const { return FIsItalic || (FFlags & kItalic) != 0; }

    // The parsed ToUnicode map (owned by the font), or nullptr.
    TqvPDCMapParser* GetToUnicode() const { return FToUnicode.get(); }
    // The decoded embedded font program, read on first request and kept (at position 0 then);
    // nullptr when the font has none or it cannot be read. A read-only stream of the font's own
    // over the program the document shares among its fonts.
    TStream* GetEmbeddedFontStream();
    // The embedded program itself (bytes and parsed handler), read once per document and shared
    // by every font over the same program stream; nullptr when there is none or it was refused.
    std::shared_ptr<TqvFontProgram> GetEmbeddedProgram();
    // The embedded program decoded past kMaxFontProgramBytes and was refused (known once
    // GetEmbeddedProgram has looked).
    bool IsEmbeddedProgramRefused() const { return FEmbeddedProgramRefused; }
    // Replaces the held program by the whole of Value (which stays the caller's); position 0.
    void SetEmbeddedFontStream(TStream* Value);
    // The file named by ExtFontName opened read-only on first request; nullptr when there is none.
    TStream* GetExtFontStream();
    // The element over a Type 3 font's /Resources, made on first use; nullptr without /Resources.
    TqvPDElement* GetResources();
    // Takes Value as inherited: the font does not free it.
    void SetResources(TqvPDElement* Value);

    const AnsiString& GetBaseEncoding() const { return FBaseEncoding; }
    void SetBaseEncoding(const AnsiString& Value) { FBaseEncoding = Value; }
    const AnsiString& GetTag() const { return FTag; }
    void SetTag(const AnsiString& Value) { FTag = Value; }
    const AnsiString& GetName() const { return FName; }
    const AnsiString& GetOrginalName() const { return FOrginalName; }
    TqvPDFontType GetFontType() const { return FFontType; }
    const AnsiString& GetEmbeddedFontName() const { return FEmbeddedFontName; }
    const AnsiString& GetExtFontName() const { return FExtFontName; }
    int GetFlags() const { return FFlags; }
    // nullptr until a descendant sets a matrix.
    TqvPDMatrix* GetFontMatrix() const { return FFontMatrix.get(); }
    // Never nullptr.
    TqvPDRect* GetFontBox() const { return FFontBox.get(); }
    double GetAscent() const { return FAscent; }
    double GetDescent() const { return FDescent; }
    int GetMissingWidth() const { return FMissingWidth; }
    int GetItalicAngle() const { return FItalicAngle; }
    const AnsiString& GetEncodingName() const { return FEncodingName; }
    const AnsiString& GetBaseFont() const { return FBaseFont; }
    TqvPDFFontEmbeddingType GetEmbeddingType() const { return FEmbeddingType; }
    // The reference to the embedded program as the descriptor stores it (the document's), or nullptr.
    TqvPDBaseObject* GetEmbededFontIndRef() const { return FEmbededFontIndRef; }

protected:
    // For the reading constructors, which set the fields themselves.
    TqvPDFont();

    // Reads the font descriptor of a font dictionary (the descendant font's for composite
    // fonts): flags, name, font file and kind, embedding, missing width, ascent, descent, box.
    void ReadFontDescriptor(TqvPDBaseObject* AFontDict);
    // Parses the dictionary's /ToUnicode stream into FToUnicode; a stream without bytes gives a
    // map only with AKeepEmpty. With AIdentityNames the names /Identity-H and /Identity-V stand for
    // the identity map, each two-byte code its own UTF-16 unit (as composite fonts are written
    // whose codes are Unicode).
    void ReadToUnicode(bool AKeepEmpty = false, bool AIdentityNames = false);
    // The document that resolves the font's references: the font dictionary's, else the core.
    TqvPDObjectDoc* ObjectDoc() const;

    bool FResourcesInherited = false;
    TqvPDElement* FResources = nullptr;
    AnsiString FBaseEncoding;
    AnsiString FTag;
    TqvPDFontType FFontType = UnknowType;
    std::unique_ptr<TqvPDMatrix> FFontMatrix;
    double FDescent = 0;
    std::unique_ptr<TqvPDRect> FFontBox;
    AnsiString FExtFontName;
    AnsiString FEmbeddedFontName;
    std::unique_ptr<TStream> FExtFontStream;
    std::shared_ptr<TqvFontProgram> FEmbeddedProgram;
    // Reads FEmbeddedProgram.
    std::unique_ptr<TStream> FEmbeddedFontStream;
    double FAscent = 0;
    AnsiString FOrginalName;
    int FFlags = 0;
    AnsiString FName;
    int FMissingWidth = 0;
    TqvPDBaseObject* FEmbededFontIndRef = nullptr;
    bool FIsBold = false;
    bool FIsItalic = false;
    int FItalicAngle = 0;
    AnsiString FEncodingName;
    AnsiString FBaseFont;
    TqvPDFFontEmbeddingType FEmbeddingType = etNone;
    std::unique_ptr<TqvPDCMapParser> FToUnicode;

private:
    std::unique_ptr<TqvPDElement> FOwnedResources;
    // The program was looked for once already (an unreadable one is not decoded again).
    bool FEmbeddedFontTried = false;
    bool FEmbeddedProgramRefused = false;
};

// The decoded bytes of a stream object, at most AMax; empty for anything else or when the data
// cannot be decoded.
Bytes ReadFontStreamBytes(TqvPDBaseObject* AStream, uint64_t AMax);
// The decoded font program of a stream object; a refused one (TqvFontProgram::IsRefused) when it
// decodes to more than AMax bytes, which are not all decoded.
std::shared_ptr<TqvFontProgram> ReadFontProgram(TqvPDBaseObject* AStream, uint64_t AMax);

} // namespace qv
