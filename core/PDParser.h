// Builds complete PDF objects from the lexer's tokens: arrays, dictionaries, indirect references
// and stream objects, with two tokens of look-ahead. Decrypts the strings and stream data of an
// encrypted document, and steps over inline image data in content streams.
#pragma once

#include <cstdint>
#include <memory>

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDLexer;
class TqvPDDictionary;
class TqvBaseStream;

// Marks an object of a document as being fetched for as long as the guard lives. A fetch that
// finds its object marked already (a stream whose /Length refers to itself, an object stream
// listed as compressed in itself) or too many fetches nested in each other must not go on: the
// caller gives null instead of recursing. Per thread.
class TqvPDFetchGuard {
public:
    static constexpr int kMaxNesting = 32;

    TqvPDFetchGuard(const TqvPDObjectDoc* ADoc, uint32_t AObjNum);
    ~TqvPDFetchGuard();
    TqvPDFetchGuard(const TqvPDFetchGuard&) = delete;
    TqvPDFetchGuard& operator=(const TqvPDFetchGuard&) = delete;

    // False when the object was being fetched already or the nesting is too deep.
    bool Entered() const { return FEntered; }
    static bool IsBeingFetched(const TqvPDObjectDoc* ADoc, uint32_t AObjNum);

private:
    bool FEntered = false;
};

class TqvPDParser : public TqvObject {
public:
    // Deeper nesting of arrays and dictionaries gives an error object.
    static constexpr int kMaxNesting = kMaxObjectNesting;

    // Takes over ALexer; resets its stream and reads the first two tokens. AXRef (may be nil)
    // gives the document that owns every object made here.
    TqvPDParser(TqvPDXRef* AXRef, TqvPDLexer* ALexer, bool AAllowStreams);
    // The same for a document given directly (content streams, object streams, tests).
    TqvPDParser(TqvPDObjectDoc* ADoc, TqvPDLexer* ALexer, bool AAllowStreams);
    // Over a lexer that outlives the parser (read after read over windows of one store): the
    // tokens left over go back to it.
    TqvPDParser(TqvPDObjectDoc* ADoc, TqvPDLexer& ALexer, bool AAllowStreams);
    ~TqvPDParser() override;

    // The next object, owned by the caller. A non-empty AFileKey asks for the strings of an
    // encrypted document to be decrypted; AObjNum and AGenNum name the object being read (its
    // decryption key, and the mark that stops a stream's /Length from fetching it again).
    std::unique_ptr<TqvPDBaseObject> GetObject(const AnsiString& AFileKey = AnsiString(),
                                               uint32_t AObjNum = TqvPDBaseObject::kDirect,
                                               uint32_t AGenNum = TqvPDBaseObject::kDirect);
    int64_t GetPosition() const;
    TqvStream* GetStream() const;
    TqvPDLexer* GetLexer() const { return FLexer.get(); }
    TqvPDObjectDoc* GetDoc() const { return FDoc; }

    // Lexer offsets (one past the first byte) of the token last shifted out, of the current
    // token and of the one after it.
    uint64_t FOffset1 = 0;
    uint64_t FOffset2 = 0;
    uint64_t FOffset3 = 0;

private:
    void Start();
    void Shift();
    std::unique_ptr<TqvPDBaseObject> ReadArray(uint32_t AObjNum, uint32_t AGenNum);
    std::unique_ptr<TqvPDBaseObject> ReadDictionary(uint32_t AObjNum, uint32_t AGenNum);
    std::unique_ptr<TqvPDBaseObject> ReadRefOrInteger();
    // Reads the next object; strings stay as they are in the file.
    std::unique_ptr<TqvPDBaseObject> ReadObject(uint32_t AObjNum, uint32_t AGenNum);
    // Replaces every string inside Obj by its decryption.
    void DecryptStrings(TqvPDBaseObject* Obj, uint32_t AObjNum, uint32_t AGenNum, int ADepth = 0);
    std::unique_ptr<TqvPDBaseObject> DecryptString(TqvPDString* AText, uint32_t AObjNum, uint32_t AGenNum);
    std::unique_ptr<TqvPDBaseObject> ReadStream(std::unique_ptr<TqvPDDictionary> ADict, uint32_t AObjNum,
                                                uint32_t AGenNum);
    // Passes over one nested array or dictionary without building it.
    void SkipNested();
    // The declared /Length when it is a usable integer, else -1.
    int64_t DeclaredLength(TqvPDDictionary* ADict, uint32_t AObjNum);
    // Whether "endstream" follows APos after white space.
    bool EndstreamAt(TqvBaseStream* ABase, int64_t APos);
    // Length of the data from ADataStart up to the line end before "endstream"; the rest of
    // the data when there is none.
    int64_t LengthByKeyword(TqvBaseStream* ABase, int64_t ADataStart);
    bool IsEncrypted();

    TqvPDObjectDoc* FDoc = nullptr;
    std::unique_ptr<TqvPDLexer> FLexer;
    std::unique_ptr<TqvPDBaseObject> FBufObject1;
    std::unique_ptr<TqvPDBaseObject> FBufObject2;
    int FInlineImage = 0;
    bool FAllowStreams;
    bool FBorrowedLexer = false;
    int FDepth = 0;
};

} // namespace qv
