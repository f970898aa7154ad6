#include <gtest/gtest.h>

#include <limits>

#include "components/qvCstPDFDoc.h"

using namespace qv;

namespace {

// Numbers Text gives for PageCount, or the message it raises.
struct Outcome {
    TqvPageNumbers pages;
    std::string error;
};

Outcome Parse(const std::string& Text, int PageCount)
{
    Outcome out;
    try {
        ParsePageRange(Text, PageCount, out.pages);
    } catch (const EInvalidPageError& e) {
        out.error = e.what();
    }
    return out;
}

TqvPageNumbers Seq(int First, int Last)
{
    TqvPageNumbers pages;
    for (int p = First; p <= Last; ++p)
        pages.push_back(p);
    return pages;
}

TqvPageNumbers Join(std::initializer_list<TqvPageNumbers> Parts)
{
    TqvPageNumbers all;
    for (const TqvPageNumbers& p : Parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(ParsePageRange, TableOfTexts)
{
    struct Case {
        std::string text;
        int pageCount;
        TqvPageNumbers pages;
        std::string error;
    };
    const Case cases[] = {
        // valid texts
        {"", 5, Seq(1, 5), ""},
        {"1,3,5-12", 12, Join({{1, 3}, Seq(5, 12)}), ""},
        {"2,2,1", 3, {2, 2, 1}, ""},
        {"-3", 10, {1, 2, 3}, ""},
        {"4-", 6, {4, 5, 6}, ""},
        {"-", 4, Seq(1, 4), ""},
        {"$A", 10, {10}, ""},
        {"2-0x3", 5, {2, 3}, ""},
        {"7", 7, {7}, ""},
        // blanks: separators between entries, but part of a range beside its hyphen
        {"1 - 3", 4, {1, 2, 3}, ""},
        {"\"1 - 3\"", 4, {1, 2, 3}, ""},
        {"4 -", 6, {4, 5, 6}, ""},
        {"- 2", 6, {1, 2}, ""},
        {"1 -3 5", 6, {1, 2, 3, 5}, ""},
        {"2 - 3 , 5 6", 6, {2, 3, 5, 6}, ""},
        {"1 - 9", 6, {}, "Invalid page range (1 - 9)"},
        {"  1,\t2\r\n3  ", 3, {1, 2, 3}, ""},
        {"1 ,  2", 3, {1, 2}, ""},
        {"1, ", 3, {1}, ""},  // blanks after the last comma add nothing
        {"\"2\"\"\"", 3, {}, "Invalid page range (\"2\"\"\")"},
        {"\"3\"1", 3, {3, 1}, ""},
        {std::string("1\0002", 3), 3, {1}, ""},  // a NUL ends the text
        // texts naming nothing
        {"   ", 5, {}, ""},
        {"\t\r\n", 5, {}, ""},
        // reversed and out-of-bounds ranges name the entry
        {"3-1", 10, {}, "Invalid page range (3-1)"},
        {"0-2", 10, {}, "Invalid page range (0-2)"},
        {"1,3,5-12", 10, {}, "Invalid page range (5-12)"},
        {"2--5", 10, {}, "Invalid page range (2--5)"},
        {"-1-3", 10, {}, "Invalid page range (-1-3)"},
        {"", 0, {}, "Invalid page range (1-0)"},
        {"", -3, {}, "Invalid page range (1--3)"},
        // single pages out of bounds name the number
        {"0", 10, {}, "Invalid page number (0)"},
        {"11", 10, {}, "Invalid page number (11)"},
        {"1,+0", 10, {}, "Invalid page number (0)"},
        // garbage names the whole text
        {"1,x", 10, {}, "Invalid page range (1,x)"},
        {"1,", 10, {}, "Invalid page range (1,)"},
        {",1", 10, {}, "Invalid page range (,1)"},
        {"1,,2", 10, {}, "Invalid page range (1,,2)"},
        {"a-3", 10, {}, "Invalid page range (a-3)"},
        {"1-b", 10, {}, "Invalid page range (1-b)"},
        {"1.5", 10, {}, "Invalid page range (1.5)"},
        {"\"\"", 10, {}, "Invalid page range (\"\")"},
        {"\"1", 10, {1}, ""},  // an unclosed quote runs to the end
        // huge numbers: out of range for 32 bits is not a number at all
        {"99999999999", 10, {}, "Invalid page range (99999999999)"},
        {"1-99999999999", 10, {}, "Invalid page range (1-99999999999)"},
        {"2147483647", 10, {}, "Invalid page number (2147483647)"},
        {"-2147483648", 10, {}, "Invalid page range (-2147483648)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text [" + c.text + "] pages " + std::to_string(c.pageCount));
        const Outcome out = Parse(c.text, c.pageCount);
        EXPECT_EQ(out.error, c.error);
        if (c.error.empty())
            EXPECT_EQ(out.pages, c.pages);
    }
}

TEST(ParsePageRange, ReplacesTheListOrLeavesItAlone)
{
    TqvPageNumbers pages{9, 9, 9};
    ParsePageRange("  ", 5, pages);
    EXPECT_EQ(pages, (TqvPageNumbers{9, 9, 9}));
    ParsePageRange("2", 5, pages);
    EXPECT_EQ(pages, (TqvPageNumbers{2}));
    // A failure part-way leaves nothing half written.
    EXPECT_THROW(ParsePageRange("1,2,7", 5, pages), EInvalidPageError);
    EXPECT_EQ(pages, (TqvPageNumbers{2}));
}

TEST(ParsePageRange, ErrorsAreComponentExceptions)
{
    TqvPageNumbers pages;
    try {
        ParsePageRange("0", 1, pages);
        FAIL() << "no exception";
    } catch (const EPDFException& e) {
        EXPECT_STREQ(e.what(), "Invalid page number (0)");
    }
    EXPECT_THROW(ParsePageRange("x", 1, pages), EDolvrin);
}

// A document cannot have more pages than the bound, so ranges that would run to billions of
// entries are refused before anything is allocated for them.
TEST(ParsePageRange, ExpansionIsBounded)
{
    const int most = std::numeric_limits<int>::max();
    TqvPageNumbers pages;
    EXPECT_EQ(Parse("", most).error, "Invalid page range (1-2147483647)");
    EXPECT_EQ(Parse("-", most).error, "Invalid page range (-)");
    EXPECT_EQ(Parse("5,1-2000000000", most).error, "Invalid page range (1-2000000000)");
    const int bound = static_cast<int>(kMaxPageRangeNumbers);
    // Exactly the bound is fine; one page more is not, whether by a range or a single page.
    const Outcome full = Parse("1-" + std::to_string(bound), bound);
    EXPECT_EQ(full.error, "");
    EXPECT_EQ(full.pages.size(), kMaxPageRangeNumbers);
    EXPECT_EQ(full.pages.back(), bound);
    EXPECT_EQ(Parse("-,1", bound).error, "Invalid page range (1)");
    EXPECT_EQ(Parse("3,-", bound).error, "Invalid page range (-)");
    // Many small ranges add up against the same bound.
    std::string many;
    for (int i = 0; i < 20; ++i)
        many += "-,";
    many += "-";
    EXPECT_EQ(Parse(many, 1 << 20).error, "Invalid page range (-)");
    // Upper end exactly at the largest page number does not overflow.
    EXPECT_EQ(Parse("2147483646-", most).pages, (TqvPageNumbers{most - 1, most}));
}
