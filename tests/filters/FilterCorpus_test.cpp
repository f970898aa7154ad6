// The corpus streams that use these filters, decoded by our streams and compared with qpdf's
// decoding (LZW, RunLength, ASCIIHex, ASCII85 and Flate stages) and with the images that
// pdfimages and mutool extract (CCITT fax).
#include <gtest/gtest.h>

#include "filters/ASCII85Stream.h"
#include "filters/ASCIIHexStream.h"
#include "filters/CCITTStream.h"
#include "filters/FlateStream.h"
#include "filters/LZWStream.h"
#include "filters/RunLengthStream.h"
#include "support/FilterTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::Bitmap;
using qvtest::JsonValue;

namespace {

int IntParm(const JsonValue& Parms, const char* Key, int Default)
{
    const JsonValue& v = Parms[Key];
    return v.kind == JsonValue::Number && v.number == static_cast<int>(v.number) ? static_cast<int>(v.number) : Default;
}

bool BoolParm(const JsonValue& Parms, const char* Key, bool Default)
{
    const JsonValue& v = Parms[Key];
    return v.kind == JsonValue::Bool ? v.boolean : Default;
}

struct Chain {
    std::unique_ptr<TqvStream> stream;
    bool supported = true;
    bool fax = false;
    std::string filters;
};

// Our filter streams stacked over the raw bytes, one per filter of the dictionary.
Chain BuildChain(const JsonValue& Dict, const Bytes& Raw)
{
    static const JsonValue none;
    Chain c;
    const JsonValue& f = Dict["/Filter"];
    const JsonValue& p = Dict["/DecodeParms"];
    std::vector<std::string> names;
    std::vector<const JsonValue*> parms;
    if (f.kind == JsonValue::String) {
        names.push_back(f.text);
        parms.push_back(p.kind == JsonValue::Array ? &p[0] : &p);
    } else {
        for (size_t i = 0; i < f.items.size(); ++i) {
            names.push_back(f[i].text);
            parms.push_back(p.kind == JsonValue::Array ? &p[i] : &none);
        }
    }
    if (names.empty())
        return c;
    TqvStream* s = qvtest::NewSource(Raw);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& n = names[i];
        const JsonValue& pp = *parms[i];
        c.filters += (i ? " " : "") + n;
        if (n == "/LZWDecode" || n == "/LZW") {
            s = new TqvLZWStream(s, true, IntParm(pp, "/Predictor", 1), IntParm(pp, "/Columns", 1),
                                 IntParm(pp, "/Colors", 1), IntParm(pp, "/BitsPerComponent", 8),
                                 IntParm(pp, "/EarlyChange", 1));
        } else if (n == "/FlateDecode" || n == "/Fl") {
            s = new TqvFlateStream(s, IntParm(pp, "/Predictor", 1), IntParm(pp, "/Columns", 1), IntParm(pp, "/Colors", 1),
                                   IntParm(pp, "/BitsPerComponent", 8), true);
        } else if (n == "/RunLengthDecode" || n == "/RL") {
            s = new TqvRunLengthStream(s, true);
        } else if (n == "/ASCIIHexDecode" || n == "/AHx") {
            s = new TqvASCIIHexStream(s);
        } else if (n == "/ASCII85Decode" || n == "/A85") {
            s = new TqvASCII85Stream(s, true);
        } else if (n == "/CCITTFaxDecode" || n == "/CCF") {
            c.fax = true;
            s = new TqvCCITTStream(s, IntParm(pp, "/K", 0), BoolParm(pp, "/EndOfLine", false),
                                   BoolParm(pp, "/EncodedByteAlign", false), IntParm(pp, "/Columns", 1728),
                                   IntParm(pp, "/Rows", 0), BoolParm(pp, "/EndOfBlock", true),
                                   BoolParm(pp, "/BlackIs1", false), true);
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

std::vector<std::string> CorpusFilesWith(std::initializer_list<const char*> Features)
{
    std::vector<std::string> paths;
    for (const auto& r : qvtest::ReadManifest()) {
        if (!r.password.empty())
            continue;
        for (const char* f : Features)
            if (HasFeature(r, f)) {
                paths.push_back(qvtest::CorpusFile(r.file));
                break;
            }
    }
    return paths;
}

int ObjectNumber(const qvtest::PdfStream& S)
{
    return std::atoi(S.key.c_str() + 4); // "obj:N G R"
}

} // namespace

TEST(FilterCorpus, StreamsDecodeLikeQpdf)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    std::string dir = qvtest::MakeTempDir();
    qvtest::RunCommand("mkdir -p '" + dir + "/raw' '" + dir + "/decoded'");
    std::vector<std::string> pdfs = CorpusFilesWith({"lzw", "a85", "ahx", "rl"});
    auto raw = qvtest::ExtractStreams(pdfs, dir + "/raw", false);
    auto decoded = qvtest::ExtractStreams(pdfs, dir + "/decoded", true);
    int compared = 0, broken = 0;
    std::map<std::string, int> perFilter;
    for (const std::string& path : pdfs) {
        std::map<std::string, const qvtest::PdfStream*> theirs;
        for (const auto& s : decoded[path])
            theirs[s.key] = &s;
        for (const qvtest::PdfStream& s : raw[path]) {
            Chain c = BuildChain(s.dict, qvtest::ReadFileBytes(s.dataFile));
            if (c.filters.empty() || !c.supported || c.fax || !theirs.count(s.key))
                continue;
            if (c.filters.find("LZW") == std::string::npos && c.filters.find("RunLength") == std::string::npos &&
                c.filters.find("ASCII") == std::string::npos)
                continue;
            Bytes ours = qvtest::Drain(*c.stream);
            std::string what = path + " " + s.key + " [" + c.filters + "]";
            Bytes expected;
            if (theirs[s.key]->dict["/Filter"].kind == JsonValue::Null) {
                expected = qvtest::ReadFileBytes(theirs[s.key]->dataFile);
            } else {
                // Filters beyond qpdf's generalized level (RunLength), or broken data: what qpdf
                // delivers for the object on its own.
                ASSERT_TRUE(qvtest::QpdfFilteredStreamData(path, ObjectNumber(s), expected));
                if (ours != expected) {
                    // Broken data that qpdf gives up on: it delivers a prefix of what we deliver.
                    EXPECT_GE(ours.size(), expected.size()) << what;
                    EXPECT_TRUE(std::equal(expected.begin(),
                                           expected.begin() + static_cast<long>(std::min(expected.size(), ours.size())),
                                           ours.begin()))
                        << what;
                    ++broken;
                    continue;
                }
            }
            EXPECT_EQ(ours, expected) << what;
            ++compared;
            ++perFilter[c.filters];
        }
    }
    qvtest::RunCommand("rm -rf '" + dir + "'");
    for (const auto& [k, v] : perFilter)
        std::printf("  %-40s %d\n", k.c_str(), v);
    std::printf("compared %d streams and %d broken ones\n", compared, broken);
    EXPECT_GT(compared, 100);
    EXPECT_GT(perFilter["/ASCII85Decode /LZWDecode"], 0);
    EXPECT_GT(perFilter["/RunLengthDecode"], 0);
}

TEST(FilterCorpus, FaxImagesDecodeLikePdfimagesAndMutool)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdfimages"}));
    std::string dir = qvtest::MakeTempDir();
    std::vector<std::string> pdfs = CorpusFilesWith({"ccitt"});
    auto raw = qvtest::ExtractStreams(pdfs, dir, false);
    int compared = 0;
    for (const std::string& path : pdfs) {
        std::map<int, Bitmap> popplerImages, muImages;
        ASSERT_TRUE(qvtest::ImagesByPdfimages(path, popplerImages));
        qvtest::ImagesByMutool(path, muImages);
        for (const qvtest::PdfStream& s : raw[path]) {
            Chain c = BuildChain(s.dict, qvtest::ReadFileBytes(s.dataFile));
            if (!c.fax || !c.supported)
                continue;
            std::string what = path + " " + s.key;
            Bitmap ours;
            ours.width = IntParm(s.dict, "/Width", 0);
            ours.height = IntParm(s.dict, "/Height", 0);
            size_t size = ours.RowBytes() * static_cast<size_t>(ours.height);
            ours.rows = qvtest::DrainAtMost(*c.stream, size);
            ASSERT_EQ(ours.rows.size(), size) << what;
            // Both tools write 1 for black: a grey image's samples inverted (unless its /Decode
            // inverts them already), a stencil mask's samples as they are.
            bool mask = s.dict["/ImageMask"].boolean;
            bool decodeInverts = s.dict["/Decode"][0].number == 1;
            Bitmap expected = ours;
            if (mask == decodeInverts)
                qvtest::Invert(expected);
            // Images no page shows (thumbnails) are not extracted.
            for (auto* images : {&popplerImages, &muImages}) {
                auto it = images->find(ObjectNumber(s));
                if (it == images->end())
                    continue;
                ++compared;
                EXPECT_EQ(qvtest::FirstDifferentRow(expected, it->second), -1)
                    << what << (images == &popplerImages ? " (pdfimages)" : " (mutool)");
            }
        }
    }
    qvtest::RunCommand("rm -rf '" + dir + "'");
    EXPECT_GT(compared, 20);
}
