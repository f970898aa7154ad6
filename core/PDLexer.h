// Turns the bytes of a pull stream into PDF tokens, each returned as a PDF object: numbers,
// strings, names, booleans, null, bare keywords and delimiters (commands), end of data, errors.
#pragma once

#include <cstdint>
#include <memory>

#include "core/PDBaseObject.h"

namespace qv {

class TqvPDLexer : public TqvObject {
public:
    // Names and keywords keep this many bytes; the rest of an overlong run of regular bytes is
    // read and dropped, so the run stays one token.
    static constexpr size_t kMaxTokenLength = 64 * 1024;

    TqvPDLexer(TqvStream* AStream, bool Owned);
    ~TqvPDLexer() override;

    // The next token as a new object; end of data gives a TqvPDEOF every time it is asked.
    std::unique_ptr<TqvPDBaseObject> GetObject();
    // Stream position just after the first byte of the last token.
    uint64_t GetCurrentObjOffset() const { return FOffset; }
    int64_t GetPosition() { return FStream ? FStream->GetPosition() : 0; }
    void SetPosition(int64_t APosition);
    TqvStream* GetStream() const { return FStream; }
    void SkipChar();
    // Takes bytes up to and including the next LF; a CR also ends the line (with an LF right
    // after it).
    void SkiptoNextLine();

private:
    std::unique_ptr<TqvPDBaseObject> ReadKeyword(int First);
    std::unique_ptr<TqvPDBaseObject> ReadName();
    std::unique_ptr<TqvPDBaseObject> ReadNumber(int First);
    std::unique_ptr<TqvPDBaseObject> ReadHexString();
    std::unique_ptr<TqvPDBaseObject> ReadLiteralString();
    // Appends the run of regular bytes that follows, keeping at most kMaxTokenLength in all.
    void ReadRegularRun(AnsiString& Text);

    TqvStream* FStream;
    AnsiString FTokenBuf;
    bool FOwned;
    uint64_t FOffset = 0;
};

} // namespace qv
