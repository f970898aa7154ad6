// Table objects of sfnt fonts, one per table the TrueType handler reads, with the fields of the
// published tables in their published order.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/qvTypes.h"
#include "fonts/qvFontEngine.h"

namespace qv {

struct TqvTruetypeTableDirectoryEntry {
    std::string FTag;
    uint32_t FCheckSum = 0, FOffset = 0, FLength = 0;
};

struct TqvTrueTypeTableDirectory {
    float FSfntVersion = 0;
    uint16_t FNumTables = 0, FSearchRange = 0, FEntrySelector = 0, FRangeShift = 0;
    std::vector<TqvTruetypeTableDirectoryEntry> FTableEntries;
};

struct TqvTrueTypeHeadTable {
    float FVersion = 0, FFontRevision = 0;
    uint32_t FCheckSumAdjustment = 0, FMagicNumber = 0;
    uint16_t FFlags = 0, FUnitsPerEm = 0;
    uint8_t FCreated[8] = {}, FModified[8] = {};
    int16_t FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0;
    uint16_t FMacStyle = 0, FLowestRecPPEM = 0;
    int16_t FFontDirectionHint = 0, FIndexToLocFormat = 0, FGlyphDataFormat = 0;
};

struct TqvTrueTypeHheaTable {
    float FVersion = 0;
    int16_t FAscender = 0, FDescender = 0, FLineGap = 0, FAdvanceWidthMax = 0,
            FMinLeftSideBearing = 0, FMinRightSideBearing = 0, FXMaxExtent = 0,
            FCaretSlopeRise = 0, FCaretSlopeRun = 0, FReserved1 = 0, FReserved2 = 0,
            FReserved3 = 0, FReserved4 = 0, FReserved5 = 0, FMetricDataFormat = 0;
    uint16_t FNumberOfHMetrics = 0;
};

struct TqvTrueTypeMaxpTable {
    float FVersion = 0;
    uint16_t FNumOfGlyphs = 0, FMaxPoints = 0, FMaxContours = 0, FMaxCompositePoints = 0,
             FMaxCompositeContours = 0, FMaxZones = 0, FMaxTwilightPoints = 0, FMaxStorage = 0,
             FMaxFunctionDefs = 0, FMaxInstructionDefs = 0, FMaxStackElements = 0,
             FMaxSizeOfInstructions = 0, FMaxComponentElements = 0, FMaxComponentDepth = 0;
};

struct TqvTrueTypeHmtxLongHorMetric {
    uint16_t FAdvanceWidth = 0;
    int16_t FLeftSideBearing = 0;
};

struct TqvTrueTypeHmtxTable {
    std::vector<TqvTrueTypeHmtxLongHorMetric> FHMetrics;
    std::vector<int16_t> FLeftSideBearing;
};

struct TqvTrueTypeLocaTable {
    // Offsets within "glyf"; kEmptyGlyph marks a glyph without data.
    static constexpr uint32_t kEmptyGlyph = 0xFFFFFFFFu;
    std::vector<uint32_t> FOffsets;
    // The offsets as the file gives them (the end of each glyph's data is the next one).
    std::vector<uint32_t> FRawOffsets;
};

struct TqvTrueTypeNameRecord {
    qvFontEngine::TqvFontEncoding FEncoding = qvFontEngine::TqvFontEncoding::Unicode_1_0;
    uint16_t FPlatformID = 0, FSpecificEncodingID = 0, FLanguageID = 0, FNameID = 0, FLength = 0,
             FOffset = 0;
    std::string FData;
};

struct TqvTrueTypeNameTable {
    uint16_t FFormat = 0, FNumOfNameRecords = 0, FOffset = 0, FOffsetToStringStorage = 0;
    std::vector<TqvTrueTypeNameRecord> FNameRecords;
};

struct TqvTrueTypePostTable {
    float FFormat = 0, FItalicAngle = 0;
    int16_t FUnderlinePosition = 0, FUnderlineThickness = 0;
    uint32_t FFixedPitch = 0, FMinMemType42 = 0, FMaxMemType42 = 0, FMinMemType1 = 0,
             FMaxMemType1 = 0;
    uint16_t FNumOfGlyphs = 0;
    std::vector<uint16_t> FGlyphNameIndex;
    std::vector<std::string> FGlyphNames;
};

struct TqvTrueTypeOS2Table {
    uint16_t FVersion = 0, FAvgCharWidth = 0, FWeightClass = 0, FWidthClass = 0;
    int16_t FType = 0, FSubscriptXSize = 0, FSubscriptYSize = 0, FSubscriptXOffset = 0,
            FSubscriptYOffset = 0, FSuperscriptXSize = 0, FSuperscriptYSize = 0,
            FSuperscriptXOffset = 0, FSuperscriptYOffset = 0, FStrikeoutSize = 0,
            FStrikeoutPosition = 0, FFamilyClass = 0;
    uint8_t FPanose[10] = {};
    uint32_t FUnicodeRange1 = 0, FUnicodeRange2 = 0, FUnicodeRange3 = 0, FUnicodeRange4 = 0;
    std::string FVendID;
    uint16_t FSelection = 0, FFirstCharIndex = 0, FLastCharIndex = 0, FTypoAscender = 0,
             FTypoDescender = 0, FTypoLineGap = 0, FWinAscent = 0, FWinDescent = 0;
    uint32_t FCodePageRange1 = 0, FCodePageRange2 = 0;
};

struct TqvTrueTypeCvtTable {
    std::vector<int16_t> FControlValues;
};

struct TqvTrueTypeFpgmTable {
    Bytes FInstructions;
};

struct TqvTrueTypePrepTable {
    Bytes FInstructions;
};

struct TqvTrueTypeGaspRangeRecord {
    uint16_t FRangeMaxPPEM = 0, FRangeGaspBehavior = 0;
};

struct TqvTrueTypeGaspTable {
    uint16_t FVersion = 0, FNumRanges = 0;
    std::vector<TqvTrueTypeGaspRangeRecord> FGaspRange;
};

struct TqvTrueTypeDeviceRecord {
    uint8_t FPixelSize = 0, FMaximumWidth = 0;
    Bytes Fwidths;
};

struct TqvTrueTypeHdmxTable {
    uint16_t FVersion = 0;
    int16_t FNumOfDeviceRecords = 0;
    int32_t FSizeOfDeviceRecord = 0;
    std::vector<TqvTrueTypeDeviceRecord> FDeviceRecords;
};

struct TqvTrueTypeKernPairValue {
    uint16_t FLeftGlyphIndex = 0, RightGlyphIndex = 0;
    int16_t KernValue = 0;
};

struct TqvTrueTypeKernSubTableFormat0 {
    uint16_t FNumOfKerningPairs = 0, FSearchRange = 0, FEntrySelector = 0, FRangeShift = 0;
    std::vector<TqvTrueTypeKernPairValue> KernPairValues;
};

struct TqvTrueTypeKernSubTable {
    uint16_t FCoverage = 0;
    std::unique_ptr<TqvTrueTypeKernSubTableFormat0> SubTableFormat0;
    int32_t Version = 0, Length = 0;
    bool isHorizontal = false, isMinimum = false, isCrossStream = false, isOverride = false;
    uint8_t Format = 0;
    void SetCoverage(uint16_t Value);
};

struct TqvTrueTypeKernTable {
    uint16_t FVersion = 0, FNumOfSubTables = 0;
    std::vector<TqvTrueTypeKernSubTable> KernSubTables;
};

struct TqvTrueTypeLtshTable {
    uint16_t FVersion = 0, FNumOfGlyphs = 0;
    Bytes FYPels;
};

struct TqvTrueTypePcltTable {
    float FVersion = 0;
    uint32_t FFontNumber = 0;
    uint16_t FPitch = 0, FXHeight = 0, FStyle = 0, FTypeFamily = 0, FCapHeight = 0, FSymbolSet = 0;
};

struct TqvTrueTypeVheaTable {
    float FVersion = 0;
    int16_t FAscent = 0, FDescent = 0, FLineGap = 0, FAdvanceHeightMax = 0, FMinTopSideBearing = 0,
            FMinBottomSideBearing = 0, FYMaxExtent = 0, FCaretSlopeRise = 0, FCaretSlopeRun = 0,
            FCaretOffset = 0, FReserved1 = 0, FReserved2 = 0, FReserved3 = 0, FReserved4 = 0,
            FMetricDataFormat = 0;
    uint16_t FNumOfLongVerMetrics = 0;
};

struct TqvTrueTypeVmtxLongVerMetric {
    uint16_t FAdvanceHeight = 0, FTopSideBearing = 0;
};

struct TqvTrueTypeVmtxTable {
    std::vector<TqvTrueTypeVmtxLongVerMetric> FVMetrics;
    std::vector<uint16_t> FTopSideBearing;
};

// Character maps.
struct TqvTrueTypeCmapFormat0 {
    uint16_t FFormat = 0, FLength = 0, FVersion = 0;
    uint8_t FGlyphIdArray[256] = {};
};

struct TqvTrueTypeCmapFormat2SubHeader {
    uint16_t FFirstCode = 0, FEntryCount = 0;
    int16_t FIdDelta = 0;
    uint16_t FIdRangeOffset = 0;
};

struct TqvTrueTypeCmapFormat2 {
    uint16_t FFormat = 0, FLength = 0, FVersion = 0;
    uint16_t FSubHeaderKeys[256] = {};
    std::vector<TqvTrueTypeCmapFormat2SubHeader> FSubHeaders;
    std::vector<uint16_t> FGlyphIndexArray;
};

struct TqvTrueTypeCmapFormat4 {
    uint16_t FFormat = 0, FLength = 0, FVersion = 0, FSegCount = 0, FSearchRange = 0,
             FEntrySelector = 0, FRangeShift = 0;
    std::vector<uint16_t> FEndCount;
    uint16_t FReservePad = 0;
    std::vector<uint16_t> FStartCount, FIdDelta, FIdRangeOffset, FGlyphIdArray;
};

struct TqvTrueTypeCmapFormat6 {
    uint16_t FFormat = 0, FLength = 0, FVersion = 0, FFirstCode = 0, FEntryCount = 0;
    std::vector<uint16_t> FGlyphIdArray;
};

struct TqvTrueTypeCmapEncodingTable {
    uint16_t FPlatformID = 0, FEncodingID = 0;
    uint32_t FOffset = 0;
    qvFontEngine::TqvFontEncoding FEncoding = qvFontEngine::TqvFontEncoding::Unicode_1_0;
    uint16_t FFormat = 0;
    std::unique_ptr<TqvTrueTypeCmapFormat0> FFormat0;
    std::unique_ptr<TqvTrueTypeCmapFormat2> FFormat2;
    std::unique_ptr<TqvTrueTypeCmapFormat4> FFormat4;
    std::unique_ptr<TqvTrueTypeCmapFormat6> FFormat6;
    std::vector<int> FGlyphIdToCharacterCode;
    std::unordered_map<int, int> FCharacterCodeToGlyphId;
};

struct TqvTrueTypeCmapTable {
    uint16_t FVersion = 0, FNumOfEncodingTables = 0;
    std::vector<std::unique_ptr<TqvTrueTypeCmapEncodingTable>> FEncodingTables;
};

struct TqvTrueTypeGlyfInfo {
    int FID = 0;
    uint32_t FOffset = 0;
    std::string FName;
    int FNumberOfContour = 0, FXMin = 0, FYMin = 0, FXMax = 0, FYMax = 0;
    bool FIsComposite = false;
};

// The 258 glyph names of the standard Macintosh order ("post" formats 1 and 2).
extern const char* const MacStandardGlyphNames[258];

} // namespace qv
