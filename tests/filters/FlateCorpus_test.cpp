// Every Flate stream of the corpus against zlib, and the predicted ones against qpdf's decoding.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cmath>

#include "filters/FlateStream.h"
#include "support/FilterSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using qvtest::JsonValue;

bool IsFlateName(const JsonValue& J)
{
    return J.kind == JsonValue::String && (J.text == "/FlateDecode" || J.text == "/Fl");
}

// The stream is Flate alone (a name, or an array of one name).
bool OnlyFlate(const JsonValue& Dict)
{
    const JsonValue& f = Dict["/Filter"];
    if (f.kind == JsonValue::Array)
        return f.items.size() == 1 && IsFlateName(f.items[0]);
    return IsFlateName(f);
}

struct Params {
    int predictor = 1, columns = 1, colors = 1, bits = 8;
};

Params ReadParams(const JsonValue& Dict)
{
    Params p;
    const JsonValue* d = &Dict["/DecodeParms"];
    if (d->kind == JsonValue::Array)
        d = &(*d)[0];
    if (d->kind != JsonValue::Object)
        return p;
    auto get = [&](const char* Key, int& Out) {
        const JsonValue& v = (*d)[Key];
        if (v.kind == JsonValue::Number && v.number == std::floor(v.number) && std::fabs(v.number) < 2e9)
            Out = static_cast<int>(v.number);
    };
    get("/Predictor", p.predictor);
    get("/Columns", p.columns);
    get("/Colors", p.colors);
    get("/BitsPerComponent", p.bits);
    return p;
}

Bytes Decode(const Bytes& Raw, const Params& P, bool ByteByByte)
{
    auto src = qvtest::MemorySource(Raw);
    TqvFlateStream s(src.get(), P.predictor, P.columns, P.colors, P.bits, false);
    s.Reset();
    return ByteByByte ? qvtest::Drain(s) : qvtest::DrainBlocks(s, 1 << 16);
}

// Reads part of the stream, resets it and reads it all: the second pass starts afresh.
Bytes DecodeAfterReset(const Bytes& Raw, const Params& P, size_t ReadFirst)
{
    auto src = qvtest::MemorySource(Raw);
    TqvFlateStream s(src.get(), P.predictor, P.columns, P.colors, P.bits, false);
    s.Reset();
    for (size_t i = 0; i < ReadFirst && s.GetChar() >= 0; ++i) {
    }
    s.Reset();
    return qvtest::DrainBlocks(s, 1 << 16);
}

bool IsPrefix(const Bytes& Prefix, const Bytes& Whole)
{
    return Prefix.size() <= Whole.size() && std::equal(Prefix.begin(), Prefix.end(), Whole.begin());
}

} // namespace

TEST(FlateCorpus, EveryStreamInflatesAsZlibAndQpdfSay)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    auto started = std::chrono::steady_clock::now();

    std::vector<std::string> pdfs;
    for (const auto& row : qvtest::ReadManifest())
        if (row.file.rfind("files/", 0) == 0)
            pdfs.push_back(qvtest::CorpusFile(row.file));
    ASSERT_GT(pdfs.size(), 100u);
    std::string dir = qvtest::MakeTempDir();
    auto raw = qvtest::ExtractStreams(pdfs, dir, false);

    int complete = 0, cut = 0, zlibFailed = 0, byteByByte = 0;
    uint64_t bytes = 0;
    std::vector<std::string> predictedPdfs;
    std::map<std::string, std::vector<std::pair<std::string, Params>>> predicted;
    for (const auto& [pdf, streams] : raw) {
        for (const auto& s : streams) {
            if (!OnlyFlate(s.dict))
                continue;
            Bytes data = qvtest::ReadFileBytes(s.dataFile);
            qvtest::ZlibResult ref = qvtest::ZlibInflate(data);
            // The byte-by-byte path for every tenth stream, the block path for all.
            bool single = (complete + cut + zlibFailed) % 10 == 0;
            Bytes ours = Decode(data, Params{}, single);
            byteByByte += single;
            if (single && ref.status == Z_STREAM_END)
                EXPECT_EQ(DecodeAfterReset(data, Params{}, 1 + ours.size() / 2), ours) << pdf << " " << s.key << " after Reset";
            bytes += ours.size();
            if (ref.status == Z_STREAM_END || ref.status == Z_BUF_ERROR) {
                EXPECT_EQ(ours, ref.out) << pdf << " " << s.key << " zlib status " << ref.status;
                (ref.status == Z_STREAM_END ? complete : cut)++;
            } else {
                // Where zlib gives up, it agrees with us on what came before.
                EXPECT_TRUE(IsPrefix(ref.out, ours)) << pdf << " " << s.key << " zlib status " << ref.status;
                zlibFailed++;
            }
            Params p = ReadParams(s.dict);
            if (p.predictor != 1) {
                if (predicted.find(pdf) == predicted.end())
                    predictedPdfs.push_back(pdf);
                predicted[pdf].emplace_back(s.key, p);
            }
        }
    }
    EXPECT_GT(complete, 1000);

    // qpdf applies the predictors itself; where it did not decode a stream its dictionary keeps /Filter.
    std::string decodedDir = dir + "/decoded";
    qvtest::RunCommand("mkdir -p '" + decodedDir + "'");
    auto decoded = qvtest::ExtractStreams(predictedPdfs, decodedDir, true);
    int predictedCompared = 0, predictedSkipped = 0;
    for (const auto& [pdf, list] : predicted) {
        for (const auto& [key, params] : list) {
            const qvtest::PdfStream* ref = nullptr;
            for (const auto& s : decoded[pdf])
                if (s.key == key)
                    ref = &s;
            const qvtest::PdfStream* src = nullptr;
            for (const auto& s : raw[pdf])
                if (s.key == key)
                    src = &s;
            if (!ref || !src || ref->dict["/Filter"].kind != JsonValue::Null) {
                predictedSkipped++;
                continue;
            }
            Bytes data = qvtest::ReadFileBytes(src->dataFile);
            Bytes expected = qvtest::ReadFileBytes(ref->dataFile);
            EXPECT_EQ(Decode(data, params, predictedCompared % 2 == 0), expected)
                << pdf << " " << key << " predictor " << params.predictor << " columns " << params.columns;
            EXPECT_EQ(DecodeAfterReset(data, params, 1 + expected.size() / 3), expected)
                << pdf << " " << key << " after Reset";
            predictedCompared++;
        }
    }
    EXPECT_GT(predictedCompared, 50);
    qvtest::RunCommand("rm -rf '" + dir + "'");

    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("flate corpus: %d complete, %d cut short, %d where zlib fails (%d read byte by byte, %llu bytes); "
                "%d predicted compared with qpdf, %d not decoded by qpdf; %.1f s\n",
                complete, cut, zlibFailed, byteByByte, static_cast<unsigned long long>(bytes), predictedCompared,
                predictedSkipped, seconds);
}
