// Helpers for the lexer, parser, stream-object and filter-manager tests: an in-memory document,
// parsers over text and a stand-in decryption (documents: TFakeDoc of PDObjectsSupport).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDBaseObject.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "filters/PDFilterManager.h"

namespace qvtest {

// The stand-in decryption: a XOR with a byte derived from the object number.
uint8_t XorKey(uint32_t ObjNum);
std::string XorBytes(const std::string& Data, uint32_t ObjNum);

// Registers the XOR decrypter for the lifetime of the object (the previous one comes back after).
// It records the targets it was asked for.
class ScopedXorDecrypter {
public:
    ScopedXorDecrypter();
    ~ScopedXorDecrypter();
    static std::vector<qv::TqvCryptTarget>& Targets();

private:
    qv::TqvDecryptFactory FPrevious;
};

// Test filters: "TestAdd" ("TA") adds /Add (default 1) to every byte and may be recoded by a
// save; "TestImage" passes bytes through and is kept encoded like an image codec.
void RegisterTestFilters();
qv::TqvStream* NewAddStream(qv::TqvStream* Source, int Add);

// A window over a copy of the bytes that lives until the program ends.
qv::TqvMemoryStream* MemoryOver(const std::string& Data);
std::unique_ptr<qv::TqvPDLexer> LexerOver(const std::string& Data);
std::unique_ptr<qv::TqvPDParser> ParserOver(const std::string& Data, qv::TqvPDObjectDoc* Doc = nullptr,
                                            bool AllowStreams = true);
// Every decoded byte of a stream object.
std::string StreamText(qv::TqvPDBaseObject* Stream);

// Base64 text (as qpdf writes stream data) to bytes.
std::string Base64Decode(const std::string& Text);

} // namespace qvtest
