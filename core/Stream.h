// The toolkit's pull stream: look at and take one byte, position, size, reset.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"
#include "platform/base/RtlStreams.h"

#include <cstdint>

namespace qv {

enum TqvStreamType {
    stFile, stASCIIHex, stASCII85, stLZW, stRunLength, stCCITTFax,
    stDCT, stFlate, stJBIG2, stJPX, stCrypt, stWeird
};

// Byte sources answer -1 at the end of the data; a data byte is always 0..255.
class TqvStream : public TqvObject {
public:
    virtual uint64_t Write(const Bytes& Buffer, uint64_t Count) = 0;
    virtual int LookChar() = 0;
    virtual int GetChar() = 0;
    virtual int64_t GetPosition() = 0;
    virtual TqvStream* GetBaseStream() = 0;
    virtual TqvStream* GetUndecodedStream() = 0;
    virtual uint64_t GetSize() = 0;
    virtual void Reset() = 0;
    virtual void SetPosition(int64_t APosition, TSeekOrigin ADirection) = 0;

    // Block reads. The callee sizes the buffer: it holds at least Count bytes afterwards
    // (bytes past those read are zero); the result is the number read.
    virtual uint64_t Read(AnsiString& Buffer, uint64_t Count);
    virtual uint64_t Read(TqvStream* OutStream, uint64_t Count);
    virtual uint64_t Read(Bytes& Buffer, uint64_t Count);

    virtual uint64_t Write(const AnsiString& Buffer);
    virtual uint64_t Write(uint8_t AByte);
    virtual uint64_t Write(TqvStream* OutStream, uint64_t Count);
    virtual TStream* GetTStream();
    virtual void Close();
    // Reads one line of at most Count bytes. LF or the end ends it and is not stored; CR LF ends
    // it with the CR taken and the LF left unread. Buffer holds exactly the bytes stored.
    virtual void ReadLine(Bytes& Buffer, int Count);
    virtual int ReadRawChar();
    virtual TqvStreamType GetType() = 0;

    int IncRef() { return ++FRef; }
    int DecRef() { return --FRef; }
    int RefCount() const { return FRef; }

protected:
    int FRef = 0;
};

// Grows Buffer to hold at least Count bytes for a block read; ExOutofMemory when it cannot.
void SizeReadBuffer(Bytes& Buffer, uint64_t Count);

// Drops one reference and frees the stream when it was the last.
inline void ReleaseStream(TqvStream* Stream)
{
    if (Stream && Stream->DecRef() <= 0)
        delete Stream;
}

} // namespace qv
