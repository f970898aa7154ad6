// JBIG2 segments: the segment header, the registry from segment type to the class that
// interprets the data part, the bases of those classes and the region segment information field.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "filters/HuffmanTable.h"
#include "filters/ImageBitmap.h"

namespace qv {

class TqvJBIG2Document;
class TqvSegmentHeader;

class TqvISegmentData {
public:
    virtual ~TqvISegmentData() = default;
    // Reads the fixed part of the data part; the data object keeps AIOStream.
    virtual void Init(TqvSegmentHeader* /*AHeader*/, std::unique_ptr<TqvIOStream> /*AIOStream*/) {}
};

class TqvIDictionary : public TqvISegmentData {
public:
    // Decoded on the first call. The bitmaps belong to the dictionaries that made them.
    virtual const std::vector<const TqvImageBitmap*>& GetDictionary() = 0;
};

// The region segment information field at the start of every region segment (17 bytes).
class TqvRegionSegmentInformation : public TqvISegmentData {
public:
    void ParseHeader(TqvIOStream& AStream);

    int64_t FbitmapWidth = 0;
    int64_t FbitmapHeight = 0;
    int64_t FxLocation = 0;
    int64_t FyLocation = 0;
    FCombinationOPerator FCombOPerator = OROP;
};

class TqvIRegion : public TqvISegmentData {
public:
    // Decoded on the first call; owned by the region.
    virtual TqvImageBitmap* GetRegionBitmap() = 0;
    virtual TqvRegionSegmentInformation* GetRegionInfo() { return nullptr; }
};

// Counts the segments being decoded on this thread because a segment referring to them needs
// their result; raises TqvJBIG2Exception beyond JBIG2Limits::MaxNesting.
class TqvJBIG2NestingGuard {
public:
    TqvJBIG2NestingGuard();
    ~TqvJBIG2NestingGuard();
    TqvJBIG2NestingGuard(const TqvJBIG2NestingGuard&) = delete;
    TqvJBIG2NestingGuard& operator=(const TqvJBIG2NestingGuard&) = delete;
};

class TqvSegmentHeader {
public:
    // Most referred-to segments one header may list.
    static constexpr int64_t kMaxReferredTo = 1 << 16;

    TqvSegmentHeader() = default;
    // Reads the header at AOffset of AIOStream. ADocument resolves the referred-to numbers;
    // AOrganisationType 1 is sequential (the data follows the header), 0 random access.
    TqvSegmentHeader(TqvJBIG2Document* ADocument, int AOrganisationType, int64_t AOffset, TqvIOStream& AIOStream);

    uint32_t GetSegmentNumber() const { return FSegmentNr; }
    int GetSegmentType() const { return FSEgmentType; }
    uint32_t GetPageAssocoation() const { return FPageAssocoation; }
    int64_t GetSegmentHeaderLength() const { return FsegmentHeaderLength; }
    // As read: 0xFFFFFFFF for an unknown length, -1 when the data ended before the field.
    int64_t GetSegmentDataLength() const { return FsegmentDataLength; }
    void SetSegmentDataLength(int64_t ALength) { FsegmentDataLength = ALength; }
    // The length was declared unknown and found from the end marker of the data.
    bool HasFoundDataLength() const { return FFoundDataLength; }
    void SetFoundDataLength(int64_t ALength)
    {
        FsegmentDataLength = ALength;
        FFoundDataLength = true;
    }
    int64_t GetSegmentDataStartOffset() const { return FsegmentDataStartOffset; }
    void SetSegmentDataStartOffset(int64_t AVal) { FsegmentDataStartOffset = AVal; }
    // The referred-to headers in header order; nullptr where a number was not found.
    const std::vector<TqvSegmentHeader*>& GetRTSegments() const { return FrtSegments; }
    bool IsRegion() const;

    // The data object for this segment type, created and initialised on the first call; nullptr
    // for types without one. A failed initialisation raises again on later calls.
    TqvISegmentData* GetSegmentData();
    // A new reader bounded to the data part.
    std::unique_ptr<TqvIOStream> GetDataInputStream() const;

private:
    uint32_t FSegmentNr = 0;
    int FSEgmentType = 0;
    int FRetainFlag = 0;
    uint32_t FPageAssocoation = 0;
    int FPageAssocoationFieldSize = 0;
    std::vector<TqvSegmentHeader*> FrtSegments;
    int64_t FsegmentHeaderLength = 0;
    int64_t FsegmentDataLength = 0;
    int64_t FsegmentDataStartOffset = 0;
    std::unique_ptr<TqvISegmentData> FsegmentData;
    bool FDataFailed = false;
    bool FFoundDataLength = false;
    std::shared_ptr<const Bytes> FData;
};

} // namespace qv
