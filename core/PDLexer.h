// Turns the bytes of a pull stream into PDF tokens, each returned as a PDF object: numbers,
// strings, names, booleans, null, bare keywords and delimiters (commands), end of data, errors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/MemoryStream.h"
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
    // Takes back a token its reader is done with (a key, a delimiter, the numbers of a
    // reference, the end of data): names, integers, keywords and ends are handed out again for
    // later tokens rather than made anew. Anything else is freed.
    void Recycle(std::unique_ptr<TqvPDBaseObject> AToken);
    // Stream position just after the first byte of the last token.
    uint64_t GetCurrentObjOffset() const { return FOffset; }
    int64_t GetPosition() { return FStream ? FStream->GetPosition() : 0; }
    void SetPosition(int64_t APosition);
    // Reads again from the start of the stream (its window's start).
    void Restart();
    TqvStream* GetStream() const { return FStream; }
    void SkipChar();
    // Takes bytes up to and including the next LF; a CR also ends the line (with an LF right
    // after it).
    void SkiptoNextLine();

private:
    std::unique_ptr<TqvPDBaseObject> ReadKeyword(int First);
    std::unique_ptr<TqvPDBaseObject> ReadName();
    std::unique_ptr<TqvPDBaseObject> ReadNumber(int First);
    // The rest of a run of regular bytes glued to a number (ANumber, nullptr when the run is no
    // number at all): one bad token, or the number with `endobj`, `obj` or `R` to come.
    std::unique_ptr<TqvPDBaseObject> ReadGluedRun(std::unique_ptr<TqvPDBaseObject> ANumber);
    std::unique_ptr<TqvPDBaseObject> ReadHexString();
    std::unique_ptr<TqvPDBaseObject> ReadLiteralString();
    // Appends the run of regular bytes that follows, keeping at most kMaxTokenLength in all.
    void ReadRegularRun(AnsiString& Text);
    // The next byte, taken or looked at: a window in memory is read without a virtual call.
    int Get() { return FMemory ? FMemory->GetChar() : FStream->GetChar(); }
    int Look() { return FMemory ? FMemory->LookChar() : FStream->LookChar(); }

    // A token of the kind given, from the tokens taken back when there is one.
    template <class T, class V> std::unique_ptr<TqvPDBaseObject> Token(const V& AValue);

    TqvStream* FStream;
    TqvMemoryStream* FMemory;
    // The end of the data, from the one taken back when there is one.
    std::unique_ptr<TqvPDBaseObject> EndToken();

    // Tokens taken back, a few of each kind: names, integers, keywords, ends of data. Fixed
    // room: a lexer is made for every object fetched, and growing lists would cost more than
    // the tokens spared.
    static constexpr int kSpareKinds = 4;
    static constexpr size_t kSpareTokens = 8;
    std::array<std::unique_ptr<TqvPDBaseObject>, kSpareTokens> FSpare[kSpareKinds];
    size_t FSpareCount[kSpareKinds] = {};
    AnsiString FTokenBuf;
    bool FOwned;
    uint64_t FOffset = 0;
    // A keyword read along with the number before it: the next token, unless the stream is
    // moved first.
    std::unique_ptr<TqvPDBaseObject> FPending;
    uint64_t FPendingOffset = 0;
    int64_t FPendingEnd = 0;
};

} // namespace qv
