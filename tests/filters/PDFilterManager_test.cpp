#include <gtest/gtest.h>

#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "filters/PDFilterManager.h"
#include "support/PDObjectsSupport.h"
#include "support/ParserSupport.h"

using namespace qv;

namespace {

TqvStream* gGlobals = nullptr;
TqvStream* CreateGlobalsProbe(TqvStream* ASource, TqvPDBaseObject* AParms, TqvPDBaseObject*)
{
    gGlobals = TqvPDFilterManager::JBIG2Globals(AParms);
    return qvtest::NewAddStream(ASource, 0);
}

TqvStream* CreateNothing(TqvStream*, TqvPDBaseObject*, TqvPDBaseObject*)
{
    return nullptr;
}

class PDFilterManager : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qvtest::RegisterTestFilters();
        TqvPDFilterManager::RegisterFilter("TestGlobals", "", CreateGlobalsProbe, true);
        TqvPDFilterManager::RegisterFilter("TestRefuses", "", CreateNothing, true);
    }

    // The stream object the manager makes for the dictionary text over the data.
    std::unique_ptr<TqvPDStream> Make(const std::string& DictText, const std::string& Data)
    {
        auto dict = qvtest::ParserOver(DictText, &doc)->GetObject();
        return TqvPDFilterManager::GetFilter(std::move(dict), qvtest::MemoryOver(Data));
    }

    qvtest::TFakeDoc doc;
};

} // namespace

TEST_F(PDFilterManager, Chains)
{
    struct Case {
        std::string dict;
        std::string expect;
    } cases[] = {
        {"<<>>", "abc"},
        // Parameters without a filter are ignored.
        {"<</DecodeParms<</Add 5>>>>", "abc"},
        {"<</Filter/TestAdd>>", "bcd"},
        {"<</Filter/TestAdd/DecodeParms<</Add 2>>>>", "cde"},
        {"<</Filter/TestAdd/DecodeParms[<</Add 2>>]>>", "bcd"},
        {"<</Filter[/TestAdd/TestAdd]>>", "cde"},
        // Each filter takes the parameters at its own index, also after an empty first one.
        {"<</Filter[/TA/TestAdd]/DecodeParms[<<>> <</Add 5>>]>>", "ghi"},
        {"<</Filter[/TA/TA]/DecodeParms[null<</Add 3>>]>>", "efg"},
        {"<</F/TA/DP<</Add 4>>>>", "efg"},
        // Wrong types fall back to the defaults.
        {"<</Filter/TestAdd/DecodeParms<</Add 2.0>>>>", "bcd"},
        // Unknown filters, a wrong letter case, a refusing factory or a non-name element end
        // the data at once.
        {"<</Filter/NoSuchDecode>>", ""},
        {"<</Filter/testadd>>", ""},
        {"<</Filter/TestRefuses>>", ""},
        {"<</Filter[/TestAdd 5]>>", ""},
        {"<</Filter[/TestAdd/NoSuchDecode/TestAdd]>>", ""},
        // /Crypt passes the bytes through.
        {"<</Filter[/Crypt/TestAdd]/DecodeParms[<</Name/Identity>>]>>", "bcd"},
    };
    for (const auto& c : cases) {
        auto s = Make(c.dict, "abc");
        ASSERT_TRUE(s) << c.dict;
        EXPECT_TRUE(s->GetDict() && s->GetDict()->IsDict()) << c.dict;
        EXPECT_EQ(qvtest::StreamText(s.get()), c.expect) << c.dict;
        if (c.expect.empty()) {
            EXPECT_EQ(s->LookChar(), -1) << c.dict;
            EXPECT_EQ(s->GetChar(), -1) << c.dict;
        }
    }
}

TEST_F(PDFilterManager, ExternalDataAndBadArguments)
{
    EXPECT_FALSE(Make("<</F(ext.dat)>>", "abc"));
    EXPECT_FALSE(Make("<</Filter 3>>", "abc"));
    EXPECT_THROW(TqvPDFilterManager::GetFilter(nullptr, qvtest::MemoryOver("x")), PDBaseExceptions::ExInvalidObject);
    EXPECT_THROW(TqvPDFilterManager::GetFilter(std::make_unique<TqvPDDictionary>(&doc), nullptr),
                 PDBaseExceptions::ExInvalidStream);
}

TEST_F(PDFilterManager, LongChainsEndInsteadOfNesting)
{
    std::string names;
    for (int i = 0; i < TqvPDFilterManager::kMaxFilters; ++i)
        names += "/TA ";
    EXPECT_EQ(qvtest::StreamText(Make("<</Filter[" + names + "]>>", "A").get()),
              std::string(1, static_cast<char>('A' + TqvPDFilterManager::kMaxFilters)));
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "/TA ";
    EXPECT_EQ(qvtest::StreamText(Make("<</Filter[" + many + "]>>", "A").get()), "");
}

TEST_F(PDFilterManager, JBIG2GlobalsComeFromTheFiltersOwnParameters)
{
    auto globals = qvtest::ParserOver("<</Length 4>>stream\nGLOB\nendstream", &doc)->GetObject();
    ASSERT_TRUE(globals->IsStream());
    TqvStream* globalsData = static_cast<TqvPDStream*>(globals.get())->GetStream();
    globals->SetObjNumber(7);
    doc.Put(std::move(globals));

    gGlobals = nullptr;
    auto s = Make("<</Filter[/TA/TestGlobals]/DecodeParms[null<</JBIG2Globals 7 0 R>>]>>", "abc");
    EXPECT_EQ(gGlobals, globalsData);
    gGlobals = globalsData;
    s = Make("<</Filter[/TestGlobals/TA]/DecodeParms[null<</JBIG2Globals 7 0 R>>]>>", "abc");
    EXPECT_EQ(gGlobals, nullptr);
}

TEST_F(PDFilterManager, Parameters)
{
    auto parms = qvtest::ParserOver("<</I 7 /R 7.5 /B true /N /x>>")->GetObject();
    EXPECT_EQ(TqvPDFilterManager::IntParam(parms.get(), "I", 1), 7);
    EXPECT_EQ(TqvPDFilterManager::IntParam(parms.get(), "R", 1), 1);
    EXPECT_EQ(TqvPDFilterManager::IntParam(parms.get(), "Missing", -1), -1);
    EXPECT_EQ(TqvPDFilterManager::IntParam(nullptr, "I", 3), 3);
    EXPECT_TRUE(TqvPDFilterManager::BoolParam(parms.get(), "B", false));
    EXPECT_TRUE(TqvPDFilterManager::BoolParam(parms.get(), "I", true));
    EXPECT_FALSE(TqvPDFilterManager::BoolParam(parms.get(), "N", false));

    std::vector<AnsiString> names;
    auto dict = qvtest::ParserOver("<</Filter[/A85/Fl]>>")->GetObject();
    EXPECT_TRUE(TqvPDFilterManager::GetFilterNames(dict.get(), names));
    EXPECT_EQ(names, (std::vector<AnsiString>{"A85", "Fl"}));
    auto bad = qvtest::ParserOver("<</Filter[/A85 1]>>")->GetObject();
    EXPECT_FALSE(TqvPDFilterManager::GetFilterNames(bad.get(), names));
}

// The standard filters under their full names and the abbreviations of inline images, alone and
// in arrays, each with its own parameters.
TEST_F(PDFilterManager, StandardFiltersByFullAndShortNames)
{
    const std::string lzwABAB("\x80\x10\x48\x50\x28\x08", 6); // 9-bit codes 256 65 66 258 257
    struct Case {
        std::string dict;
        std::string data;
        std::string expect;
    } cases[] = {
        {"<</Filter/ASCIIHexDecode>>", "41 42 43>", "ABC"},
        {"<</F/AHx>>", "41 42 43>", "ABC"},
        {"<</F/A85>>", "9jqo^~>", "Man "},
        {"<</F/RL>>", "\x02" "ABC\xFE" "D\x80", "ABCDDD"},
        {"<</F/LZW>>", lzwABAB, "ABAB"},
        {"<</Filter/LZWDecode/DecodeParms<</EarlyChange 0>>>>", lzwABAB, "ABAB"},
        {"<</F[/AHx/RL]>>", "02414243FE4480>", "ABCDDD"},
        {"<</F[/A85/AHx/RL]>>", "0JYI>1bpmD7R]-j3&!M~>", "ABCDDD"},
        {"<</F[/A85/LZW]/DP[null<</EarlyChange 0>>]>>", "J.P7J-jT~>", "ABAB"},
        // One G4 row of eight pixels coded as V0 over the white reference row.
        {"<</F/CCF/DP<</K -1/Columns 8>>>>", "\x80", "\xFF"},
        {"<</Filter/CCITTFaxDecode/DecodeParms<</K -1/Columns 8/BlackIs1 true>>>>", "\x80", std::string(1, '\0')},
        {"<</F[/AHx/CCF]/DP[null<</K -1/Columns 16>>]>>", "80>", "\xFF\xFF"},
    };
    for (const auto& c : cases) {
        auto s = Make(c.dict, c.data);
        ASSERT_TRUE(s) << c.dict;
        EXPECT_EQ(qvtest::StreamText(s.get()), c.expect) << c.dict;
    }
}
