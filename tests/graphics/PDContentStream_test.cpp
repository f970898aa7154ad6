// The content interpreter: operator lookup, operand rules, the state stack, paths, clipping and
// device colours on hand-made content, and every page of the corpus through a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "support/ContentSupport.h"
#include "support/DocumentSupport.h"
#include "support/TestSupport.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDPage.h"
#include "graphics/PDState.h"

using namespace qv;
using namespace qvtest;

namespace {

const TqvPDRect kLetter(0, 792, 612, 0);

// The device log of Content displayed as a page, without the set-up call.
std::string Interpret(const std::string& Content, TRecordingDevice* Dev = nullptr, double* FinalLineWidth = nullptr)
{
    TRecordingDevice local;
    TRecordingDevice& dev = Dev ? *Dev : local;
    auto stream = MemoryContent(Content);
    TqvPDContentStream cs(nullptr, nullptr, stream.get());
    cs.Display(&dev, 72, 72, 1, 0, kLetter, kLetter);
    if (FinalLineWidth)
        *FinalLineWidth = cs.GetState()->GetLineWidth();
    EXPECT_FALSE(cs.GetState()->HasSaves()) << "a run leaves no save open";
    std::string out;
    for (size_t i = 0; i < dev.Log.size(); ++i)
        if (!(i == 0 && dev.Log[i] == "UpdateAll"))
            out += dev.Log[i] + "\n";
    return out;
}

long long CountOf(const TRecordingDevice& Dev, const std::string& Name)
{
    return std::count(Dev.Log.begin(), Dev.Log.end(), Name);
}

struct TCase {
    const char* Content;
    const char* Log;
};

} // namespace

TEST(PDContentStream, EveryOperatorIsFoundAndNothingElse)
{
    const auto& table = TqvPDContentStream::OperatorTable();
    for (const auto& op : table) {
        const TqvOperator* found = TqvPDContentStream::LookUpOperator(op.Op);
        ASSERT_EQ(found, &op) << op.Op;
        // Counts: n >= 0 exactly, -m at most m; 33 slots are the most any rule can check.
        EXPECT_GE(op.NumArgs, -33) << op.Op;
        EXPECT_LE(op.NumArgs, 6) << op.Op;
    }
    for (const char* kw : {"", "xyz", "BDCX", "Q2", "qq", "T", "Tj*", "SCNX", "a", "zz", "\xff"})
        EXPECT_EQ(TqvPDContentStream::LookUpOperator(kw), nullptr) << kw;
    EXPECT_EQ(TqvPDContentStream::LookUpOperator(AnsiString("q\0", 2)), nullptr);
}

TEST(PDContentStream, OperandCountsKindsAndUnknownOperators)
{
    const TCase cases[] = {
        // The first n operands count; later ones are ignored.
        {"1 0 0 1 0 0 7 cm", "UpdateCTM 1 0 0 1 0 0\n"},
        {"2 0 0 2 5 6 cm", "UpdateCTM 2 0 0 2 5 6\n"},
        {"0 0 1 1 cm", ""},
        {"1 0 0 1 0 (x) cm", ""},
        {"/a 0 0 1 0 0 cm", ""},
        // Integers where the operator needs them.
        {"1.0 j 2 j", "UpdateLineJoin 2\n"},
        {"1 J 1.5 J", "UpdateLineCap 1\n"},
        {"0.5 w 3 M 2 i", "UpdateLineWidth 0.5\nUpdateMiterLimit 3\nUpdateFlatness 2\n"},
        // At most four operands for sc; none at all gives zero components.
        {"0.2 0.3 0.4 0.5 0.6 sc", ""},
        {"sc", "UpdateFillColor 0 0 0 0\n"},
        {"0.25 0.5 sc", "UpdateFillColor 0.25 0.5 0 0\n"},
        // Unknown keywords and malformed tokens leave no trace, their operands are dropped.
        {"xyz 1 2 xyz", ""},
        {"1 2 3 xyz 0.5 w", "UpdateLineWidth 0.5\n"},
        // Stray delimiters are keywords. A token that is no object (a brace, a lone >, a number
        // with two points) ends the operands before it; the operator after it takes those after
        // it and 0 for any it lacks.
        {"] 0.5 w >> 0.4 w", "UpdateLineWidth 0.5\nUpdateLineWidth 0.4\n"},
        {"} 0.5 w { 0.25 w > 0.75 w 1.2.3 2 w", "UpdateLineWidth 0.5\nUpdateLineWidth 0.25\nUpdateLineWidth 0.75\n"
                                              "UpdateLineWidth 2\n"},
        {"2 } w 2 1.2.3 w", "UpdateLineWidth 0\nUpdateLineWidth 0\n"},
        {"1 0 0 1.2.3 2 0 0 cm", "UpdateCTM 2 0 0 0 0 0\n"},
        {"1.2.3 4 0 0 1 0 0 7 cm", "UpdateCTM 4 0 0 1 0 0\n"},
        {"2 1.2.3 j", "UpdateLineJoin 0\n"},
        // A number glued to letters is one such token, never a number and an operator.
        {"3 w 01127w 0 0 1rg", "UpdateLineWidth 3\n"},
        {"2 0.5w w 2 3 4rg 5 rg", "UpdateLineWidth 0\nUpdateFillColorSpace\nUpdateFillColor 5 0 0 0\n"},
        // Short of operands after an unknown keyword, an operator is skipped.
        {"f12 2 3 rg", ""},
        {"/Tag << /MCID 1 >> BDC EMC /Tag MP /Tag /P DP 0 0 d0 1 2 3 4 5 6 d1 /Perceptual ri", ""},
        {"/Tag 1 BDC", ""},
        // Dash arrays: elements that are no numbers count as 0.
        {"[3 2] 1 d", "UpdateLineDash 3 2 1\n"},
        {"[3 /x] 0 d", "UpdateLineDash 3 0 0\n"},
        {"[] 0 d", "UpdateLineDash 0\n"},
        {"3 [1] d", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Interpret(c.Content), c.Log) << c.Content;
}

TEST(PDContentStream, OperandStackKeepsThirtyTwo)
{
    std::string content;
    for (int i = 1; i <= 40; ++i)
        content += std::to_string(i) + " ";
    auto stream = MemoryContent(content);
    TqvPDContentStream cs(nullptr, nullptr, stream.get());
    TRecordingDevice dev;
    cs.Display(&dev, 72, 72, 1, 0, kLetter, kLetter);
    EXPECT_EQ(cs.GetNumArgs(), kMaxOperands);

    // 40 numbers before scn without a fill space: the handler runs with the first 32.
    EXPECT_EQ(Interpret("/Pattern cs /DeviceGray cs " + content + "scn"),
              "UpdateFillColorSpace\nUpdateFillColorSpace\nUpdateFillColor 0 0 0 0\n");
    EXPECT_EQ(Interpret("0.5 scn"), "UpdateFillColor 0.5 0 0 0\n");
}

TEST(PDContentStream, PathsPaintingAndClipping)
{
    const TCase cases[] = {
        // One operand for l: the path keeps only the move, so nothing is painted.
        {"0 0 m 10 l S", ""},
        {"0 0 m 10 10 l S", "Stroke 1\n"},
        {"10 10 l 5 5 5 5 5 5 c h S", ""},
        {"0 0 m 1 1 2 2 3 3 c 4 4 5 5 v 6 6 7 7 y f", "Fill 1\n"},
        {"0 0 m 10 0 l 10 10 l b*", "EvenOddFill 1\nStroke 1\n"},
        {"0 0 10 10 re 20 20 5 5 re B", "Fill 2\nStroke 2\n"},
        {"0 0 10 10 re B* 0 0 1 1 re F 0 0 1 1 re f* 0 0 m 1 1 l s 0 0 m 1 1 l b",
         "EvenOddFill 1\nStroke 1\nFill 1\nEvenOddFill 1\nStroke 1\nFill 1\nStroke 1\n"},
        // W and W* apply when the path ends, after its painting; n only clips.
        {"10 10 m W n", "Clip 0\n"},
        {"0 0 5 5 re W* f", "Fill 1\nEvenOddClip 1\n"},
        {"0 0 5 5 re W S 0 0 5 5 re S", "Stroke 1\nClip 1\nStroke 1\n"},
        // Without a current point painting does nothing and the clip stays pending.
        {"W S 0 0 m 1 1 l n", "Clip 1\n"},
        {"W* n 0 0 m 1 1 l f", "Fill 1\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Interpret(c.Content), c.Log) << c.Content;
}

TEST(PDContentStream, DeviceColours)
{
    const TCase cases[] = {
        {"0.5 g", "UpdateFillColorSpace\nUpdateFillColor 0.5 0 0 0\n"},
        {"1 0 0 RG", "UpdateStrokeColorSpace\nUpdateStrokeColor 1 0 0 0\n"},
        {"0 0.25 0 1 k", "UpdateFillColorSpace\nUpdateFillColor 0 0.25 0 1\n"},
        {"0 0 0 1 K", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 1\n"},
        {"0.2 0.4 0.6 rg 0.1 G", "UpdateFillColorSpace\nUpdateFillColor 0.2 0.4 0.6 0\nUpdateStrokeColorSpace\n"
                                 "UpdateStrokeColor 0.1 0 0 0\n"},
        {"/DeviceCMYK cs", "UpdateFillColorSpace\nUpdateFillColor 0 0 0 1\n"},
        {"/DeviceRGB CS", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
        // The pattern space reports a stroke colour but no fill colour.
        {"/Pattern cs", "UpdateFillColorSpace\n"},
        {"/Pattern CS", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
        {"/NoSuchSpace cs 1 CS", ""},
        // SC, scn and SCN need exactly the space's components; sc stores what it gets.
        {"/DeviceRGB CS 0.1 0.2 SC", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
        {"0.1 0.2 0.3 SC 0.7 SC", "UpdateStrokeColor 0.7 0 0 0\n"},
        {"/DeviceRGB cs 1 0 scn 1 0 0 scn", "UpdateFillColorSpace\nUpdateFillColor 0 0 0 0\nUpdateFillColor 1 0 0 0\n"},
        {"0.3 /x scn 0.3 SCN", "UpdateStrokeColor 0.3 0 0 0\n"},
        {"0.5 0.5 sc", "UpdateFillColor 0.5 0.5 0 0\n"},
        // Pattern names select nothing until patterns are resolved; no colour is reported.
        {"/Pattern cs /P1 scn 0.3 0.4 0.5 /P1 scn", "UpdateFillColorSpace\n"},
        {"/Pattern CS 0.3 /P1 SCN", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Interpret(c.Content), c.Log) << c.Content;
}

TEST(PDContentStream, CompatibilitySections)
{
    auto depth = [](const std::string& Content) {
        auto stream = MemoryContent(Content);
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        TRecordingDevice dev;
        cs.Display(&dev, 72, 72, 1, 0, kLetter, kLetter);
        return cs.GetIgnoreUndef();
    };
    EXPECT_EQ(depth("BX BX EX"), 1);
    EXPECT_EQ(depth("EX EX BX"), 1);
    EXPECT_EQ(depth("BX EX EX"), 0);
    EXPECT_EQ(Interpret("BX foo 1 2 bar 1 w EX xyz"), "UpdateLineWidth 1\n");
}

TEST(PDContentStream, SaveAndRestore)
{
    double width = 0;
    EXPECT_EQ(Interpret("q 2 w Q", nullptr, &width), "SaveState\nUpdateLineWidth 2\nEndExGState\nRestoreState\n");
    EXPECT_EQ(width, 1);
    // Q without q restores nothing; q without Q is closed at the end of the run.
    EXPECT_EQ(Interpret("Q Q 3 w", nullptr, &width), "UpdateLineWidth 3\n");
    EXPECT_EQ(width, 3);
    EXPECT_EQ(Interpret("q q 4 w", nullptr, &width),
              "SaveState\nSaveState\nUpdateLineWidth 4\nEndExGState\nRestoreState\nEndExGState\nRestoreState\n");
    EXPECT_EQ(width, 1);
    // The path carries over a restore.
    EXPECT_EQ(Interpret("0 0 m q 5 5 l Q S"), "SaveState\nEndExGState\nRestoreState\nStroke 1\n");
}

TEST(PDContentStream, DeepNestingIsCappedAndStaysBalanced)
{
    const int depth = TqvPDContentStream::kMaxSaveDepth + 1000;
    std::string content;
    for (int i = 0; i < depth; ++i)
        content += "q ";
    content += "7 w ";
    for (int i = 0; i < depth; ++i)
        content += "Q ";
    content += "Q Q 0.5 w";
    TRecordingDevice dev;
    double width = 0;
    Interpret(content, &dev, &width);
    EXPECT_EQ(CountOf(dev, "SaveState"), TqvPDContentStream::kMaxSaveDepth);
    EXPECT_EQ(CountOf(dev, "RestoreState"), TqvPDContentStream::kMaxSaveDepth);
    EXPECT_EQ(dev.Log.back(), "UpdateLineWidth 0.5");
    EXPECT_EQ(width, 0.5);

    // Unclosed deep nesting is unwound at the end.
    TRecordingDevice open;
    Interpret(content.substr(0, content.find("7 w")), &open);
    EXPECT_EQ(CountOf(open, "SaveState"), CountOf(open, "RestoreState"));
}

TEST(PDContentStream, SavesOfALongPathAreBounded)
{
    // q copies the current path: 50,000 points may be copied only as often as the budget allows.
    const int points = 50000, saves = 200;
    std::string content = "0 0 m ";
    for (int i = 1; i < points; ++i)
        content += "1 1 l ";
    for (int i = 0; i < saves; ++i)
        content += "q ";
    TRecordingDevice dev;
    Interpret(content, &dev);
    EXPECT_EQ(CountOf(dev, "SaveState"), TqvPDContentStream::kMaxSavedPathPoints / points);
    EXPECT_EQ(CountOf(dev, "RestoreState"), CountOf(dev, "SaveState"));
}

TEST(PDContentStream, TruncatedAndMalformedContentKeepsWhatCameBefore)
{
    const TCase cases[] = {
        {"0 0 m 10 10 l S (unterminated 1 w", "Stroke 1\n"},
        {"2 w [1 2", "UpdateLineWidth 2\n"},
        {"2 w << /A 1", "UpdateLineWidth 2\n"},
        {"2 w <4142", "UpdateLineWidth 2\n"},
        {"2 w 1 0 0 1 0", "UpdateLineWidth 2\n"},
        {"2 w 3 0 R w", "UpdateLineWidth 2\n"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Interpret(c.Content), c.Log) << c.Content;
    EXPECT_EQ(Interpret(std::string("1 w \0\0\xff 2 w", 11)), "UpdateLineWidth 1\nUpdateLineWidth 2\n");
    // Bytes that are no PDF at all.
    std::string junk;
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 7919) & 0xff);
    Interpret(junk);
}

TEST(PDContentStream, BareDictionaryGivesOnlyTheSetUp)
{
    TqvPDDictionary dict(nullptr);
    TqvPDContentStream cs(nullptr, nullptr, &dict);
    TRecordingDevice dev;
    cs.Display(&dev, 72, 72, 1, 0, kLetter, kLetter);
    EXPECT_EQ(dev.Joined(), "UpdateAll\n");
    EXPECT_EQ(dev.GetDefaultCTM()->GetM22(), cs.GetState()->GetCTM()->GetM22());
}

namespace {

// Fails at the first stroke.
class TFailingDevice : public TRecordingDevice {
public:
    void Stroke(TqvPDState*) override { throw std::runtime_error("device failure"); }
};

} // namespace

TEST(PDContentStream, FailuresEndThePageOrReachTheCaller)
{
    const std::string content = "q q 0 0 m 1 1 l S 5 w";
    // Display swallows the failure; the saves of the run are still closed.
    TFailingDevice dev;
    double width = 0;
    Interpret(content, &dev, &width);
    EXPECT_EQ(CountOf(dev, "UpdateLineWidth 5"), 0);
    EXPECT_EQ(CountOf(dev, "RestoreState"), 2);
    EXPECT_EQ(width, 1);

    // A nested run lets it through, with the caller's state current again.
    auto stream = MemoryContent(content);
    TqvPDState state(72, 72, 0, &kLetter);
    TqvPDContentStream cs(nullptr, nullptr, stream.get());
    cs.SetIsNestedCall(true);
    TFailingDevice nested;
    EXPECT_THROW(cs.DispalyObject(&nested, &state, nullptr), std::runtime_error);
    EXPECT_EQ(cs.GetState(), &state);
    EXPECT_FALSE(state.HasSaves());
}

TEST(PDContentStream, NestedRunNeverPopsTheCallersStates)
{
    // The caller has one save of its own; the nested content restores more than it saves.
    auto* bottom = new TqvPDState(72, 72, 0, &kLetter);
    TqvPDState* top = bottom->Save();
    top->SetLineWidth(3);
    {
        auto stream = MemoryContent("Q Q q 9 w Q Q 0 0 m 1 1 l");
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        cs.SetIsNestedCall(true);
        TRecordingDevice dev;
        cs.DispalyObject(&dev, top, nullptr);
        EXPECT_EQ(cs.GetState(), top);
        EXPECT_EQ(dev.Joined(), "SaveState\nUpdateLineWidth 9\nEndExGState\nRestoreState\n");
    }
    EXPECT_TRUE(top->HasSaves());
    EXPECT_EQ(top->GetLineWidth(), 3);
    EXPECT_TRUE(top->GetIsCurrentPath()) << "the path the run built stays with the caller";
    // A run that is not nested takes the state over and frees the whole stack.
    {
        auto stream = MemoryContent("q");
        TqvPDContentStream cs(nullptr, nullptr, stream.get());
        TRecordingDevice dev;
        cs.DispalyObject(&dev, top, nullptr);
    }
}

TEST(PDContentStream, CorpusPagesThroughTheRecordingDevice)
{
    QV_REQUIRE_CORPUS();
    int pages = 0;
    long long operations = 0;
    const int files = ForEachCorpusPage(0, [&](TqvPDDocument& Doc, TqvPDPage* Page, int N, const std::string& File,
                                               const std::string& Content) {
        auto stream = MemoryContent(Content, nullptr);
        TqvPDContentStream cs(&Doc, Page, stream.get());
        TRecordingDevice dev;
        dev.Counting = false;
        cs.Display(&dev, 72, 72, N, 0, kLetter, kLetter);
        ++pages;
        operations += dev.Count;
        EXPECT_EQ(CountOf(dev, "SaveState"), CountOf(dev, "RestoreState")) << File << " page " << N;
        EXPECT_FALSE(cs.GetState()->HasSaves()) << File << " page " << N;
        return !HasFailure();
    });
    EXPECT_GT(files, 200);
    EXPECT_GT(pages, 500);
    EXPECT_GT(operations, 100000);
}
