#include "graphics/PDImage.h"

#include <algorithm>
#include <bit>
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

// The rows of one picture's data one at a time, up to Rows. Data that ends short ends the rows
// there, so what is made stays within what the data holds; only when no more rows are missing
// than were read are they padded as the reader pads (samples of 255), as pdftoppm draws them.
class TRowPuller {
public:
    TRowPuller(TqvPDImageStream& Reader, int Rows) : FReader(Reader), FRows(Rows) {}
    // The next row, nullptr once the rows are over.
    const Bytes* Next()
    {
        if (FMade >= FRows)
            return nullptr;
        if (!FEnded) {
            const Bytes& line = FReader.GetLine();
            if (FReader.GetLineDataBytes() > 0) {
                ++FMade;
                if (FReader.GetSourceEnded())
                    End();
                return &line;
            }
            End();
        }
        if (!FPad)
            return nullptr;
        ++FMade;
        return &FReader.GetLine();
    }
    // Rows handed out so far.
    int Made() const { return FMade; }

private:
    void End()
    {
        FEnded = true;
        FPad = FMade > 0 && FRows - FMade <= FMade;
    }
    TqvPDImageStream& FReader;
    int FRows;
    int FMade = 0;
    bool FEnded = false;
    bool FPad = false;
};

// Fn(y, samples) for the rows of Reader's data, up to Rows, as TRowPuller ends them; Take(n) first
// makes room for n rows (false fails the whole). The rows done; -1 when Take failed.
template <typename TTake, typename TFn> int ReadRows(TqvPDImageStream& Reader, int Rows, TTake Take, TFn Fn)
{
    TRowPuller rows(Reader, Rows);
    while (const Bytes* line = rows.Next()) {
        const int y = rows.Made() - 1;
        if (!Take(y + 1))
            return -1;
        Fn(y, *line);
    }
    return rows.Made();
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
                // A few pixels to a column (a picture made a little smaller) are summed at once.
                if (count < 16) {
                    for (size_t i = 0; i < count; i += C)
                        for (int k = 0; k < C; ++k)
                            whole[k] += from[i + size_t(k)];
                }
                for (size_t done = count < 16 ? count : 0; done < count;) {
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

// Sets a JPEG decoder read at a reduced scale back to full scale.
struct TFullScaleAgain {
    TqvDCTStream* Stream = nullptr;
    ~TFullScaleAgain()
    {
        if (Stream)
            Stream->Decoder()->SetScale(0);
    }
};

// Rows of W x H pixels (Bits 8 or 32) made one by one into Out: as they are, or averaged down
// to OutW x OutH as they come. Rows with alpha (Alpha) are averaged by their premultiplied
// colours, so that what a transparent pixel holds does not bleed into its neighbours.
class TRowSink {
public:
    explicit TRowSink(TqvBitmap& Out) : FOut(Out) {}

    // False when the room cannot be had. Room is taken for the output rows that Rows of the H
    // source rows make.
    bool Start(int W, int H, int Bits, int OutW, int OutH, bool Alpha, int Rows)
    {
        FBytes = Bits / 8;
        FAlpha = Alpha && FBytes == 4;
        FOutW = OutW;
        const int made = Rows >= H ? OutH : int(std::min<int64_t>(OutH, int64_t(Rows) * OutH / H + 2));
        if (OutW == W && OutH == H)
            return FOut.Reserve(W, made, Bits);
        if (!FOut.Reserve(OutW, made, Bits))
            return false;
        // Its tables are of the source's width: a picture too wide for them is not drawn.
        try {
            FAverager.emplace(W, H, OutW, OutH, FBytes);
            FRow.resize(size_t(W) * size_t(FBytes));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Room for row Y (rows come in order): false fails the whole.
    bool Take(int Y) { return FAverager || FOut.SetHeight(Y + 1); }
    // Where row Y is made, after Take(Y).
    uint8_t* Row(int Y) { return FAverager ? FRow.data() : FOut.Row(Y); }
    // Row Y is made.
    void Put(int Y)
    {
        if (!FAverager)
            return;
        if (FAlpha)
            for (uint8_t *px = FRow.data(), *end = px + FRow.size(); px < end; px += 4)
                if (const int a = px[3]; a != 255)
                    for (int c = 0; c < 3; ++c)
                        px[c] = uint8_t((px[c] * a + 127) / 255);
        FAverager->AddRow(Y, FRow.data(), [this](int OutY, const uint8_t* Averaged) { TakeAveraged(OutY, Averaged); });
    }
    // Read: some rows were made. True when Out holds rows.
    bool Finish(bool Read)
    {
        if (!FAverager)
            return Read;
        if (Read)
            FAverager->Flush([this](int OutY, const uint8_t* Averaged) { TakeAveraged(OutY, Averaged); });
        return Read && FTaken && FOut.Height() > 0;
    }

private:
    void TakeAveraged(int OutY, const uint8_t* Averaged)
    {
        if (!(FTaken = FTaken && FOut.SetHeight(OutY + 1)))
            return;
        uint8_t* row = FOut.Row(OutY);
        std::memcpy(row, Averaged, size_t(FOutW) * size_t(FBytes));
        if (FAlpha)
            for (uint8_t *px = row, *end = row + size_t(FOutW) * 4; px < end; px += 4) {
                const int a = px[3];
                for (int c = 0; c < 3; ++c)
                    px[c] = a == 0 ? 0 : uint8_t(std::min(255, (px[c] * 255 + a / 2) / a));
            }
    }

    TqvBitmap& FOut;
    std::optional<TRowAverager> FAverager;
    std::vector<uint8_t> FRow;
    int FBytes = 4;
    int FOutW = 0;
    bool FAlpha = false;
    bool FTaken = true;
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
    // The whole picture is never held: its pixels are bounded where it is made (OutputSize).
    return W <= kMaxImagePixels && H <= kMaxImagePixels && int64_t(W) * H <= kMaxDeclaredPixels;
}

bool TqvPDImage::WholeSize(int& W, int& H)
{
    return DecodableSize(W, H) && int64_t(W) * H <= kMaxImagePixels;
}

bool TqvPDImage::SizeBeyondBound()
{
    const int64_t w = GetWidth(), h = GetHeight();
    return DataStream() && w > 0 && h > 0 && (w > kMaxImagePixels || h > kMaxImagePixels || w * h > kMaxDeclaredPixels);
}

int TqvPDImage::ReaderBits()
{
    return GetBitsPerComponent() == -1 ? 1 : GetBitsPerComponent();
}

bool TqvPDImage::NaturalSize(TDecoder Kind, int& W, int& H)
{
    if (!DecodableSize(W, H))
        return false;
    TqvPDImage* mask = Kind == TDecoder::SoftMask ? GetSoftMask() : Kind == TDecoder::ExplicitMask ? GetMask() : nullptr;
    if (!mask)
        return true;
    int mw, mh;
    if (!mask->DecodableSize(mw, mh))
        return false;
    // Each picture keeps its own resolution, as the peers draw them: the finer of the two each
    // way, so that a mask of a few pixels cuts a photograph to its shape instead of into blocks.
    // Crossed shapes (a wide image under a tall mask) would make a cut far larger than both: the
    // larger picture alone sets the size then.
    const int64_t image = int64_t(W) * H, masked = int64_t(mw) * mh;
    if (int64_t(std::max(W, mw)) * std::max(H, mh) > 4 * std::max(image, masked)) {
        if (masked > image)
            W = mw, H = mh;
        return true;
    }
    W = std::max(W, mw);
    H = std::max(H, mh);
    return true;
}

void TqvPDImage::OutputSize(int W, int H, int& OutW, int& OutH)
{
    // A picture shown on more than two thirds of its own pixels each way keeps them: drawn, they are
    // smoothed as well as averaged would be, and the same pixels serve it at every larger size.
    const bool shown = FShownWidth > 0 && FShownHeight > 0 &&
                       (int64_t(W) * 2 > int64_t(FShownWidth) * 3 || int64_t(H) * 2 > int64_t(FShownHeight) * 3);
    // No record holds a longer side (and the averager's tables are of the width made).
    constexpr int kMaxMadeSide = 1 << 16;
    OutW = std::min(shown ? std::min(W, FShownWidth) : W, kMaxMadeSide);
    OutH = std::min(shown ? std::min(H, FShownHeight) : H, kMaxMadeSide);
    if (const int64_t pixels = int64_t(OutW) * OutH; pixels > kMaxImagePixels) {
        // Shown on more pixels than a picture is made with (or on a size not known): as many as
        // it may have, in its shape.
        const double f = std::sqrt(double(kMaxImagePixels) / double(pixels));
        OutW = std::max(1, int(OutW * f));
        OutH = std::max(1, int(OutH * f));
        while (int64_t(OutW) * OutH > kMaxImagePixels)
            (OutW >= OutH ? OutW : OutH) -= 1;
    }
    FBitmapReduced = OutW < W || OutH < H;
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
        TqvPDImageStream reader(data, W, SampleComps(), ReaderBits());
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
    return SaveToBitmap(OutBitmap, GrayWhenGray, ShownWidth, ShownHeight, 1);
}

bool TqvPDImage::SaveToBitmap(TqvBitmap& OutBitmap, bool GrayWhenGray, int ShownWidth, int ShownHeight,
                              double RowShare)
{
    OutBitmap.Reuse();
    FBitmapFullHeight = 0;
    FBitmapReduced = false;
    int w, h;
    if (!DecodableSize(w, h))
        return false;
    // Failures depend on the object alone: a page that shows it again does not decode it again.
    const bool indirect = FParentDoc && !FBaseObject->IsDirect();
    const TqvObjNum number(FBaseObject->GetObjNumber());
    const TqvGenNum generation(FBaseObject->GetGenNumber());
    if (indirect && FParentDoc->IsFailedImage(number, generation))
        return false;
    const TDecoder kind = ChooseDecoder(false);
    FShownWidth = std::max(ShownWidth, 0);
    FShownHeight = std::max(ShownHeight, 0);
    FRowShare = std::isfinite(RowShare) ? std::clamp(RowShare, 0.0, 1.0) : 1.0;
    const bool ok = Decode32(OutBitmap, kind, GrayWhenGray);
    FShownWidth = FShownHeight = 0;
    FRowShare = 1;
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

std::shared_ptr<const TqvDecodedImage> TqvPDImage::DecodedPicture(bool GrayWhenGray, int ShownWidth, int ShownHeight,
                                                                  double RowShare)
{
    // In eighths of the picture, rounded up, so that views that move a little share what was made.
    const int eighths = std::isfinite(RowShare) && RowShare < 1 ? std::max(1, int(std::ceil(RowShare * 8))) : 8;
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
        // The key holds what the pixels depend on: the size they are made at, whatever it was
        // shown on.
        const TDecoder kind = ChooseDecoder(false);
        int natW = 0, natH = 0;
        if (NaturalSize(kind, natW, natH)) {
            FShownWidth = std::max(ShownWidth, 0);
            FShownHeight = std::max(ShownHeight, 0);
            OutputSize(natW, natH, key.ShownWidth, key.ShownHeight);
            FShownWidth = FShownHeight = 0;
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
        // The whole picture, or a part of more rows, serves a part of fewer.
        for (int e = 8; e >= eighths; --e) {
            key.RowEighths = e;
            if (auto kept = cache->Find(key, FBaseObject)) {
                FBitmapFullHeight = kept->FullRows;
                FBitmapReduced = kept->Reduced;
                return kept;
            }
        }
        key.RowEighths = eighths;
    }
    auto picture = std::make_shared<TqvDecodedImage>();
    if (!SaveToBitmap(picture->Bitmap, GrayWhenGray, ShownWidth, ShownHeight, eighths / 8.0) ||
        picture->Bitmap.Empty())
        return nullptr;
    picture->FullRows = FBitmapFullHeight;
    picture->Reduced = FBitmapReduced;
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
        ok = GrayBitmap(Out, full);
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

bool TqvPDImage::DecodeColor(TqvBitmap& Out, TDecoder Kind, bool GrayWhenGray, int* FullRows)
{
    int w, h;
    // Samples in a colour space that nothing resolves have no colours: the image is left out
    // (other readers leave it too) and the page goes on. JPX data names its own space.
    if (!DecodableSize(w, h) || (ColorSpaceUnknown() && GetImageType() != stJPX))
        return false;
    // What remains more than shown is averaged down row by row as it is read, so that the whole
    // picture is never held.
    bool started = false;
    TFullScaleAgain fullScaleAgain;
    if (Kind == TDecoder::Opaque && !StartReduced(w, h, started, fullScaleAgain.Stream))
        return false;
    int outW, outH;
    OutputSize(w, h, outW, outH);
    FBitmapReduced = FBitmapReduced || started;
    if (FullRows)
        *FullRows = outH;
    int bits = 32;
    TRowFill fill;
    if (!MakeColorRows(Kind, GrayWhenGray, w, bits, fill))
        return false;
    // Stencils and colour keys make alpha.
    return DecodeRows(Out, w, h, bits, outW, outH, Kind != TDecoder::Opaque, started, fill);
}

bool TqvPDImage::StartReduced(int& W, int& H, bool& Started, TqvDCTStream*& Reduced)
{
    Started = false;
    const int shift = FShownWidth > 0 && FShownHeight > 0 ? ReducedShift(FShownWidth, FShownHeight) : 0;
    auto* dct = shift > 0 ? dynamic_cast<TqvDCTStream*>(DataStream()) : nullptr;
    if (!dct)
        return true;
    Reduced = dct;
    TqvDCTDecode* decoder = dct->Decoder();
    decoder->SetScale(shift);
    try {
        dct->Reset();
    } catch (...) {
        return false;
    }
    Started = decoder->GetWidth() == W && decoder->GetHeight() == H && decoder->GetNumComps() == SampleComps();
    if (Started) {
        W = decoder->GetOutputWidth();
        H = decoder->GetOutputHeight();
    } else {
        decoder->SetScale(0);
    }
    return true;
}

bool TqvPDImage::MakeColorRows(TDecoder Kind, bool GrayWhenGray, int W, int& Bits, TRowFill& Fill)
{
    TqvPDImageColorMap* map = GetColorMap();
    const int comps = std::max(map->GetNumberOfPixelComps(), 1);
    const int samples = SampleComps();
    TqvRGB fill;
    fill.R = fill.G = fill.B = 0;
    if (Kind == TDecoder::Stencil && FState)
        FState->GetFillRGB(fill);
    // Colour keys are in raw sample values; 16-bit samples arrive as their high byte.
    const int bits = GetBitsPerComponent();
    const double keyScale = bits > 8 ? 1.0 / 256.0 : 1.0;
    const int keys = std::min(FColorKeyPairs, samples);
    const TqvColorKeyRange range = FColorKeyRange;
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
    auto sampleAt = [maxSample](const Bytes& Line, int X) {
        return size_t(X) < Line.size() ? std::min<int>(Line[size_t(X)], maxSample) : 0;
    };
    // Gray when every colour's three bytes agree, as the 32-bit pixels would show.
    const bool gray = GrayWhenGray && single && Kind == TDecoder::Opaque &&
                      std::all_of(rgbOf.begin(), rgbOf.end(), [](const TqvRGB& C) {
                          return CompByte(C.R) == CompByte(C.B) && CompByte(C.G) == CompByte(C.B);
                      });
    if (gray) {
        // Every byte a sample can hold, values above the bit depth read as its maximum.
        std::array<uint8_t, 256> grayOfByte{};
        for (int v = 0; v < 256; ++v)
            grayOfByte[size_t(v)] = CompByte(rgbOf[size_t(std::min(v, maxSample))].B);
        bool same = true;
        for (int v = 0; v < 256 && same; ++v)
            same = grayOfByte[size_t(v)] == v;
        Bits = 8;
        // A scan's rows are many: a table look-up a pixel, or a copy when the samples are the grays.
        Fill = [W, same, grayOfByte](uint8_t* Px, const Bytes& Line) {
            const size_t n = std::min(size_t(W), Line.size());
            if (same)
                std::memcpy(Px, Line.data(), n);
            else
                for (size_t x = 0; x < n; ++x)
                    Px[x] = grayOfByte[Line[x]];
            std::fill(Px + n, Px + size_t(W), grayOfByte[0]);
        };
        return true;
    }
    Bits = 32;
    if (Kind == TDecoder::Opaque && comps == 3 && samples == 3 && map->GetNumberOfBits() <= 8 &&
        map->IsRGBPerChannel()) {
        // Each channel's byte by its sample's value: a pixel is three lookups.
        std::array<std::array<uint8_t, 256>, 3> byteOf;
        Bytes three(3);
        for (int v = 0; v < 256; ++v) {
            three[0] = three[1] = three[2] = uint8_t(std::min(v, maxSample));
            TqvRGB rgb;
            map->GetRGB(three, 0, rgb);
            byteOf[0][size_t(v)] = CompByte(rgb.R);
            byteOf[1][size_t(v)] = CompByte(rgb.G);
            byteOf[2][size_t(v)] = CompByte(rgb.B);
        }
        // Samples that are their own bytes (plain RGB) are only reordered.
        bool same = true;
        for (int v = 0; v < 256 && same; ++v)
            same = byteOf[0][size_t(v)] == v && byteOf[1][size_t(v)] == v && byteOf[2][size_t(v)] == v;
        Fill = [W, same, byteOf](uint8_t* Px, const Bytes& Line) {
            const uint8_t* s = Line.data();
            // The reader caps its rows: samples past the line's end read as 0.
            const int whole = int(std::min<size_t>(size_t(W), Line.size() / 3));
            int x = 0;
            if (same) {
                // Four bytes read and one written a pixel (the last pixel alone, not to read past
                // the line).
                if constexpr (std::endian::native == std::endian::little)
                    for (; x + 1 < whole; ++x, Px += 4, s += 3) {
                        uint32_t rgb;
                        std::memcpy(&rgb, s, 4);
                        rgb = (__builtin_bswap32(rgb) >> 8) | 0xFF000000u;
                        std::memcpy(Px, &rgb, 4);
                    }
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
            for (; x < W; ++x, Px += 4) {
                Px[0] = byteOf[2][0];
                Px[1] = byteOf[1][0];
                Px[2] = byteOf[0][0];
                Px[3] = 255;
            }
        };
        return true;
    }
    // A colour key masks by alpha; the image stays an image, never a stencil.
    Fill = [=](uint8_t* Px, const Bytes& Line) {
        for (int x = 0; x < W; ++x, Px += 4) {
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
                    inside = v >= std::floor(range.MinRange[size_t(k)] * keyScale) &&
                             v <= std::floor(range.MaxRange[size_t(k)] * keyScale);
                }
                if (inside)
                    alpha = 0;
            }
            PutRGB(Px, rgb, alpha);
        }
    };
    return true;
}

TqvPDImage::TRowFill TqvPDImage::MakeGrayRows(int W)
{
    TqvPDImageColorMap* map = GetColorMap();
    const int comps = std::max(map->GetNumberOfPixelComps(), 1);
    if (comps == 1 && map->GetNumberOfBits() <= 8) {
        // One sample a pixel: each value's gray once, pixels look it up.
        const int maxSample = (1 << map->GetNumberOfBits()) - 1;
        std::array<uint8_t, 256> grayOf{};
        Bytes one(1);
        for (int v = 0; v <= maxSample; ++v) {
            one[0] = uint8_t(v);
            int64_t gray = 0;
            map->GetGray(one, 0, gray);
            grayOf[size_t(v)] = CompByte(gray);
        }
        for (int v = maxSample + 1; v < 256; ++v)
            grayOf[size_t(v)] = grayOf[size_t(maxSample)];
        return [W, grayOf](uint8_t* Px, const Bytes& Line) {
            const int whole = int(std::min<size_t>(size_t(W), Line.size()));
            for (int x = 0; x < whole; ++x)
                Px[x] = grayOf[Line[size_t(x)]];
            for (int x = whole; x < W; ++x)
                Px[x] = grayOf[0];
        };
    }
    return [W, comps, map](uint8_t* Px, const Bytes& Line) {
        for (int x = 0; x < W; ++x) {
            int64_t gray = 0;
            map->GetGray(Line, x * comps, gray);
            Px[x] = CompByte(gray);
        }
    };
}

bool TqvPDImage::DecodeRows(TqvBitmap& Out, int W, int H, int Bits, int OutW, int OutH, bool Alpha, bool Started,
                            const TRowFill& Fill)
{
    // Only the rows shown are read (and the rest of the data not decoded): the last output row
    // they reach is made whole, and smoothing reads two more.
    int rows = H;
    if (FRowShare < 1)
        rows = int(std::min<int64_t>(H, int64_t(std::ceil(H * std::max(FRowShare, 0.0))) + 2 +
                                            (int64_t(H) + OutH - 1) / std::max(OutH, 1) * 3));
    TRowSink sink(Out);
    if (!sink.Start(W, H, Bits, OutW, OutH, Alpha, rows))
        return false;
    const bool read = ForEachRow(
        W, rows, [&](int Rows) { return sink.Take(Rows - 1); },
        [&](int Y, const Bytes& Line) {
            Fill(sink.Row(Y), Line);
            sink.Put(Y);
        },
        Started);
    return sink.Finish(read);
}

bool TqvPDImage::DecodeExplicitMask(TqvBitmap& Out, int& FullRows)
{
    // A stencil mask paints where its value (after its /Decode) is 0; a mask that is a grey
    // image instead covers by its grey level, as a soft mask does (both common readers agree).
    TqvPDImage* mask = GetMask();
    return DecodeMasked(Out, *mask, mask->GetImageMask(), nullptr, FullRows);
}

bool TqvPDImage::GrayBitmap(TqvBitmap& Out, int& FullRows)
{
    int w, h, outW, outH;
    if (!DecodableSize(w, h))
        return false;
    OutputSize(w, h, outW, outH);
    FullRows = outH;
    return DecodeRows(Out, w, h, 8, outW, outH, false, false, MakeGrayRows(w));
}

bool TqvPDImage::DecodeSoftMask(TqvBitmap& Out, int& FullRows)
{
    TqvPDImage* soft = GetSoftMask();
    // A matte belongs to a soft mask of the image's own size only; the peers ignore it on others.
    const bool matte = FIsSMaskMatteColor && soft->GetWidth() == GetWidth() && soft->GetHeight() == GetHeight();
    const bool ok = DecodeMasked(Out, *soft, false, matte ? &soft->FSMaskMatteColour : nullptr, FullRows);
    soft->FSoftMaskRewind = true;
    return ok;
}

bool TqvPDImage::DecodeMasked(TqvBitmap& Out, TqvPDImage& Mask, bool Stencil, const PDImage::TqvArrayOfDouble* Matte,
                              int& FullRows)
{
    int iw, ih, mw, mh, w, rows;
    if (!DecodableSize(iw, ih) || (ColorSpaceUnknown() && GetImageType() != stJPX) || !Mask.DecodableSize(mw, mh) ||
        !NaturalSize(ChooseDecoder(false), w, rows))
        return false;
    int outW, outH;
    OutputSize(w, rows, outW, outH);
    FullRows = outH;
    // The image's part of a JPEG may come at the decoder's reduced scale, as an opaque one does.
    bool started = false;
    TFullScaleAgain fullScaleAgain;
    if (!StartReduced(iw, ih, started, fullScaleAgain.Stream))
        return false;
    FBitmapReduced = FBitmapReduced || started;
    int bits = 32;
    TRowFill color;
    if (!MakeColorRows(TDecoder::Opaque, false, iw, bits, color))
        return false;
    // The mask's rows as alpha: a stencil covers where its value is 0.
    const TRowFill grayRows = Mask.MakeGrayRows(mw);
    const TRowFill alpha = [&grayRows, Stencil, mw](uint8_t* Px, const Bytes& Line) {
        grayRows(Px, Line);
        if (Stencil)
            for (int x = 0; x < mw; ++x)
                Px[x] = Px[x] == 0 ? 255 : 0;
    };
    // Colours were premultiplied with the matte: it is taken out again.
    double matte[3] = {0, 0, 0};
    if (Matte)
        for (int c = 0; c < 3; ++c)
            matte[c] = std::clamp((*Matte)[size_t(2 - c)], 0.0, 1.0) * 255.0;
    std::vector<int> imageX, maskX;
    std::vector<uint8_t> imageRow, maskRow;
    try {
        imageX.resize(size_t(w));
        maskX.resize(size_t(w));
        imageRow.resize(size_t(iw) * 4);
        maskRow.resize(size_t(mw));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int x = 0; x < w; ++x) {
        imageX[size_t(x)] = Nearest(x, w, iw) * 4;
        maskX[size_t(x)] = Nearest(x, w, mw);
    }
    TRowSink sink(Out);
    if (!sink.Start(w, rows, 32, outW, outH, true, rows))
        return false;
    TqvStream* imageData = DataStream();
    TqvStream* maskData = Mask.DataStream();
    auto close = [&]() {
        imageData->Close();
        maskData->Close();
    };
    int y = 0;
    try {
        TqvPDImageStream imageReader(imageData, iw, SampleComps(), ReaderBits());
        TqvPDImageStream maskReader(maskData, mw, Mask.SampleComps(), Mask.ReaderBits());
        if (!started)
            imageReader.Reset();
        maskReader.Reset();
        TRowPuller imageRows(imageReader, ih), maskRows(maskReader, mh);
        // Each row of the result takes the nearest row of each; the rows between are read past.
        auto reach = [](TRowPuller& Rows, int Row, const TRowFill& Make, uint8_t* Into) {
            while (Rows.Made() <= Row) {
                const Bytes* line = Rows.Next();
                if (!line)
                    return false;
                if (Rows.Made() == Row + 1)
                    Make(Into, *line);
            }
            return true;
        };
        for (; y < rows; ++y) {
            if (!reach(imageRows, Nearest(y, rows, ih), color, imageRow.data()) ||
                !reach(maskRows, Nearest(y, rows, mh), alpha, maskRow.data()))
                break;
            if (!sink.Take(y)) {
                close();
                return false;
            }
            uint8_t* px = sink.Row(y);
            for (int x = 0; x < w; ++x, px += 4) {
                const uint8_t* from = imageRow.data() + imageX[size_t(x)];
                const int a = maskRow[size_t(maskX[size_t(x)])];
                px[3] = uint8_t(a);
                if (!Matte || a == 0) {
                    px[0] = from[0];
                    px[1] = from[1];
                    px[2] = from[2];
                    continue;
                }
                for (int c = 0; c < 3; ++c)
                    px[c] = uint8_t(std::clamp(std::nearbyint(matte[c] + (from[c] - matte[c]) * 255.0 / a), 0.0, 255.0));
            }
            sink.Put(y);
        }
        close();
    } catch (...) {
        // A broken filter chain fails this image, never the page.
        close();
        return false;
    }
    return sink.Finish(y > 0);
}

void TqvPDImage::SaveToStream(TStream& Stream)
{
    if (GetWidth() == -1)
        return;
    TqvBitmap bitmap;
    Stream.SetPosition(0);
    int w, h;
    if (WholeSize(w, h) && Decode32(bitmap, ChooseDecoder(true)))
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
        if (WholeSize(w, h) && DecodeColor(bitmap, TDecoder::Opaque)) {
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
    if (!WholeSize(w, h))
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
