// The JBIG2 decoder front: copies the filter input and the globals, decodes the page on the first
// byte asked for, and delivers it packed, row by row, with 1 meaning white.
#pragma once

#include <memory>

#include "core/DecodeIntf.h"
#include "core/Stream.h"
#include "filters/JBIG2Document.h"

namespace qv {

// An embedded JBIG2 stream with its optional globals, and the bitmap of one of its pages.
class TqvJBIG2 {
public:
    TqvJBIG2() = default;

    void Load(std::shared_ptr<const Bytes> AStream);
    // The global segments of an embedded globals stream.
    std::shared_ptr<TqvJBIG2Globals> ProcessGlobals(std::shared_ptr<const Bytes> AGlobalsInput);
    void SetGlobals(std::shared_ptr<TqvJBIG2Globals> AGlobals);
    // The page's bitmap, rows of (width + 7) / 8 bytes, 1 bits black; empty without a page.
    // Raises TqvJBIG2Exception (and std::bad_alloc) on failure.
    void GetDecodedData(Bytes& AByteArray);

    int GetPageCount();
    int64_t GetWidth2();
    int64_t GetHieght2();
    bool GetIsWhiteHigh() const { return FWhiteHigh; }
    void SetIsWHiteHigh(bool AValue) { FWhiteHigh = AValue; }
    // 1 after construction; a page number that is not held falls back to the lowest one held.
    int GetImageIndex() const { return FImageindex; }
    void SetImageIndex(int AValue) { FImageindex = AValue; }

private:
    TqvJBIG2Document& GetDocument();
    TqvJBIG2Page* GetPage();

    bool FIsEmbedded = true;
    bool FWhiteHigh = false;
    std::unique_ptr<TqvJBIG2Document> FDocument;
    std::shared_ptr<TqvJBIG2Globals> FGlobals;
    std::shared_ptr<const Bytes> FInputStream;
    int FImageindex = 1;
};

class TqvJBIG2Decoder : public TqvDecode {
public:
    // Copies JBIG2Stream (and GlobalCTX when not nullptr) at once; decodes nothing yet.
    TqvJBIG2Decoder(TqvStream* JBIG2Stream, TqvStream* GlobalCTX, bool IsBlackHigh);

    int GetChar() override;
    int LookChar() override;
    int ReadRawChar() override;
    int64_t GetPosition() override { return FBytePos; }
    // Delivers from the start again; the decoded page stays (after Close it is decoded again).
    void Reset() override
    {
        FBytePos = 0;
        FRawPos = 0;
        FClosed = false;
    }
    // Gives back the decoded page and its segments: the stream object stays in the document
    // after its picture is drawn. The data ends until the next Reset.
    void Close() override;
    // The decoded page, or what made it, is held.
    bool HoldsPage() const { return FIsDecoded || !FbyteArray.empty(); }

    // Moves the delivery position on by ACount bytes.
    void Advance(int64_t ACount) { FBytePos += ACount; }
    // The decoded page without the complement (decodes on the first call).
    const Bytes& DecodedPage();
    bool IsBlackHigh() const { return FIsBlackHigh; }

private:
    static std::shared_ptr<const Bytes> ReadSourceStream(TqvStream* AStream);
    void DecodeImage();

    std::shared_ptr<const Bytes> FJBIG2Stream;
    std::shared_ptr<const Bytes> FGlobalCTX;
    bool FIsBlackHigh;
    bool FIsDecoded = false;
    bool FClosed = false;
    TqvJBIG2 Fjbig;
    Bytes FbyteArray;
    int64_t FBytePos = 0;
    int64_t FRawPos = 0;
};

} // namespace qv
