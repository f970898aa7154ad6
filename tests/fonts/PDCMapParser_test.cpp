// The CMap tokenizer and parser: sections, quirks of the syntax, bad input, predefined CMap files
// and every embedded CMap of the corpus against an independent reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "fonts/PDCMapParser.h"
#include "platform/base/RtlStreams.h"
#include "support/FontSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// The stream is a local that dies on return, so the parser has to read all it needs in its
// constructor; every query a test makes later runs on what was stored then.
std::unique_ptr<TqvPDCMapParser> Parse(const std::string& Text)
{
    TMemoryStream s(Bytes(Text.begin(), Text.end()));
    return std::make_unique<TqvPDCMapParser>(&s);
}

// Collects tokens until GetNextToken returns false, and checks that the failing call leaves the
// token empty instead of holding the last one.
std::vector<std::string> Tokens(const std::string& Text)
{
    TMemoryStream s(Bytes(Text.begin(), Text.end()));
    TqvPSTokenizer t(&s);
    std::vector<std::string> out;
    AnsiString token;
    while (t.GetNextToken(token))
        out.push_back(token);
    EXPECT_TRUE(token.empty());
    return out;
}

// A stream that hands out at most Piece bytes per read, to cross every buffer boundary.
class TDribbleStream : public TMemoryStream {
public:
    TDribbleStream(Bytes Data, int64_t Piece) : TMemoryStream(std::move(Data)), FPiece(Piece) {}
    // A short read is not the end of the data: with Piece 1 a request for a whole buffer returns
    // one byte, so the tokenizer has to carry a half-read token over to the next read.
    int64_t Read(void* Buffer, int64_t Count) override { return TMemoryStream::Read(Buffer, std::min(Count, FPiece)); }

private:
    int64_t FPiece;
};

TEST(PSTokenizer, Tokens)
{
    // Each text pins one rule. White space inside a hexadecimal string is dropped, so <00 4 1>
    // gives <0041>, and a comment ends at a bare carriage return. "<<" does not open a dictionary:
    // the token runs to the first ">", swallowing the spaces, and the second ">" stands alone. A
    // string or hexadecimal token cut off by the end of the text is still returned.
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"begincmap /Foo 12 def", {"begincmap", "/Foo", "12", "def"}},
        {"% comment\r\n<00 4 1>%x\r<0062>\n", {"<0041>", "<0062>"}},
        {"(Adobe)(a\\)b) (c)", {"(Adobe)", "(a\\)b)", "(c)"}},
        {"[<01><02>]", {"[", "<01>", "<02>", "]"}},
        {"<< /Registry (Adobe) >> def", {"<</Registry(Adobe)>", ">", "def"}},
        {"/Registry(Adobe)/Ordering", {"/Registry", "(Adobe)", "/Ordering"}},
        {"a{b}c) >", {"a", "{b", "}c", ")", ">"}},
        // A lone 0 byte inside a token is dropped; two end it.
        {std::string("ab\0cd ef\0\0gh", 12), {"abcd", "ef", "gh"}},
        {"   \t\r\n\f", {}},
        {"% only a comment", {}},
        {"<0041", {"<0041"}},
        {"(unterminated", {"(unterminated"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(PSTokenizer, LongTokensAreCutAndBuffersRefilled)
{
    // Both long tokens exceed kMaxTokenLength. The count of four shows that the part beyond the
    // limit is consumed and dropped, because returning it as a further token would shift "next"
    // and "last".
    const std::string longName = "/" + std::string(5000, 'x');
    auto t = Tokens(longName + " next <" + std::string(3000, 'A') + "> last");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].size(), TqvPSTokenizer::kMaxTokenLength);
    EXPECT_EQ(t[1], "next");
    EXPECT_EQ(t[2].size(), TqvPSTokenizer::kMaxTokenLength);
    EXPECT_EQ(t[3], "last");

    // One byte per read gives the same tokens as a whole buffer.
    std::string text;
    // Each round adds three tokens, such as <1000>, (s0) and /nm, which makes 1200 in all. The
    // zero byte inside the name matters here: whether it is dropped or ends the token depends on
    // the byte after it, which the dribbling stream delivers only with another read.
    for (int i = 0; i < 400; ++i)
        text += "<" + std::to_string(1000 + i) + "> (s" + std::to_string(i) + ") /n" + std::string(1, '\0') + "m ";
    TDribbleStream s(Bytes(text.begin(), text.end()), 1);
    TqvPSTokenizer tok(&s);
    std::vector<std::string> dribbled;
    AnsiString token;
    while (tok.GetNextToken(token))
        dribbled.push_back(token);
    EXPECT_EQ(dribbled, Tokens(text));
    EXPECT_EQ(dribbled.size(), 1200u);
}

// A code and the number GetCID has to return for it; -1 stands for a code without a mapping.
struct Query {
    int32_t code;
    int32_t value;
};

TEST(PDCMapParser, Sections)
{
    // The count before a section keyword does not limit the entries: one case announces 1 and
    // holds two, another has no count at all. A range adds the distance from its first code, so
    // <20> <7e> 231 gives 0x41 the value 231 + 33 = 264. With ranges 0..ff from 1000 and then
    // 10..1f from 5, code 0x0f gives 1015, 0x1f gives 5 + 15 = 20 and 0x20 gives 1032. After
    // endcmap nothing is read, not even the rest of an open section.
    struct Case {
        std::string text;
        std::vector<Query> queries;
    } cases[] = {
        {"1 begincidrange <0000> <00ff> 0 endcidrange", {{65, 65}, {0, 0}, {255, 255}, {256, -1}}},
        {"2 beginbfchar <0041> <0061> <0041> <0062> endbfchar", {{0x41, 0x62}, {0x42, -1}}},
        {"1 beginbfchar <0003> <00660069> endbfchar", {{3, 0x66}}},
        // Codes of up to four bytes are whole; a surrogate pair is one character.
        {"1 beginbfchar <00000041> <0041> endbfchar", {{0x41, 0x41}, {0, -1}}},
        {"1 begincidchar <8FA1A1> 7 <8FA1A2> 8 endcidchar", {{0x8FA1A1, 7}, {0x8FA1A2, 8}, {0x8FA1, -1}}},
        {"1 beginbfchar <01> <D835DC00> endbfchar 1 beginbfrange <02> <03> <D835DC01> endbfrange",
         {{1, 0x1D400}, {2, 0x1D401}, {3, 0x1D402}}},
        {"1 beginbfchar <41> <0041> endbfchar", {{0x41, 0x41}}},
        {"1 begincidchar <8140> 633 endcidchar", {{0x8140, 633}}},
        {"1 beginbfrange <0010> <0012> [<0041> <0042> <0043>] endbfrange", {{0x10, 0x41}, {0x11, 0x42}, {0x12, 0x43}, {0x13, -1}}},
        {"1 beginbfrange <0000> <00ff> <0100> endbfrange 1 beginbfchar <0041> <0020> endbfchar",
         {{0x41, 0x20}, {0x42, 0x142}}},
        // The later of two overlapping ranges wins where they overlap.
        {"2 begincidrange <0000> <00ff> 1000 <0010> <001f> 5 endcidrange", {{0x0f, 1015}, {0x10, 5}, {0x1f, 20}, {0x20, 1032}}},
        {"2 begincidrange <0010> <001f> 5 <0000> <00ff> 1000 endcidrange", {{0x10, 1016}}},
        {"1 begincidrange <20> <7e> 231 endcidrange", {{0x41, 264}}},
        {"1 beginbfrange <00000000> <0000FFFF> <00000041> endbfrange", {{0x10, 0x51}}},
        // Sections continue across line ends of every kind and comments.
        {"1 beginbfchar\r<0001>%c\r\n<0031>\nendbfchar", {{1, 0x31}}},
        {"begincidrange <0100> <01ff> 10 endcidrange endcmap begincidrange <0000> <00ff> 0 endcidrange",
         {{0x100, 10}, {0x41, -1}}},
        {"1 beginbfchar <0001> <0031> endcmap <0002> <0032> endbfchar 1 beginbfchar <0003> <0033> endbfchar",
         {{1, 0x31}, {2, -1}, {3, -1}}},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.text);
        for (const auto& q : c.queries)
            EXPECT_EQ(p->GetCID(q.code), q.value) << c.text << " code " << q.code;
    }
}

TEST(PDCMapParser, ToUnicodeStringsAndCodeSpaces)
{
    // Whole UTF-16 values: ligatures, characters beyond the basic plane; a later single mapping
    // replaces an earlier one, and single mappings win over ranges.
    auto p = Parse("2 beginbfchar <03> <00660069> <04> <D83DDE00> endbfchar 1 beginbfchar <05> <0041> endbfchar "
                   "1 beginbfrange <06> <07> [<00660066> <0042>] endbfrange "
                   "1 beginbfchar <03> <0046> endbfchar");
    // Code 3 was first mapped to "fi"; the last section replaces the whole text, not just its
    // first character.
    EXPECT_EQ(p->GetUnicodeString(3), u"F");
    EXPECT_EQ(p->GetUnicodeString(4), u"\U0001F600");
    EXPECT_EQ(p->GetUnicodeString(5), u"A");
    EXPECT_EQ(p->GetUnicodeString(6), u"ff");
    EXPECT_EQ(p->GetUnicodeString(7), u"B");
    // An unmapped code gives an empty string here, where GetCID would give -1.
    EXPECT_EQ(p->GetUnicodeString(8), u"");
    auto q = Parse("1 beginbfchar <0003> <006600660069> endbfchar");
    EXPECT_EQ(q->GetUnicodeString(3), u"ffi");
    // GetCID can return only one number, so a ligature shrinks to its first character; the full
    // "ffi" is available through GetUnicodeString alone.
    EXPECT_EQ(q->GetCID(3), 0x66);
    // Code space ranges with their lengths in bytes.
    auto c = Parse("3 begincodespacerange <00> <80> <8140> <9FFC> <8EA1A1A1> <8EFEFEFE> endcodespacerange");
    ASSERT_EQ(c->GetCodeSpaces().size(), 3u);
    // The length comes from the digits written, not from the value: <00> is one byte and
    // <8EA1A1A1> is four.
    EXPECT_EQ(c->GetCodeSpaces()[0].Bytes, 1);
    EXPECT_EQ(c->GetCodeSpaces()[1].Bytes, 2);
    EXPECT_EQ(c->GetCodeSpaces()[2].Bytes, 4);
    // For <8140> <9FFC> the first byte must lie in 81..9F and the second in 40..FC. 0x9040 meets
    // both; 0x9020 lies between the two numbers, yet its second byte 20 is below 40.
    EXPECT_TRUE(c->GetCodeSpaces()[1].Holds(0x9040));
    EXPECT_FALSE(c->GetCodeSpaces()[1].Holds(0x9020)) << "every byte lies in its own bounds";
}

// A range whose value is several UTF-16 units maps its first code to the whole text and each
// later code to the text with its last unit raised, as other readers read it; the number of such
// a code is its first character. Later ranges still win where they overlap.
TEST(PDCMapParser, RangesToSeveralUnits)
{
    // Expects both answers for one code: the whole text and the single number, which differ as
    // soon as the text has more than one character.
    struct TextQuery {
        int32_t code;
        std::u16string text;
        int32_t value;
    };
    // Only the last unit counts up. In <10> <14> <00660069> code 0x14 is four past the start, so
    // 0069 becomes 006D and the text is "fm", while the number stays 'f'. For a surrogate pair the
    // raised low half changes the character itself, so the number moves too: DC00 + 2 gives
    // U+1D402.
    const struct {
        const char* cmap;
        std::vector<TextQuery> queries;
    } cases[] = {
        {"1 beginbfrange <00b3> <00b3> <0915094d0937> endbfrange", {{0xb3, u"\u0915\u094D\u0937", 0x915}, {0xb4, u"", -1}}},
        {"1 beginbfrange <41> <43> <004B0053> endbfrange", {{0x41, u"KS", 'K'}, {0x42, u"KT", 'K'}, {0x43, u"KU", 'K'}}},
        {"1 beginbfrange <01> <03> <D835DC00> endbfrange",
         {{1, u"\U0001D400", 0x1D400}, {3, u"\U0001D402", 0x1D402}}},
        // Past U+FFFF the last unit counts on as the character it reaches.
        {"1 beginbfrange <01> <02> <0066FFFF> endbfrange", {{1, u"f\uFFFF", 'f'}, {2, u"f\U00010000", 'f'}}},
        // 32-bit values: the text keeps its U+0000, the number is the character after it.
        {"1 beginbfrange <00000000> <0000FFFF> <00000041> endbfrange", {{0x10, std::u16string(1, 0) + u"Q", 0x51}}},
        {"2 beginbfrange <10> <14> <00660069> <12> <12> <0058> endbfrange",
         {{0x10, u"fi", 'f'}, {0x12, u"X", 'X'}, {0x14, u"fm", 'f'}}},
        {"1 beginbfrange <10> <11> [<00660069> <0041>] endbfrange 1 beginbfrange <11> <11> <00660066> endbfrange",
         {{0x10, u"fi", 'f'}, {0x11, u"ff", 'f'}}},
        {"1 beginbfrange <10> <11> <00660069> endbfrange 1 beginbfchar <11> <0041> endbfchar",
         {{0x10, u"fi", 'f'}, {0x11, u"A", 'A'}}},
    };
    for (const auto& c : cases) {
        auto p = Parse(c.cmap);
        for (const TextQuery& q : c.queries) {
            EXPECT_EQ(p->GetUnicodeString(q.code), q.text) << c.cmap << " code " << q.code;
            EXPECT_EQ(p->GetCID(q.code), q.value) << c.cmap << " code " << q.code;
        }
    }
}

TEST(PDCMapParser, SingleCodesWinOnlyInGetCID)
{
    // The code 0x41 is covered twice: the range gives 100 + 65 = 165, the single mapping gives 7.
    auto p = Parse("1 begincidrange <0000> <00ff> 100 endcidrange 1 begincidchar <0041> 7 endcidchar");
    EXPECT_EQ(p->GetCID(0x41), 7);
    EXPECT_EQ(p->LookupRangeCID(0x41), 165);
    // GetCodeCount counts the single mappings and GetCIDCount the ranges, so each is 1 here.
    EXPECT_EQ(p->GetCodeCount(), 1);
    EXPECT_EQ(p->GetCIDCount(), 1);
    auto q = Parse("1 begincidchar <0041> 7 endcidchar");
    // A single mapping stays invisible to LookupRangeCID even when no range covers the code.
    EXPECT_EQ(q->LookupRangeCID(0x41), -1);
}

TEST(PDCMapParser, SingleByteRanges)
{
    // The digits of the bounds decide, not their values: 65 lies in both <0000> <00ff> and <00>
    // <ff>, but only the second is written with one byte. The code must also lie inside a range,
    // so 0x9f, between 7e and a0, is refused. Code 0x7e counts although its array holds a value
    // only for 0x20, and a single mapping does not count.
    struct Case {
        std::string text;
        int32_t code;
        bool single;
    } cases[] = {
        {"1 begincidrange <0000> <00ff> 0 endcidrange", 65, false},
        {"1 begincidrange <00> <ff> 0 endcidrange", 65, true},
        {"1 begincidrange <00> <ff> 0 endcidrange", 256, false},
        {"1 beginbfrange <20> <7e> [<0041>] endbfrange", 0x7e, true},
        {"1 begincidrange <20> <7e> 231 endcidrange 1 begincidrange <a0> <df> 326 endcidrange", 0x9f, false},
        {"1 begincidrange <20> <7e> 231 endcidrange 1 begincidrange <a0> <df> 326 endcidrange", 0xa0, true},
        // Code-space sections are not read.
        {"1 begincodespacerange <00> <80> endcodespacerange", 0x41, false},
        {"1 begincidchar <41> 1 endcidchar", 0x41, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.text)->IsSingleByteCodeRange(c.code), c.single) << c.text << " " << c.code;
}

TEST(PDCMapParser, SystemInfoAndWritingMode)
{
    auto p = Parse("/CIDSystemInfo 3 dict dup begin\n/Registry (Adobe) def\n/Ordering (Japan1) def\n"
                   "/Supplement 6 def\nend def\n/WMode 1 def\n");
    // Strings are stored without their parentheses, and the supplement is kept as text rather than
    // as a number.
    EXPECT_EQ(p->GetRegistry(), "Adobe");
    EXPECT_EQ(p->GetOrdering(), "Japan1");
    EXPECT_EQ(p->GetSupplement(), "6");
    EXPECT_EQ(p->GetWMode(), 1);
    // The inline dictionary form arrives as one "<<...>" token and sets nothing.
    auto q = Parse("/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def");
    EXPECT_EQ(q->GetRegistry(), "");
    EXPECT_EQ(q->GetOrdering(), "");
    EXPECT_EQ(q->GetWMode(), 0);
    // A value that is no number leaves the writing mode at 0.
    EXPECT_EQ(Parse("/WMode /Vertical def")->GetWMode(), 0);
    // Parentheses do not nest: the string ends at the first one.
    EXPECT_EQ(Parse("/Registry (Ad(ob)e) /Ordering (Japan1)")->GetRegistry(), "Adob");
}

// Numbers that do not convert skip their entry instead of failing the whole CMap; values stay
// 32-bit integers without overflow; array entries past a range's end map nothing.
TEST(PDCMapParser, BadEntriesAreSkipped)
{
    // The two totals show what was stored, not only what is found: codes is compared with
    // GetCodeCount and ranges with GetCIDCount. An array stores one range per usable element, and
    // a bad element still uses up its code, so [<0041> /x <0043>] from 0x10 stores two ranges and
    // leaves 0x11 unmapped. Sums wrap at 32 bits: 2147483647 + 15 becomes -2147483634. <FFFFFFFF>
    // is the code -1. A range with its bounds reversed maps nothing and is still counted.
    struct Case {
        std::string text;
        std::vector<Query> queries;
        int codes, ranges;
    } cases[] = {
        {"2 beginbfchar <0001> /space <0002> <0032> endbfchar", {{1, -1}, {2, 0x32}}, 1, 0},
        {"2 beginbfchar <zz> <0031> <> <0032> <0003> <0033> endbfchar", {{3, 0x33}}, 1, 0},
        {"1 begincidchar <0001> 99999999999 <0002> 12x endcidchar 1 begincidchar <0003> 3 endcidchar", {{3, 3}}, 1, 0},
        {"1 begincidrange <0000> <00ff> abc <0100> <01ff> 5 endcidrange", {{0, -1}, {0x100, 5}}, 0, 1},
        {"1 begincidrange <00112233445566778899> <00ff> 1 <0100> <01ff> 5 endcidrange", {{0x100, 5}}, 0, 1},
        {"1 beginbfrange <0010> <0011> [<0041> <0042> <0043> <0044>] endbfrange", {{0x10, 0x41}, {0x11, 0x42}, {0x12, -1}}, 0, 2},
        {"1 beginbfrange <0010> <0012> [<0041> /x <0043>] endbfrange", {{0x10, 0x41}, {0x11, -1}, {0x12, 0x43}}, 0, 2},
        {"1 beginbfrange <0010> <0011> [<00660069> <0066006C>] endbfrange", {{0x10, 0x66}, {0x11, 0x66}}, 0, 2},
        {"1 begincidrange <7FFFFFF0> <7FFFFFFF> 2147483647 endcidrange", {{0x7FFFFFFF, -2147483634}}, 0, 1},
        {"1 begincidrange <FFFFFFFF> <FFFFFFFF> 5 endcidrange", {{-1, 5}}, 0, 1},
        {"1 begincidrange <0100> <00ff> 5 endcidrange", {{0x100, -1}, {0xff, -1}}, 0, 1},
        {"1 beginbfchar <0001>", {{1, -1}}, 0, 0},
        {"1 beginbfrange <0001> <0002> [<0041>", {{1, 0x41}, {2, -1}}, 0, 1},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TqvPDCMapParser> p;
        ASSERT_NO_THROW(p = Parse(c.text)) << c.text;
        for (const auto& q : c.queries)
            EXPECT_EQ(p->GetCID(q.code), q.value) << c.text << " code " << q.code;
        EXPECT_EQ(p->GetCodeCount(), c.codes) << c.text;
        EXPECT_EQ(p->GetCIDCount(), c.ranges) << c.text;
    }
}

TEST(PDCMapParser, ReadsFromTheStreamPosition)
{
    const std::string text = "1 begincidchar <0001> 1 endcidchar 1 begincidchar <0002> 2 endcidchar";
    TMemoryStream s(Bytes(text.begin(), text.end()));
    // The position is moved just past the first "endcidchar", which is 10 characters long, so only
    // the section for code 2 lies ahead. Rewinding the stream in the constructor would make code 1
    // appear.
    s.SetPosition(static_cast<int64_t>(text.find("endcidchar") + 10));
    TqvPDCMapParser p(&s);
    EXPECT_EQ(p.GetCID(1), -1);
    EXPECT_EQ(p.GetCID(2), 2);
    // A null stream is allowed and gives a parser without mappings.
    TqvPDCMapParser none(nullptr);
    EXPECT_EQ(none.GetCID(0), -1);
}

// ---------------------------------------------------------------------------------------------
// An independent reading of the mapping sections, for whole CMap files: comments cut, sections
// found by their keywords, items taken by hand; single codes beat ranges, later beats earlier.

struct RefCMap {
    std::map<int32_t, int32_t> singles;
    struct Range {
        // The bounds are 64-bit so that Code - lo + value is worked out without overflow and only
        // then cut to 32 bits, which gives the same wrapped numbers the parser is expected to
        // return.
        int64_t lo, hi;
        int32_t value;
    };
    std::vector<Range> ranges;  // file order; one-code ranges for array destinations

    int32_t Lookup(int32_t Code) const
    {
        if (auto it = singles.find(Code); it != singles.end())
            return it->second;
        // Walking from the back lets the range written last in the file win where several cover
        // the code.
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
            if (r->lo <= Code && Code <= r->hi)
                return static_cast<int32_t>(Code - r->lo + r->value);
        return -1;
    }
};

// One piece of a section. Hex holds the digits without their brackets, and Other marks whatever
// cannot be a number, so that the entry using it is left out.
struct Item {
    enum { Hex, Int, Open, Close, Other } kind;
    std::string text;
};

// Splits the text between a section's keywords. Strings and names get no treatment of their own;
// they end up as Other words.
std::vector<Item> Items(const std::string& S)
{
    std::vector<Item> items;
    size_t i = 0;
    auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; };
    while (i < S.size()) {
        char c = S[i];
        if (space(c)) {
            ++i;
        } else if (c == '<') {
            std::string digits;
            // An unclosed "<" collects digits up to the end of the text. The increment after the
            // loop steps over ">", and past the end in the unclosed case, which the outer
            // condition accepts.
            for (++i; i < S.size() && S[i] != '>'; ++i)
                if (!space(S[i]))
                    digits += S[i];
            ++i;
            items.push_back({Item::Hex, digits});
        } else if (c == '[' || c == ']') {
            items.push_back({c == '[' ? Item::Open : Item::Close, ""});
            ++i;
        } else {
            size_t j = i;
            // The word holds at least one character, because c is already known to be none of the
            // stopping characters. That guarantees progress, even on a stray ">".
            while (j < S.size() && !space(S[j]) && S[j] != '<' && S[j] != '[' && S[j] != ']')
                ++j;
            std::string word = S.substr(i, j - i);
            // Nine digits fit both std::stoll and 32 bits, so the later conversion cannot throw;
            // longer runs of digits become Other.
            bool digits = !word.empty() && std::all_of(word.begin(), word.end(), ::isdigit) && word.size() < 10;
            items.push_back({digits ? Item::Int : Item::Other, word});
            i = j;
        }
    }
    return items;
}

// Keep limits how many leading digits count: 4 takes the first UTF-16 unit, and 99 in effect takes
// them all. More than 16 digits are refused, since std::stoull would throw on a number above 64
// bits. The low 32 bits are then read as signed, so FFFFFFFF gives -1. On failure Out is left
// untouched.
bool HexValue(const std::string& Digits, size_t Keep, int64_t& Out)
{
    std::string d = Digits.substr(0, Keep);
    if (d.empty() || d.size() > 16 || !std::all_of(d.begin(), d.end(), ::isxdigit))
        return false;
    Out = static_cast<int32_t>(static_cast<uint32_t>(std::stoull(d, nullptr, 16)));
    return true;
}

// Keep applies to hexadecimal items only; a decimal is taken whole. Brackets and Other items give
// false, which makes the caller skip the entry.
bool Value(const Item& I, size_t Keep, int64_t& Out)
{
    if (I.kind == Item::Int) {
        Out = std::stoll(I.text);
        return Out <= INT32_MAX;
    }
    return I.kind == Item::Hex && HexValue(I.text, Keep, Out);
}

// The value of a single mapping: a decimal CID, or hexadecimal UTF-16 whose first character
// counts (a surrogate pair as the one character it encodes).
bool CharValue(const Item& I, int64_t& Out)
{
    // Eight digits are two UTF-16 units, the least a surrogate pair needs. D83D DE00 gives 0x10000
    // + (0x3D << 10) + 0x200 = 0x1F600.
    if (I.kind == Item::Hex && I.text.size() >= 8) {
        int64_t hi, lo;
        if (HexValue(I.text.substr(0, 4), 4, hi) && HexValue(I.text.substr(4, 4), 4, lo) && hi >= 0xD800 &&
            hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) {
            Out = 0x10000 + ((hi - 0xD800) << 10) + (lo - 0xDC00);
            return true;
        }
    }
    // Anything else counts by its first four digits, so <00660069> gives 0x66.
    return Value(I, 4, Out);
}

// Works in two passes: first the comments are cut from the whole text, so that a keyword inside a
// comment cannot open or close a section, then the sections are visited in file order.
RefCMap ReferenceRead(const std::string& Raw)
{
    std::string text;
    // Tracks open parentheses, since a "%" inside a string is text and must not start a comment.
    int depth = 0;
    for (size_t i = 0; i < Raw.size(); ++i) {
        if (Raw[i] == '(' && (i == 0 || Raw[i - 1] != '\\'))
            ++depth;
        if (Raw[i] == ')' && depth > 0 && Raw[i - 1] != '\\')
            --depth;
        if (Raw[i] == '%' && depth == 0) {
            // Stops on the line end without consuming it, and the line end is then copied. Without
            // it the words before and after the comment would run together.
            while (i < Raw.size() && Raw[i] != '\n' && Raw[i] != '\r')
                ++i;
        }
        if (i < Raw.size())
            text += Raw[i];
    }
    RefCMap ref;
    // Without an endcmap this is npos, the largest size_t, so the comparisons and the minimum
    // below then set no limit.
    const size_t endcmap = text.find("endcmap");
    size_t pos = 0;
    for (;;) {
        size_t best = std::string::npos;
        std::string kind;
        for (const char* key : {"begincidchar", "beginbfchar", "begincidrange", "beginbfrange"}) {
            size_t at = text.find(key, pos);
            // A keyword that is not found gives npos and cannot beat best, so the nearest section
            // of any kind is chosen. File order matters because later mappings replace earlier
            // ones.
            if (at < best) {
                best = at;
                kind = key;
            }
        }
        if (best == std::string::npos || best > endcmap)
            break;
        const bool isChar = kind.ends_with("char");
        // Dropping the five letters of "begin" turns "begincidchar" into "endcidchar".
        const std::string endKey = "end" + kind.substr(5);
        const size_t start = best + kind.size();
        // A section without its end keyword runs to endcmap, or to the end of the text when both
        // are npos; the next search then starts at npos, finds nothing and ends the loop.
        size_t end = std::min(text.find(endKey, start), endcmap);
        std::vector<Item> items = Items(text.substr(start, end - start));
        pos = end;
        if (isChar) {
            // Items are taken in pairs. A bad item costs its own pair and no more, and an item
            // left over at the end is ignored.
            for (size_t i = 0; i + 1 < items.size(); i += 2) {
                int64_t code, value;
                if (Value(items[i], 99, code) && CharValue(items[i + 1], value))
                    ref.singles[static_cast<int32_t>(code)] = static_cast<int32_t>(value);
            }
            continue;
        }
        for (size_t i = 0; i + 2 < items.size();) {
            int64_t lo, hi, value;
            const bool bounds = Value(items[i], 99, lo) && Value(items[i + 1], 99, hi);
            if (items[i + 2].kind == Item::Open) {
                size_t j = i + 3;
                // The code advances with each element, usable or not, so the position in the array
                // alone decides which code a value belongs to. Elements past hi are read but not
                // stored.
                for (int64_t code = lo; j < items.size() && items[j].kind != Item::Close; ++j, ++code)
                    if (bounds && code <= hi && CharValue(items[j], value))
                        ref.ranges.push_back({code, code, static_cast<int32_t>(value)});
                i = j + 1;
            } else {
                // Eight digits starting with D are tried as a surrogate pair, so D835DC01 gives
                // 0x1D401. Other values are taken whole: <00000041> gives 0x41, where the first
                // four digits alone would give 0.
                if (bounds && (items[i + 2].text.size() == 8 && std::toupper(items[i + 2].text[0]) == 'D' ? CharValue(items[i + 2], value)
                                                                                : Value(items[i + 2], 99, value)))
                    ref.ranges.push_back({lo, hi, static_cast<int32_t>(value)});
                i += 3;
            }
        }
    }
    return ref;
}

// Queries every single code and the ends and middle of every range (at most Limit ranges).
void CompareWithReference(const TqvPDCMapParser& P, const RefCMap& Ref, const std::string& What, size_t Limit)
{
    std::vector<int32_t> codes;
    for (const auto& [code, value] : Ref.singles)
        codes.push_back(code);
    // With fewer ranges than Limit the division gives 0, and a step of 0 would never end the loop,
    // so it is raised to 1 and every range is visited.
    const size_t step = std::max<size_t>(1, Ref.ranges.size() / Limit);
    for (size_t i = 0; i < Ref.ranges.size(); i += step) {
        const auto& r = Ref.ranges[i];
        // The codes just outside both ends catch bounds that are off by one. They are formed in 64
        // bits, so lo - 1 and hi + 1 cannot overflow, and those outside 32 bits are dropped.
        for (int64_t c : {r.lo - 1, r.lo, r.lo + 1, (r.lo + r.hi) / 2, r.hi, r.hi + 1})
            if (c >= INT32_MIN && c <= INT32_MAX)
                codes.push_back(static_cast<int32_t>(c));
    }
    int mismatches = 0;
    for (int32_t code : codes) {
        // The counter rises for each differing code, but only the first five are printed, so one
        // broken table does not flood the log. The check after the loop still reports the full
        // number.
        if (P.GetCID(code) != Ref.Lookup(code) && ++mismatches <= 5)
            ADD_FAILURE() << What << " code " << code << ": parser " << P.GetCID(code) << ", reference "
                          << Ref.Lookup(code);
    }
    EXPECT_EQ(mismatches, 0) << What;
}

// As in Parse, the stream is gone when the parser is returned.
std::unique_ptr<TqvPDCMapParser> ParseFile(const std::string& Path)
{
    TFileStream f(Path, TFileMode::fmOpenRead);
    return std::make_unique<TqvPDCMapParser>(&f);
}

TEST(PDCMapParser, PredefinedCMaps)
{
    ASSERT_FALSE(qvtest::PredefinedCMapDir().empty()) << "no predefined CMap folder (/usr/share/poppler/cMap, poppler-data)";
    // The numbers tie the files together: 90ms-RKSJ-H gives 0x8140 the CID 633, and
    // Adobe-Japan1-UCS2, which maps CIDs to Unicode, gives 633 (0x279) the ideographic space
    // U+3000. Code 0x8141 is 634 in the horizontal file and 7887 in the vertical one, which has an
    // entry of its own for it.
    struct Case {
        const char* name;
        const char* registry;
        const char* ordering;
        int wmode;
        std::vector<Query> queries;
        std::vector<int32_t> singleBytes;
    } cases[] = {
        {"UniGB-UCS2-H", "Adobe", "GB1", 0, {{0x0041, 34}, {0x4E00, 4162}, {0x00A5, 22354}, {0x0019, -1}}, {}},
        {"90ms-RKSJ-H", "Adobe", "Japan1", 0, {{0x41, 264}, {0x8140, 633}, {0x8141, 634}}, {0x20, 0x41, 0x7d}},
        {"90ms-RKSJ-V", "Adobe", "Japan1", 1, {{0x8141, 7887}}, {}},
        {"Identity-H", "Adobe", "Identity", 0, {{0x1234, 0x1234}, {0xFFFF, 0xFFFF}, {0x10000, -1}}, {}},
        // A reference to another CMap ("usecmap") is not followed.
        {"Identity-V", "Adobe", "Identity", 1, {{0x0041, -1}}, {}},
        {"Adobe-Japan1-UCS2", "Adobe", "Adobe_Japan1_UCS2", 0, {{0x3d, 0xa5}, {0x01, 0x20}, {0x279, 0x3000}}, {}},
    };
    for (const auto& c : cases) {
        const std::string path = qvtest::FindPredefinedCMap(c.name);
        // A missing file fails the test but does not stop it, so the remaining files are still
        // checked.
        if (path.empty()) {
            ADD_FAILURE() << c.name << " not found in " << qvtest::PredefinedCMapDir();
            continue;
        }
        auto p = ParseFile(path);
        EXPECT_EQ(p->GetRegistry(), c.registry) << c.name;
        EXPECT_EQ(p->GetOrdering(), c.ordering) << c.name;
        EXPECT_EQ(p->GetWMode(), c.wmode) << c.name;
        for (const auto& q : c.queries)
            EXPECT_EQ(p->GetCID(q.code), q.value) << c.name << " code " << std::hex << q.code;
        for (int32_t code : c.singleBytes)
            EXPECT_TRUE(p->IsSingleByteCodeRange(code)) << c.name << " " << code;
        // None of these files may take 0x8140 for a one-byte code.
        EXPECT_FALSE(p->IsSingleByteCodeRange(0x8140)) << c.name;
    }
    // The large tables against the independent reading.
    for (const char* name : {"UniGB-UCS2-H", "90ms-RKSJ-H", "Adobe-Japan1-UCS2", "UniJIS-UCS2-H", "Adobe-GB1-UCS2"}) {
        const std::string path = qvtest::FindPredefinedCMap(name);
        // A table that is not installed is passed over here without a failure, unlike in the loop
        // above.
        if (path.empty())
            continue;
        const Bytes raw = qvtest::ReadFileBytes(path);
        CompareWithReference(*ParseFile(path), ReferenceRead(std::string(raw.begin(), raw.end())), name, 400);
    }
}

TEST(PDCMapParser, CorpusCMapsMatchAnIndependentReading)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const auto cmaps = qvtest::ExtractCorpusCMaps(qvtest::MakeTempDir());
    // Guards against an extraction that finds little or nothing, in which case the loop would pass
    // without testing much.
    ASSERT_GE(cmaps.size(), 100u);
    size_t mapped = 0;
    for (const auto& c : cmaps) {
        const std::string what = c.pdf + " " + c.key + " " + c.role;
        ASSERT_FALSE(c.data.empty()) << what;
        std::unique_ptr<TqvPDCMapParser> p;
        TMemoryStream s(c.data);
        ASSERT_NO_THROW(p = std::make_unique<TqvPDCMapParser>(&s)) << what;
        const RefCMap ref = ReferenceRead(std::string(c.data.begin(), c.data.end()));
        // Counts what the reference found. If it read nothing, the comparison would have no codes
        // to query and would succeed, so the total is checked at the end.
        mapped += ref.singles.size() + ref.ranges.size();
        // The limit is high enough that the step stays 1 below 200000 ranges, so no range is
        // skipped.
        CompareWithReference(*p, ref, what, 100000);
    }
    EXPECT_GT(mapped, 5000u);
}

TEST(PDCMapParser, RandomBytesNeverFail)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Pure noise would hardly ever form a keyword, so whole keywords and delimiters are mixed in
    // to reach the section code. The zero byte needs the count constructor, as a "\0" literal
    // would give an empty string.
    const std::string pieces[] = {"beginbfchar", "endbfchar", "beginbfrange", "endbfrange", "begincidrange",
                                  "<", ">", "[", "]", "(", ")", "\\", "%", "\n", " ", "<0041>", "<FFFFFFFF>",
                                  "2147483647", "-5", "/WMode", "/Registry", "endcmap", std::string(1, '\0')};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 200);
        // About one piece in four is a raw byte and the rest come from the list. n can be 0, so
        // empty text is covered too.
        for (int i = 0; i < n; ++i)
            text += (rng() % 4 == 0) ? std::string(1, static_cast<char>(rng() % 256)) : pieces[rng() % std::size(pieces)];
        std::unique_ptr<TqvPDCMapParser> p;
        ASSERT_NO_THROW(p = Parse(text));
        // The results are ignored; the calls only have to return. The extremes of 32 bits are
        // there because the distance from a range's start is most likely to overflow at them.
        for (int32_t code : {0, 0x41, 0xFFFF, -1, INT32_MAX, INT32_MIN}) {
            p->GetCID(code);
            p->IsSingleByteCodeRange(code);
        }
    }
}

} // namespace
