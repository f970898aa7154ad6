// Embedded font programs read once per document: every font object over the same program
// stream (a font shared by many pages gets a font object per page) shares one decoded copy and
// one handler parsed from it. The document keeps a bounded number of them; a program taken out
// stays valid while it is held, also after the document's cache let it go.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <utility>

#include "core/qvTypes.h"
#include "fonts/PDEncoding.h"
#include "platform/base/RtlStreams.h"

namespace qv {

class TqvBaseFontHandler;
class TqvPDBaseObject;

// What a simple font reads of its program's own codes, the same for every font over the program:
// the names of the program's own encoding (null when it has none), the name of its glyph for code 0
// ("" for none), whether a symbolic TrueType program's map holds code 0.
struct TqvProgramCodes {
    std::shared_ptr<const TqvEncodingArray> Names;
    AnsiString CodeZeroName;
    bool MapsCodeZero = false;
};

// One decoded font program and the handler the font engine's readers make of it.
class TqvFontProgram : public std::enable_shared_from_this<TqvFontProgram> {
public:
    // ARefused: no program but the mark of one refused for its size (it holds no bytes), kept so
    // that the stream is not decoded again.
    explicit TqvFontProgram(Bytes Data, bool ARefused = false);
    ~TqvFontProgram();
    TqvFontProgram(const TqvFontProgram&) = delete;
    TqvFontProgram& operator=(const TqvFontProgram&) = delete;

    const uint8_t* GetMemory() const { return FData.Memory(); }
    uint64_t GetSize() const { return FSize; }
    bool IsRefused() const { return FRefused; }
    // The handler that accepts the program, probed on the first request and kept; nullptr when
    // no reader takes it. It reads glyph data from the program's own copy.
    TqvBaseFontHandler* GetHandler();
    // A new read-only stream over the bytes (position 0); it keeps the program alive.
    std::unique_ptr<TStream> NewStream();
    // The codes as the simple fonts of a Type 1 kind (AType1) or of TrueType read them, once
    // worked out (a font object is made for each page that shows the font); nullptr before.
    const TqvProgramCodes* GetSimpleFontCodes(bool AType1) const;
    void SetSimpleFontCodes(bool AType1, TqvProgramCodes ACodes);

    // Test hooks: programs decoded, handlers probed and simple fonts' codes worked out in this
    // process so far.
    static uint64_t GetProgramsRead();
    static uint64_t GetHandlersMade();
    static uint64_t GetCodesRead();

private:
    TMemoryStream FData;
    uint64_t FSize = 0;
    bool FRefused = false;
    bool FProbed = false;
    std::unique_ptr<TqvBaseFontHandler> FHandler;
    // Of the Type 1 kinds and of TrueType.
    std::unique_ptr<TqvProgramCodes> FCodes[2];
};

// The programs of one document by the stream object they were read from.
class TqvFontProgramCache {
public:
    // At most this many programs, and this many bytes of them, are kept (the newest always).
    static constexpr size_t kMaxPrograms = 128;
    static constexpr uint64_t kMaxBytes = uint64_t(24) << 20;

    // The program of AFile (a stream object of the document; its decoded bytes, or a refused
    // program when they are more than AMax), read on the first request. A stream changed in memory is read for the caller alone and not
    // kept (its data may change again). nullptr for anything but a stream.
    std::shared_ptr<TqvFontProgram> Program(TqvPDBaseObject* AFile, uint64_t AMax);
    // Forgets every program (the document's objects are about to go).
    void Clear();
    size_t GetCount() const { return FEntries.size(); }
    uint64_t GetBytes() const { return FBytes; }

private:
    struct TEntry {
        uint32_t Number = 0;
        uint32_t Generation = 0;
        // Only compared, never followed: the object the program was read from.
        const TqvPDBaseObject* Source = nullptr;
        std::shared_ptr<TqvFontProgram> Program;
    };
    void Trim();

    // Most recently used first.
    std::list<TEntry> FEntries;
    uint64_t FBytes = 0;
};

} // namespace qv
