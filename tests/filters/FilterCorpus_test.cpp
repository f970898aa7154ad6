// The corpus streams that use these filters, decoded by our streams and compared with qpdf's
// decoding (LZW, RunLength, ASCIIHex, ASCII85 and Flate stages) and with the images that
// pdfimages and mutool extract (CCITT fax).
#include <gtest/gtest.h>

#include <zlib.h>

#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/CCITTStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "support/FilterTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::Bitmap;
using qvtest::Json;
using qvtest::QpdfFile;

namespace {

int IntParm(const QpdfFile& F, const Json* Parms, const char* Key, int Default)
{
    if (!Parms || Parms->kind != Json::Object)
        return Default;
    const Json* v = Parms->Get(Key);
    if (!v)
        return Default;
    const Json& r = F.Resolve(*v);
    return r.kind == Json::Number && r.number == static_cast<int>(r.number) ? static_cast<int>(r.number) : Default;
}

bool BoolParm(const QpdfFile& F, const Json* Parms, const char* Key, bool Default)
{
    if (!Parms || Parms->kind != Json::Object)
        return Default;
    const Json* v = Parms->Get(Key);
    if (!v)
        return Default;
    const Json& r = F.Resolve(*v);
    return r.kind == Json::Bool ? r.boolean : Default;
}

// Inflates the whole source with zlib into memory (what a Flate stage delivers).
TqvStream* InflateStage(TqvStream* Source)
{
    Bytes in = qvtest::Drain(*Source);
    delete Source;
    Bytes out;
    z_stream z{};
    inflateInit(&z);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(in.size());
    uint8_t chunk[65536];
    for (;;) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        int rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&z);
    return qvtest::MemStream(out);
}

struct Chain {
    std::unique_ptr<TqvStream> stream;
    bool supported = true;
    bool fax = false;
    bool predictor = false;
    std::string filters;
};

// Our filter streams stacked over the raw bytes, one per filter of the dictionary.
Chain BuildChain(const QpdfFile& F, const Json& Dict, const Bytes& Raw)
{
    Chain c;
    const Json* filter = Dict.Get("/Filter");
    if (!filter)
        return c;
    std::vector<std::string> names;
    std::vector<const Json*> parms;
    const Json& f = F.Resolve(*filter);
    const Json* dp = Dict.Get("/DecodeParms");
    const Json* p = dp ? &F.Resolve(*dp) : nullptr;
    if (f.kind == Json::String) {
        names.push_back(f.text);
        parms.push_back(p && p->kind == Json::Array ? (p->items.empty() ? nullptr : &F.Resolve(p->items[0])) : p);
    } else {
        for (size_t i = 0; i < f.items.size(); ++i) {
            names.push_back(F.Resolve(f.items[i]).text);
            parms.push_back(p && p->kind == Json::Array && i < p->items.size() ? &F.Resolve(p->items[i]) : nullptr);
        }
    }
    TqvStream* s = qvtest::MemStream(Raw);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        const Json* pp = parms[i];
        c.filters += (i ? " " : "") + n;
        if (n == "/LZWDecode" || n == "/LZW") {
            int predictor = IntParm(F, pp, "/Predictor", 1);
            c.predictor |= predictor != 1;
            s = new TqvLZWStream(s, true, predictor, IntParm(F, pp, "/Columns", 1), IntParm(F, pp, "/Colors", 1),
                                 IntParm(F, pp, "/BitsPerComponent", 8), IntParm(F, pp, "/EarlyChange", 1));
        } else if (n == "/FlateDecode" || n == "/Fl") {
            c.predictor |= IntParm(F, pp, "/Predictor", 1) != 1;
            s = InflateStage(s);
        } else if (n == "/RunLengthDecode" || n == "/RL") {
            s = new TqvRunLengthStream(s, true);
        } else if (n == "/ASCIIHexDecode" || n == "/AHx") {
            s = new TqvASCIIHexStream(s);
        } else if (n == "/ASCII85Decode" || n == "/A85") {
            s = new TqvASCII85Stream(s, true);
        } else if (n == "/CCITTFaxDecode" || n == "/CCF") {
            c.fax = true;
            s = new TqvCCITTStream(s, IntParm(F, pp, "/K", 0), BoolParm(F, pp, "/EndOfLine", false),
                                   BoolParm(F, pp, "/EncodedByteAlign", false), IntParm(F, pp, "/Columns", 1728),
                                   IntParm(F, pp, "/Rows", 0), BoolParm(F, pp, "/EndOfBlock", true),
                                   BoolParm(F, pp, "/BlackIs1", false), true);
        } else {
            c.supported = false;
            break;
        }
    }
    c.stream.reset(s);
    if (c.supported)
        c.stream->Reset();
    return c;
}

bool HasFeature(const qvtest::ManifestRow& R, const std::string& F)
{
    std::string all = "," + R.features + ",";
    return all.find("," + F + ",") != std::string::npos;
}

std::vector<qvtest::ManifestRow> CorpusFilesWith(std::initializer_list<const char*> Features)
{
    std::vector<qvtest::ManifestRow> rows;
    for (const auto& r : qvtest::ReadManifest()) {
        if (!r.password.empty())
            continue;
        for (const char* f : Features)
            if (HasFeature(r, f)) {
                rows.push_back(r);
                break;
            }
    }
    return rows;
}

} // namespace

TEST(FilterCorpus, StreamsDecodeLikeQpdf)
{
    QV_REQUIRE_CORPUS();
    if (!qvtest::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf not installed";
    int compared = 0, broken = 0, skippedPredictor = 0;
    std::map<std::string, int> perFilter;
    for (const auto& row : CorpusFilesWith({"lzw", "a85", "ahx", "rl"})) {
        std::string path = qvtest::CorpusFile(row.file);
        QpdfFile raw, decoded;
        // Files qpdf cannot open have no oracle (they are the parser's concern).
        if (!qvtest::ReadWithQpdf(path, false, raw) || !qvtest::ReadWithQpdf(path, true, decoded))
            continue;
        for (const auto& [n, s] : raw.streams) {
            Chain c = BuildChain(raw, s.dict, s.data);
            if (c.filters.empty() || !c.supported || c.fax)
                continue;
            if (c.filters.find("LZW") == std::string::npos && c.filters.find("RunLength") == std::string::npos &&
                c.filters.find("ASCII") == std::string::npos)
                continue;
            if (c.predictor) {
                ++skippedPredictor;
                continue;
            }
            Bytes ours = qvtest::Drain(*c.stream);
            const qvtest::QpdfStream& theirs = decoded.streams.at(n);
            std::string what = row.file + " object " + std::to_string(n) + " [" + c.filters + "]";
            if (theirs.dict.Get("/Filter")) {
                // Broken data that qpdf gives up on: it delivers a prefix of what we deliver.
                Bytes partial;
                ASSERT_TRUE(qvtest::QpdfFilteredStreamData(path, n, partial));
                EXPECT_GE(ours.size(), partial.size()) << what;
                EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + static_cast<long>(std::min(partial.size(), ours.size())),
                                       ours.begin()))
                    << what;
                ++broken;
                continue;
            }
            EXPECT_EQ(ours, theirs.data) << what;
            ++compared;
            ++perFilter[c.filters];
        }
    }
    for (const auto& [k, v] : perFilter)
        std::printf("  %-40s %d\n", k.c_str(), v);
    std::printf("compared %d streams and %d broken ones, %d with a predictor skipped\n", compared, broken, skippedPredictor);
    EXPECT_GT(compared, 100);
    EXPECT_GT(perFilter["/ASCII85Decode /LZWDecode"], 0);
}

TEST(FilterCorpus, FaxImagesDecodeLikePdfimagesAndMutool)
{
    QV_REQUIRE_CORPUS();
    if (!qvtest::HaveTool("qpdf") || !qvtest::HaveTool("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages not installed";
    int compared = 0;
    for (const auto& row : CorpusFilesWith({"ccitt"})) {
        std::string path = qvtest::CorpusFile(row.file);
        QpdfFile raw;
        if (!qvtest::ReadWithQpdf(path, false, raw))
            continue;
        std::map<int, Bitmap> popplerImages, muImages;
        ASSERT_TRUE(qvtest::ImagesByPdfimages(path, popplerImages));
        qvtest::ImagesByMutool(path, muImages);
        for (const auto& [n, s] : raw.streams) {
            Chain c = BuildChain(raw, s.dict, s.data);
            if (!c.fax || !c.supported)
                continue;
            std::string what = row.file + " object " + std::to_string(n);
            Bitmap ours;
            ours.width = IntParm(raw, &s.dict, "/Width", 0);
            ours.height = IntParm(raw, &s.dict, "/Height", 0);
            ours.rows = qvtest::Drain(*c.stream, ours.RowBytes() * static_cast<size_t>(ours.height));
            ASSERT_EQ(ours.rows.size(), ours.RowBytes() * static_cast<size_t>(ours.height)) << what;
            // Both tools write 1 for black: a grey image's samples inverted (unless its /Decode
            // inverts them already), a stencil mask's samples as they are.
            const Json* maskEntry = s.dict.Get("/ImageMask");
            bool mask = maskEntry && raw.Resolve(*maskEntry).boolean;
            const Json* decode = s.dict.Get("/Decode");
            bool decodeInverts = decode && !raw.Resolve(*decode).items.empty() && raw.Resolve(*decode).items[0].number == 1;
            Bitmap expected = ours;
            if (mask == decodeInverts)
                qvtest::Invert(expected);
            // Images no page shows (thumbnails) are not extracted.
            for (auto* images : {&popplerImages, &muImages}) {
                auto it = images->find(n);
                if (it == images->end())
                    continue;
                ++compared;
                EXPECT_EQ(qvtest::FirstDifferentRow(expected, it->second), -1)
                    << what << (images == &popplerImages ? " (pdfimages)" : " (mutool)");
            }
        }
    }
    EXPECT_GT(compared, 20);
}
