// Type 4 functions: the calculator's operators against hand-computed values, the failures that
// end a run (the outputs then fall back to 0 clipped into the range) and the programs that
// do not compile.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "graphics/PDPostScriptFunction.h"

using namespace qv;

namespace {

std::vector<double> Evaluate(const std::string& Program, std::vector<double> In, int Outputs, double RangeMin = -1e12)
{
    TqvArrayOfDouble domain, range;
    for (size_t i = 0; i < In.size(); ++i)
        domain.insert(domain.end(), {-1e12, 1e12});
    for (int i = 0; i < Outputs; ++i)
        range.insert(range.end(), {RangeMin, 1e12});
    TqvPDPostScriptFunction f(Program, domain, range);
    EXPECT_TRUE(f.IsOk()) << Program;
    TqvDoubleArray in{}, out{};
    for (size_t i = 0; i < In.size(); ++i)
        in[i] = In[i];
    out.fill(-77);
    f.Transform(in, out);
    return std::vector<double>(out.begin(), out.begin() + Outputs);
}

bool Compiles(const std::string& Program)
{
    return TqvPDPostScriptFunction(Program, {0, 1}, {0, 1}).IsOk();
}

} // namespace

TEST(PDPostScriptFunction, Operators)
{
    struct Case {
        const char* program;
        std::vector<double> in;
        std::vector<double> out;
    };
    const Case cases[] = {
        {"{ 2 mul }", {0.25}, {0.5}},
        {"{ dup mul }", {0.5}, {0.25}},
        {"{ 1 exch sub }", {0.25}, {0.75}},
        {"{ 360 mul sin 2 div 0.5 add }", {0.25}, {1}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.7}, {1}},
        {"{ 0.5 gt { 1 } { 0 } ifelse }", {0.3}, {0}},
        {"{ dup 0.5 lt { pop 0 } if }", {0.3}, {0}},
        {"{ dup 0.5 lt { pop 0 } if }", {0.7}, {0.7}},
        // A tint to CMYK, as spot colours write it.
        {"{ dup 0.84 mul exch 0 exch dup 0.44 mul exch 0.21 mul }", {0.5}, {0.42, 0, 0.22, 0.105}},
        // Two inputs: the first is deepest on the stack.
        {"{ sub }", {0.75, 0.25}, {0.5}},
        {"{ pop 1 2 3 3 1 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 3 -1 roll }", {0}, {2, 3, 1}},
        {"{ pop 1 2 3 3 7 roll }", {0}, {3, 1, 2}},
        {"{ pop 1 2 3 2 copy }", {0}, {1, 2, 3, 2, 3}},
        {"{ pop 1 2 3 2 index }", {0}, {1, 2, 3, 1}},
        {"{ pop 1 2 exch 0 copy }", {0}, {2, 1}},
        {"{ pop 7 2 idiv 7 2 mod -7 2 idiv -7 2 mod }", {0}, {3, 1, -3, -1}},
        {"{ pop 1 4 bitshift 16 -2 bitshift 1 40 bitshift -8 -1 bitshift }", {0}, {16, 4, 0, 2147483644}},
        {"{ pop 5 3 and 5 3 or 5 3 xor 0 not }", {0}, {1, 7, 6, -1}},
        {"{ pop 2 8 exp 100 log 1 ln 16 sqrt }", {0}, {256, 2, 0, 4}},
        {"{ pop 0 1 atan 1 0 atan -1 0 atan 1 -1 atan }", {0}, {0, 90, 270, 135}},
        {"{ pop 3.7 cvi -3.7 cvi 2.5 round -2.5 round 2.5 truncate 3.2 ceiling -3.2 floor }", {0},
         {3, -3, 3, -2, 2, 4, -4}},
        {"{ pop 3 cvr 4 2 div -5 abs 5 neg 0 cos }", {0}, {3, 2, 5, -5, 1}},
        {"{ pop true false and { 1 } { 2 } ifelse true false or { 3 } if true true xor { 4 } if }", {0}, {2, 3}},
        {"{ pop 1 1 eq { 1 } if 1 1.0 eq { 2 } if true 1 eq { 3 } if 2 1 ne { 4 } if }", {0}, {1, 2, 4}},
        {"{ pop 1 2 ge 2 2 ge and { 1 } { 2 } ifelse 1 2 le 2 1 lt or { 3 } if }", {0}, {2, 3}},
        {"{ pop false not { 9 } if }", {0}, {9}},
        // Integers that leave 32 bits continue as reals.
        {"{ pop 2147483647 1 add 65536 65536 mul }", {0}, {2147483648.0, 4294967296.0}},
        {"{ pop -2147483648 -1 idiv }", {0}, {2147483648.0}},
        // Nested conditionals and comments.
        {"{ % scale\n dup 0.5 gt { dup 0.75 gt { pop 3 } { pop 2 } ifelse } { pop 1 } ifelse }", {0.8}, {3}},
        {"{dup 0.5 gt{dup 0.75 gt{pop 3}{pop 2}ifelse}{pop 1}ifelse}", {0.6}, {2}},
        {"{ 1.5e1 mul -.5 add }", {1}, {14.5}},
    };
    for (const Case& c : cases) {
        const auto got = Evaluate(c.program, c.in, static_cast<int>(c.out.size()));
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_NEAR(got[i], c.out[i], 1e-12) << c.program << " output " << i;
    }
}

TEST(PDPostScriptFunction, DomainAndRangeClip)
{
    TqvPDPostScriptFunction f("{ 2 mul }", {0, 1}, {0, 1.5});
    ASSERT_TRUE(f.IsOk());
    TqvDoubleArray in{}, out{};
    in[0] = 5; // clipped to 1 first, then the result to 1.5
    f.Transform(in, out);
    EXPECT_EQ(out[0], 1.5);
    in[0] = -5;
    f.Transform(in, out);
    EXPECT_EQ(out[0], 0);
    auto copy = f.Copy();
    in[0] = 0.5;
    copy->Transform(in, out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(static_cast<TqvPDPostScriptFunction*>(copy.get())->GetCodeString(), "{ 2 mul }");
}

TEST(PDPostScriptFunction, RunTimeFailures)
{
    std::string overflow = "{";
    for (int i = 0; i < 100; ++i)
        overflow += " 1";
    overflow += " }";
    const char* failing[] = {
        "{ pop pop }",            // underflow
        "{ 1 0 div }",
        "{ 1 0 idiv }",
        "{ 1 0 mod }",
        "{ 1.5 2 idiv }",         // reals where integers are needed
        "{ 1 2.0 bitshift }",
        "{ true 1 add }",
        "{ 1 true and }",
        "{ 2.5 not }",
        "{ 1 2 lt add }",
        "{ 0.5 lt }",             // a boolean result
        "{ pop 1 { 2 } if }",     // if needs a boolean
        "{ -1 sqrt }",
        "{ 0 ln }",
        "{ -2 log }",
        "{ 0 0 atan }",
        "{ 1e30 cvi }",
        "{ 100 copy }",
        "{ -1 copy }",
        "{ 5 index }",
        "{ -1 index }",
        "{ 5 1 roll }",
        "{ 1.5 roll }",
        "{ pop 1e300 1e300 mul }", // infinity
        "{ 10 -400 exp 1 exch div }",
    };
    for (const char* program : failing) {
        const auto got = Evaluate(program, {0.5}, 1, 0.25);
        EXPECT_EQ(got[0], 0.25) << program;
        TqvPDPostScriptFunction f(program, {0, 1}, {0, 1});
        TqvDoubleArray in{}, out{};
        EXPECT_FALSE(f.Evaluate(in, out)) << program;
    }
    TqvPDPostScriptFunction fine("{ 2 mul }", {0, 1}, {0, 1});
    TqvDoubleArray in{}, out{};
    EXPECT_TRUE(fine.Evaluate(in, out));
    EXPECT_EQ(Evaluate(overflow, {0.5}, 1, 0.25)[0], 0.25);
    // 99 values fit beside the input.
    std::string full = "{";
    for (int i = 0; i < 99; ++i)
        full += " 2";
    full += " }";
    EXPECT_EQ(Evaluate(full, {0.5}, 1)[0], 2);
    // Too few results for the outputs.
    EXPECT_EQ(Evaluate("{ pop }", {0.5}, 1, 0.25)[0], 0.25);
    const auto partial = Evaluate("{ }", {0.5}, 2, 0.25);
    EXPECT_EQ(partial, (std::vector<double>{0.25, 0.25}));
}

TEST(PDPostScriptFunction, Compilation)
{
    std::string deep, deepOk;
    for (int i = 0; i < 70; ++i)
        deep += "true { ";
    for (int i = 0; i < 70; ++i)
        deep += "} if ";
    for (int i = 0; i < 60; ++i)
        deepOk += "true { ";
    for (int i = 0; i < 60; ++i)
        deepOk += "} if ";
    EXPECT_FALSE(Compiles("{ " + deep + "}"));
    EXPECT_TRUE(Compiles("{ " + deepOk + "}"));
    const char* rejected[] = {
        "", "   ", "1 2 add", "{ 1 2 add", "{ foo }", "{ { 1 } }", "{ true { 1 } { 2 } if }",
        "{ true { 1 } 2 ifelse }", "{ 1e }", "{ 1.2.3 }", "{ (s) }", "{ /name }",
        "{ [ 1 ] }", "{ 16#FF }", "{ - }",
    };
    for (const char* program : rejected)
        EXPECT_FALSE(Compiles(program)) << program;
    // Text after the program's closing brace is not read.
    EXPECT_TRUE(Compiles("{ 1 }\n"));
    EXPECT_TRUE(Compiles("{ 1 } extra }"));
    EXPECT_TRUE(Compiles("%comment\n{ 1 }"));
    EXPECT_FALSE(TqvPDPostScriptFunction("{ 1 }", {}, {0, 1}).IsOk());
    EXPECT_FALSE(TqvPDPostScriptFunction("{ 1 }", {0, 1}, {}).IsOk());
}

TEST(PDPostScriptFunction, FromStreams)
{
    qvtest::TPagesDoc doc;
    doc.StreamObj(1, "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                  "{ dup 0.84 mul exch 0 exch dup 0.44 mul exch 0.21 mul }");
    doc.StreamObj(2, "<< /FunctionType 4 /Domain [0 1] >>", "{ 2 mul }");
    doc.StreamObj(3, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>", "{ 2 mul");
    doc.StreamObj(4, "<< /FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /ASCIIHexDecode >>",
                  "7B20322064697620207D>");
    auto cmyk = TqvPDFunction::MakeFunction(doc.Objects.GetObject(1));
    ASSERT_NE(cmyk, nullptr);
    EXPECT_EQ(cmyk->GetOutputSize(), 4);
    TqvDoubleArray in{}, out{};
    in[0] = 1;
    cmyk->Transform(in, out);
    EXPECT_DOUBLE_EQ(out[0], 0.84);
    EXPECT_DOUBLE_EQ(out[3], 0.21);
    EXPECT_EQ(TqvPDFunction::MakeFunction(doc.Objects.GetObject(2)), nullptr); // no Range
    EXPECT_EQ(TqvPDFunction::MakeFunction(doc.Objects.GetObject(3)), nullptr);
    auto filtered = TqvPDFunction::MakeFunction(doc.Objects.GetObject(4));
    ASSERT_NE(filtered, nullptr);
    in[0] = 0.5;
    filtered->Transform(in, out);
    EXPECT_EQ(out[0], 0.25);
}
