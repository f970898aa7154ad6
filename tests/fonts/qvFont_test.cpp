// The font description: defaults and the font-program stream it holds.
#include <gtest/gtest.h>

#include "fonts/qvFont.h"
#include "platform/base/RtlStreams.h"

using namespace qv;

namespace {

std::vector<uint8_t> Content(TStream* S)
{
    std::vector<uint8_t> out(static_cast<size_t>(S->GetSize()));
    const int64_t at = S->GetPosition();
    S->SetPosition(0);
    S->Read(out.data(), S->GetSize());
    S->SetPosition(at);
    return out;
}

} // namespace

TEST(qvFont, Defaults)
{
    TqvFont def;
    EXPECT_EQ(def.GetName(), "Arial");
    EXPECT_EQ(def.GetSize(), 8);
    EXPECT_TRUE(def.GetStyle().Empty());
    EXPECT_EQ(def.GetColor(), 0u);
    EXPECT_EQ(def.GetStream(), nullptr);
    EXPECT_EQ(def.GetEncoding(), qvFont::feWinAnsiEncoding);
    EXPECT_FALSE(def.GetAutoSize());

    TqvFont helv("Helv", 12, {fsBold, fsItalic}, RGBToColor(255, 0, 0));
    EXPECT_TRUE(helv.GetStyle().Contains(fsItalic));
    EXPECT_FALSE(helv.GetStyle().Contains(fsUnderline));
    EXPECT_EQ(helv.GetColor(), 0xFFu);
    helv.SetFont(AnsiString("/fonts/a.ttf"), 9, 7);
    EXPECT_EQ(helv.GetFileName(), "/fonts/a.ttf");
    EXPECT_EQ(helv.GetSize(), 9);
    EXPECT_EQ(helv.GetStream(), nullptr);
}

TEST(qvFont, StreamIsCopiedIntoTheFontsOwn)
{
    TqvFont font;
    {
        TMemoryStream first(std::vector<uint8_t>{1, 2, 3});
        font.SetStream(&first);
    }
    TStream* held = font.GetStream();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Content(held), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(held->GetPosition(), 0);

    auto second = std::make_unique<TMemoryStream>(std::vector<uint8_t>{9, 8});
    second->SetPosition(1);
    font.SetStream(second.get());
    second.reset();
    EXPECT_EQ(font.GetStream(), held);
    EXPECT_EQ(Content(held), (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(held->GetPosition(), 0);

    // Writing the held stream back into itself keeps its bytes.
    font.SetStream(font.GetStream());
    EXPECT_EQ(Content(font.GetStream()), (std::vector<uint8_t>{9, 8}));
}

TEST(qvFont, StreamHandedOverIsReplacedBySetStream)
{
    // A handed-over stream need not be a memory stream: writing Stream replaces it.
    const std::string path = ::testing::TempDir() + "qvfont.bin";
    {
        TFileStream f(path, TFileMode::fmCreate);
        f.Write("abc", 3);
    }
    TqvFont font;
    font.SetFont(std::make_unique<TFileStream>(path, TFileMode::fmOpenRead), 10, 5);
    EXPECT_EQ(font.GetSize(), 10);
    EXPECT_EQ(Content(font.GetStream()), (std::vector<uint8_t>{'a', 'b', 'c'}));
    TMemoryStream other(std::vector<uint8_t>{4, 5});
    font.SetStream(&other);
    EXPECT_NE(dynamic_cast<TMemoryStream*>(font.GetStream()), nullptr);
    EXPECT_EQ(Content(font.GetStream()), (std::vector<uint8_t>{4, 5}));
}
