#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/FileStream.h"
#include "core/MemoryStream.h"
#include "core/PDBoolean.h"
#include "core/PDCommand.h"
#include "core/PDError.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"
#include "support/WriterSupport.h"

using namespace qv;

namespace {

// One token as text: "i:5", "r:0.5", "n:Name", "s:text", "h:hex", "k:keyword", "b:true",
// "null", "error", "eof".
std::string Describe(TqvPDBaseObject* T)
{
    if (T->IsInteger())
        return "i:" + std::to_string(static_cast<TqvPDInteger*>(T)->GetValue());
    if (T->IsReal()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "r:%.10g", static_cast<TqvPDReal*>(T)->GetValue());
        return buf;
    }
    if (T->IsName())
        return "n:" + static_cast<TqvPDName*>(T)->GetValue();
    if (T->IsString()) {
        auto* s = static_cast<TqvPDString*>(T);
        return (s->IsHexString() ? "h:" : "s:") + s->GetString();
    }
    if (T->IsCommand())
        return "k:" + static_cast<TqvPDCommand*>(T)->GetValue();
    if (T->IsBoolean())
        return static_cast<TqvPDBoolean*>(T)->GetValue() ? "b:true" : "b:false";
    if (T->IsNull())
        return "null";
    if (T->IsError())
        return static_cast<TqvPDError*>(T)->IsBadToken() ? "bad" : "error";
    if (T->IsEOF())
        return "eof";
    return "?";
}

std::vector<std::string> Tokens(const std::string& Text)
{
    auto lexer = qvtest::LexerOver(Text);
    std::vector<std::string> out;
    for (int i = 0; i < 100; ++i) {
        auto t = lexer->GetObject();
        out.push_back(Describe(t.get()));
        if (t->IsEOF())
            break;
    }
    return out;
}

using V = std::vector<std::string>;

} // namespace

TEST(PDLexer, TokenTable)
{
    struct Case {
        std::string input;
        V tokens;
    } cases[] = {
        {"--5", {"i:0", "i:-5", "eof"}},
        {"5. .5 -.5 -", {"r:5", "r:0.5", "r:-0.5", "i:0", "eof"}},
        {"1.2-3", {"r:1.23", "eof"}},
        // A second decimal point makes the whole run of regular bytes one bad token.
        {"1.2.3 180", {"bad", "i:180", "eof"}},
        {".5.9/N -0.5. 1..2 1.2-3.4x 7", {"bad", "n:N", "bad", "bad", "bad", "i:7", "eof"}},
        // A number runs on into the letters glued to it as one bad token, never a number and a
        // keyword; a sign still starts the next number, and delimiters still end one.
        {"01127w 0.8899g 691.3789m -85959921845c 7", {"bad", "bad", "bad", "bad", "i:7", "eof"}},
        {"5x5 -w .5e3 12Rx 1.5* 2'", {"bad", "bad", "bad", "bad", "bad", "bad", "eof"}},
        // Stored files glue a number to the keywords of the file's structure.
        {"56 0 obj 20184endobj 1.5endobj 5endobjx", {"i:56", "i:0", "k:obj", "i:20184", "k:endobj", "r:1.5", "k:endobj",
                                                   "bad", "eof"}},
        {"4 0obj 12 0R 7 1objx", {"i:4", "i:0", "k:obj", "i:12", "i:0", "k:R", "i:7", "bad", "eof"}},
        {"5-3 5+3 12 0 R] 1 0 obj<< 7>>endobj 2[3(a)4/B", {"i:5", "i:-3", "i:5", "k:+3", "i:12", "i:0", "k:R", "k:]",
                                                       "i:1", "i:0", "k:obj", "k:<<", "i:7", "k:>>", "k:endobj", "i:2",
                                                       "k:[", "i:3", "s:a", "i:4", "n:B", "eof"}},
        {"0.3", {"r:0.3", "eof"}},
        {"+5", {"k:+5", "eof"}},
        {"true false null obj R", {"b:true", "b:false", "null", "k:obj", "k:R", "eof"}},
        {"(a(b)c) (a\\)", {"s:a(b)c", "s:a)", "eof"}},
        {"(\\101\\777\\8\\q\\(\\\\\\n\\t)", {"s:A\xff" "8q(\\\n\t", "eof"}},
        {"(a\\\nb\\\r\nc\\\rd)", {"s:abcd", "eof"}},
        {"<48 65 6c\n6C> <4G> <>", {"h:48656c6C", "h:4G", "h:", "eof"}},
        {"1 % comment ) ( \r2 %x\n3", {"i:1", "i:2", "i:3", "eof"}},
        {"} { >a >>", {"error", "error", "error", "k:a", "k:>>", "eof"}},
        {"/A/B / /C#20D", {"n:A", "n:B", "n:", "n:C D", "eof"}},
        {"/No#2342 /#23ce#23b1 /#CE#B1", {"n:No#42", "n:#ce#b1", "n:\xCE\xB1", "eof"}},
        {"[<</a 1>>]", {"k:[", "k:<<", "n:a", "i:1", "k:>>", "k:]", "eof"}},
        {")x", {"k:)x", "eof"}},
        {"", {"eof"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.input), c.tokens) << "input: " << c.input;
}

// Integers are 64-bit and saturate; reals keep every digit of the integer part.
TEST(PDLexer, LargeNumbers)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    struct Case {
        std::string input;
        int64_t value;
    } ints[] = {
        {"4294967295", 4294967295LL},
        {"4294967296", 4294967296LL},
        {"2147483648", 2147483648LL},
        {"-1", -1},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"99999999999999999999999", kMax},
        {"-9223372036854775808", kMin},
        {"-99999999999999999999999", kMin},
    };
    for (const auto& c : ints) {
        auto t = qvtest::LexerOver(c.input)->GetObject();
        ASSERT_TRUE(t->IsInteger()) << c.input;
        EXPECT_EQ(static_cast<TqvPDInteger*>(t.get())->GetValue(), c.value) << c.input;
    }
    struct RealCase {
        std::string input;
        double value;
    } reals[] = {
        {"4294967296.5", 4294967296.5},
        {"-12345678901234.25", -12345678901234.25},
        {"123456789012345678901234567890.0", 1.2345678901234568e29},
    };
    for (const auto& c : reals) {
        auto t = qvtest::LexerOver(c.input)->GetObject();
        ASSERT_TRUE(t->IsReal()) << c.input;
        EXPECT_DOUBLE_EQ(static_cast<TqvPDReal*>(t.get())->GetValue(), c.value) << c.input;
    }
    auto huge = qvtest::LexerOver(std::string(400, '9') + ".5")->GetObject();
    ASSERT_TRUE(huge->IsReal());
    EXPECT_TRUE(std::isfinite(static_cast<TqvPDReal*>(huge.get())->GetValue()));
}

// A run of regular bytes is one token however long; beyond the kept length it is cut.
TEST(PDLexer, LongNamesAndKeywordsStayOneToken)
{
    const std::string long130(130, 'k');
    EXPECT_EQ(Tokens(long130 + " 1"), (V{"k:" + long130, "i:1", "eof"}));
    EXPECT_EQ(Tokens("/" + long130 + " 1"), (V{"n:" + long130, "i:1", "eof"}));

    const std::string huge(TqvPDLexer::kMaxTokenLength + 5000, 'n');
    auto lexer = qvtest::LexerOver("<< /" + huge + " 7 >>");
    EXPECT_TRUE(lexer->GetObject()->IsCommand("<<"));
    auto name = lexer->GetObject();
    ASSERT_TRUE(name->IsName());
    EXPECT_EQ(static_cast<TqvPDName*>(name.get())->GetValue().size(), TqvPDLexer::kMaxTokenLength);
    EXPECT_EQ(Describe(lexer->GetObject().get()), "i:7");
    EXPECT_TRUE(lexer->GetObject()->IsCommand(">>"));
}

// A window in memory is read in place (runs of regular bytes taken whole); it gives the tokens a
// file window over the same bytes gives, and ends where the window ends, inside a name too.
TEST(PDLexer, WindowsInMemoryReadAsFileWindows)
{
    const std::string text = "%c\n<< /Name#20x 12 -3.5 1.2.3 01127w true /" + std::string(TqvPDLexer::kMaxTokenLength + 9, 'n') +
                             " (s\\)t) <41 42> [ R ] >> 0 0 R 7endobj\r\n/Last";
    const std::string path = qvtest::TempFile("lexer-windows.bin", text);
    TMemoryStream memory(std::vector<uint8_t>(text.begin(), text.end()));
    TFileStream file(path, TFileMode::fmOpenRead);
    const uint64_t size = text.size();
    for (uint64_t start : {uint64_t(0), uint64_t(4), uint64_t(9)})
        for (uint64_t length : {uint64_t(6), uint64_t(13), uint64_t(40), size - start, size + 10}) {
            TqvPDLexer inMemory(new TqvMemoryStream(&memory, start, length, true, false), true);
            TqvPDLexer inFile(new TqvFileStream(&file, start, length, true), true);
            for (int i = 0;; ++i) {
                auto a = inMemory.GetObject();
                auto b = inFile.GetObject();
                ASSERT_EQ(Describe(a.get()), Describe(b.get())) << start << "+" << length << " token " << i;
                EXPECT_EQ(inMemory.GetCurrentObjOffset(), inFile.GetCurrentObjOffset());
                if (a->IsEOF())
                    break;
            }
        }
}

TEST(PDLexer, OffsetsLinesAndEndOfData)
{
    auto lexer = qvtest::LexerOver("  12 /Ab\r\nxyz\rq\n(s)");
    lexer->GetObject();
    EXPECT_EQ(lexer->GetCurrentObjOffset(), 3u); // one past the "1"
    lexer->GetObject();
    EXPECT_EQ(lexer->GetCurrentObjOffset(), 6u);
    lexer->SkiptoNextLine(); // rest of the line and its CR LF
    EXPECT_EQ(lexer->GetPosition(), 10);
    lexer->SkiptoNextLine(); // "xyz" CR
    EXPECT_EQ(lexer->GetPosition(), 14);
    EXPECT_EQ(Describe(lexer->GetObject().get()), "k:q");
    EXPECT_EQ(Describe(lexer->GetObject().get()), "s:s");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lexer->GetObject()->IsEOF());

    // The `endobj` glued to a number has its own offset, and is not read again once the stream
    // is moved.
    auto glued = qvtest::LexerOver(" 9endobj 3");
    EXPECT_EQ(Describe(glued->GetObject().get()), "i:9");
    EXPECT_EQ(glued->GetCurrentObjOffset(), 2u);
    EXPECT_EQ(Describe(glued->GetObject().get()), "k:endobj");
    EXPECT_EQ(glued->GetCurrentObjOffset(), 3u);
    EXPECT_EQ(Describe(glued->GetObject().get()), "i:3");
    glued->SetPosition(0);
    EXPECT_EQ(Describe(glued->GetObject().get()), "i:9");
    glued->SetPosition(8);
    EXPECT_EQ(Describe(glued->GetObject().get()), "i:3");
}

// What the object writers write, the lexer reads back as the same value.
TEST(PDLexer, WrittenScalarsReadBackExactly)
{
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    std::vector<std::unique_ptr<TqvPDBaseObject>> objects;
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(4294967296), std::numeric_limits<int64_t>::max(),
                      std::numeric_limits<int64_t>::min()})
        objects.push_back(std::make_unique<TqvPDInteger>(v));
    for (double v : {0.5, -3.25, 123456.789, -0.000001, 1e15})
        objects.push_back(std::make_unique<TqvPDReal>(v));
    objects.push_back(std::make_unique<TqvPDBoolean>(true));
    objects.push_back(std::make_unique<TqvPDBoolean>(false));
    // Strings and names: every byte alone, with the bytes around escapes, and all at once.
    std::vector<std::string> texts = {"", allBytes, "a(b)c\\\n)(", "\r\n\r", "#41#", "\\0123"};
    for (int b = 0; b < 256; ++b)
        texts.push_back("x" + std::string(1, static_cast<char>(b)) + "7");
    for (const auto& t : texts) {
        objects.push_back(std::make_unique<TqvPDString>(t, false));
        std::string hex;
        for (unsigned char c : t) {
            hex += "0123456789ABCDEF"[c >> 4];
            hex += "0123456789ABCDEF"[c & 15];
        }
        objects.push_back(std::make_unique<TqvPDString>(hex, true));
        // All-blank names stay unescaped on purpose (the signature placeholder's key).
        if (!t.empty() && t.find_first_not_of(" \t\n\f\r") == std::string::npos)
            continue;
        auto name = std::make_unique<TqvPDName>("");
        name->SetName(t);
        objects.push_back(std::move(name));
    }

    std::string text;
    for (const auto& o : objects)
        text += qvtest::SaveText(o.get()) + " ";
    auto lexer = qvtest::LexerOver(text);
    for (const auto& o : objects) {
        auto back = lexer->GetObject();
        if (o->IsReal()) {
            // Six decimals at most, whole values without a point: the number and its text are
            // stable, a whole value reads back as an integer.
            ASSERT_TRUE(back->IsNumber());
            EXPECT_EQ(qvtest::SaveText(back.get()), qvtest::SaveText(o.get()));
            continue;
        }
        ASSERT_EQ(back->GetType(), o->GetType()) << Describe(o.get());
        if (o->IsString()) {
            auto* was = static_cast<TqvPDString*>(o.get());
            auto* is = static_cast<TqvPDString*>(back.get());
            EXPECT_EQ(is->IsHexString(), was->IsHexString());
            EXPECT_EQ(is->HexToString(), was->HexToString()) << Describe(o.get());
        }
        else
            EXPECT_EQ(Describe(back.get()), Describe(o.get()));
    }
    EXPECT_TRUE(lexer->GetObject()->IsEOF());
    // Reals that fit the written form come back as the same number.
    for (double v : {0.5, -3.25, 123456.789, -0.000001}) {
        TqvPDReal r(v);
        auto back = qvtest::LexerOver(qvtest::SaveText(&r))->GetObject();
        ASSERT_TRUE(back->IsReal());
        EXPECT_DOUBLE_EQ(static_cast<TqvPDReal*>(back.get())->GetValue(), v);
    }
}
