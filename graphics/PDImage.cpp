#include "graphics/PDImage.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "core/FilterStream.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDImageStream.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDStream.h"
#include "filters/DCTStream.h"
#include "graphics/DecodedImageCache.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDImageColorMap.h"
#include "graphics/PDIndexedColorSpace.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "graphics/PDState.h"

namespace qv {

namespace {

// A 16.16 component as a byte.
uint8_t CompByte(int64_t V)
{
    return static_cast<uint8_t>(((std::clamp<int64_t>(V, 0, 0x10000) * 255 + 32768) >> 16) & 0xFF);
}

void PutRGB(uint8_t* Px, const TqvRGB& RGB, uint8_t Alpha)
{
    Px[0] = CompByte(RGB.B);
    Px[1] = CompByte(RGB.G);
    Px[2] = CompByte(RGB.R);
    Px[3] = Alpha;
}

// Nearest source index of destination index D when Dst maps onto Src.
int Nearest(int D, int Dst, int Src)
{
    return static_cast<int>(std::min<int64_t>(int64_t(D) * Src / Dst, Src - 1));
}

// Fn(y, samples) for the rows of Reader's data, up to Rows; Take(n) first makes room for n rows
// (false fails the whole). Data that ends short stops the rows there, so what is made stays
// within what the data holds; only when no more rows are missing than were read are they padded
// as the reader pads (samples of 255), as pdftoppm draws them. The rows done; -1 when Take failed.
template <typename TTake, typename TFn> int ReadRows(TqvPDImageStream& Reader, int Rows, TTake Take, TFn Fn)
{
    int y = 0;
    while (y < Rows) {
        const Bytes& line = Reader.GetLine();
        if (Reader.GetLineDataBytes() == 0)
            break;
        if (!Take(y + 1))
            return -1;
        Fn(y++, line);
        if (Reader.GetSourceEnded())
            break;
    }
    if (y > 0 && y < Rows && Rows - y <= y) {
        if (!Take(Rows))
            return -1;
        while (y < Rows)
            Fn(y++, Reader.GetLine());
    }
    return y;
}

// Rows of W pixels of Channels bytes (1 to 4), H of them, averaged down to OutW x OutH (at most
// W x H) as they come: each output pixel the mean of the source area it covers, the pixels cut by
// its edges weighted by the part inside (a source pixel lies in at most two output pixels each
// way). Two output rows are under way at a time.
class TRowAverager {
public:
    TRowAverager(int W, int H, int OutW, int OutH, int Channels)
        : FH(H), FOutH(OutH), FChannels(Channels), FRow(size_t(OutW) * size_t(Channels)),
          FOut(size_t(OutW) * size_t(Channels))
    {
        // Each output column's pixels as a run: those wholly inside, then the one its far edge
        // cuts, if any.
        for (int x = 0; x < W;) {
            TRun run;
            float first;
            Split(x, W, OutW, run.Column, first);
            run.From = x;
            int column = run.Column;
            while (x < W && column == run.Column && first >= 1.0f) {
                if (++x < W)
                    Split(x, W, OutW, column, first);
            }
            run.To = x;
            if (x < W && column == run.Column) {
                run.Cut = x++;
                run.First = first;
            }
            FRuns.push_back(run);
        }
        for (auto& sums : FSums)
            sums.assign(size_t(OutW) * size_t(Channels), 0.0);
        FArea = (double(W) / OutW) * (double(H) / OutH);
        // Many rows to an output row: those wholly inside it are summed byte by byte and shared
        // out to its columns once (rows of a size the sums' room allows).
        if (H >= 2 * OutH && size_t(W) * size_t(Channels) <= (size_t(1) << 22))
            FColumnSums.assign(size_t(W) * size_t(Channels), 0);
    }

    // Adds row Y (rows come in order); Done(outY, pixels) for each output row it completes.
    template <typename TDone> void AddRow(int Y, const uint8_t* Pixels, TDone Done)
    {
        int outY;
        float first;
        Split(Y, FH, FOutH, outY, first);
        if (first >= 1.0f && !FColumnSums.empty()) {
            if (FColumnRows > 0 && FColumnOut != outY)
                FlushColumns();
            FColumnOut = outY;
            uint16_t* sums = FColumnSums.data();
            for (size_t i = 0, n = FColumnSums.size(); i < n; ++i)
                sums[i] = uint16_t(sums[i] + Pixels[i]);
            // 257 rows of 255 still fit 16 bits.
            if (++FColumnRows == 257)
                FlushColumns();
        } else {
            FlushColumns();
            std::fill(FRow.begin(), FRow.end(), 0.0);
            AddColumnsOf(Pixels);
            Accumulate(outY, first);
            if (first < 1.0f)
                Accumulate(outY + 1, 1.0f - first);
        }
        // Output row outY is whole once the rows read reach its lower edge.
        if (int64_t(outY + 1) * FH <= int64_t(Y + 1) * FOutH) {
            FlushColumns();
            Emit(outY, Done);
        }
        FNext = int64_t(outY + 1) * FH <= int64_t(Y + 1) * FOutH ? outY + 1 : outY;
    }

    // When the rows ended early: the output row under way, of the rows it got.
    template <typename TDone> void Flush(TDone Done)
    {
        FlushColumns();
        if (FNext < FOutH && FWeight[size_t(FNext & 1)] > 0)
            Emit(FNext, Done);
    }

private:
    template <typename T> void AddColumnsOf(const T* Values)
    {
        if (FChannels == 4)
            AddColumns<4>(Values);
        else if (FChannels == 1)
            AddColumns<1>(Values);
        else
            AddColumns<0>(Values);
    }
    // A row's values (bytes, or the byte sums of rows) summed into FRow by output column. Whole
    // pixels are summed as integers (the sums are exact either way, this is just faster), a cut
    // one is shared by weight.
    template <int C, typename T> void AddColumns(const T* Values)
    {
        const int c = C > 0 ? C : FChannels;
        // Sixteen values at a time into lanes twice their width (the compiler makes them vector
        // adds), emptied into the sums before they can overflow.
        using TLane = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;
        constexpr size_t kPart = sizeof(T) == 1 ? 4096 : size_t(1) << 20;
        for (const TRun& run : FRuns) {
            double* to = FRow.data() + size_t(run.Column) * size_t(c);
            uint64_t whole[4] = {0, 0, 0, 0};
            const T* from = Values + size_t(run.From) * size_t(c);
            if constexpr (C > 0) {
                const size_t count = size_t(run.To - run.From) * C;
                for (size_t done = 0; done < count;) {
                    const size_t part = std::min(count - done, kPart);
                    TLane lanes[16] = {};
                    size_t i = 0;
                    for (; i + 16 <= part; i += 16)
                        for (int j = 0; j < 16; ++j)
                            lanes[j] = TLane(lanes[j] + from[i + size_t(j)]);
                    for (; i < part; ++i)
                        whole[i % C] += from[i];
                    for (int j = 0; j < 16; ++j)
                        whole[j % C] += lanes[j];
                    from += part;
                    done += part;
                }
            } else {
                for (int x = run.From; x < run.To; ++x, from += c)
                    for (int k = 0; k < c; ++k)
                        whole[k] += from[k];
            }
            for (int k = 0; k < c; ++k)
                to[k] += double(whole[k]);
            if (run.Cut >= 0) {
                const float first = run.First;
                from = Values + size_t(run.Cut) * size_t(c);
                for (int k = 0; k < c; ++k) {
                    if constexpr (sizeof(T) == 1) {
                        to[k] += first * from[k];
                        to[c + k] += (1.0f - first) * from[k];
                    } else {
                        to[k] += double(first) * from[k];
                        to[c + k] += double(1.0f - first) * from[k];
                    }
                }
            }
        }
    }
    // The rows summed in FColumnSums into their output row.
    void FlushColumns()
    {
        if (FColumnRows == 0)
            return;
        std::fill(FRow.begin(), FRow.end(), 0.0);
        AddColumnsOf(FColumnSums.data());
        std::vector<double>& sums = FSums[size_t(FColumnOut & 1)];
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += FRow[i];
        FWeight[size_t(FColumnOut & 1)] += FColumnRows;
        std::fill(FColumnSums.begin(), FColumnSums.end(), uint16_t(0));
        FColumnRows = 0;
    }
    // The output index I lies in, and the share of I that lies there (the rest in the next).
    static void Split(int I, int Size, int OutSize, int& Out, float& Share)
    {
        Out = int(int64_t(I) * OutSize / Size);
        const int64_t edge = int64_t(Out + 1) * Size; // the output's far edge, in units of 1/OutSize
        Share = float(std::min<double>(1.0, double(edge - int64_t(I) * OutSize) / OutSize));
        if (Out + 1 >= OutSize)
            Share = 1.0f;
    }
    void Accumulate(int OutY, float Weight)
    {
        std::vector<double>& sums = FSums[size_t(OutY & 1)];
        for (size_t i = 0; i < sums.size(); ++i)
            sums[i] += Weight * FRow[i];
        FWeight[size_t(OutY & 1)] += Weight;
    }
    template <typename TDone> void Emit(int OutY, TDone Done)
    {
        std::vector<double>& sums = FSums[size_t(OutY & 1)];
        double& weight = FWeight[size_t(OutY & 1)];
        // A whole row weighs its height in source rows; one cut short, what it got.
        const double scale = 1.0 / (FArea / (double(FH) / FOutH) * weight);
        for (size_t i = 0; i < sums.size(); ++i) {
            // Means of bytes: within 0..255 but for rounding.
            FOut[i] = uint8_t(std::min(sums[i] * scale + 0.5, 255.0));
            sums[i] = 0.0;
        }
        weight = 0.0;
        Done(OutY, FOut.data());
    }

    struct TRun {
        int Column = 0;
        int From = 0, To = 0; // the pixels wholly inside
        int Cut = -1;         // the pixel the column's far edge cuts, or -1
        float First = 1.0f;   // its share in this column
    };
    int FH, FOutH, FChannels;
    std::vector<TRun> FRuns;
    std::vector<uint16_t> FColumnSums; // whole rows of output row FColumnOut, byte by byte
    int FColumnRows = 0;
    int FColumnOut = 0;
    // Sums in doubles: a float stops growing past 2^24 bytes' worth of pixels.
    std::vector<double> FRow;
    std::vector<double> FSums[2];
    double FWeight[2] = {0, 0};
    std::vector<uint8_t> FOut;
    double FArea = 1;
    int FNext = 0;
};

} // namespace

TqvPDImage::TqvPDImage(TqvPDElementDoc* AParentDoc, TqvPDBaseObject* ABaseObject, TqvPDElement* AResource)
    : TqvPDXObject(AParentDoc, AResource, ABaseObject)
{
    FSubType = xtImage;
    for (double& v : Decode.Values)
        v = -1.0;
}

TqvPDImage::~TqvPDImage() = default;

TqvPDDictionary* TqvPDImage::ImageDict() const
{
    return FBaseObject && FBaseObject->IsStream() ? static_cast<TqvPDStream*>(FBaseObject)->Dict() : nullptr;
}

TqvStream* TqvPDImage::DataStream() const
{
    return FBaseObject && FBaseObject->IsStream() ? static_cast<TqvPDStream*>(FBaseObject)->GetStream() : nullptr;
}

TqvPDBaseObject* TqvPDImage::Entry(const char* Key, const char* Abbr) const
{
    TqvPDDictionary* dict = ImageDict();
    if (!dict)
        return nullptr;
    TqvPDBaseObject* value = dict->LookUp(Key);
    if (!value && Abbr)
        value = dict->LookUp(Abbr);
    return value;
}

int TqvPDImage::IntEntry(const char* Key, const char* Abbr) const
{
    TqvPDBaseObject* value = Entry(Key, Abbr);
    if (!value || !value->IsInteger())
        return -1;
    return static_cast<int>(std::clamp<int64_t>(static_cast<TqvPDInteger*>(value)->GetValue(), -1, INT32_MAX));
}

int TqvPDImage::GetWidth()
{
    if (!ImageDict())
        return -1;
    if (FWidth == -1) {
        const int w = IntEntry("Width", "W");
        if (w < 0)
            return 0;
        FWidth = w;
    }
    return std::max(FWidth, 0);
}

int TqvPDImage::GetHeight()
{
    if (!ImageDict())
        return -1;
    if (FHeight == -1) {
        const int h = IntEntry("Height", "H");
        if (h < 0)
            return -1;
        FHeight = h;
    }
    return std::max(FHeight, 0);
}

int TqvPDImage::GetBitsPerComponent()
{
    if (!ImageDict())
        return -1;
    if (FImageMask == -1)
        GetImageMask();
    if (FImageMask == 1)
        return 1;
    if (FBitsPerComponent == -1)
        FBitsPerComponent = IntEntry("BitsPerComponent", "BPC");
    return FBitsPerComponent;
}

bool TqvPDImage::GetImageMask()
{
    if (FImageMask == -1) {
        TqvPDBaseObject* value = Entry("ImageMask", "IM");
        FImageMask = value && value->IsBoolean() && static_cast<TqvPDBoolean*>(value)->GetValue() ? 1 : 0;
        if (FImageMask == 1)
            FHasImageMask = true;
    }
    return FHasImageMask;
}

TqvPDColorSpace* TqvPDImage::GetColorSpace()
{
    if (FColorSpace)
        return FColorSpace.get();
    TqvPDBaseObject* value = Entry("ColorSpace", "CS");
    if (!value)
        return nullptr;
    if (!FColorSpaceRead) {
        FColorSpaceRead = true;
        FColorSpace = TqvPDColorSpace::MakeColorSpace(value, AnsiString());
        if (FColorSpace)
            return FColorSpace.get();
    }
    if (!value->IsName())
        return nullptr;
    // A named space of the resources: looked up each time, owned by the resources.
    const AnsiString& name = static_cast<TqvPDName*>(value)->GetValue();
    TqvPDResource* resource = nullptr;
    if (auto* page = dynamic_cast<TqvPDPage*>(FParentElement))
        resource = page->GetResource();
    else
        resource = dynamic_cast<TqvPDResource*>(FParentElement);
    return resource ? resource->LookUpColorSpace(name) : nullptr;
}

TqvPDImageColorMap* TqvPDImage::GetColorMap()
{
    if (!FColorMap) {
        // The sample reader keeps the high byte of 16-bit samples, so the map reads 8 bits.
        const int bits = GetBitsPerComponent();
        TqvPDColorSpace* space = GetImageMask() && FImageMask == 1 ? nullptr : GetColorSpace();
        FColorMap = std::make_unique<TqvPDImageColorMap>(bits > 8 ? 8 : bits, Entry("Decode", "D"), space);
        // A /Decode that does not fit the space is ignored rather than blanking the image.
        if (!FColorMap->IsOk())
            FColorMap = std::make_unique<TqvPDImageColorMap>(bits > 8 ? 8 : bits, nullptr, space);
    }
    return FColorMap.get();
}

TqvStreamType TqvPDImage::GetImageType()
{
    TqvStream* data = DataStream();
    return data ? data->GetType() : stWeird;
}

TqvPDImage* TqvPDImage::GetMask()
{
    if (FMaskRead || FNestLevel > 0)
        return FMask.get();
    FMaskRead = true;
    TqvPDBaseObject* value = Entry("Mask", nullptr);
    if (!value)
        return nullptr;
    if (value->IsStream()) {
        FMask = std::make_unique<TqvPDImage>(FParentDoc, value, FParentElement);
        FMask->FNestLevel = FNestLevel + 1;
        FMask->FState = FState;
    } else if (value->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(value);
        const int pairs = std::min(array->GetLength() / 2, 4);
        for (int i = 0; i < pairs; ++i) {
            TqvPDBaseObject* lo = array->GetRefObj(2 * i);
            TqvPDBaseObject* hi = array->GetRefObj(2 * i + 1);
            FColorKeyRange.MinRange[i] = lo && lo->IsNumber() ? lo->GetNumberValue() : 0;
            FColorKeyRange.MaxRange[i] = hi && hi->IsNumber() ? hi->GetNumberValue() : 0;
        }
        FColorKeyPairs = pairs;
        FHasColorKeyMask = pairs > 0;
    }
    return FMask.get();
}

TqvPDImage* TqvPDImage::GetSoftMask()
{
    if (FSoftMaskRead || FNestLevel > 0)
        return FSoftMask.get();
    FSoftMaskRead = true;
    TqvPDBaseObject* value = Entry("SMask", nullptr);
    if (!value || !value->IsStream() || value == FBaseObject)
        return nullptr;
    FSoftMask = std::make_unique<TqvPDImage>(FParentDoc, value, FParentElement);
    FSoftMask->FNestLevel = FNestLevel + 1;
    // Read from its start by the first AlphaComp (a reset now would hold its decoders).
    FSoftMask->FSoftMaskStream = FSoftMask->DataStream();
    FSoftMask->FSoftMaskRewind = true;
    TqvPDBaseObject* matte = FSoftMask->Entry("Matte", nullptr);
    if (matte && matte->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(matte);
        FIsSMaskMatteColor = true;
        for (int i = 0; i < std::min(array->GetLength(), 4); ++i) {
            TqvPDBaseObject* v = array->GetRefObj(i);
            FSoftMask->FSMaskMatteColour[i] = v && v->IsNumber() ? v->GetNumberValue() : 0;
        }
    }
    return FSoftMask.get();
}

int TqvPDImage::AlphaComp()
{
    if (FSoftMaskStream && FSoftMaskRewind) {
        FSoftMaskRewind = false;
        try {
            FSoftMaskStream->Reset();
        } catch (...) {
            FSoftMaskStream = nullptr;
        }
    }
    return FSoftMaskStream ? FSoftMaskStream->GetChar() : -1;
}

TStream* TqvPDImage::MaskImage()
{
    if (!FMaskStream) {
        FMaskStream = std::make_unique<TMemoryStream>();
        if (TqvPDImage* mask = GetMask())
            mask->SaveToStream(*FMaskStream);
    }
    FMaskStream->SetPosition(0);
    return FMaskStream.get();
}

bool TqvPDImage::ColorSpaceUnknown()
{
    GetImageMask();
    return FImageMask != 1 && Entry("ColorSpace", "CS") && !GetColorSpace();
}

int TqvPDImage::SampleComps()
{
    if (GetImageMask() && FImageMask == 1)
        return 1;
    TqvPDColorSpace* space = GetColorSpace();
    return space ? std::max(space->GetNoOfComps(), 1) : 1;
}

int64_t TqvPDImage::GetDataLength()
{
    const int64_t w = GetWidth();
    const int64_t h = GetHeight();
    const int64_t bits = GetBitsPerComponent();
    if (w <= 0 || h <= 0 || bits <= 0 || bits > 32)
        return -1;
    if (ColorSpaceUnknown())
        return -1;
    // Both factors are below 2^31 and the row below 2^41, so the product stays in range.
    const int64_t row = (w * SampleComps() * bits + 7) / 8;
    return row > INT64_MAX / h ? -1 : row * h;
}

bool TqvPDImage::DecodableSize(int& W, int& H)
{
    W = GetWidth();
    H = GetHeight();
    const int bits = GetBitsPerComponent();
    if (W <= 0 || H <= 0 || !DataStream())
        return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && !(bits == -1 && FImageMask == 1))
        return false;
    return int64_t(W) * H <= kMaxImagePixels;
}

TqvPDImage::TDecoder TqvPDImage::ChooseDecoder(bool ForStream)
{
    GetImageMask();
    if (FImageMask == 1)
        return TDecoder::Stencil;
    TqvPDImageColorMap* map = GetColorMap();
    TqvPDColorSpace* space = map->GetColorSpace();
    int base = 1;
    if (space && space->GetMode() == csIndexed)
        if (TqvPDColorSpace* b = static_cast<TqvPDIndexedColorSpace*>(space)->GetBase())
            base = b->GetNoOfComps();
    const bool oneBitGray = (GetBitsPerComponent() == 1 || GetBitsPerComponent() == -1) &&
                            map->GetNumberOfPixelComps() == 1 && base == 1;
    const bool masked = GetMask() || FHasColorKeyMask;
    if (oneBitGray && ForStream && !masked)
        return TDecoder::Gray;
    // A soft mask takes the place of /Mask, stencil or colour key alike.
    if (GetSoftMask())
        return TDecoder::SoftMask;
    if (GetMask())
        return TDecoder::ExplicitMask;
    if (FHasColorKeyMask)
        return TDecoder::ColorKey;
    return TDecoder::Opaque;
}

template <typename TTake, typename TFn> bool TqvPDImage::ForEachRow(int W, int H, TTake Take, TFn Fn, bool Started)
{
    TqvStream* data = DataStream();
    try {
        TqvPDImageStream reader(data, W, SampleComps(), GetBitsPerComponent() == -1 ? 1 : GetBitsPerComponent());
        // The reader's reset is the data's: a decoder that does its work there (a progressive
        // JPEG) does it once.
        if (!Started)
            reader.Reset();
        const bool read = ReadRows(reader, H, Take, Fn) > 0;
        // The stream object outlives the page: its decoders give back what they hold now,
        // also when the rows ended before the data did.
        data->Close();
        return read;
    } catch (...) {
        // A broken filter chain fails this image, never the page.
        if (data)
            data->Close();
        return false;
    }
}

bool TqvPDImage::SaveToBitmap(TqvBitmap& OutBitmap)
{
    return SaveToBitmap(OutBitmap, false);
}

int TqvPDImage::ReducedShift(int ShownWidth, int ShownHeight)
{
    // JPEG data only, whose decoder gives the means of 2, 4 or 8 pixels each way at the cost of
    // fewer: the picture keeps at least the pixels it is shown on.
    if (ShownWidth <= 0 || ShownHeight <= 0 || GetImageType() != stDCT)
        return 0;
    const int w = GetWidth(), h = GetHeight();
    int shift = 0;
    while (shift < 3 && (w + (2 << shift) - 1) >> (shift + 1) >= ShownWidth &&
           (h + (2 << shift) - 1) >> (shift + 1) >= ShownHeight)
        ++shift;
    return shift;
}

bool TqvPDImage::SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray)
{
    return SaveToBitmap(OutBitmap, GrayWhenGray, 0, 0);
}

bool TqvPDImage::SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray, int ShownWidth, int ShownHeight)
{
    OutBitmap.Reuse();
    FBitmapFullHeight = 0;
    int w, h;
    if (!DecodableSize(w, h))
        return false;
    // Failures depend on the object alone: a page that shows it again does not decode it again.
    const bool indirect = FParentDoc && !FBaseObject->IsDirect();
    const TqvObjNum number(FBaseObject->GetObjNumber());
    const TqvGenNum generation(FBaseObject->GetGenNumber());
    if (indirect && FParentDoc->IsFailedImage(number, generation))
        return false;
    // Opaque pictures only: a masked one is cut to its mask at the resolution of the two.
    const TDecoder kind = ChooseDecoder(false);
    FShownWidth = kind == TDecoder::Opaque ? std::max(ShownWidth, 0) : 0;
    FShownHeight = kind == TDecoder::Opaque ? std::max(ShownHeight, 0) : 0;
    const bool ok = Decode32(OutBitmap, kind, GrayWhenGray);
    FShownWidth = FShownHeight = 0;
    if (!ok) {
        OutBitmap.Clear();
        if (indirect)
            FParentDoc->NoteFailedImage(number, generation);
    }
    return ok;
}

bool TqvPDImage::SameOnEveryPage()
{
    if (!TqvDecodedImageCache::Keepable(FBaseObject))
        return false;
    // A named space that the factory does not make is the resources' own.
    if (TqvPDBaseObject* space = Entry("ColorSpace", "CS"); space && GetColorSpace() && !FColorSpace)
        return false;
    if (TqvPDImage* mask = GetMask(); mask && !mask->SameOnEveryPage())
        return false;
    TqvPDImage* soft = GetSoftMask();
    return !soft || soft->SameOnEveryPage();
}

std::shared_ptr<const TqvDecodedImage> TqvPDImage::DecodedPicture(bool GrayWhenGray, int ShownWidth, int ShownHeight)
{
    int w = 0, h = 0;
    TqvDecodedImageCache* cache = nullptr;
    TqvDecodedImageCache::TKey key;
    if (FParentDoc && FBaseObject && !FIsInlineImage && DecodableSize(w, h)) {
        key.Number = FBaseObject->GetObjNumber();
        key.Generation = FBaseObject->GetGenNumber();
        if (SameOnEveryPage()) {
            cache = &FParentDoc->DecodedImages();
        } else if (!FBaseObject->IsDirect()) {
            // Changed in memory: what was kept of it is stale.
            FParentDoc->DecodedImages().Forget(key.Number, key.Generation);
        }
    }
    if (cache) {
        // The key holds what the pixels depend on, the shown size only where it changes them.
        const TDecoder kind = ChooseDecoder(false);
        if (kind == TDecoder::Opaque && ShownWidth > 0 && ShownHeight > 0 && (ShownWidth < w || ShownHeight < h)) {
            key.ShownWidth = std::min(ShownWidth, w);
            key.ShownHeight = std::min(ShownHeight, h);
        }
        key.GrayWhenGray = GrayWhenGray;
        if (kind == TDecoder::Stencil) {
            TqvRGB fill;
            fill.R = fill.G = fill.B = 0;
            if (FState)
                FState->GetFillRGB(fill);
            key.Fill = 0x1000000u | uint32_t(CompByte(fill.R)) << 16 | uint32_t(CompByte(fill.G)) << 8 |
                       uint32_t(CompByte(fill.B));
        }
        if (auto kept = cache->Find(key, FBaseObject)) {
            FBitmapFullHeight = kept->FullRows;
            return kept;
        }
    }
    auto picture = std::make_shared<TqvDecodedImage>();
    if (!SaveToBitmap(picture->Bitmap, GrayWhenGray, ShownWidth, ShownHeight) || picture->Bitmap.Empty())
        return nullptr;
    picture->FullRows = FBitmapFullHeight;
    if (cache)
        cache->Add(key, FBaseObject, picture);
    return picture;
}

bool TqvPDImage::Decode32(TqvBitmap& Out, TDecoder Kind, bool GrayWhenGray)
{
    bool ok = false;
    int full = GetHeight();
    switch (Kind) {
    case TDecoder::Gray:
        ok = DecodeGray(Out);
        break;
    case TDecoder::ExplicitMask:
        ok = DecodeExplicitMask(Out, full);
        break;
    case TDecoder::SoftMask:
        ok = DecodeSoftMask(Out, full);
        break;
    default:
        ok = DecodeColor(Out, Kind, GrayWhenGray, &full);
        break;
    }
    FBitmapFullHeight = ok ? full : 0;
    return ok;
}

bool TqvPDImage::DecodeGray(TqvBitmap& Out)
{
    return GrayBitmap(Out);
}

bool TqvPDImage::DecodeColor(TqvBitmap& Out, TDecoder Kind, bool GrayWhenGray, int* FullRows)
{
    int w, h;
    // Samples in a colour space that nothing resolves have no colours: the image is left out
    // (other readers leave it too) and the page goes on. JPX data names its own space.
    if (!DecodableSize(w, h) || (ColorSpaceUnknown() && GetImageType() != stJPX))
        return false;
    TqvPDImageColorMap* map = GetColorMap();
    const int comps = std::max(map->GetNumberOfPixelComps(), 1);
    const int samples = SampleComps();
    // A picture shown on fewer pixels than it has: JPEG data whose frame is the image's comes at
    // a reduced scale (the decoder's means stand for the pixels; its stream is reset here, once,
    // and set back to full scale afterwards), and what remains more than shown is averaged down
    // row by row as it is read, so that the whole picture is never held.
    const bool shown = Kind == TDecoder::Opaque && FShownWidth > 0 && FShownHeight > 0;
    bool started = false;
    struct TFullScaleAgain {
        TqvDCTStream* Stream = nullptr;
        ~TFullScaleAgain()
        {
            if (Stream)
                Stream->Decoder()->SetScale(0);
        }
    } fullScaleAgain;
    if (const int shift = shown ? ReducedShift(FShownWidth, FShownHeight) : 0; shift > 0)
        if (auto* dct = dynamic_cast<TqvDCTStream*>(DataStream())) {
            fullScaleAgain.Stream = dct;
            TqvDCTDecode* decoder = dct->Decoder();
            decoder->SetScale(shift);
            try {
                dct->Reset();
            } catch (...) {
                return false;
            }
            started = decoder->GetWidth() == w && decoder->GetHeight() == h && decoder->GetNumComps() == samples;
            if (started) {
                w = decoder->GetOutputWidth();
                h = decoder->GetOutputHeight();
            } else {
                decoder->SetScale(0);
            }
        }
    const int outW = shown ? std::min(w, FShownWidth) : w;
    const int outH = shown ? std::min(h, FShownHeight) : h;
    if (FullRows)
        *FullRows = outH;
    TqvRGB fill;
    fill.R = fill.G = fill.B = 0;
    if (Kind == TDecoder::Stencil && FState)
        FState->GetFillRGB(fill);
    // Colour keys are in raw sample values; 16-bit samples arrive as their high byte.
    const int bits = GetBitsPerComponent();
    const double keyScale = bits > 8 ? 1.0 / 256.0 : 1.0;
    const int keys = std::min(FColorKeyPairs, samples);
    // One sample per pixel of at most 8 bits: the colour of each of its values is converted once
    // (an Indexed or Separation space may run a function per conversion), pixels look it up.
    const bool single = comps == 1 && map->GetNumberOfBits() <= 8;
    const int maxSample = (1 << map->GetNumberOfBits()) - 1;
    std::vector<TqvRGB> rgbOf;
    std::vector<uint8_t> grayOf;
    if (single) {
        Bytes one(1);
        for (int v = 0; v <= maxSample; ++v) {
            one[0] = uint8_t(v);
            if (Kind == TDecoder::Stencil) {
                int64_t gray = 0;
                map->GetGray(one, 0, gray);
                grayOf.push_back(CompByte(gray));
            } else {
                TqvRGB rgb;
                if (map->GetColorSpace()) {
                    map->GetRGB(one, 0, rgb);
                } else {
                    int64_t gray = 0;
                    map->GetGray(one, 0, gray);
                    rgb.R = rgb.G = rgb.B = gray;
                }
                rgbOf.push_back(rgb);
            }
        }
    }
    // Samples past the line's end read as 0, values above the bit depth as its maximum.
    auto sampleAt = [&](const Bytes& Line, int X) {
        return size_t(X) < Line.size() ? std::min<int>(Line[size_t(X)], maxSample) : 0;
    };
    // Gray when every colour's three bytes agree, as the 32-bit pixels would show.
    const bool gray = GrayWhenGray && single && Kind == TDecoder::Opaque &&
                      std::all_of(rgbOf.begin(), rgbOf.end(), [](const TqvRGB& C) {
                          return CompByte(C.R) == CompByte(C.B) && CompByte(C.G) == CompByte(C.B);
                      });
    if (gray) {
        std::vector<uint8_t> grayOfSample;
        for (const TqvRGB& c : rgbOf)
            grayOfSample.push_back(CompByte(c.B));
        return DecodeRows(Out, w, h, 8, outW, outH, started, [&](uint8_t* Px, const Bytes& Line) {
            for (int x = 0; x < w; ++x)
                Px[x] = grayOfSample[size_t(sampleAt(Line, x))];
        });
    }
    if (Kind == TDecoder::Opaque && comps == 3 && samples == 3 && map->GetNumberOfBits() <= 8 &&
        map->IsRGBPerChannel()) {
        // Each channel's byte by its sample's value: a pixel is three lookups.
        uint8_t byteOf[3][256];
        Bytes three(3);
        for (int v = 0; v < 256; ++v) {
            three[0] = three[1] = three[2] = uint8_t(std::min(v, maxSample));
            TqvRGB rgb;
            map->GetRGB(three, 0, rgb);
            byteOf[0][v] = CompByte(rgb.R);
            byteOf[1][v] = CompByte(rgb.G);
            byteOf[2][v] = CompByte(rgb.B);
        }
        // Samples that are their own bytes (plain RGB) are only reordered.
        bool same = true;
        for (int v = 0; v < 256 && same; ++v)
            same = byteOf[0][v] == v && byteOf[1][v] == v && byteOf[2][v] == v;
        return DecodeRows(Out, w, h, 32, outW, outH, started, [&](uint8_t* Px, const Bytes& Line) {
            const uint8_t* s = Line.data();
            // The reader caps its rows: samples past the line's end read as 0.
            const int whole = int(std::min<size_t>(size_t(w), Line.size() / 3));
            int x = 0;
            if (same) {
                for (; x < whole; ++x, Px += 4, s += 3) {
                    Px[0] = s[2];
                    Px[1] = s[1];
                    Px[2] = s[0];
                    Px[3] = 255;
                }
            } else {
                for (; x < whole; ++x, Px += 4, s += 3) {
                    Px[0] = byteOf[2][s[2]];
                    Px[1] = byteOf[1][s[1]];
                    Px[2] = byteOf[0][s[0]];
                    Px[3] = 255;
                }
            }
            for (; x < w; ++x, Px += 4) {
                Px[0] = byteOf[2][0];
                Px[1] = byteOf[1][0];
                Px[2] = byteOf[0][0];
                Px[3] = 255;
            }
        });
    }
    // A colour key masks by alpha; the image stays an image, never a stencil.
    return DecodeRows(Out, w, h, 32, outW, outH, started, [&](uint8_t* Px, const Bytes& Line) {
        for (int x = 0; x < w; ++x, Px += 4) {
            if (Kind == TDecoder::Stencil) {
                int64_t gray = 0;
                if (!single)
                    map->GetGray(Line, x, gray);
                const uint8_t g = single ? grayOf[size_t(sampleAt(Line, x))] : CompByte(gray);
                if (g != 0) {
                    Px[0] = Px[1] = Px[2] = g;
                    Px[3] = 0;
                } else {
                    PutRGB(Px, fill, 255);
                }
                continue;
            }
            TqvRGB rgb;
            if (single) {
                rgb = rgbOf[size_t(sampleAt(Line, x))];
            } else if (map->GetColorSpace()) {
                map->GetRGB(Line, x * comps, rgb);
            } else {
                int64_t gray = 0;
                map->GetGray(Line, x * comps, gray);
                rgb.R = rgb.G = rgb.B = gray;
            }
            uint8_t alpha = 255;
            if (Kind == TDecoder::ColorKey && keys > 0) {
                bool inside = true;
                for (int k = 0; k < keys && inside; ++k) {
                    const size_t at = size_t(x) * size_t(samples) + size_t(k);
                    const double v = at < Line.size() ? Line[at] : 0;
                    inside = v >= std::floor(FColorKeyRange.MinRange[k] * keyScale) &&
                             v <= std::floor(FColorKeyRange.MaxRange[k] * keyScale);
                }
                if (inside)
                    alpha = 0;
            }
            PutRGB(Px, rgb, alpha);
        }
    });
}

template <typename TFill>
bool TqvPDImage::DecodeRows(TqvBitmap& Out, int W, int H, int Bits, int OutW, int OutH, bool Started, TFill Fill)
{
    if (OutW == W && OutH == H) {
        if (!Out.Reserve(W, H, Bits))
            return false;
        return ForEachRow(
            W, H, [&](int Rows) { return Out.SetHeight(Rows); },
            [&](int Y, const Bytes& Line) { Fill(Out.Row(Y), Line); }, Started);
    }
    // Each row is made whole, then averaged into the rows of Out it lies in; Out takes on each of
    // them as the rows it covers are all read.
    if (!Out.Reserve(OutW, OutH, Bits))
        return false;
    const int bytes = Bits / 8;
    // Its tables are of the source's width: a picture too wide for them is not drawn.
    std::optional<TRowAverager> averager;
    std::vector<uint8_t> row;
    try {
        averager.emplace(W, H, OutW, OutH, bytes);
        row.resize(size_t(W) * size_t(bytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    TRowAverager& average = *averager;
    bool taken = true;
    auto take = [&](int OutY, const uint8_t* Averaged) {
        if ((taken = taken && Out.SetHeight(OutY + 1)))
            std::memcpy(Out.Row(OutY), Averaged, size_t(OutW) * size_t(bytes));
    };
    const bool read = ForEachRow(
        W, H, [](int) { return true; },
        [&](int Y, const Bytes& Line) {
            Fill(row.data(), Line);
            average.AddRow(Y, row.data(), take);
        },
        Started);
    if (read)
        average.Flush(take);
    return read && taken && Out.Height() > 0;
}

bool TqvPDImage::DecodeExplicitMask(TqvBitmap& Out, int& FullRows)
{
    // A stencil mask paints where its value (after its /Decode) is 0; a mask that is a grey
    // image instead covers by its grey level, as a soft mask does (both common readers agree).
    TqvBitmap maskBits;
    TqvBitmap image;
    TqvPDImage* mask = GetMask();
    if (!mask->GrayBitmap(maskBits) || !DecodeColor(image, TDecoder::Opaque))
        return false;
    uint8_t (*const stencil)(const uint8_t*) = [](const uint8_t* m) { return uint8_t(m[0] == 0 ? 255 : 0); };
    uint8_t (*const grey)(const uint8_t*) = [](const uint8_t* m) { return m[0]; };
    return CutToMask(Out, image, GetHeight(), maskBits, mask->GetHeight(), mask->GetImageMask() ? stencil : grey,
                     FullRows);
}

bool TqvPDImage::GrayBitmap(TqvBitmap& Out)
{
    int w, h;
    if (!DecodableSize(w, h) || !Out.Reserve(w, h, 8))
        return false;
    TqvPDImageColorMap* map = GetColorMap();
    const int comps = map->GetNumberOfPixelComps() > 0 ? map->GetNumberOfPixelComps() : 1;
    return ForEachRow(w, h, [&](int Rows) { return Out.SetHeight(Rows); }, [&](int y, const Bytes& line) {
        uint8_t* row = Out.Row(y);
        for (int x = 0; x < w; ++x) {
            int64_t gray = 0;
            map->GetGray(line, x * comps, gray);
            row[x] = CompByte(gray);
        }
    });
}

bool TqvPDImage::DecodeSoftMask(TqvBitmap& Out, int& FullRows)
{
    TqvPDImage* soft = GetSoftMask();
    TqvBitmap maskBits;
    TqvBitmap image;
    if (!soft->GrayBitmap(maskBits) || !DecodeColor(image, TDecoder::Opaque))
        return false;
    soft->FSoftMaskRewind = true;
    if (!CutToMask(Out, image, GetHeight(), maskBits, soft->GetHeight(), [](const uint8_t* m) { return m[0]; },
                   FullRows))
        return false;
    // A matte belongs to a soft mask of the image's own size only; the peers ignore it on others.
    if (!FIsSMaskMatteColor || soft->GetWidth() != GetWidth() || soft->GetHeight() != GetHeight())
        return true;
    // Colours were premultiplied with the matte: take it out again.
    const auto& matte = soft->FSMaskMatteColour;
    for (int y = 0; y < Out.Height(); ++y) {
        uint8_t* px = Out.Row(y);
        for (int x = 0; x < Out.Width(); ++x, px += 4) {
            const int a = px[3];
            if (a == 0)
                continue;
            for (int c = 0; c < 3; ++c) {
                const double m = std::clamp(matte[2 - c], 0.0, 1.0) * 255.0;
                const double v = m + (px[c] - m) * 255.0 / a;
                px[c] = static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
            }
        }
    }
    return true;
}

bool TqvPDImage::CutToMask(TqvBitmap& Out, TqvBitmap& Image, int ImageRows, const TqvBitmap& Mask, int MaskRows,
                           uint8_t (*AlphaOf)(const uint8_t*), int& FullRows)
{
    // Each picture keeps its own resolution, as the peers draw them: the result has the finer of
    // the two each way and the coarser one's pixels repeated over it, so that a mask of a few
    // pixels cuts a photograph to its shape instead of into blocks. Past the pixels a decoded
    // image may hold, the larger picture alone sets the size.
    int w = std::max(Image.Width(), Mask.Width());
    int rows = std::max(ImageRows, MaskRows);
    // Crossed shapes (a wide image under a tall mask) would make a cut far larger than both.
    const int64_t larger = std::max(int64_t(Image.Width()) * ImageRows, int64_t(Mask.Width()) * MaskRows);
    if (int64_t(w) * rows > kMaxImagePixels || int64_t(w) * rows > 4 * larger) {
        const bool image = int64_t(Image.Width()) * ImageRows >= int64_t(Mask.Width()) * MaskRows;
        w = image ? Image.Width() : Mask.Width();
        rows = image ? ImageRows : MaskRows;
    }
    // It ends at the first row that the mask or the image did not reach.
    int h = 0;
    while (h < rows && Nearest(h, rows, ImageRows) < Image.Height() && Nearest(h, rows, MaskRows) < Mask.Height())
        ++h;
    if (h == 0)
        return false;
    std::vector<int> imageX(size_t(w), 0), maskX(size_t(w), 0);
    for (int x = 0; x < w; ++x) {
        imageX[size_t(x)] = Nearest(x, w, Image.Width());
        maskX[size_t(x)] = Nearest(x, w, Mask.Width());
    }
    if (w == Image.Width() && rows == ImageRows) {
        // The image's own pixels take the alpha: no second picture.
        for (int y = 0; y < h; ++y) {
            uint8_t* px = Image.Row(y);
            const uint8_t* mask = Mask.Row(Nearest(y, rows, MaskRows));
            for (int x = 0; x < w; ++x, px += 4)
                px[3] = AlphaOf(mask + maskX[size_t(x)]);
        }
        if (!Image.SetHeight(h))
            return false;
        Out = std::move(Image);
        FullRows = rows;
        return true;
    }
    if (!Out.Allocate(w, h, 32))
        return false;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = Image.Row(Nearest(y, rows, ImageRows));
        const uint8_t* mask = Mask.Row(Nearest(y, rows, MaskRows));
        uint8_t* px = Out.Row(y);
        for (int x = 0; x < w; ++x, px += 4) {
            const uint8_t* from = src + size_t(imageX[size_t(x)]) * 4;
            px[0] = from[0];
            px[1] = from[1];
            px[2] = from[2];
            px[3] = AlphaOf(mask + maskX[size_t(x)]);
        }
    }
    FullRows = rows;
    return true;
}

void TqvPDImage::SaveToStream(TStream& Stream)
{
    if (GetWidth() == -1)
        return;
    TqvBitmap bitmap;
    Stream.SetPosition(0);
    int w, h;
    if (DecodableSize(w, h) && Decode32(bitmap, ChooseDecoder(true)))
        bitmap.WriteBmp(Stream, bitmap.BitsPerPixel() == 32);
}

void TqvPDImage::SaveToStream(TStream& Stream, bool JpegAsJpeg, TqvOutFormat& OutFormat)
{
    Stream.SetPosition(0);
    TqvPDColorSpace* space = GetColorSpace();
    const bool keepJpeg = JpegAsJpeg && GetImageType() == stDCT &&
                          (GetBitsPerComponent() == 1 || (space && space->GetNoOfComps() == 3));
    if (keepJpeg && !FIsInlineImage) {
        if (CopyJpeg(Stream))
            OutFormat = ofJPEG;
    } else if (!keepJpeg && GetBitsPerComponent() == 1 && SampleComps() == 1 && !GetImageMask() &&
               (!space || space->GetMode() != csIndexed)) {
        if (WritePbm(Stream))
            OutFormat = ofPBM;
    } else {
        TqvBitmap bitmap;
        int w, h;
        if (DecodableSize(w, h) && DecodeColor(bitmap, TDecoder::Opaque)) {
            bitmap.WriteBmp(Stream, false);
            if (!keepJpeg)
                OutFormat = ofBMP;
        }
    }
    Stream.SetPosition(0);
}

bool TqvPDImage::WritePbm(TStream& Stream)
{
    int w, h;
    if (!DecodableSize(w, h))
        return false;
    // PBM's 1 is black; a sample 1 is white unless /Decode turns it round.
    TqvPDImageColorMap* map = GetColorMap();
    const uint8_t flip = map->GetDecodeLow(0) > map->GetDecodeHigh(0) ? 0x00 : 0xFF;
    const int rowBytes = (w + 7) / 8;
    Bytes rows;
    TqvStream* data = DataStream();
    int done = 0;
    try {
        data->Reset();
        // The packed rows read as bytes: short data ends the picture as it ends a bitmap.
        TqvPDImageStream reader(data, rowBytes, 1, 8);
        reader.Reset();
        done = ReadRows(reader, h, [](int) { return true; }, [&](int, const Bytes& line) {
            for (int i = 0; i < rowBytes; ++i)
                rows.push_back(static_cast<uint8_t>(line[size_t(i)] ^ flip));
        });
        data->Close();
    } catch (...) {
        return false;
    }
    if (done <= 0)
        return false;
    char head[64];
    const int n = std::snprintf(head, sizeof head, "P4\r%d %d\r", w, done);
    Stream.Write(head, n);
    Stream.Write(rows.data(), int64_t(rows.size()));
    return true;
}

bool TqvPDImage::CopyJpeg(TStream& Stream)
{
    auto* dct = dynamic_cast<TqvFilterStream*>(DataStream());
    TqvStream* raw = dct ? dct->GetNextStream() : nullptr;
    if (!raw)
        return false;
    try {
        raw->Reset();
        int c = raw->GetChar();
        while (c == '\r' || c == '\n')
            c = raw->GetChar();
        Bytes buffer;
        for (uint64_t count = 0; c >= 0 && count < kMaxPassThroughBytes; ++count, c = raw->GetChar()) {
            buffer.push_back(static_cast<uint8_t>(c));
            if (buffer.size() >= 65536) {
                Stream.Write(buffer.data(), int64_t(buffer.size()));
                buffer.clear();
            }
        }
        Stream.Write(buffer.data(), int64_t(buffer.size()));
        raw->Close();
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace qv
