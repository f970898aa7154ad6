#include <gtest/gtest.h>

#include <map>
#include <random>

#include "filters/CCITTDecode.h"
#include "filters/CCITTStream.h"
#include "filters/FaxCodes.h"
#include "support/FilterTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::Bitmap;
using qvtest::BitWriter;

namespace {

struct FaxParams {
    int k = 0;
    bool endOfLine = false;
    bool byteAlign = false;
    int columns = 1728;
    int rows = 0;
    bool endOfBlock = true;
    bool blackIs1 = false;
};

Bytes DecodeBytes(const Bytes& Data, const FaxParams& P, size_t Limit = 16u << 20)
{
    TqvCCITTStream s(qvtest::NewSource(Data), P.k, P.endOfLine, P.byteAlign, P.columns, P.rows, P.endOfBlock,
                     P.blackIs1, true);
    s.Reset();
    return qvtest::DrainAtMost(s, Limit);
}

Bitmap DecodeImage(const Bytes& Data, const FaxParams& P)
{
    Bitmap b;
    b.width = P.columns;
    b.rows = DecodeBytes(Data, P);
    b.height = static_cast<int>(b.rows.size() / b.RowBytes());
    return b;
}

Bitmap Crop(const Bitmap& B, int Rows)
{
    Bitmap c = B;
    c.height = std::min(B.height, Rows);
    c.rows.resize(c.RowBytes() * static_cast<size_t>(c.height));
    return c;
}

Bytes Bits(const std::string& Text)
{
    BitWriter w;
    w.Put(Text);
    return w.Finish();
}

// Images generated once per run: the sources as PBM files and their TIFF codings by tiffcp.
struct Fixtures {
    struct Source {
        std::string name;
        Bitmap image; // 1 is black
    };
    struct Coded {
        std::string source;
        std::string codec;
        FaxParams params;
        Bytes data;
    };
    bool ok = false;
    std::string why;
    std::vector<Source> sources;
    std::vector<Coded> coded;
    // The G4 codings wrapped by tiff2pdf, one file per source (empty when tiff2pdf is missing).
    std::map<std::string, Bytes> wrapped;

    const Bitmap& Image(const std::string& Name) const
    {
        for (const Source& s : sources)
            if (s.name == Name)
                return s.image;
        static Bitmap none;
        return none;
    }
    const Coded* Find(const std::string& Source, const std::string& Codec) const
    {
        for (const Coded& c : coded)
            if (c.source == Source && c.codec == Codec)
                return &c;
        return nullptr;
    }
};

void WritePbm(const std::string& Path, const Bitmap& B)
{
    std::string head = "P4\n" + std::to_string(B.width) + " " + std::to_string(B.height) + "\n";
    Bytes file(head.begin(), head.end());
    file.insert(file.end(), B.rows.begin(), B.rows.end());
    qvtest::WriteFileBytes(Path, file);
}

void SetPixel(Bitmap& B, int X, int Y)
{
    B.rows[B.RowBytes() * static_cast<size_t>(Y) + static_cast<size_t>(X / 8)] |= static_cast<uint8_t>(0x80 >> (X % 8));
}

Bitmap Blank(int W, int H)
{
    Bitmap b;
    b.width = W;
    b.height = H;
    b.rows.assign(b.RowBytes() * static_cast<size_t>(H), 0);
    return b;
}

const Fixtures& GetFixtures()
{
    static Fixtures f = [] {
        Fixtures f;
        for (const char* tool : {"convert", "tiffcp"})
            if (!qvtest::HaveTool(tool)) {
                f.why = std::string(tool) + " not installed";
                return f;
            }
        std::string dir = qvtest::MakeTempDir();
        // Drawn by ImageMagick: curves and slopes give every vertical mode; 203 is not a multiple of 8.
        qvtest::RunCommand("convert -size 203x61 xc:white -fill black -draw 'circle 50,30 50,5' "
                           "-draw 'rectangle 120,10 190,50' -draw 'line 0,60 202,0' -fill white "
                           "-draw 'circle 150,30 150,20' -monochrome '" + dir + "/shapes.pbm' 2>/dev/null");
        Bitmap noise = Blank(97, 40); // short runs of both colours: the terminating codes
        std::mt19937 rng(42);
        for (int y = 0; y < noise.height; ++y)
            for (int x = 0; x < noise.width; ++x)
                if (rng() % (y < 20 ? 2 : 7) == 0)
                    SetPixel(noise, x, y);
        WritePbm(dir + "/noise.pbm", noise);
        Bitmap wide = Blank(2900, 12); // runs beyond 2560: repeated and extended make-up codes
        for (int y = 0; y < wide.height; ++y)
            for (int x = 0; x < wide.width; ++x)
                if ((y % 4 == 1 && x >= y * 37 && x < 2899 - y) || y % 4 == 2 || (y % 4 == 3 && x % 640 < 2))
                    SetPixel(wide, x, y);
        WritePbm(dir + "/wide.pbm", wide);

        struct Codec {
            const char* name;
            int k;
            bool align;
        } codecs[] = {{"g4", -1, false}, {"g3:1d", 0, false}, {"g3:2d", 1, false},
                      {"g3:1d:fill", 0, true}, {"g3:2d:fill", 1, true}};
        std::string script = "cd '" + dir + "' && for s in shapes noise wide; do convert $s.pbm -compress none $s.tif";
        for (const Codec& c : codecs)
            script += std::string(" && tiffcp -c ") + c.name + " -r 100000 $s.tif \"$s-" + c.name + ".tif\"";
        script += " && (tiff2pdf -o $s.pdf $s-g4.tif || true); done 2>/dev/null";
        qvtest::RunCommand(script);
        for (const char* name : {"shapes", "noise", "wide"}) {
            Fixtures::Source s{name, {}};
            if (!qvtest::ReadPbm(qvtest::ReadFileBytes(dir + "/" + name + ".pbm"), s.image)) {
                f.why = std::string("could not make ") + name + ".pbm";
                return f;
            }
            for (const Codec& c : codecs) {
                qvtest::TiffImage tif;
                if (!qvtest::ReadTiff(qvtest::ReadFileBytes(dir + "/" + name + "-" + c.name + ".tif"), tif)) {
                    f.why = std::string("could not read ") + name + "-" + c.name + ".tif";
                    return f;
                }
                FaxParams p;
                p.k = c.k;
                p.endOfLine = c.k >= 0; // tiffcp writes an EOL before every row of G3 data
                p.byteAlign = c.align;
                p.columns = tif.width;
                p.rows = tif.height;
                // The coder's white runs are the TIFF 0 bits, which are black pixels when 0 is black:
                // then the coder's black must come out as 1 (white) samples.
                p.blackIs1 = tif.photometric == 1;
                f.coded.push_back({name, c.name, p, tif.data});
            }
            f.wrapped[name] = qvtest::ReadFileBytes(dir + "/" + name + ".pdf");
            f.sources.push_back(std::move(s));
        }
        qvtest::RunCommand("rm -rf '" + dir + "'");
        f.ok = true;
        return f;
    }();
    return f;
}

// Decoded samples hold 1 for white (as DeviceGray does); the PBM sources hold 1 for black.
Bitmap AsSamples(Bitmap B)
{
    qvtest::Invert(B);
    return B;
}

} // namespace

#define QV_REQUIRE_FAX_FIXTURES()                                                                  \
    const Fixtures& fx = GetFixtures();                                                            \
    ASSERT_TRUE(qvtest::RequireTools({"convert", "tiffcp", "tiff2pdf"}));                          \
    ASSERT_TRUE(fx.ok) << fx.why

// Every code of the published tables decodes to itself, and no code is a prefix of another.
TEST(FaxCodes, TablesArePrefixFreeAndLookUpToThemselves)
{
    struct Set {
        const char* name;
        std::vector<TqvFaxCode> codes;
        const TqvFaxLookup* lookup;
        int bits;
    };
    auto join = [](auto... lists) {
        std::vector<TqvFaxCode> all;
        (all.insert(all.end(), lists.begin(), lists.end()), ...);
        return all;
    };
    Set sets[] = {
        {"white", join(FaxWhiteTerminating, FaxWhiteMakeUp, FaxExtendedMakeUp), FaxWhiteLookup.data(), FaxWhiteLookupBits},
        {"black", join(FaxBlackTerminating, FaxBlackMakeUp, FaxExtendedMakeUp), FaxBlackLookup.data(), FaxBlackLookupBits},
        {"mode", join(FaxModeCodes), FaxModeLookup.data(), FaxModeLookupBits},
    };
    for (const Set& s : sets) {
        for (const TqvFaxCode& a : s.codes) {
            int index = a.Code << (s.bits - a.Bits);
            EXPECT_EQ(s.lookup[index].Value, a.Value) << s.name << " " << a.Value;
            EXPECT_EQ(s.lookup[index].Bits, a.Bits) << s.name << " " << a.Value;
            for (const TqvFaxCode& b : s.codes)
                if (&a != &b && a.Bits <= b.Bits)
                    EXPECT_NE(b.Code >> (b.Bits - a.Bits), a.Code) << s.name << " " << a.Value << " / " << b.Value;
        }
        // An EOL is no code of any table.
        int eolIndex = s.bits >= FaxEOLBits ? FaxEOLCode << (s.bits - FaxEOLBits) : 0;
        EXPECT_EQ(s.lookup[eolIndex].Bits, 0) << s.name;
    }
    TqvFaxCode codes[8];
    ASSERT_EQ(FaxRunCodes(false, 5000, codes, 8), 3); // 2560 + 2432 + 8
    EXPECT_EQ(codes[0].Value, 2560);
    EXPECT_EQ(codes[1].Value, 2432);
    EXPECT_EQ(codes[2].Value, 8);
    ASSERT_EQ(FaxRunCodes(true, 63, codes, 8), 1);
    EXPECT_EQ(codes[0].Bits, 12);
}

TEST(CCITT, HandMadeRows)
{
    const std::string eol = "000000000001";
    struct Case {
        const char* name;
        std::string bits;
        FaxParams p;
        Bytes expected;
    } cases[] = {
        {"G4 V0 over a white reference", "1", {-1, false, false, 8}, {0xFF}},
        {"1D white 16 then EOL", "101010" + eol, {0, false, false, 16}, {0xFF, 0xFF}},
        {"BlackIs1 inverts", "101010" + eol, {0, false, false, 16, 0, true, true}, {0x00, 0x00}},
        {"Columns 0 is 1", "1", {-1, false, false, 0}, {0x80}},
        // white 3, black 2, white 5: 111 00 111|11 + black padding
        {"Columns 10, padded with black", "1000" "11" "1100", {0, false, false, 10}, {0xE7, 0xC0}},
        {"1D row starting black", "00110101" "0011", {0, false, false, 5}, {0x00}},
        // G4: horizontal white 2 black 3, then V0 finds no change in the white reference: row end
        {"G4 horizontal then V0", "001" "0111" "10" "1", {-1, false, false, 8}, {0xC7}},
        // Second row: VL1 over the first row's change at 2 gives a change at 1, then V0 at 5, V0 at end.
        {"G4 second row with VL1", "001 0111 10 1" "010 1 1", {-1, false, false, 8}, {0xC7, 0x87}},
        // Pass: reference changes at 2 and 5; the coding row stays white past them, then black from 6.
        // Pass: reference changes at 2 and 5; the row stays white up to 5, then white 1 and black 2.
        {"G4 pass mode", "001 0111 10 1" "0001 001 000111 11", {-1, false, false, 8}, {0xC7, 0xFC}},
        // Zero-length runs of both colours merge instead of piling up elements in the row.
        {"1D zero runs merge", [] { std::string b; for (int i = 0; i < 40; ++i) b += "00110101" "0000110111";
                                    return b + "10011"; }(), {0, false, false, 8}, {0xFF}},
        // A white run of 2560 in an 8-pixel row is cut at the row end.
        {"1D run beyond the row end", "000000011111" "00110101", {0, false, false, 8}, {0xFF}},
        {"EOFB ends the data", "1" + eol + eol + "1", {-1, false, false, 8}, {0xFF}},
        {"RTC ends the data", "10011" + eol + eol + eol + eol + eol + eol + "10011", {0, false, false, 8}, {0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBytes(Bits(c.bits), c.p), c.expected) << c.name;
}

TEST(CCITT, RowsAndEndOfBlock)
{
    // Five all-white G4 rows (V0 each), then EOFB, then more rows that must not be decoded.
    const std::string eol = "000000000001";
    Bytes data = Bits("11111" + eol + eol + "1111");
    struct Case {
        int rows;
        bool endOfBlock;
        size_t expectedRows;
    } cases[] = {
        {0, true, 5}, {5, true, 5}, {2, true, 5}, // EndOfBlock overrides Rows
        {2, false, 2}, {5, false, 5},
        {0, false, 5}, // no end code expected: the EOL where a mode belongs ends the data
    };
    for (const Case& c : cases) {
        FaxParams p{-1, false, false, 8, c.rows, c.endOfBlock};
        EXPECT_EQ(DecodeBytes(data, p), Bytes(c.expectedRows, 0xFF)) << "Rows " << c.rows << " EndOfBlock " << c.endOfBlock;
    }
}

TEST(CCITT, LookCharTwiceThenGetCharAndEndStaysEnd)
{
    TqvCCITTStream s(qvtest::NewSource(Bits("1000" "11" "1100")), 0, false, false, 10, 0, true, false, true);
    EXPECT_EQ(s.GetType(), stCCITTFax);
    s.Reset();
    EXPECT_EQ(s.LookChar(), 0xE7);
    EXPECT_EQ(s.LookChar(), 0xE7);
    EXPECT_EQ(s.GetChar(), 0xE7);
    EXPECT_EQ(s.GetChar(), 0xC0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.LookChar(), -1);
        EXPECT_EQ(s.GetChar(), -1);
    }
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), (Bytes{0xE7, 0xC0}));
    // Closed part way, it holds no rows and delivers nothing; reset, all of it again.
    s.Reset();
    EXPECT_EQ(s.GetChar(), 0xE7);
    EXPECT_TRUE(s.GetCCITTDecoder()->HoldsRows());
    s.Close();
    EXPECT_FALSE(s.GetCCITTDecoder()->HoldsRows());
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetChar(), -1);
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), (Bytes{0xE7, 0xC0}));
}

// Pages coded by libtiff in every fax mode decode to the source image.
TEST(CCITT, LibtiffCodingsDecodeToTheSourceImage)
{
    QV_REQUIRE_FAX_FIXTURES();
    for (const Fixtures::Coded& c : fx.coded) {
        Bitmap expected = AsSamples(fx.Image(c.source));
        std::string what = c.source + " " + c.codec;
        EXPECT_EQ(qvtest::FirstDifferentRow(DecodeImage(c.data, c.params), expected), -1) << what;
        // The parameters that do not change the coding: without Rows, without EndOfLine, and with Rows
        // but no end-of-block code.
        FaxParams p = c.params;
        p.rows = 0;
        EXPECT_EQ(qvtest::FirstDifferentRow(Crop(DecodeImage(c.data, p), expected.height), expected), -1) << what << " no Rows";
        p = c.params;
        p.endOfBlock = false;
        EXPECT_EQ(qvtest::FirstDifferentRow(DecodeImage(c.data, p), expected), -1) << what << " no EndOfBlock";
        if (!c.params.byteAlign) {
            p = c.params;
            p.endOfLine = false;
            EXPECT_EQ(qvtest::FirstDifferentRow(DecodeImage(c.data, p), expected), -1) << what << " no EndOfLine";
        }
        p = c.params;
        p.blackIs1 = !p.blackIs1;
        Bitmap inverted = expected;
        qvtest::Invert(inverted);
        EXPECT_EQ(qvtest::FirstDifferentRow(DecodeImage(c.data, p), inverted), -1) << what << " BlackIs1 swapped";
    }
}

// A byte damaged inside G3 data: the rows before it are intact, and after an EOL the rows are
// again those of the image (with or without EndOfLine, since an EOL also ends a short row).
TEST(CCITT, DamagedRowsResumeAtTheNextEOL)
{
    QV_REQUIRE_FAX_FIXTURES();
    const Fixtures::Coded* c = fx.Find("shapes", "g3:1d");
    ASSERT_NE(c, nullptr);
    Bitmap expected = AsSamples(fx.Image("shapes"));
    for (bool endOfLine : {true, false}) {
        for (size_t at : {c->data.size() / 3, c->data.size() / 2, c->data.size() * 2 / 3}) {
            for (uint8_t flip : {0xFF, 0x10, 0x81}) {
                Bytes damaged = c->data;
                damaged[at] ^= flip;
                FaxParams p = c->params;
                p.endOfLine = endOfLine;
                p.rows = 0;
                Bitmap got = DecodeImage(damaged, p);
                std::string what = "EndOfLine " + std::to_string(endOfLine) + " byte " + std::to_string(at) +
                                   " ^ " + std::to_string(flip);
                int first = qvtest::FirstDifferentRow(got, expected);
                ASSERT_GE(first, 0) << what;
                EXPECT_GT(first, 5) << what;
                EXPECT_LE(std::abs(got.height - expected.height), 2) << what;
                // Compared from the end, which stays aligned when the damage cost or added a row.
                int resumed = first + 3;
                for (int y = resumed; y < expected.height && y + got.height - expected.height >= 0; ++y) {
                    Bitmap a = Crop(expected, y + 1), b = Crop(got, y + 1 + got.height - expected.height);
                    a.rows.erase(a.rows.begin(), a.rows.end() - static_cast<long>(a.RowBytes()));
                    b.rows.erase(b.rows.begin(), b.rows.end() - static_cast<long>(b.RowBytes()));
                    a.height = b.height = 1;
                    EXPECT_EQ(qvtest::FirstDifferentRow(a, b), -1) << what << " row " << y;
                }
            }
        }
    }
}

// Damaged G4 and mixed data: what comes before the damage is intact, and nothing runs away.
TEST(CCITT, DamagedTwoDimensionalDataEndsQuietly)
{
    QV_REQUIRE_FAX_FIXTURES();
    std::mt19937 rng(7);
    for (const Fixtures::Coded& c : fx.coded) {
        if (c.params.k == 0)
            continue;
        Bitmap expected = AsSamples(fx.Image(c.source));
        for (int round = 0; round < 20; ++round) {
            Bytes damaged = c.data;
            size_t at = damaged.size() / 4 + rng() % (damaged.size() / 2);
            if (round % 2)
                damaged.resize(at);
            else
                damaged[at] ^= static_cast<uint8_t>(1 + rng() % 255);
            Bitmap got = DecodeImage(damaged, c.params);
            EXPECT_EQ(got.rows.size() % got.RowBytes(), 0u);
            EXPECT_LE(got.height, expected.height + 2 + static_cast<int>(damaged.size() * 8));
            int first = qvtest::FirstDifferentRow(got, expected);
            EXPECT_NE(first, 0) << c.source << " " << c.codec << " damaged at " << at;
        }
    }
}

TEST(CCITT, WidthLimits)
{
    // One all-white G4 row; a refused width gives an empty stream without allocating the rows.
    struct Case {
        int columns;
        Bytes expected;
    } cases[] = {{32767, Bytes(4095, 0xFF)}, {32768, {}}, {0x7FFFFFFB, {}}, {0x7FFFFFFF, {}}, {-5, {0x80}}};
    cases[0].expected.push_back(0xFE);
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBytes(Bits("1"), {-1, false, false, c.columns}), c.expected) << c.columns;
}

// Random bytes under every combination of parameters: output whole rows, bounded by the input.
TEST(CCITT, RandomDataNeverRunsAway)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 300; ++round) {
        Bytes data(1 + rng() % 200);
        for (auto& b : data)
            b = static_cast<uint8_t>(rng() % 3 == 0 ? 0 : rng());
        FaxParams p;
        p.k = static_cast<int>(rng() % 3) - 1;
        p.endOfLine = rng() % 2;
        p.byteAlign = rng() % 2;
        p.columns = 1 + static_cast<int>(rng() % 300);
        p.rows = static_cast<int>(rng() % 4);
        p.endOfBlock = rng() % 2;
        size_t rowBytes = (static_cast<size_t>(p.columns) + 7) / 8;
        Bytes out = DecodeBytes(data, p);
        EXPECT_EQ(out.size() % rowBytes, 0u);
        EXPECT_LE(out.size() / rowBytes, data.size() * 8 + 1);
    }
}

// The same codings in PDF files, as tiff2pdf wraps G4 pages and as image streams of every mode:
// pdfimages and mutool extract read the same rows as we do.
TEST(CCITT, CodingsInPdfFilesDecodeLikePdfimagesAndMutool)
{
    QV_REQUIRE_FAX_FIXTURES();
    ASSERT_TRUE(qvtest::RequireTools({"pdfimages", "qpdf"}));
    std::string dir = qvtest::MakeTempDir();
    struct Item {
        std::string what;
        Bytes data;
        FaxParams params;
        int object;   // in the file the tools read
        std::string file;
    };
    std::vector<Item> items;
    std::vector<qvtest::PdfStreamItem> images;
    for (const Fixtures::Coded& c : fx.coded) {
        const FaxParams& p = c.params;
        images.push_back({"/Width " + std::to_string(p.columns) + " /Height " + std::to_string(p.rows) +
                              " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K " +
                              std::to_string(p.k) + " /Columns " + std::to_string(p.columns) + " /Rows " +
                              std::to_string(p.rows) + (p.endOfLine ? " /EndOfLine true" : "") +
                              (p.byteAlign ? " /EncodedByteAlign true" : "") + (p.blackIs1 ? " /BlackIs1 true" : "") + " >>",
                          c.data});
        items.push_back({c.source + " " + c.codec, c.data, p, static_cast<int>(3 * images.size() + 2), dir + "/all.pdf"});
    }
    qvtest::WriteFileBytes(dir + "/all.pdf", qvtest::PdfWithImages(images));
    // tiff2pdf's own files: the stream and its parameters as qpdf reads them.
    std::vector<std::string> wrapped;
    for (const auto& [name, pdf] : fx.wrapped) {
        if (pdf.empty())
            continue;
        wrapped.push_back(dir + "/" + name + ".pdf");
        qvtest::WriteFileBytes(wrapped.back(), pdf);
    }
    auto extracted = qvtest::ExtractStreams(wrapped, dir, false);
    for (const std::string& path : wrapped) {
        for (const qvtest::PdfStream& s : extracted[path]) {
            const qvtest::JsonValue& parms = s.dict["/DecodeParms"];
            if (parms.kind != qvtest::JsonValue::Object)
                continue;
            auto num = [&](const char* key, int def) {
                return parms[key].kind == qvtest::JsonValue::Number ? static_cast<int>(parms[key].number) : def;
            };
            FaxParams p;
            p.k = num("/K", 0);
            p.columns = num("/Columns", 1728);
            p.rows = num("/Rows", 0);
            p.blackIs1 = parms["/BlackIs1"].boolean;
            std::string name = path.substr(dir.size() + 1);
            items.push_back({name + " tiff2pdf", qvtest::ReadFileBytes(s.dataFile), p, std::atoi(s.key.c_str() + 4), path});
        }
    }
    std::map<std::string, std::map<int, Bitmap>> byPdfimages, byMutool;
    for (const Item& it : items) {
        if (!byPdfimages.count(it.file)) {
            qvtest::ImagesByPdfimages(it.file, byPdfimages[it.file]);
            qvtest::ImagesByMutool(it.file, byMutool[it.file]);
        }
    }
    int compared = 0;
    for (const Item& it : items) {
        Bitmap ours = DecodeImage(it.data, it.params);
        ASSERT_EQ(ours.height, it.params.rows) << it.what;
        qvtest::Invert(ours); // the tools write 1 for black
        for (auto* tool : {&byPdfimages, &byMutool}) {
            auto found = (*tool)[it.file].find(it.object);
            if (found == (*tool)[it.file].end())
                continue;
            ++compared;
            EXPECT_EQ(qvtest::FirstDifferentRow(ours, found->second), -1)
                << it.what << (tool == &byPdfimages ? " (pdfimages)" : " (mutool)");
        }
    }
    EXPECT_GE(compared, static_cast<int>(items.size()));
    qvtest::RunCommand("rm -rf '" + dir + "'");
}
