// PDF functions of types 0, 2 and 3 and the identity: the factory, evaluation against
// hand-computed values, and the bounds that keep hostile dictionaries harmless.
#include <gtest/gtest.h>

#include <cmath>

#include "support/GraphicsSupport.h"
#include "graphics/PDExponentialFunction.h"
#include "graphics/PDFunction.h"
#include "graphics/PDSampledFunction.h"
#include "graphics/PDStitchingFunction.h"

using namespace qv;
using namespace qvtest;

namespace {

struct TFunctions {
    TGraphicsDoc Doc;
    uint32_t Next = 100;

    std::unique_ptr<TqvPDFunction> Dict(const std::string& Text) { return TqvPDFunction::MakeFunction(Doc.Kept(Text)); }
    std::unique_ptr<TqvPDFunction> Stream(const std::string& DictText, const std::string& Data)
    {
        return TqvPDFunction::MakeFunction(Doc.StreamObj(Next++, DictText, Data));
    }
};

std::vector<double> Eval(TqvPDFunction& F, std::initializer_list<double> In)
{
    TqvDoubleArray in{}, out{};
    int i = 0;
    for (double v : In)
        in[i++] = v;
    F.Transform(in, out);
    return std::vector<double>(out.begin(), out.begin() + F.GetOutputSize());
}

double Eval1(TqvPDFunction& F, double X)
{
    return Eval(F, {X})[0];
}

} // namespace

TEST(PDFunction, Factory)
{
    TFunctions f;
    EXPECT_EQ(f.Dict("<< /FunctionType 1 /Domain [0 1] >>"), nullptr);
    EXPECT_EQ(f.Dict("<< /FunctionType 2.0 /Domain [0 1] /N 1 >>"), nullptr);
    EXPECT_EQ(f.Dict("<< /Domain [0 1] /N 1 >>"), nullptr);
    EXPECT_EQ(f.Dict("[/FunctionType 2]"), nullptr);
    EXPECT_EQ(f.Dict("/identity"), nullptr);
    EXPECT_EQ(TqvPDFunction::MakeFunction(nullptr), nullptr);
    // Domain is required, numbers only, at most 32 inputs; Range at most 32 outputs.
    EXPECT_EQ(f.Dict("<< /FunctionType 2 /N 1 >>"), nullptr);
    EXPECT_EQ(f.Dict("<< /FunctionType 2 /Domain [0 (1)] /N 1 >>"), nullptr);
    EXPECT_EQ(f.Dict("<< /FunctionType 2 /Domain [0 1] /Range [0 /x] /N 1 >>"), nullptr);
    std::string wide = "[";
    for (int i = 0; i < 33; ++i)
        wide += "0 1 ";
    wide += "]";
    EXPECT_EQ(f.Dict("<< /FunctionType 2 /Domain [0 1] /Range " + wide + " /N 1 >>"), nullptr);

    auto identity = f.Dict("/Identity");
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->GetType(), ftIdentity);
    EXPECT_EQ(identity->GetInputSize(), 32);
    EXPECT_FALSE(identity->HasRange());
    TqvDoubleArray in{}, out{};
    for (int i = 0; i < 32; ++i)
        in[i] = i * 0.5;
    identity->Transform(in, out);
    EXPECT_EQ(out, in);
    EXPECT_EQ(identity->Copy()->GetType(), ftIdentity);

    // Type 4 programs are compiled and evaluated.
    auto calc = f.Stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 2 div }");
    ASSERT_NE(calc, nullptr);
    EXPECT_EQ(calc->GetType(), ftPostScript);
    EXPECT_EQ(Eval1(*calc, 0.5), 0.25);
}

TEST(PDFunction, Exponential)
{
    struct Case {
        const char* dict;
        double in;
        std::vector<double> out;
    };
    const Case cases[] = {
        {"<< /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>", 0.25, {0.25}},
        {"<< /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>", 2, {1}},       // clipped to the domain
        {"<< /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>", 0.5, {0.25}},
        {"<< /Domain [0 1] /N 1 >>", 0.75, {0.75}},                 // C0 [0] and C1 [1]
        {"<< /Domain [0 1] /C1 [0.8] /N 1 /Range [0 0.5] >>", 1, {0.5}},
        {"<< /Domain [0 1] /C0 [1 0 0.5] /C1 [0 1 0.5] /N 1 >>", 0.25, {0.75, 0.25, 0.5}},
        {"<< /Domain [0 4] /C0 [1] /C1 [3] /N 0.5 >>", 4, {5}},     // 1 + 2 × 2
        {"<< /Domain [-1 1] /C0 [0] /C1 [1] /N 3 >>", -0.5, {-0.125}},
    };
    TFunctions f;
    for (const Case& c : cases) {
        auto fn = f.Dict(std::string("<< /FunctionType 2 ") + (c.dict + 2));
        ASSERT_NE(fn, nullptr) << c.dict;
        EXPECT_EQ(fn->GetType(), ftExponential);
        const auto got = Eval(*fn, {c.in});
        ASSERT_EQ(got.size(), c.out.size()) << c.dict;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.out[i]) << c.dict << " output " << i;
        const auto copied = Eval(*fn->Copy(), {c.in});
        EXPECT_EQ(copied, got) << c.dict;
    }
    const char* refused[] = {
        "<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",             // two inputs
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] >>",       // no N
        "<< /FunctionType 2 /Domain [0 1] /N /x >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1] /N 1 >>", // C1 shorter than C0
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /N 1 >>",        // no C1 for two outputs
        "<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /N 1 >>", // Range says two, C0 one
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 /x] /C1 [1 1] /N 1 >>",
    };
    for (const char* dict : refused)
        EXPECT_EQ(f.Dict(dict), nullptr) << dict;
}

TEST(PDFunction, SampledOneInput)
{
    TFunctions f;
    const std::string base = "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 ";
    auto fn = f.Stream(base + ">>", std::string("\x00\xFF", 2));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->GetType(), ftSampled);
    for (auto [in, out] : {std::pair{0.5, 0.5}, {0.75, 0.75}, {1.0, 1.0}, {0.0, 0.0}, {-3.0, 0.0}, {7.0, 1.0}})
        EXPECT_DOUBLE_EQ(Eval1(*fn, in), out) << in;
    EXPECT_EQ(Eval1(*fn, NAN), 0);
    EXPECT_EQ(Eval1(*fn->Copy(), 0.75), 0.75);

    // Widths other than 8 bits: the largest raw value is 1.0, 32-bit samples are unsigned.
    struct Width {
        int bits;
        std::string data;
        double at1, atHalf;
    };
    const Width widths[] = {
        {1, "\x40", 1, 0.5},
        {2, "\x30", 1, 0.5},
        {4, "\x0F", 1, 0.5},
        {12, std::string("\x00\x0F\xFF", 3), 1, 0.5},
        {16, std::string("\x00\x00\xFF\xFF", 4), 1, 0.5},
        {24, std::string("\x00\x00\x00\xFF\xFF\xFF", 6), 1, 0.5},
        {32, std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8), 1, 0.5},
        {32, std::string("\x80\x00\x00\x00\x80\x00\x00\x00", 8), 2147483648.0 / 4294967295.0, 2147483648.0 / 4294967295.0},
    };
    for (const Width& w : widths) {
        auto sampled = f.Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample " +
                                    std::to_string(w.bits) + " >>",
                                w.data);
        ASSERT_NE(sampled, nullptr) << w.bits;
        EXPECT_DOUBLE_EQ(Eval1(*sampled, 1), w.at1) << w.bits;
        EXPECT_DOUBLE_EQ(Eval1(*sampled, 0.5), w.atHalf) << w.bits;
    }

    // Two outputs interleaved, Encode reversing the table, Decode scaling it.
    auto two = f.Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 10] /Size [3] /BitsPerSample 8 "
                        "/Encode [2 0] /Decode [0 1 0 10] >>",
                        std::string("\x00\xFF\x33\x00\xFF\x66", 6));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(Eval(*two, {0}), (std::vector<double>{1, 4}));      // entry 2
    EXPECT_EQ(Eval(*two, {1}), (std::vector<double>{0, 10}));     // entry 0
    EXPECT_EQ(Eval(*two, {0.75}), (std::vector<double>{0.1, 5}));   // halfway between entries 0 and 1

    // A degenerate domain does not divide by zero: every input encodes to grid point 0.
    auto flat = f.Stream("<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8 >>",
                         std::string("\x33\xFF", 2));
    ASSERT_NE(flat, nullptr);
    EXPECT_DOUBLE_EQ(Eval1(*flat, 0.5), 0.2);
}

TEST(PDFunction, SampledSeveralInputs)
{
    TFunctions f;
    // Bilinear: first input varies fastest.
    auto bi = f.Stream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>",
                       std::string("\x00\x33\x66\xFF", 4));
    ASSERT_NE(bi, nullptr);
    EXPECT_NEAR(Eval(*bi, {0.25, 0.75})[0], 0.25 * 0.25 * 0.2 + 0.75 * 0.75 * 0.4 + 0.25 * 0.75 * 1, 1e-12);
    EXPECT_DOUBLE_EQ(Eval(*bi, {1, 0})[0], 0.2);
    EXPECT_DOUBLE_EQ(Eval(*bi, {0, 1})[0], 0.4);
    EXPECT_DOUBLE_EQ(Eval(*bi, {1, 1})[0], 1);

    // A table of a linear function is reproduced exactly between its grid points: three
    // inputs, 3 × 2 × 4 grid, two outputs (v and 1 - v).
    std::string data;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const int v = x * 10 + y * 20 + z * 50; // at most 220
                data += static_cast<char>(v);
                data += static_cast<char>(255 - v);
            }
    auto tri = f.Stream("<< /FunctionType 0 /Domain [0 2 0 1 0 3] /Range [0 1 0 1] /Size [3 2 4] "
                        "/BitsPerSample 8 >>",
                        data);
    ASSERT_NE(tri, nullptr);
    for (auto [x, y, z] : {std::tuple{0.3, 0.6, 2.2}, {1.7, 0.1, 0.4}, {2.0, 1.0, 3.0}, {0.0, 0.5, 1.5}}) {
        const double v = (x * 10 + y * 20 + z * 50) / 255;
        const auto out = Eval(*tri, {x, y, z});
        EXPECT_NEAR(out[0], v, 1e-12) << x << " " << y << " " << z;
        EXPECT_NEAR(out[1], 1 - v, 1e-12) << x << " " << y << " " << z;
    }
}

TEST(PDFunction, SampledBounds)
{
    TFunctions f;
    std::string seventeen = "[";
    for (int i = 0; i < 17; ++i)
        seventeen += "0 1 ";
    seventeen += "]";
    const std::string refused[] = {
        "<< /FunctionType 0 /Domain " + seventeen + " /Range [0 1] /Size [2] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>",                 // no Range
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [-2] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8 >>",  // Size of 2
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2.0] /BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 0 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33 >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] >>",
        "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0 /x] >>",
        // Grids whose sample count overflows or exceeds every sensible table.
        "<< /FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [65536 65536 65536] "
        "/BitsPerSample 8 >>",
        "<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [9223372036854775807 2] /BitsPerSample 8 >>",
    };
    for (const std::string& dict : refused)
        EXPECT_EQ(f.Stream(dict, std::string(16, '\x80')), nullptr) << dict;
    // Not a stream.
    EXPECT_EQ(f.Dict("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"), nullptr);

    // A Decode of the wrong length leaves every decode value 0: the function answers 0.
    auto zero = f.Stream("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Decode [0 1 0 1] >>",
                         std::string("\x80\xFF", 2));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Eval1(*zero, 0.7), 0);

    // Data shorter than the table: what is missing reads as 0, and nothing more is allocated.
    auto shortData = f.Stream("<< /FunctionType 0 /Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample 8 >>",
                              std::string("\xFF\xFF", 2));
    ASSERT_NE(shortData, nullptr);
    EXPECT_EQ(Eval1(*shortData, 1), 1);
    EXPECT_EQ(Eval1(*shortData, 3), 0);
    EXPECT_DOUBLE_EQ(Eval1(*shortData, 1.5), 0.5);
    EXPECT_EQ(static_cast<TqvPDSampledFunction*>(shortData.get())->GetSamples().size(), 2u);
    auto huge = f.Stream("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [4096 4096] /BitsPerSample 8 >>",
                         std::string("\x10\x20", 2));
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(static_cast<TqvPDSampledFunction*>(huge.get())->GetSamples().size(), 2u);
    EXPECT_EQ(Eval(*huge, {1, 1})[0], 0);
}

TEST(PDFunction, Stitching)
{
    TFunctions f;
    const std::string first = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    const std::string second = "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] /N 1 >>";
    auto fn = f.Dict("<< /FunctionType 3 /Domain [0 1] /Functions [" + first + second +
                     "] /Bounds [0.5] /Encode [0 1 0 1] >>");
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->GetType(), ftStitching);
    // A value on a bound belongs to the lower function.
    for (auto [in, out] : {std::pair{0.25, 0.5}, {0.5, 1.0}, {0.75, 10.5}, {1.0, 11.0}, {0.0, 0.0}})
        EXPECT_DOUBLE_EQ(Eval1(*fn, in), out) << in;
    EXPECT_DOUBLE_EQ(Eval1(*fn->Copy(), 0.75), 10.5);

    // One function: /Encode maps the input (clipped to /Domain) onto it, never its output.
    const std::string wide = "<< /FunctionType 2 /Domain [-5 5] /C0 [0] /C1 [1] /N 1 >>";
    const struct {
        const char* Domain;
        const std::string& Sub;
        const char* Encode;
        double In, Out;
    } single[] = {
        {"[0 1]", first, "[1 0]", 0.25, 0.75},
        {"[0 1]", second, "[1 0]", 0.25, 10.75},
        {"[0 1]", second, "[1 0]", 1.0, 10.0},
        {"[0 1]", second, "[0.5 1]", 0.0, 10.5},
        {"[0 2]", second, "[0 1]", 0.5, 10.25},
        {"[0 1]", wide, "[1 0]", 2.0, 0.0},
        {"[0 1]", wide, "[1 0]", -3.0, 1.0},
    };
    for (const auto& c : single) {
        auto one = f.Dict(std::string("<< /FunctionType 3 /Domain ") + c.Domain + " /Functions [" + c.Sub +
                          "] /Bounds [] /Encode " + c.Encode + " >>");
        ASSERT_NE(one, nullptr) << c.Encode;
        EXPECT_DOUBLE_EQ(Eval1(*one, c.In), c.Out) << c.Domain << " " << c.Encode << " at " << c.In;
    }

    // Three functions with empty and reversed encodings; the interval ends divide only when
    // the interval is not empty.
    auto three = f.Dict("<< /FunctionType 3 /Domain [0 3] /Functions [" + first + first + first +
                        "] /Bounds [1 1] /Encode [0 1 0 1 1 0] >>");
    ASSERT_NE(three, nullptr);
    EXPECT_DOUBLE_EQ(Eval1(*three, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(Eval1(*three, 2.5), 0.25);

    const std::string refused[] = {
        "<< /FunctionType 3 /Domain [0 1] /Functions [" + first + second + "] /Bounds [0.5] /Encode [0 1 0] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [" + first + second + "] /Bounds [] /Encode [0 1 0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [" + first + " 5] /Bounds [0.5] /Encode [0 1 0 1] >>",
        "<< /FunctionType 3 /Domain [0 1] /Functions [] /Bounds [] /Encode [] >>",
        "<< /FunctionType 3 /Domain [0 1 0 1] /Functions [" + first + "] /Bounds [] /Encode [0 1] >>",
        // Output counts must agree.
        "<< /FunctionType 3 /Domain [0 1] /Functions [" + first +
            "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1] >>",
    };
    for (const std::string& dict : refused)
        EXPECT_EQ(f.Dict(dict), nullptr) << dict;
}

TEST(PDFunction, StitchingCannotRecurseWithoutBound)
{
    TFunctions f;
    // Its own sub-function.
    f.Doc.Obj(1, "<< /FunctionType 3 /Domain [0 1] /Functions [1 0 R] /Bounds [] /Encode [0 1] >>");
    EXPECT_EQ(TqvPDFunction::MakeFunction(f.Doc.Objects.GetObject(1)), nullptr);
    // Each level shares one sub-function eight times: 8^10 builds unless the total is bounded.
    for (uint32_t level = 2; level <= 11; ++level) {
        std::string functions;
        for (int k = 0; k < 8; ++k)
            functions += std::to_string(level + 1) + " 0 R ";
        f.Doc.Obj(level, "<< /FunctionType 3 /Domain [0 1] /Functions [" + functions +
                             "] /Bounds [0.1 0.2 0.3 0.4 0.5 0.6 0.7] /Encode [0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 1] >>");
    }
    f.Doc.Obj(12, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    EXPECT_EQ(TqvPDFunction::MakeFunction(f.Doc.Objects.GetObject(2)), nullptr);
    // A shallow sharing is fine.
    auto shallow = TqvPDFunction::MakeFunction(f.Doc.Objects.GetObject(11));
    ASSERT_NE(shallow, nullptr);
    EXPECT_DOUBLE_EQ(Eval1(*shallow, 0.05), 0.5);
}
