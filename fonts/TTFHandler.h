// Handler for TrueType (sfnt) font programs: table directory, tables, character maps and glyph
// outlines from "glyf".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fonts/BinaryReader.h"
#include "fonts/TrueTypeTables.h"
#include "fonts/qvFontEngine.h"

namespace qv {

class TqvTTFHandler : public TqvBaseFontHandler {
public:
    using TqvFontEncoding = qvFontEngine::TqvFontEncoding;

    TqvTTFHandler();
    ~TqvTTFHandler() override;

    TqvFontType GetFontType() override { return TqvFontType::ftTrueType; }
    std::string GetFontName() override;
    // Takes a TrueType program (not OpenType with CFF outlines) whose outline tables read.
    bool Check(TStream* AStream) override;
    // Reads the directory and tables at AOffset; true when the directory has a table it knows.
    bool Check(TStream* AStream, uint32_t AOffset);
    TqvGlyphDrawingData* GetOutlineForGlyphName(const std::string& AGlyphName, float AFontsize,
                                                int Adpi, TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForCharCode(int ACharCode, float AFontsize, int Adpi,
                                               TqvFontEncoding AEncoding) override;
    TqvGlyphDrawingData* GetOutlineForGlyphID(int AGlyphId, float AFontsize, int Adpi,
                                              TqvFontEncoding AEncoding) override;
    bool IsCharCodeAvailable(int ACharCode, TqvFontEncoding AEncoding) override;
    std::map<int, std::string> GetGlyphIdNameDict() override;
    void Close() override {}
    std::map<std::string, std::string> GetAllProperties() override;

    // Character maps.
    const std::vector<TqvFontEncoding>& GetSupportedEncodings();
    // The glyph of a code in the maps of AEncoding (the first map's encoding for None); 0 when
    // none maps it.
    int GetGlyphID(int ACharCode, TqvFontEncoding AEncoding);
    // As GetGlyphID, telling a code mapped to glyph 0 from one no map holds (false).
    bool FindGlyphID(int ACharCode, TqvFontEncoding AEncoding, int& AGlyphId);
    // Lowest glyph index carrying the name, 0 when none.
    int GetGlyphID(const std::string& AGlyphName);
    std::string GetNameString(int APlatformA, int ANameID, int APlatformB);
    std::unique_ptr<TqvTrueTypeGlyfInfo> GetGlyfInfo(int AGlyphId);
    // The outline of one glyph (owned by the cache), or nil.
    TqvGlyphDrawingData* GetShapeForGlyphIndex(int AGlyphId, float AFontsize, int Adpi,
                                               bool ACanAddShape);
    // Advance width in font units from "hmtx" (the last long metric for glyphs beyond them); 0
    // without "hmtx".
    int GetAdvanceWidth(int AGlyphId);

    static std::string RemoveHashZero(const std::string& AString);
    static int FindIndex(const std::string (&AStrArray)[25], const std::string& AKeyToFind);

    const TqvTrueTypeTableDirectory* GetTableDirectory() const { return FTableDirectory.get(); }
    const TqvTrueTypeHeadTable* GetHeadTable() const { return FHeadTable.get(); }
    const TqvTrueTypeHheaTable* GetHheaTable() const { return FHheaTable.get(); }
    const TqvTrueTypeMaxpTable* GetMaxpTable() const { return FMaxpTable.get(); }
    const TqvTrueTypeHmtxTable* GetHmtxTable() const { return FHmtxTable.get(); }
    const TqvTrueTypeLocaTable* GetLocaTable() const { return FLocaTable.get(); }
    const TqvTrueTypeNameTable* GetNameTable() const { return FNameTable.get(); }
    const TqvTrueTypePostTable* GetPostTable() const { return FPostTable.get(); }
    const TqvTrueTypeOS2Table* GetOs2Table() const { return FOs2Table.get(); }
    // Read on first use.
    const TqvTrueTypeCmapTable* GetCmapTable();
    const TqvTrueTypeKernTable* GetKernTable() const { return FKernTable.get(); }
    const TqvTrueTypeVheaTable* GetVheaTable() const { return FVheaTable.get(); }
    const TqvTrueTypeVmtxTable* GetVmtxTable() const { return FVmtxTable.get(); }
    const TqvTrueTypeHdmxTable* GetHdmxTable() const { return FHdmxTable.get(); }

protected:
    // Reads the sfnt table directory from the start of FStream into FTableDirectory (and makes
    // FBinaryReader); false when it is cut short.
    bool ReadTableDirectory();
    // Reads every known table in the fixed order; a table that cannot be read is left out.
    virtual void ReadTables();
    // Whether the tables glyph outlines come from ('head', 'maxp', 'loca', 'glyf') were read and
    // are what their tags say. The others ('cmap' included: fonts used by glyph index need none)
    // may be missing or unreadable.
    bool OutlineTablesRead() const;
    // Runs Reader for every directory entry tagged Tag, its length bounded by the data.
    template <typename F> void ReadTaggedTables(const std::string& Tag, F Reader);

    void ReadHeadTable(uint32_t FLength, int64_t AOffset);
    void ReadHheaTable(uint32_t FLength, int64_t AOffset);
    void ReadHmtxTable(uint32_t FLength, int64_t AOffset);
    void ReadLocaTable(uint32_t FLength, int64_t AOffset);
    void ReadMaxpTable(uint32_t FLength, int64_t AOffset);
    void ReadNameTable(uint32_t FLength, int64_t AOffset);
    void ReadPostTable(uint32_t FLength, int64_t AOffset);
    void ReadOs2Table(uint32_t FLength, int64_t AOffset);
    void ReadCmapTable(uint32_t ALength, int64_t AOffset);
    void ReadGlyfTable(uint32_t FLength, int64_t AOffset);
    void ReadCvtTable(uint32_t FLength, int64_t AOffset);
    void ReadFpgmTable(uint32_t FLength, int64_t AOffset);
    void ReadGaspTable(uint32_t FLength, int64_t AOffset);
    void ReadHdmxTable(uint32_t FLength, int64_t AOffset);
    void ReadKernTable(uint32_t FLength, int64_t AOffset);
    void ReadLtshTable(uint32_t FLength, int64_t AOffset);
    void ReadPrepTable(uint32_t FLength, int64_t AOffset);
    void ReadPcltTable(uint32_t FLength, int64_t AOffset);
    void ReadVheaTable(uint32_t FLength, int64_t AOffset);
    void ReadVmtxTable(uint32_t FLength, int64_t AOffset);

    // Big-endian values through the native-order reader.
    uint16_t U16();
    int16_t S16();
    uint32_t U32();
    float Fixed();
    void SeekTo(int64_t Pos);
    // How many items of ItemSize bytes the current table still holds.
    int64_t Room(int64_t ItemSize);

    void ReadCmapSubtable(TqvTrueTypeCmapEncodingTable& T, int64_t Start, int64_t End, int G);

    // Outlines kept at most; a request beyond empties the cache first.
    static constexpr size_t kMaxCachedOutlines = 16;
    std::unordered_map<std::string, std::unique_ptr<TqvGlyphDrawingData>> FCache;
    uint32_t FTTCOffset = 0;
    std::unique_ptr<TqvBinaryReader> FBinaryReader;
    TqvFontType FTypeOfFont = TqvFontType::ftTrueType;
    std::unique_ptr<TqvTrueTypeTableDirectory> FTableDirectory;
    std::unique_ptr<TqvTrueTypeCmapTable> FCmapTable;
    // Where the character maps are, until they have been read.
    struct TCmapPlace {
        uint32_t Length = 0;
        int64_t Offset = 0, End = 0;
    };
    std::vector<TCmapPlace> FCmapPlaces;
    std::map<int, TqvFontEncoding> FUnicodeEncoding, FMacintoshEncoding, FMicrosoftEncoding;
    std::unique_ptr<TqvTrueTypeMaxpTable> FMaxpTable;
    // Glyphs that have names (those "maxp" counts when "glyf" was read); names are made when
    // first asked for, as most pages never look a glyph up by name.
    int FNamedGlyphs = 0;
    int64_t FGlyfTableOffset = -1;
    int64_t FGlyfTableLength = 0;
    std::unique_ptr<TqvTrueTypePostTable> FPostTable;
    std::unique_ptr<TqvTrueTypeHeadTable> FHeadTable;
    std::unique_ptr<TqvTrueTypeHheaTable> FHheaTable;
    std::unique_ptr<TqvTrueTypeNameTable> FNameTable;
    std::unique_ptr<TqvTrueTypeOS2Table> FOs2Table;
    std::unique_ptr<TqvTrueTypeCvtTable> FCvtTable;
    std::unique_ptr<TqvTrueTypeFpgmTable> FFpgmTable;
    std::unique_ptr<TqvTrueTypeGaspTable> FGaspTable;
    std::unique_ptr<TqvTrueTypeHdmxTable> FHdmxTable;
    std::unique_ptr<TqvTrueTypeKernTable> FKernTable;
    std::vector<TqvTrueTypeKernPairValue> FKernPairValues;
    std::unique_ptr<TqvTrueTypeLtshTable> FLtshTable;
    std::unique_ptr<TqvTrueTypePrepTable> FPrepTable;
    std::unique_ptr<TqvTrueTypePcltTable> FPcltTable;
    std::unique_ptr<TqvTrueTypeVheaTable> FVheaTable;
    std::unique_ptr<TqvTrueTypeVmtxTable> FVmtxTable;
    std::unique_ptr<TqvTrueTypeHmtxTable> FHmtxTable;
    std::unique_ptr<TqvTrueTypeLocaTable> FLocaTable;
    std::vector<TqvFontEncoding> FEncodingList;
    int FPreTranslateY = 0, FPreTranslateX = 0;
    TqvSingleArray FGlyphWIdths;

private:
    struct TComponentBudget;
    TqvGlyphDrawingData* BuildShape(int AGlyphId, float AFontsize, int Adpi, bool ACanAddShape,
                                    int ADepth, TComponentBudget& ABudget);
    // The component whose metrics a composite uses, or -1.
    int MetricsComponent(int AGlyphId);
    int64_t FTableEnd = 0;
    int64_t FCmapBudget = 0;
    // The glyph's name from "post", else "Glyph" and its index.
    std::string GlyfName(int AGlyphId) const;
    std::unordered_map<std::string, int> FNameToGlyph;
    bool FNameToGlyphBuilt = false;
};

} // namespace qv
