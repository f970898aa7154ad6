#include <gtest/gtest.h>

#include <map>
#include <random>

#include "filters/LZWDecode.h"
#include "filters/LZWStream.h"
#include "support/FilterTestSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using qvtest::BitWriter;

namespace {

// Width of the next code as a decoder sees it: DecoderNext is the code the decoder will define next.
int CodeWidth(int DecoderNext, int EarlyChange)
{
    int v = DecoderNext + EarlyChange;
    return v < 512 ? 9 : v < 1024 ? 10 : v < 2048 ? 11 : 12;
}

// A plain LZW encoder for the tests. It sends a clear code once its next code reaches ClearAt
// (by default the last code that fits 12 bits under EarlyChange); ClearAt 0 goes on with a full
// table, adding no entries.
Bytes LzwEncode(const Bytes& In, int EarlyChange, int ClearAt = -1)
{
    if (ClearAt < 0)
        ClearAt = 4096 - EarlyChange;
    BitWriter w;
    std::map<std::pair<int, int>, int> table;
    int next = 258;       // the encoder's next code
    int emitted = 0;      // codes since the last clear
    auto emit = [&](int code) {
        int decoderNext = emitted == 0 ? 258 : std::min(next - 1, 4096);
        w.Put(static_cast<unsigned>(code), CodeWidth(decoderNext, EarlyChange));
        ++emitted;
    };
    emit(256);
    emitted = 0;
    int cur = -1;
    for (uint8_t b : In) {
        if (cur < 0) {
            cur = b;
            continue;
        }
        auto it = table.find({cur, b});
        if (it != table.end()) {
            cur = it->second;
            continue;
        }
        emit(cur);
        if (next < 4096)
            table[{cur, b}] = next++;
        if (ClearAt > 0 && next >= ClearAt) {
            emit(256);
            table.clear();
            next = 258;
            emitted = 0;
        }
        cur = b;
    }
    if (cur >= 0)
        emit(cur);
    int decoderNext = emitted == 0 ? 258 : std::min(next, 4096);
    w.Put(257, CodeWidth(decoderNext, EarlyChange));
    return w.Finish();
}

Bytes DecodeLzw(const Bytes& Data, int EarlyChange = 1)
{
    TqvLZWStream s(qvtest::NewSource(Data), true, 1, 1, 1, 8, EarlyChange);
    s.Reset();
    return qvtest::Drain(s);
}

Bytes Codes9(std::initializer_list<unsigned> Codes)
{
    BitWriter w;
    for (unsigned c : Codes)
        w.Put(c, 9);
    return w.Finish();
}

Bytes Text(const std::string& T)
{
    return Bytes(T.begin(), T.end());
}

// Inputs that grow the table through every code width and past its end.
Bytes Noise(size_t Size, unsigned Seed, int Alphabet)
{
    std::mt19937 rng(Seed);
    Bytes b(Size);
    for (auto& x : b)
        x = static_cast<uint8_t>('a' + rng() % static_cast<unsigned>(Alphabet));
    return b;
}

} // namespace

TEST(LZW, HandMadeCodeSequences)
{
    struct Case {
        const char* name;
        Bytes data;
        std::string expected;
    } cases[] = {
        {"entry 258 = AB", Codes9({256, 65, 66, 258, 257}), "ABAB"},
        {"KwKwK: code being defined", Codes9({256, 65, 258, 257}), "AAA"},
        {"no leading clear", Codes9({65, 66, 258, 257}), "ABAB"},
        {"code above the next code ends the data", Codes9({256, 65, 66, 300, 65, 257}), "AB"},
        {"code being defined right after a clear ends the data", Codes9({256, 258, 65, 257}), ""},
        {"source ends without the end code", Codes9({256, 65, 66, 258}), "ABAB"},
        {"clear in the middle restarts the table", Codes9({256, 65, 66, 256, 67, 258, 257}), "ABCCC"},
        {"empty source", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeLzw(c.data), Text(c.expected)) << c.name;
}

// The width grows at 511 codes with EarlyChange 1 and at 512 with EarlyChange 0: decoding data
// made for the other setting goes wrong right there, and qpdf agrees with our reading of both.
TEST(LZW, EarlyChangeAndTableOverflowAgreeWithQpdf)
{
    struct Case {
        const char* name;
        Bytes input;
        int early;
        int clearAt;
    };
    std::vector<Case> cases = {
        {"early change 1 through all widths", Noise(40000, 1, 26), 1, -1},
        {"early change 0 through all widths", Noise(40000, 2, 26), 0, -1},
        {"early change 1, clear after entry 4095", Noise(40000, 3, 26), 1, 4096},
        {"runs of one byte (KwKwK codes)", Bytes(5000, 'x'), 1, -1},
    };
    std::vector<qvtest::PdfStreamItem> items;
    for (const Case& c : cases) {
        Bytes coded = LzwEncode(c.input, c.early, c.clearAt);
        EXPECT_EQ(DecodeLzw(coded, c.early), c.input) << c.name;
        items.push_back({"/Filter /LZWDecode /DecodeParms << /EarlyChange " + std::to_string(c.early) + " >>", coded});
    }
    // The same data read with the wrong EarlyChange goes wrong.
    EXPECT_NE(DecodeLzw(LzwEncode(cases[1].input, 0), 1), cases[1].input);

    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    std::vector<Bytes> oracle;
    std::vector<bool> failed;
    ASSERT_TRUE(qvtest::QpdfDecode(items, oracle, &failed));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (failed[i])
            ADD_FAILURE() << cases[i].name << ": qpdf could not decode it";
        else
            EXPECT_EQ(oracle[i], cases[i].input) << cases[i].name;
    }
}

// A stream that fills the table and goes on without a clear code: the table takes no more entries
// and 12-bit codes go on. qpdf and mutool stop there instead; what they deliver is a prefix of ours.
TEST(LZW, FullTableWithoutClearCodeGoesOnWithoutNewEntries)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    std::string dir = qvtest::MakeTempDir();
    for (int early : {0, 1}) {
        Bytes input = Noise(60000, 3 + static_cast<unsigned>(early), 200);
        Bytes coded = LzwEncode(input, early, 0);
        EXPECT_EQ(DecodeLzw(coded, early), input) << "early change " << early;
        std::string path = dir + "/full" + std::to_string(early) + ".pdf";
        qvtest::WriteFileBytes(
            path, qvtest::PdfWithStreams({{"/Filter /LZWDecode /DecodeParms << /EarlyChange " + std::to_string(early) + " >>", coded}}));
        Bytes oracle;
        ASSERT_TRUE(qvtest::QpdfFilteredStreamData(path, 1, oracle));
        EXPECT_GT(oracle.size(), 3000u);
        ASSERT_LT(oracle.size(), input.size());
        EXPECT_TRUE(std::equal(oracle.begin(), oracle.end(), input.begin()));
    }
    qvtest::RunCommand("rm -rf '" + dir + "'");
}

TEST(LZW, TruncatedAndDamagedDataEndQuietly)
{
    Bytes input = Noise(20000, 7, 40);
    Bytes coded = LzwEncode(input, 1);
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        Bytes damaged = coded;
        if (round % 2)
            damaged.resize(rng() % coded.size());
        else
            for (int k = 0; k < 3; ++k)
                damaged[rng() % damaged.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
        Bytes out = DecodeLzw(damaged);
        EXPECT_LE(out.size(), 4096u * damaged.size());
        if (round % 2) {
            // What was decoded before the cut is a prefix of the input.
            ASSERT_LE(out.size(), input.size());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), input.begin())) << "cut at " << damaged.size();
        }
    }
}

TEST(LZW, ResetDecodesAgainAndLookCharDoesNotConsume)
{
    Bytes input = Noise(3000, 5, 5);
    TqvLZWStream s(qvtest::NewSource(LzwEncode(input, 1)), true, 1, 1, 1, 8, 1);
    s.Reset();
    Bytes first;
    for (int i = 0; i < 1000; ++i) {
        int a = s.LookChar();
        ASSERT_EQ(s.LookChar(), a);
        ASSERT_EQ(s.GetChar(), a);
        first.push_back(static_cast<uint8_t>(a));
    }
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), input);
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(s.LookChar(), -1);
    EXPECT_EQ(s.GetType(), stLZW);
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), input.begin()));
    // Closed part way, the stream holds no tables and delivers nothing; reset, all of it again.
    s.Reset();
    ASSERT_EQ(s.GetChar(), input[0]);
    EXPECT_TRUE(s.GetLZWDecoder()->HoldsTables());
    s.Close();
    EXPECT_FALSE(s.GetLZWDecoder()->HoldsTables());
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_FALSE(s.GetLZWDecoder()->HoldsTables());
    s.Reset();
    EXPECT_EQ(qvtest::Drain(s), input);
}

// PNG and TIFF predictors behind LZW, read as qpdf reads them; Reset in the middle of a row
// starts the rows afresh.
TEST(LZW, PredictorsAgreeWithQpdfAndRestartOnReset)
{
    std::mt19937 rng(9);
    struct Case {
        int predictor, columns, colors, bits;
        Bytes raw; // the bytes before prediction
    };
    std::vector<Case> cases = {{12, 5, 3, 8, {}}, {15, 7, 1, 8, {}}, {2, 6, 3, 8, {}}, {2, 10, 1, 4, {}}};
    for (Case& c : cases) {
        size_t rowBytes = (static_cast<size_t>(c.columns) * c.colors * c.bits + 7) / 8 + (c.predictor >= 10 ? 1 : 0);
        for (int row = 0; row < 40; ++row)
            for (size_t i = 0; i < rowBytes; ++i)
                c.raw.push_back(static_cast<uint8_t>(i == 0 && c.predictor >= 10 ? rng() % 5 : rng() % 7));
    }
    std::vector<qvtest::PdfStreamItem> items;
    std::vector<Bytes> ours;
    for (const Case& c : cases) {
        Bytes coded = LzwEncode(c.raw, 1);
        TqvLZWStream s(qvtest::NewSource(coded), true, c.predictor, c.columns, c.colors, c.bits, 1);
        s.Reset();
        for (int i = 0; i < 7; ++i)
            s.GetChar();
        s.Reset();
        ours.push_back(qvtest::Drain(s));
        s.Reset();
        EXPECT_EQ(qvtest::Drain(s), ours.back()) << "predictor " << c.predictor;
        EXPECT_NE(ours.back(), c.raw);
        items.push_back({"/Filter /LZWDecode /DecodeParms << /Predictor " + std::to_string(c.predictor) + " /Columns " +
                             std::to_string(c.columns) + " /Colors " + std::to_string(c.colors) +
                             " /BitsPerComponent " + std::to_string(c.bits) + " >>",
                         coded});
    }
    std::vector<Bytes> oracle;
    std::vector<bool> failed;
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    ASSERT_TRUE(qvtest::QpdfDecode(items, oracle, &failed));
    for (size_t i = 0; i < cases.size(); ++i) {
        if (failed[i])
            continue; // a predictor qpdf does not undo: our reading has no oracle
        EXPECT_EQ(ours[i], oracle[i]) << "predictor " << cases[i].predictor << " bits " << cases[i].bits;
    }
    EXPECT_FALSE(failed[0]);
}
