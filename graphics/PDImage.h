// An image XObject, or an inline image wrapped as one: its dictionary read lazily (abbreviated
// keys of inline images accepted), the samples decoded into a bitmap through the image colour
// map (stencil masks, colour-key, explicit and soft masks), and export as a Windows bitmap, a
// PBM or the JPEG data unchanged.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "core/PDTypes.h"
#include "graphics/PDXObject.h"
#include "platform/base/ImageBitmap.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvDCTStream;
class TqvPDColorSpace;
struct TqvDecodedImage;
class TqvPDDictionary;
class TqvPDImageColorMap;
class TqvPDState;
class TqvStream;

enum TqvIntentType { itAbsoluteColorimetric, itRelativeColorimetric, itSaturation, itPerceptual };
enum TqvOutFormat { ofBMP = 0, ofPPM = 1, ofPBM = 2, ofJPEG = 3 };
// How inserted pictures are stored: 8-bit RGB samples, CCITT one-dimensional or Group 4 data.
enum TqvImageOutFormat { iofBMP, iofCCITT3, iofCCITT4 };

struct TqvColorKeyRange {
    std::array<double, 4> MinRange{};
    std::array<double, 4> MaxRange{};
};

namespace PDImage {
using TqvArrayOfDouble = std::array<double, 4>;
}

class TqvPDImage : public TqvPDXObject {
public:
    // Pictures are made with at most this many pixels (a bitmap of 256 MiB): one of more is
    // averaged down to them as its rows are read. Written out whole (SaveToStream), a picture of
    // more is not written.
    static constexpr int64_t kMaxImagePixels = int64_t(1) << 26;
    // A declared size of more pixels than this, or a side longer than kMaxImagePixels (rows are
    // read one at a time into room of their width), is not decoded: what the data would take to
    // read is beyond any page.
    static constexpr int64_t kMaxDeclaredPixels = int64_t(1) << 32;
    // JPEG data copied unchanged is cut at this many bytes.
    static constexpr uint64_t kMaxPassThroughBytes = uint64_t(1) << 28;

    // ABaseObject is the image stream; AResource (a TqvPDResource or a TqvPDPage) resolves
    // named colour spaces.
    TqvPDImage(TqvPDElementDoc* AParentDoc, TqvPDBaseObject* ABaseObject, TqvPDElement* AResource);
    ~TqvPDImage() override;

    bool IsImage() const override { return true; }

    // -1 when the object is no stream; 0 (width) or -1 (height) while the entry is missing.
    int GetWidth();
    int GetHeight();
    // -1 when missing; 1 for stencil masks.
    int GetBitsPerComponent();
    // The dictionary's /ImageMask, or a colour key applied by the last decoding.
    bool GetImageMask();
    TqvPDColorSpace* GetColorSpace();
    TqvPDImageColorMap* GetColorMap();
    TqvStreamType GetImageType();
    // The /Mask image (nullptr for a colour-key array, which sets HasColorKeyMask).
    TqvPDImage* GetMask();
    TqvPDImage* GetSoftMask();
    // The next byte of a soft mask's decoded data; -1 without one or at its end.
    int AlphaComp();
    TStream* MaskImage();

    bool HasColorKeyMask() { GetMask(); return FHasColorKeyMask; }
    const TqvColorKeyRange& GetColorKeyRange() const { return FColorKeyRange; }
    bool GetIsInlineImage() const { return FIsInlineImage; }
    void SetIsInlineImage(bool Value) { FIsInlineImage = Value; }
    TqvIntentType GetIntent() const { return FIntentType; }
    void SetIntent(TqvIntentType Value) { FIntentType = Value; }
    bool GetIsSMaskMatteColor() { GetSoftMask(); return FIsSMaskMatteColor; }
    const PDImage::TqvArrayOfDouble& GetSMaskMatteColour() const { return FSMaskMatteColour; }
    bool GetInterpolate() const { return false; }
    void SetInterpolate(bool) {}
    void SetWidth(int Value) { FWidth = Value; }
    void SetHeight(int Value) { FHeight = Value; }
    void SetBitsPerComponent(int Value) { FBitsPerComponent = Value; }
    void SetImageMask(bool) {}
    // The state whose fill colour paints stencil masks (not owned).
    void SetState(TqvPDState* Value) { FState = Value; }
    TqvPDState* GetState() const { return FState; }

    // Bytes of the samples as stored unfiltered (rows padded to whole bytes); -1 when the
    // size, depth or colour space is unknown.
    int64_t GetDataLength();

    // Decodes the image into OutBitmap (32-bit, alpha from the masks). False, OutBitmap
    // empty, when the image cannot be decoded (no data, bad size, too many pixels); an image
    // object that failed is remembered by the document and not decoded again. Data that ends
    // short stops the decoding: when no more rows are missing than were decoded they are padded
    // (samples of 255), otherwise OutBitmap holds only the rows decoded, the first of
    // GetBitmapFullHeight() rows.
    bool SaveToBitmap(TqvBitmap& OutBitmap);
    // The same; with GrayWhenGray an opaque image of one sample per pixel whose every colour is
    // a gray comes as an 8-bit gray bitmap, a quarter of the memory.
    bool SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray);
    // The same for a picture shown on ShownWidth × ShownHeight pixels (0: not known): one of more
    // pixels comes averaged down to those it is shown on, row by row as it is read, never held
    // whole (an opaque JPEG first at 1/2, 1/4 or 1/8 of its size by its decoder, as long as it
    // keeps at least the pixels shown). Pictures with alpha (masks, colour keys, stencils) are
    // averaged by their premultiplied colours; a masked one reads its image and mask side by side.
    bool SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray, int ShownWidth, int ShownHeight);
    // The same, of the picture's rows from the top only RowShare of them (and a few more that
    // smoothing reads), as a picture whose data ended there: a view of the top of a large picture
    // does not decode its rest. Pictures with masks are made whole.
    bool SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray, int ShownWidth, int ShownHeight, double RowShare);
    // The picture as SaveToBitmap(.., GrayWhenGray, ShownWidth, ShownHeight) makes it, with the
    // rows of its whole picture, shared through the document's picture cache: an image object
    // drawn again the same way is not decoded again while the cache keeps it. nullptr when it
    // cannot be decoded.
    std::shared_ptr<const TqvDecodedImage> DecodedPicture(bool GrayWhenGray, int ShownWidth, int ShownHeight,
                                                          double RowShare = 1);
    // The rows of the whole picture the last decoded bitmap belongs to (the image's height, or
    // its mask's when a mask sets the size); more than the bitmap's when its data ended well
    // short. 0 after a failure.
    int GetBitmapFullHeight() const { return FBitmapFullHeight; }
    // The last decoded bitmap holds fewer pixels than the picture has (either way).
    bool GetBitmapReduced() const { return FBitmapReduced; }
    // The declared size is beyond what is decoded (kMaxDeclaredPixels): the picture is left out
    // for that bound, not for its data.
    bool SizeBeyondBound();
    // A Windows bitmap file of the image from position 0; 1-bit gray images as 8-bit gray.
    void SaveToStream(TStream& Stream);
    // The most direct form: JPEG data unchanged (JpegAsJpeg, DCT data, RGB), PBM for 1-bit
    // gray, else a 24-bit bitmap file. Stream is left at 0.
    void SaveToStream(TStream& Stream, bool JpegAsJpeg, TqvOutFormat& OutFormat);

    // The stored data under the DCT filter, leading line ends skipped; false when the image is
    // no DCT image or the data cannot be read.
    bool CopyJpeg(TStream& Stream);

    TqvImageDecodeArray Decode;

private:
    enum class TDecoder { Gray, Opaque, Stencil, ColorKey, ExplicitMask, SoftMask };

    TqvPDDictionary* ImageDict() const;
    TqvStream* DataStream() const;
    // The entry under Key, else under Abbr.
    TqvPDBaseObject* Entry(const char* Key, const char* Abbr) const;
    int IntEntry(const char* Key, const char* Abbr) const;
    // The dictionary names a colour space that nothing resolves (never so for a stencil mask).
    bool ColorSpaceUnknown();
    // Components per pixel in the data (1 without a colour space or for stencils).
    int SampleComps();
    // Width and height when decodable (positive, within kMaxDeclaredPixels).
    bool DecodableSize(int& W, int& H);
    // The same, and within kMaxImagePixels: what is written out whole.
    bool WholeSize(int& W, int& H);
    // The pixels the picture Kind decodes has of its own each way: the image's, or for a masked
    // one the finer of image and mask (the larger alone where the two cross). False when it
    // cannot be decoded.
    bool NaturalSize(TDecoder Kind, int& W, int& H);
    // The size a picture of W x H pixels of its own is made at: fewer where it is shown on fewer,
    // and within kMaxImagePixels (the shape kept).
    void OutputSize(int W, int H, int& OutW, int& OutH);
    // The sample depth the row reader takes.
    int ReaderBits();
    TDecoder ChooseDecoder(bool ForStream);
    bool Decode32(TqvBitmap& Out, TDecoder Kind, bool GrayWhenGray = false);
    // The scale (a shift, 0 for the full size) a JPEG shown on that many pixels is decoded at.
    int ReducedShift(int ShownWidth, int ShownHeight);
    // JPEG data of a picture shown on fewer pixels than it has (FShownWidth, FShownHeight), whose
    // frame is the image's W x H, is read at the decoder's reduced scale: its means stand for the
    // pixels, W and H become its size, and its stream is reset once here (Started). Reduced gets
    // the stream whose scale was set, for the caller to set back to full scale afterwards. False
    // when the data cannot be started.
    bool StartReduced(int& W, int& H, bool& Started, TqvDCTStream*& Reduced);
    // Makes one row of pixels from one row of samples.
    using TRowFill = std::function<void(uint8_t*, const Bytes&)>;
    // How DecodeColor makes Kind's rows of W pixels: Bits (8 or 32) a pixel.
    bool MakeColorRows(TDecoder Kind, bool GrayWhenGray, int W, int& Bits, TRowFill& Fill);
    // The gray values (after /Decode) of a row of W pixels, a byte each.
    TRowFill MakeGrayRows(int W);
    // One row at a time through the sample reader, up to H rows of W pixels: Take(n) first makes
    // room for n rows (false fails the whole), then Fn(y, samples) makes row y. False when no row
    // had data or the filter chain failed. Started: the data stream has been reset already.
    template <typename TTake, typename TFn> bool ForEachRow(int W, int H, TTake Take, TFn Fn, bool Started = false);
    // The rows of a W x H picture into Out (Bits 8 or 32 a pixel), Fill(pixels, samples) making
    // each; averaged down to OutW x OutH when that is smaller (by premultiplied colours, Alpha).
    bool DecodeRows(TqvBitmap& Out, int W, int H, int Bits, int OutW, int OutH, bool Alpha, bool Started,
                    const TRowFill& Fill);
    // FullRows, when given, gets the rows of the whole picture (fewer at a reduced scale).
    bool DecodeColor(TqvBitmap& Out, TDecoder Kind, bool GrayWhenGray = false, int* FullRows = nullptr);
    // FullRows gets the rows of the whole picture the result belongs to.
    bool DecodeExplicitMask(TqvBitmap& Out, int& FullRows);
    bool DecodeSoftMask(TqvBitmap& Out, int& FullRows);
    // The image's gray values (after /Decode) as an 8-bit bitmap; FullRows as DecodeColor's.
    bool GrayBitmap(TqvBitmap& Out, int& FullRows);
    // The image cut to Mask: the rows of both read side by side, each pixel's colour and mask
    // value taken nearest-neighbour at the finer resolution of the two (NaturalSize), the mask's
    // grey level as alpha (a Stencil covers where it is 0), then averaged down as OutputSize says.
    // Matte, when given, is taken out of the colours first. The picture ends at the first row that
    // the mask or the image did not reach. FullRows gets the whole height of the result.
    bool DecodeMasked(TqvBitmap& Out, TqvPDImage& Mask, bool Stencil, const PDImage::TqvArrayOfDouble* Matte,
                      int& FullRows);
    bool WritePbm(TStream& Stream);
    // Decoding gives the same pixels whichever page draws it: the image and its masks are
    // objects as read from the file, in colour spaces of their own (not the resources').
    bool SameOnEveryPage();

    int FWidth = -1;
    int FHeight = -1;
    int FBitsPerComponent = -1;
    int FImageMask = -1;
    bool FHasImageMask = false;
    std::unique_ptr<TqvPDColorSpace> FColorSpace;
    bool FColorSpaceRead = false;
    std::unique_ptr<TqvPDImageColorMap> FColorMap;
    TqvIntentType FIntentType = itRelativeColorimetric;
    TqvPDState* FState = nullptr;
    std::unique_ptr<TqvPDImage> FSoftMask;
    bool FSoftMaskRead = false;
    TqvStream* FSoftMaskStream = nullptr;
    // AlphaComp starts the soft mask's data again first.
    bool FSoftMaskRewind = false;
    bool FIsInlineImage = false;
    std::unique_ptr<TMemoryStream> FMaskStream;
    std::unique_ptr<TqvPDImage> FMask;
    bool FMaskRead = false;
    bool FHasColorKeyMask = false;
    int FColorKeyPairs = 0;
    TqvColorKeyRange FColorKeyRange;
    PDImage::TqvArrayOfDouble FSMaskMatteColour{};
    bool FIsSMaskMatteColor = false;
    int FNestLevel = 0;
    int FBitmapFullHeight = 0;
    bool FBitmapReduced = false;
    // The pixels the picture being decoded is shown on (0: not known), and the share of its rows
    // from the top that is made.
    int FShownWidth = 0;
    int FShownHeight = 0;
    double FRowShare = 1;
};

} // namespace qv
