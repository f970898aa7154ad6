// Turns the raw bytes of a PDF stream into a readable stream object: one filter stream per entry
// of /Filter (or the inline-image /F), each reading from the one before it. Filters are found in
// a registry by name and abbreviation; the built-in ones are registered once, on first use, by
// RegisterStandardFilters (StandardFilters.cpp), so nothing depends on static initialisers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDStream;

// Builds one filter stream over ASource, which it takes over. AParms is this filter's own
// parameter object (any kind, or nullptr); ADict the whole stream dictionary. Answers nullptr,
// leaving ASource with the caller, when it cannot build the filter.
using TqvFilterFactory = TqvStream* (*)(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject* ADict);
// Encodes AData for the filter it is registered under; false when it cannot.
using TqvFilterEncoder = bool (*)(const Bytes& AData, Bytes& AOut);

// What a decryption stream is put under: strings, stream data, or an XMP metadata stream (which
// stays clear when the document says /EncryptMetadata false).
enum class TqvCryptTarget { ctString, ctStream, ctMetadata };
// The document's decryption of one object's bytes as a stream over ASource, which it takes over;
// nullptr, leaving ASource with the caller, when that target is not encrypted (identity crypt
// filters) or the password check fails.
using TqvDecryptFactory = TqvStream* (*)(TqvStream* ASource, TqvPDObjectDoc* ADoc, uint32_t AObjNum,
                                         uint32_t AGenNum, TqvCryptTarget ATarget);

struct TqvFilterInfo {
    TqvFilterFactory Create = nullptr;
    // A save may decode this filter and compress the data again with Flate; image codecs
    // (DCT, JPX, JBIG2, CCITT) are kept as they are.
    bool Recode = false;
};

class TqvPDFilterManager : public TqvObject {
public:
    // Longer /Filter arrays end the chain like a non-name element: every filter adds one level
    // of nesting to each byte read.
    static constexpr int kMaxFilters = 32;

    // A new direct stream object over AStream decoded through the filters ADict names; it takes
    // over ADict and one reference to AStream. nullptr (AStream released, ADict freed) when the
    // filter entry names an external file (a dictionary, string or number under /F). A nil
    // ADict raises ExInvalidObject, a nil AStream ExInvalidStream.
    static std::unique_ptr<TqvPDStream> GetFilter(std::unique_ptr<TqvPDBaseObject> ADict, TqvStream* AStream);
    // One filter stream for a filter name over AStream (taken over); an unknown name gives an
    // end-of-data stream.
    static TqvStream* CreateFilterStream(const AnsiString& AFilterName, TqvPDBaseObject* ADecodeParms,
                                         TqvPDBaseObject* ADict, TqvStream* AStream);

    // The filter entry of a stream dictionary as names in order (/Filter, else /F). False when
    // the entry is neither absent, a name nor an array of names.
    static bool GetFilterNames(TqvPDBaseObject* ADict, std::vector<AnsiString>& ANames);

    // Registry. Names compare exactly, letter case included; AAbbreviation may be empty.
    static void RegisterFilter(const AnsiString& AName, const AnsiString& AAbbreviation, TqvFilterFactory ACreate,
                               bool ARecode);
    static bool FindFilter(const AnsiString& AName, TqvFilterInfo& AInfo);
    static void RegisterEncoder(const AnsiString& AName, TqvFilterEncoder AEncoder);
    static TqvFilterEncoder FindEncoder(const AnsiString& AName);
    // Answers the factory registered before.
    static TqvDecryptFactory RegisterDecrypter(TqvDecryptFactory AFactory);
    // The decryption stream for ASource, or nullptr (ASource stays with the caller).
    static TqvStream* MakeDecryptStream(TqvStream* ASource, TqvPDObjectDoc* ADoc, uint32_t AObjNum, uint32_t AGenNum,
                                        TqvCryptTarget ATarget);

    // Parameters for factories: an integer only from an integer object, a Boolean only from a
    // Boolean object, and only when AParms is a dictionary; otherwise the default.
    static int64_t IntParam(TqvPDBaseObject* AParms, const AnsiString& AKey, int64_t ADefault);
    static bool BoolParam(TqvPDBaseObject* AParms, const AnsiString& AKey, bool ADefault);
    // The data stream of the /JBIG2Globals stream object in the JBIG2 filter's own parameters,
    // or nullptr. Not owned: it belongs to the globals stream object (kept by the document).
    static TqvStream* JBIG2Globals(TqvPDBaseObject* AParms);
};

} // namespace qv
