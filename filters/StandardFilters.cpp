#include "filters/StandardFilters.h"

#include <exception>

#include "core/MemoryStream.h"
#include "core/PDObjectDoc.h"
#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/CCITTStream.h"
#include "filters/CryptStream.h"
#include "filters/DCTStream.h"
#include "filters/EncryptionSettings.h"
#include "filters/FlateStream.h"
#include "filters/IdentityStream.h"
#include "filters/JBIG2Stream.h"
#include "filters/JPXStream.h"
#include "filters/LZWStream.h"
#include "filters/PDFilterManager.h"
#include "filters/RunLengthStream.h"

namespace qv {

namespace {

TqvStream* CreateCrypt(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    // The document's decryption, when any, already sits beneath the chain.
    return new TqvIdentityStream(ASource);
}

TqvStream* CreateFlate(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    auto param = [AParms](const char* Key, int64_t Default) {
        return static_cast<int>(TqvPDFilterManager::IntParam(AParms, Key, Default));
    };
    return new TqvFlateStream(ASource, param("Predictor", 1), param("Columns", 1), param("Colors", 1),
                              param("BitsPerComponent", 8), true);
}

TqvStream* CreateJBIG2(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    return new TqvJBIG2Stream(ASource, TqvPDFilterManager::JBIG2Globals(AParms), true, true);
}

TqvStream* CreateDCT(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    int transform = static_cast<int>(TqvPDFilterManager::IntParam(AParms, "ColorTransform", -1));
    return new TqvDCTStream(ASource, true, transform);
}

int IntOf(TqvPDBaseObject* AParms, const char* Key, int64_t Default)
{
    return static_cast<int>(TqvPDFilterManager::IntParam(AParms, Key, Default));
}

TqvStream* CreateLZW(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    return new TqvLZWStream(ASource, true, IntOf(AParms, "Predictor", 1), IntOf(AParms, "Columns", 1),
                            IntOf(AParms, "Colors", 1), IntOf(AParms, "BitsPerComponent", 8),
                            IntOf(AParms, "EarlyChange", 1));
}

TqvStream* CreateRunLength(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return new TqvRunLengthStream(ASource, true);
}

TqvStream* CreateASCIIHex(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return new TqvASCIIHexStream(ASource, true);
}

TqvStream* CreateASCII85(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return new TqvASCII85Stream(ASource, true);
}

TqvStream* CreateJPX(TqvStream* ASource, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return new TqvJPXStream(ASource, true);
}

TqvStream* CreateCCITT(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    auto flag = [AParms](const char* Key, bool Default) { return TqvPDFilterManager::BoolParam(AParms, Key, Default); };
    return new TqvCCITTStream(ASource, IntOf(AParms, "K", 0), flag("EndOfLine", false),
                              flag("EncodedByteAlign", false), IntOf(AParms, "Columns", 1728),
                              IntOf(AParms, "Rows", 0), flag("EndOfBlock", true), flag("BlackIs1", false), true);
}

bool EncodeFlate(const Bytes& AData, Bytes& AOut)
{
    TqvMemoryStream sink(new TMemoryStream(), 0, 0, false, true);
    TqvFlateStream encoder(&sink, 1, 1, 1, 8, false);
    try {
        encoder.Write(AData, AData.size());
    } catch (const std::exception&) {
        return false;
    }
    AOut = static_cast<TMemoryStream*>(sink.GetTStream())->Data();
    return true;
}

// The standard security handler's decryption of one string or stream.
TqvStream* CreateDecrypt(TqvStream* ASource, TqvPDObjectDoc* ADoc, uint32_t AObjNum, uint32_t AGenNum,
                         TqvCryptTarget ATarget)
{
    TqvEncryptionSettings* settings = ADoc->GetEncryptSettings();
    if (!settings)
        return nullptr;
    if (ATarget == TqvCryptTarget::ctString ? !settings->GetEncryptStrings() : !settings->GetEncryptStreams())
        return nullptr;
    if (ATarget == TqvCryptTarget::ctMetadata && !settings->GetEncryptMetadata())
        return nullptr;
    auto* crypt = new TqvCryptStream(ASource, "", settings, cryptRC4, 0, static_cast<int>(AObjNum),
                                     static_cast<int>(AGenNum));
    bool accepted = false;
    try {
        TqvEncryptionSettings check;
        accepted = crypt->CheckPassword(check, ADoc->GetPassword());
    } catch (const std::exception&) {
        accepted = false;
    }
    if (!accepted) {
        delete crypt; // not owning ASource yet: it stays with the caller
        return nullptr;
    }
    crypt->SetStreamOwned(true);
    return crypt;
}

} // namespace

void RegisterStandardFilters()
{
    TqvPDFilterManager::RegisterDecrypter(CreateDecrypt);
    TqvPDFilterManager::RegisterFilter("Crypt", "", CreateCrypt, true);
    TqvPDFilterManager::RegisterFilter("FlateDecode", "Fl", CreateFlate, true);
    TqvPDFilterManager::RegisterEncoder("FlateDecode", EncodeFlate);
    TqvPDFilterManager::RegisterFilter("JBIG2Decode", "", CreateJBIG2, false);
    TqvPDFilterManager::RegisterFilter("DCTDecode", "DCT", CreateDCT, false);
    TqvPDFilterManager::RegisterFilter("LZWDecode", "LZW", CreateLZW, true);
    TqvPDFilterManager::RegisterFilter("RunLengthDecode", "RL", CreateRunLength, true);
    TqvPDFilterManager::RegisterFilter("ASCIIHexDecode", "AHx", CreateASCIIHex, true);
    TqvPDFilterManager::RegisterFilter("ASCII85Decode", "A85", CreateASCII85, true);
    TqvPDFilterManager::RegisterFilter("JPXDecode", "", CreateJPX, false);
    TqvPDFilterManager::RegisterFilter("CCITTFaxDecode", "CCF", CreateCCITT, false);
}

} // namespace qv
