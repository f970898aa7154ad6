#include "filters/SegmentHeader.h"

#include <array>

#include "filters/CodeTable.h"
#include "filters/GenericRefinementRegion.h"
#include "filters/GenericRegion.h"
#include "filters/HalftoneRegion.h"
#include "filters/JBIG2Document.h"
#include "filters/PageInformation.h"
#include "filters/PatternDictionary.h"
#include "filters/SymbolDictionary.h"
#include "filters/TextRegion.h"

namespace qv {

void TqvRegionSegmentInformation::ParseHeader(TqvIOStream& AStream)
{
    FbitmapWidth = AStream.ReadInt32();
    FbitmapHeight = AStream.ReadInt32();
    FxLocation = AStream.ReadInt32();
    FyLocation = AStream.ReadInt32();
    int flags = AStream.Read();
    FCombOPerator = TranslateCombinationOperator(flags < 0 ? 0 : flags & 7);
    if (FbitmapWidth < 0 || FbitmapHeight < 0)
        throw TqvJBIG2Exception("region information cut short");
}

namespace {

thread_local int tNesting = 0;

using TMyClass = std::unique_ptr<TqvISegmentData> (*)();

template <class T>
std::unique_ptr<TqvISegmentData> Make()
{
    return std::make_unique<T>();
}

// Segment type to the class interpreting its data; built once, read-only afterwards.
const std::array<TMyClass, 64>& Registry()
{
    static const std::array<TMyClass, 64> registry = [] {
        std::array<TMyClass, 64> r{};
        r[0] = Make<TqvSymbolDictionary>;
        r[4] = r[6] = r[7] = Make<TqvTextRegion>;
        r[16] = Make<TqvPatternDictionary>;
        r[20] = r[22] = r[23] = Make<TqvHalftoneRegion>;
        r[36] = r[38] = r[39] = Make<TqvGenericRegion>;
        r[40] = r[42] = r[43] = Make<TqvGenericRefinementRegion>;
        r[48] = Make<TqvPageInformation>;
        r[50] = Make<TqvEndOfStripe>;
        r[52] = Make<TqvProfiles>;
        r[53] = Make<TqvTable>;
        return r;
    }();
    return registry;
}

} // namespace

TqvJBIG2NestingGuard::TqvJBIG2NestingGuard()
{
    if (++tNesting > JBIG2Limits::MaxNesting) {
        --tNesting;
        throw TqvJBIG2Exception("segments nested too deeply");
    }
}

TqvJBIG2NestingGuard::~TqvJBIG2NestingGuard()
{
    --tNesting;
}

TqvSegmentHeader::TqvSegmentHeader(TqvJBIG2Document* ADocument, int AOrganisationType, int64_t AOffset,
                                   TqvIOStream& AIOStream)
    : FData(AIOStream.GetData())
{
    AIOStream.SetStreamPos(AOffset);
    FSegmentNr = static_cast<uint32_t>(AIOStream.ReadInt32());
    int flags = AIOStream.Read();
    FRetainFlag = TestBit(flags & 0xFF, 7);
    FPageAssocoationFieldSize = TestBit(flags & 0xFF, 6);
    FSEgmentType = flags & 0x3F;

    int64_t count = AIOStream.ReadBits(3);
    if (count < 0 || flags < 0) {
        FsegmentDataLength = flags < 0 ? -1 : 0;
        FsegmentHeaderLength = AIOStream.GetStreamPos() - AOffset;
        FsegmentDataStartOffset = AIOStream.GetOffset() + AIOStream.GetStreamPos();
        return;
    }
    if (count <= 4) {
        AIOStream.ReadBits(5);
    } else if (count == 7) {
        count = AIOStream.ReadBits(29);
        if (count < 0 || count > kMaxReferredTo)
            throw TqvJBIG2Exception("too many referred-to segments");
        AIOStream.SkipBytes((count + 8) / 8);
    } else {
        throw TqvJBIG2Exception("bad referred-to segment count");
    }

    int numberSize = FSegmentNr <= 256 ? 1 : FSegmentNr <= 65536 ? 2 : 4;
    std::vector<uint32_t> numbers;
    numbers.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        if (AIOStream.AtEnd())
            throw TqvJBIG2Exception("segment header cut short");
        numbers.push_back(static_cast<uint32_t>(AIOStream.ReadBits(8 * numberSize)));
    }
    FPageAssocoation = static_cast<uint32_t>(FPageAssocoationFieldSize ? AIOStream.ReadInt32() : AIOStream.Read());
    if (ADocument)
        for (uint32_t n : numbers)
            FrtSegments.push_back(ADocument->FindSegment(FPageAssocoation, n));
    FsegmentDataLength = AIOStream.ReadInt32();
    FsegmentHeaderLength = AIOStream.GetStreamPos() - AOffset;
    if (AOrganisationType == 1)
        FsegmentDataStartOffset = AIOStream.GetOffset() + AIOStream.GetStreamPos();
}

bool TqvSegmentHeader::IsRegion() const
{
    switch (FSEgmentType) {
    case 4: case 6: case 7: case 20: case 22: case 23: case 36: case 38: case 39: case 40: case 42: case 43:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<TqvIOStream> TqvSegmentHeader::GetDataInputStream() const
{
    int64_t length = FsegmentDataLength < 0 ? 0 : FsegmentDataLength;
    return std::make_unique<TqvIOStream>(FData, FsegmentDataStartOffset, length);
}

TqvISegmentData* TqvSegmentHeader::GetSegmentData()
{
    if (FsegmentData)
        return FsegmentData.get();
    if (FDataFailed)
        throw TqvJBIG2Exception("segment data failed before");
    TMyClass make = Registry()[static_cast<size_t>(FSEgmentType & 63)];
    if (!make)
        return nullptr;
    TqvJBIG2NestingGuard guard;
    try {
        std::unique_ptr<TqvISegmentData> data = make();
        data->Init(this, GetDataInputStream());
        FsegmentData = std::move(data);
    } catch (...) {
        FDataFailed = true;
        throw;
    }
    return FsegmentData.get();
}

} // namespace qv
