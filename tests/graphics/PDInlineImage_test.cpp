// Inline images in content: BI pairs up to ID, the data up to EI, the image handed to the
// device and interpretation going on after EI, whatever bytes the data holds.
#include <gtest/gtest.h>

#include <string>

#include "support/ContentSupport.h"
#include "support/GraphicsSupport.h"
#include "core/PDRect.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDImage.h"
#include "graphics/PDInlineImage.h"
#include "graphics/PDResource.h"
#include "graphics/PDState.h"

using namespace qv;
using namespace qvtest;

namespace {

const TqvPDRect kBox(0, 100, 100, 0);

// Logs each image with its pixels (red, green, blue, alpha in hex).
class TImageDevice : public TRecordingDevice {
public:
    void DrawImage(TqvPDState* S, TqvPDImage* I) override
    {
        TRecordingDevice::DrawImage(S, I);
        TqvBitmap b;
        std::string line = "pixels";
        if (I->SaveToBitmap(b))
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x) {
                    const uint8_t* p = b.Pixel(x, y);
                    char buf[16];
                    std::snprintf(buf, sizeof buf, " %02x%02x%02x%02x", p[2], p[1], p[0], p[3]);
                    line += buf;
                }
        Log.push_back(line);
    }
};

std::string RunInline(const std::string& Content, TqvPDResource* Res = nullptr)
{
    TImageDevice dev;
    auto stream = MemoryContent(Content);
    TqvPDContentStream cs(Res ? Res->GetParentDoc() : nullptr, nullptr, stream.get());
    cs.DispalyObject(&dev, new TqvPDState(72, 72, 0, &kBox), Res);
    return dev.Joined();
}

std::string Bytes4(int A, int B, int C, int D)
{
    return std::string{char(A), char(B), char(C), char(D)};
}

} // namespace

TEST(PDInlineImage, DrawnAndSkipped)
{
    struct TCase {
        std::string Content;
        std::string Log;
    };
    const std::string gray2x2 = "DrawImage 2 2 1\npixels 000000ff 404040ff 808080ff ffffffff\n";
    const TCase cases[] = {
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID " + Bytes4(0, 0x40, 0x80, 0xFF) + "\nEI 3 w", gray2x2 + "UpdateLineWidth 3\n"},
        // Unfiltered data is taken whole: E I inside it, or operators, do not end it.
        {"BI /W 2 /H 2 /BPC 8 /CS /G ID  EI \nEI 3 w", "DrawImage 2 2 1\npixels 202020ff 454545ff 494949ff 202020ff\n"
                                                      "UpdateLineWidth 3\n"},
        {"BI /W 4 /H 1 /BPC 8 /CS /G ID 4 w Q\nEI 3 w", "DrawImage 4 1 1\npixels 343434ff 202020ff 777777ff 202020ff\n"
                                                       "UpdateLineWidth 3\n"},
        // Binary data that looks like strings and dictionaries is never tokenised.
        {"BI /W 4 /H 1 /BPC 8 /CS /G ID ( <<EI 3 w", "DrawImage 4 1 1\npixels 282828ff 202020ff 3c3c3cff 3c3c3cff\n"
                                                    "UpdateLineWidth 3\n"},
        // Two in a row; the second BI is read after the first EI.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x10 EI BI /W 1 /H 1 /BPC 8 /CS /G ID \x20 EI 2 w",
         "DrawImage 1 1 1\npixels 101010ff\nDrawImage 1 1 1\npixels 202020ff\nUpdateLineWidth 2\n"},
        // Filtered data ends at white space before EI.
        {"BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 00FF> EI 2 w", "DrawImage 2 1 1\npixels 000000ff ffffffff\n"
                                                                "UpdateLineWidth 2\n"},
        // Colour spaces written inline, stencils in the fill colour.
        {"BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 2 <FF000000FF000000FF>] ID \x01\x02 EI",
         "DrawImage 2 1 1\npixels 00ff00ff 0000ffff\n"},
        {"0 0 1 rg BI /W 2 /H 1 /IM true ID \x40 EI", "UpdateFillColorSpace\nUpdateFillColor 0 0 1 0\n"
                                                      "DrawImage 2 1 1\npixels 0000ffff ffffff00\n"},
        // More data than the dictionary says: skipped up to EI.
        {"BI /W 1 /H 1 /BPC 8 /CS /G ID \x30 junk 5 w EI 2 w", "DrawImage 1 1 1\npixels 303030ff\nUpdateLineWidth 2\n"},
        // Less data: the page ends inside the image (nothing runs past it, nothing hangs), and the
        // image ends with the one row its data reached.
        {"BI /W 8 /H 8 /BPC 8 /CS /G ID abc",
         "DrawImage 8 8 1\npixels 616161ff 626262ff 636363ff ffffffff ffffffff ffffffff ffffffff ffffffff\n"},
        // No ID: nothing drawn. Pairs whose values cannot be used are dropped.
        {"2 w BI /W 2 /H 1", "UpdateLineWidth 2\n"},
        {"BI /W 1 /H ) /H 1 /BPC 8 /CS /G ID \x7f EI", "DrawImage 1 1 1\npixels 7f7f7fff\n"},
        // Filtered data without EI runs to the end.
        {"BI /W 1 /H 1 /BPC 8 /CS /G /F /AHx ID 7F> 1 w", "DrawImage 1 1 1\npixels 7f7f7fff\n"},
        // An image that cannot be decoded is still reported, and skipped.
        {"BI /W 0 /H 1 /BPC 8 /CS /G ID EI 2 w", "DrawImage 0 1 1\npixels\nUpdateLineWidth 2\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunInline(c.Content), c.Log) << c.Content;
}

TEST(PDInlineImage, NamedColourSpacesFromTheResources)
{
    TGraphicsDoc doc;
    doc.Obj(1, "<< /ColorSpace << /Pal [/Indexed /DeviceRGB 1 <0000FFFFFFFF>] >> >>");
    TqvPDResource res(&doc, nullptr, doc.Dict(1));
    EXPECT_EQ(RunInline("BI /W 2 /H 1 /BPC 1 /CS /Pal ID \x80 EI 2 w", &res),
              "DrawImage 2 1 1\npixels ffffffff 0000ffff\nUpdateLineWidth 2\n");
}

TEST(PDInlineImage, DataReader)
{
    struct TCase {
        std::string Data;
        int64_t Expected;
        std::string Want;
        std::string After;
    };
    const TCase cases[] = {
        {"ab EI x", 2, "ab", " x"},
        {"abEI x", 2, "ab", " x"},
        {"EIEI EI x", 4, "EIEI", " x"},
        {"abc EI x", -1, "abc", " x"},
        {"a EIb EI", -1, "a EIb", ""},
        {"abc", -1, "abc", ""},
        {"ab", 5, "ab", ""},
    };
    for (const auto& c : cases) {
        auto stream = MemoryContent(c.Data);
        Bytes data;
        EXPECT_TRUE(PDInlineImage::ReadInlineImageData(*stream->GetStream(), c.Expected, data)) << c.Data;
        EXPECT_EQ(std::string(data.begin(), data.end()), c.Want) << c.Data;
        std::string rest;
        for (int ch; (ch = stream->GetStream()->GetChar()) >= 0;)
            rest += char(ch);
        EXPECT_EQ(rest, c.After) << c.Data;
    }
    // Data past the cap is skipped all the same, and the image dropped.
    auto stream = MemoryContent(std::string(PDInlineImage::kMaxInlineBytes + 10, 'x') + " EI 1 w");
    Bytes data;
    EXPECT_FALSE(PDInlineImage::ReadInlineImageData(*stream->GetStream(), -1, data));
    EXPECT_EQ(stream->GetStream()->GetChar(), ' ');
}
