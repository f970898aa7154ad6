#include "filters/JBIG2DecodeXIE.h"

#include <new>

namespace qv {

void TqvJBIG2::Load(std::shared_ptr<const Bytes> AStream)
{
    FInputStream = std::move(AStream);
    FDocument.reset();
}

std::shared_ptr<TqvJBIG2Globals> TqvJBIG2::ProcessGlobals(std::shared_ptr<const Bytes> AGlobalsInput)
{
    TqvJBIG2Document globals(std::move(AGlobalsInput), true);
    return globals.GetGlobalSegments();
}

void TqvJBIG2::SetGlobals(std::shared_ptr<TqvJBIG2Globals> AGlobals)
{
    FGlobals = std::move(AGlobals);
    FDocument.reset();
}

TqvJBIG2Document& TqvJBIG2::GetDocument()
{
    if (!FDocument)
        FDocument = std::make_unique<TqvJBIG2Document>(FInputStream, FIsEmbedded, FGlobals);
    return *FDocument;
}

TqvJBIG2Page* TqvJBIG2::GetPage()
{
    TqvJBIG2Document& doc = GetDocument();
    TqvJBIG2Page* page = doc.GetPage(static_cast<uint32_t>(FImageindex));
    return page ? page : doc.GetPage(doc.FirstPageNumber());
}

void TqvJBIG2::GetDecodedData(Bytes& AByteArray)
{
    AByteArray.clear();
    TqvJBIG2Page* page = GetPage();
    if (!page)
        return;
    if (TqvImageBitmap* bitmap = page->GetBitmap()) {
        bitmap->ClearPadding();
        AByteArray = bitmap->GetByteArray();
    }
}

int TqvJBIG2::GetPageCount()
{
    return GetDocument().GetAmountOfPages();
}

int64_t TqvJBIG2::GetWidth2()
{
    TqvJBIG2Page* page = GetPage();
    return page ? page->GetWidth() : 0;
}

int64_t TqvJBIG2::GetHieght2()
{
    TqvJBIG2Page* page = GetPage();
    return page ? page->GetHeight() : 0;
}

// ---------------------------------------------------------------------------------------------

TqvJBIG2Decoder::TqvJBIG2Decoder(TqvStream* JBIG2Stream, TqvStream* GlobalCTX, bool IsBlackHigh)
    : FIsBlackHigh(IsBlackHigh)
{
    FJBIG2Stream = ReadSourceStream(JBIG2Stream);
    if (GlobalCTX)
        FGlobalCTX = ReadSourceStream(GlobalCTX);
    Fjbig.SetIsWHiteHigh(IsBlackHigh);
    Fjbig.Load(FJBIG2Stream);
}

std::shared_ptr<const Bytes> TqvJBIG2Decoder::ReadSourceStream(TqvStream* AStream)
{
    auto data = std::make_shared<Bytes>();
    if (!AStream)
        return data;
    AStream->Reset();
    Bytes piece;
    for (;;) {
        uint64_t n = AStream->Read(piece, 1 << 16);
        if (n == 0)
            break;
        data->insert(data->end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    }
    return data;
}

void TqvJBIG2Decoder::DecodeImage()
{
    FIsDecoded = true;
    JBIG2Limits::ResetWork();
    try {
        // The globals are parsed here rather than at construction, so that a damaged globals
        // stream ends the data instead of failing the filter's creation.
        if (FGlobalCTX)
            Fjbig.SetGlobals(Fjbig.ProcessGlobals(FGlobalCTX));
        Fjbig.GetDecodedData(FbyteArray);
    } catch (const TqvJBIG2Exception&) {
        FbyteArray.clear();
    } catch (const std::bad_alloc&) {
        FbyteArray.clear();
    }
}

void TqvJBIG2Decoder::Close()
{
    FClosed = true;
    FbyteArray = Bytes();
    FIsDecoded = false;
    // The parsed document goes too; the encoded data stays for the next decoding.
    Fjbig.Load(FJBIG2Stream);
}

const Bytes& TqvJBIG2Decoder::DecodedPage()
{
    static const Bytes kNone;
    if (FClosed)
        return kNone;
    if (!FIsDecoded)
        DecodeImage();
    return FbyteArray;
}

int TqvJBIG2Decoder::GetChar()
{
    const Bytes& page = DecodedPage();
    if (FBytePos >= static_cast<int64_t>(page.size()))
        return -1;
    return 255 - page[static_cast<size_t>(FBytePos++)];
}

int TqvJBIG2Decoder::LookChar()
{
    const Bytes& page = DecodedPage();
    if (FBytePos >= static_cast<int64_t>(page.size()))
        return -1;
    return 255 - page[static_cast<size_t>(FBytePos)];
}

int TqvJBIG2Decoder::ReadRawChar()
{
    if (FRawPos >= static_cast<int64_t>(FJBIG2Stream->size()))
        return -1;
    return (*FJBIG2Stream)[static_cast<size_t>(FRawPos++)];
}

} // namespace qv
