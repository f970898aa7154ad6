// Helpers for the lexer, parser, stream-object and filter-manager tests: an in-memory document,
// parsers over text and a stand-in decryption.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryStream.h"
#include "core/PDBaseObject.h"
#include "core/PDLexer.h"
#include "core/PDParser.h"
#include "filters/PDFilterManager.h"

namespace qvtest {

// A document that holds its objects in a map. "Encryption" is a XOR with a byte derived from
// the object number, the same for reading (the registered stand-in decrypter) and saving.
class TestDoc : public qv::TqvPDObjectDoc {
public:
    std::map<uint32_t, std::unique_ptr<qv::TqvPDBaseObject>> Objects;
    bool Encrypted = false;
    bool EncryptOnSave = false;
    int Fetches = 0;

    qv::TqvPDBaseObject* GetObject(uint32_t ObjectNumber) override;
    bool IsObjectWritten(uint32_t ObjectNumber) override;
    bool GetIsEncrypted() override { return Encrypted; }
    qv::TqvEncryptionSettings* GetUserEncryptionSettings() override { return nullptr; }
    qv::TqvEncryptionSettings* GetEncryptSettings() override { return nullptr; }
    qv::AnsiString GetPassword() override { return {}; }
    qv::TqvPDBaseObject* GetDocInfo() override { return nullptr; }
    bool GetEncryptOnSave() override { return EncryptOnSave; }
    qv::AnsiString EncryptForSave(const qv::AnsiString& Plain, qv::TqvObjNum AObjNum, qv::TqvGenNum AGenNum) override;
};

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
