// Streams that decode to far more than any page can use: content behind chained RunLength
// filters (in a page's /Contents array and in a form), a TrueType program that inflates to 1 GiB.
// Every road finishes, tells what it left out, and draws and reads the rest of the page as mutool
// does (pdftoppm decodes them for minutes, so it is no oracle here).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/BoundedStream.h"
#include "core/MemoryStream.h"
#include "platform/base/RtlStreams.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

// Named, so that no helper here meets a neighbour's namesake in a batched build.
namespace decoded_bounds {

// Pixels with ink (any channel below 128).
int InkOf(const QImage& Image)
{
    int ink = 0;
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            ink += std::min({qRed(p), qGreen(p), qBlue(p)}) < 128;
        }
    return ink;
}

// Runs Command (its standard error joined to the output); the output, the exit status in Status.
std::string RunJoined(const std::string& Command, int& Status)
{
    std::string out;
    Status = qvtest::RunCommand(Command + " 2>&1", &out);
    return out;
}

// The bound takes ASource's bytes up to the limit, by single bytes and by blocks, and knows
// whether the source had more; a reset reads from the start again.
TEST(DecodedBounds, BoundedStreamStopsAtItsLimit)
{
    const struct {
        size_t Size;
        uint64_t Limit;
        bool Cut;
    } cases[] = {{0, 0, false}, {10, 0, true}, {10, 9, true}, {10, 10, false}, {10, 11, false}, {5000, 4096, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Size) + " bytes, limit " + std::to_string(c.Limit));
        Bytes data(c.Size);
        for (size_t i = 0; i < c.Size; ++i)
            data[i] = uint8_t('a' + i % 26);
        TMemoryStream store(data);
        TqvMemoryStream source(&store, 0, c.Size, true, false);
        TqvBoundedStream bounded(&source, c.Limit);
        const size_t want = std::min<size_t>(c.Size, c.Limit);
        Bytes got;
        for (int ch = bounded.GetChar(); ch >= 0; ch = bounded.GetChar())
            got.push_back(uint8_t(ch));
        EXPECT_EQ(got, Bytes(data.begin(), data.begin() + std::ptrdiff_t(want)));
        EXPECT_EQ(bounded.LookChar(), -1);
        EXPECT_EQ(bounded.WasCut(), c.Cut);
        bounded.Reset();
        Bytes block;
        EXPECT_EQ(bounded.Read(block, c.Size + 7), want);
        EXPECT_GE(block.size(), c.Size + 7);
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + std::ptrdiff_t(want), data.begin()));
        EXPECT_EQ(bounded.WasCut(), c.Cut);
    }
    // Any file gets more than one filter makes of its bytes, within the fixed bounds.
    EXPECT_EQ(ContentBytesBound(uint64_t(0)), kMaxContentBytes);
    EXPECT_EQ(ContentBytesBound(uint64_t(600)), kMinContentBytes);
    EXPECT_EQ(ContentBytesBound(uint64_t(10000)), 10000 * kContentBytesPerFileByte);
    EXPECT_EQ(ContentBytesBound(uint64_t(1) << 40), kMaxContentBytes);
}

// Each file through pdfrender (recorded by the device, and as the facade records it), pdfprobe
// --text, and the component's render and text (pdfdoc): each finishes, says what it left out,
// shows the text around the damage and draws about what mutool draws.
TEST(DecodedBounds, EveryRoadDrawsTheRestAndNotesWhatItLeftOut)
{
    ASSERT_TRUE(qvtest::RequireTools({"mutool"}));
    const struct {
        const char* File;
        std::vector<std::string> Notes;
        const char* Text;
    } cases[] = {
        {"rle-bomb-between.pdf",
         {"Page 1: content stream 5 0 R cut after 16 MiB decoded: the rest is left out as damaged",
          "Page 1: content stream 8 0 R cut after 16 MiB decoded: the rest is left out as damaged"},
         "After"},
        {"font-program-1gib.pdf",
         {"Page 1: font F1 (5 0 R) drawn with a stand-in: its program decodes to more than 64 MiB"},
         "Hello bomb"},
    };
    const std::string pdfrender = qvtest::ShellQuote(qvtest::ToolPath("pdfrender"));
    const std::string pdfprobe = qvtest::ShellQuote(qvtest::ToolPath("pdfprobe"));
    const std::string pdfdoc = qvtest::ShellQuote(qvtest::ToolPath("pdfdoc"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string file = qvtest::DataFile(c.File), dir = qvtest::MakeTempDir();
        ASSERT_TRUE(qvtest::RequireFile(file));
        const std::string quoted = qvtest::ShellQuote(file);
        const QImage mutool = qvtest::RenderMutool(file, dir);
        ASSERT_FALSE(mutool.isNull());
        const int peerInk = InkOf(mutool);
        ASSERT_GT(peerInk, 200);
        for (const std::string road : {"", "--facade "}) {
            SCOPED_TRACE("pdfrender " + road);
            const std::string out = dir + "/ours.png";
            int status = 0;
            const std::string said = RunJoined(pdfrender + " " + road + quoted + " " + qvtest::ShellQuote(out), status);
            ASSERT_EQ(status, 0) << said;
            for (const std::string& note : c.Notes)
                EXPECT_NE(said.find("\"" + note + "\""), std::string::npos) << note << "\n" << said;
            const QImage ours(QString::fromStdString(out));
            ASSERT_EQ(ours.size(), mutool.size());
            EXPECT_NEAR(InkOf(ours), peerInk, peerInk / 5);
            EXPECT_LE(qvtest::DifferShare(ours, mutool), 0.03);
        }
        int status = 0;
        std::string said = RunJoined(pdfprobe + " --text " + quoted, status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(said.find(c.Text), std::string::npos) << said;
        said = RunJoined(pdfdoc + " text " + quoted, status);
        EXPECT_EQ(status, 0) << said;
        EXPECT_NE(said.find(c.Text), std::string::npos) << said;
        const std::string out = dir + "/component.png";
        said = RunJoined(pdfdoc + " render " + quoted + " " + qvtest::ShellQuote(out), status);
        ASSERT_EQ(status, 0) << said;
        const QImage ours(QString::fromStdString(out));
        ASSERT_EQ(ours.size(), mutool.size());
        EXPECT_NEAR(InkOf(ours), peerInk, peerInk / 5);
    }
}

} // namespace decoded_bounds
