// Images on the raster device: pages built here with image XObjects and inline images, checked
// pixel by pixel; the recorded image's strict reading; corpus pages of images against pdftoppm.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "platform/qt/GPGraphics.h"
#include "support/FilterSupport.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

using ImageOnDevice = qvtest::TQtPaintingTest;

std::string ImageObject(const std::string& Entries, const std::string& Hex)
{
    const std::string data = Hex + ">";
    return "<< /Type /XObject /Subtype /Image /Filter /ASCIIHexDecode " + Entries +
           " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A 200 × 200 page in a file; the image XObject /Im is object 5, Extra follow as 6, 7, ...
std::string ImagePageFile(const std::string& Content, const std::string& Image,
                          const std::vector<std::string>& Extra = {}, const std::string& MoreResources = "")
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /Im 5 0 R >> " +
            MoreResources + " >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream", Image};
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    static const std::string dir = qvtest::MakeTempDir();
    static int n = 0;
    const std::string file = dir + "/p" + std::to_string(n++) + ".pdf";
    const std::string pdf = qvtest::PdfOfObjects(objects);
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    return file;
}

// The same page drawn by the raster device.
QImage RenderPage(const std::string& Content, const std::string& Image, const std::vector<std::string>& Extra = {},
                  const std::string& MoreResources = "")
{
    TqvPDDocument doc;
    doc.LoadDocument(ImagePageFile(Content, Image, Extra, MoreResources));
    return qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72));
}

uint32_t UserAt(const QImage& Image, double X, double Y)
{
    return Image.pixel(int(X), int(200 - Y)) & 0xFFFFFF;
}

bool Near(uint32_t A, uint32_t B, int Tolerance = 6)
{
    for (int shift : {0, 8, 16})
        if (std::abs(int((A >> shift) & 0xFF) - int((B >> shift) & 0xFF)) > Tolerance)
            return false;
    return true;
}

constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;

// Red, green on the first row; blue, yellow on the second.
const std::string kQuad = ImageObject("/Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                                      "FF0000 00FF00 0000FF FFFF00");

struct TProbe {
    double X, Y;
    uint32_t Colour;
};

TEST_F(ImageOnDevice, ImageMatricesPlaceTheFirstRowAtTheTop)
{
    const struct {
        const char* Name;
        const char* Matrix;
        std::vector<TProbe> Probes;
    } cases[] = {
        {"upright", "100 0 0 100 50 50", {{75, 125, kRed}, {125, 125, kGreen}, {75, 75, kBlue}, {125, 75, kYellow}}},
        {"rotated", "0 100 -100 0 150 50", {{75, 75, kRed}, {75, 125, kGreen}, {125, 75, kBlue}, {125, 125, kYellow}}},
        {"flipped", "100 0 0 -100 50 150", {{75, 75, kRed}, {125, 75, kGreen}, {75, 125, kBlue}, {125, 125, kYellow}}},
    };
    for (const auto& c : cases) {
        const QImage page = RenderPage(std::string("q ") + c.Matrix + " cm /Im Do Q", kQuad);
        ASSERT_FALSE(page.isNull()) << c.Name;
        for (const TProbe& p : c.Probes)
            EXPECT_EQ(UserAt(page, p.X, p.Y), p.Colour) << c.Name << " at " << p.X << "," << p.Y;
        // Nothing outside the unit square.
        EXPECT_EQ(UserAt(page, 40, 40), kWhite) << c.Name;
        EXPECT_EQ(UserAt(page, 160, 160), kWhite) << c.Name;
    }
}

TEST_F(ImageOnDevice, GrayStencilAndMaskedImages)
{
    const std::string draw = "q 100 0 0 100 50 50 cm /Im Do Q";
    const std::string red3 = "/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
    const struct {
        const char* Name;
        std::string Content;
        std::string Image;
        std::vector<std::string> Extra;
        std::vector<TProbe> Probes;
    } cases[] = {
        {"gray",
         draw,
         ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "40 C0"),
         {},
         {{75, 100, 0x404040}, {125, 100, 0xC0C0C0}}},
        // Stencil rows 01 and 10 (0 paints) as an inline image, in the fill colour.
        {"stencil",
         "0 0 1 rg q 100 0 0 100 50 50 cm BI /W 2 /H 2 /IM true /F /AHx ID 4080> EI Q",
         "null",
         {},
         {{75, 125, kBlue}, {125, 125, kWhite}, {75, 75, kWhite}, {125, 75, kBlue}}},
        {"softmask",
         draw,
         ImageObject(red3 + " /SMask 6 0 R", "FF0000 FF0000 FF0000"),
         {ImageObject("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "FF 80 00")},
         {{60, 100, kRed}, {100, 100, 0xFF7F7F}, {140, 100, kWhite}}},
        {"explicit mask",
         draw,
         ImageObject(red3 + " /Mask 6 0 R", "FF0000 FF0000 FF0000"),
         {ImageObject("/Width 3 /Height 1 /ImageMask true", "40")},
         {{60, 100, kRed}, {100, 100, kWhite}, {140, 100, kRed}}},
        // A grey image as /Mask covers by its grey level, as a soft mask.
        {"grey mask",
         draw,
         ImageObject(red3 + " /Mask 6 0 R", "FF0000 FF0000 FF0000"),
         {ImageObject("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "FF 80 00")},
         {{60, 100, kRed}, {100, 100, 0xFF7F7F}, {140, 100, kWhite}}},
        {"one-bit grey mask",
         draw,
         ImageObject(red3 + " /Mask 6 0 R", "FF0000 FF0000 FF0000"),
         {ImageObject("/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1", "A0")},
         {{60, 100, kRed}, {100, 100, kWhite}, {140, 100, kRed}}},
        {"colour key",
         draw,
         ImageObject(red3 + " /Mask [0 0 255 255 0 0]", "FF0000 00FF00 0000FF"),
         {},
         {{60, 100, kRed}, {100, 100, kWhite}, {140, 100, kBlue}}},
    };
    for (const auto& c : cases) {
        const QImage page = RenderPage(c.Content, c.Image, c.Extra);
        ASSERT_FALSE(page.isNull()) << c.Name;
        for (const TProbe& p : c.Probes)
            EXPECT_TRUE(Near(UserAt(page, p.X, p.Y), p.Colour))
                << c.Name << " at " << p.X << "," << p.Y << ": " << std::hex << UserAt(page, p.X, p.Y);
    }
}

TEST_F(ImageOnDevice, OpacityAndInterpolation)
{
    const QImage half = RenderPage("/H gs q 100 0 0 100 50 50 cm /Im Do Q",
                                   ImageObject("/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "FF0000"),
                                   {}, "/ExtGState << /H << /ca 0.5 >> >>");
    EXPECT_TRUE(Near(UserAt(half, 100, 100), 0xFF8080)) << std::hex << UserAt(half, 100, 100);
    // Enlarged both ways: sharp pixels, no blend near the border between them.
    const QImage big = RenderPage("q 200 0 0 100 0 50 cm /Im Do Q",
                                  ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "00 FF"));
    EXPECT_EQ(UserAt(big, 90, 100), 0u);
    EXPECT_EQ(UserAt(big, 110, 100), kWhite);
    // Reduced: every device pixel spans four alternating samples and is smoothed toward grey.
    const QImage small = RenderPage("q 2 0 0 100 50 50 cm /Im Do Q",
                                    ImageObject("/Width 8 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                "00 FF 00 FF 00 FF 00 FF"));
    for (int x : {50, 51}) {
        const int v = int(UserAt(small, x + 0.5, 100) & 0xFF);
        EXPECT_GT(v, 40) << x;
        EXPECT_LT(v, 215) << x;
    }
}

// A record of one 3 × 2 colour image, and where the image's payload starts in it.
std::vector<uint8_t> ImageRecord(size_t& Payload)
{
    TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
    g.FillRectangle(TGPSolidBrush{}, 0, 0, 10, 10);
    const size_t before = g.Finish().size();
    std::vector<uint8_t> pixels(3 * 2 * 4, 0x80);
    TGPImage image;
    image.Width = 3;
    image.Height = 2;
    image.Pixels = pixels.data();
    EXPECT_TRUE(g.DrawImage(image, TGPMatrix(10, 0, 0, 10, 0, 0), 1, true));
    Payload = before + 5;
    return g.Finish();
}

void SetLE32(std::vector<uint8_t>& Data, size_t At, uint32_t V)
{
    for (int i = 0; i < 4; ++i)
        Data[At + i] = uint8_t(V >> (8 * i));
}

uint32_t LE32(const std::vector<uint8_t>& Data, size_t At)
{
    return uint32_t(Data[At]) | uint32_t(Data[At + 1]) << 8 | uint32_t(Data[At + 2]) << 16 | uint32_t(Data[At + 3]) << 24;
}

TEST_F(ImageOnDevice, BlendModesComposeFillsAndImagesUntilRestored)
{
    // Green below y 100; red over it darkened (black where they meet), a grey image multiplied
    // onto the green, and after Q a red fill composed normally.
    const QImage page = RenderPage("0 1 0 rg 0 0 200 100 re f q /D gs 1 0 0 rg 0 50 200 100 re f Q "
                                   "q /M gs 100 0 0 40 100 0 cm /Im Do Q 1 0 0 rg 0 0 50 40 re f",
                                   ImageObject("/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "80"),
                                   {}, "/ExtGState << /D << /BM /Darken >> /M << /BM [/Multiply] >> >>");
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(Near(UserAt(page, 100, 75), 0x000000)) << std::hex << UserAt(page, 100, 75);
    EXPECT_TRUE(Near(UserAt(page, 100, 125), kRed)) << std::hex << UserAt(page, 100, 125);
    EXPECT_TRUE(Near(UserAt(page, 150, 20), 0x008000)) << std::hex << UserAt(page, 150, 20);
    EXPECT_TRUE(Near(UserAt(page, 25, 20), kRed)) << std::hex << UserAt(page, 25, 20);
}

TEST_F(ImageOnDevice, ImageRecordsAreReadStrictly)
{
    size_t at = 0;
    const std::vector<uint8_t> good = ImageRecord(at);
    ASSERT_TRUE(TGPMetafile::Read(good.data(), good.size()));
    ASSERT_EQ(good[at - 5], 20);
    const uint32_t length = LE32(good, at - 4);
    ASSERT_EQ(length, 2u + 4 + 4 + 4 + 24 + 24);
    // Records written before images existed still read; an image in one of them is a fault.
    for (uint8_t version : {1, 2}) {
        TGPGraphics plain(10, 10, EmfTypeEmfPlusOnly);
        plain.FillRectangle(TGPSolidBrush{}, 0, 0, 5, 5);
        std::vector<uint8_t> old = plain.Finish();
        old[4] = version;
        EXPECT_TRUE(TGPMetafile::Read(old.data(), old.size())) << int(version);
        std::vector<uint8_t> bad = good;
        bad[4] = version;
        EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size())) << int(version);
    }
    // Truncated at any point.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(TGPMetafile::Read(good.data(), n)) << n;
    // The pixel count must match the payload: a size changed, a byte cut off (lengths kept sound).
    struct Patch {
        const char* Name;
        size_t Offset;
        uint32_t Value;
    } patches[] = {{"width", at + 2, 4},       {"height", at + 6, 1},         {"zero width", at + 2, 0},
                   {"huge side", at + 2, 1u << 20}, {"product wraps", at + 2, 0x80000000u}};
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        SetLE32(bad, p.Offset, p.Value);
        EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size())) << p.Name;
    }
    std::vector<uint8_t> cut = good;
    cut.erase(cut.begin() + std::ptrdiff_t(at + length - 1));
    SetLE32(cut, at - 4, length - 1);
    SetLE32(cut, 16, LE32(good, 16) - 1);
    EXPECT_FALSE(TGPMetafile::Read(cut.data(), cut.size()));
    // Bad format, smoothing flag or opacity.
    for (auto [offset, value] : {std::pair<size_t, uint8_t>{at, 2}, {at + 1, 2}, {at + 13, 0x7F}}) {
        std::vector<uint8_t> bad = good;
        bad[offset] = value;
        EXPECT_FALSE(TGPMetafile::Read(bad.data(), bad.size())) << offset - at;
    }
}

TEST_F(ImageOnDevice, ImagesTooLargeForARecordAreThinned)
{
    // Wider than a record's side limit: drawn from every other sample, and it reads back.
    TGPGraphics g(10, 10, EmfTypeEmfPlusOnly);
    std::vector<uint8_t> wide(size_t(TGPGraphics::kMaxImageSide) + 10, 0x55);
    TGPImage image;
    image.Format = PixelFormatGray8;
    image.Width = int(wide.size());
    image.Height = 1;
    image.Pixels = wide.data();
    ASSERT_TRUE(g.DrawImage(image, TGPMatrix(10, 0, 0, 10, 0, 0), 1, false));
    EXPECT_LE(g.GetImageBytes(), uint64_t(TGPGraphics::kMaxImageSide));
    EXPECT_GT(g.GetImageBytes(), uint64_t(TGPGraphics::kMaxImageSide) / 2);
    const std::vector<uint8_t> record = g.Finish();
    auto file = TGPMetafile::Read(record.data(), record.size());
    ASSERT_TRUE(file);
    QImage target(10, 10, QImage::Format_ARGB32);
    target.fill(0xFFFFFFFF);
    QPainter painter(&target);
    file->Play(painter, QRectF(0, 0, 10, 10));
    painter.end();
    EXPECT_TRUE(Near(target.pixel(5, 0) & 0xFFFFFF, 0x555555));
}

// The fixture's three pages show one DCT image declared 7300 x 7600 whose stream holds 4 bytes:
// each page is left white there, as pdftoppm leaves it; the document remembers the failed object
// from the first page on and forgets it with the next load.
TEST_F(ImageOnDevice, AnImageWithoutDataIsDecodedOnceAndLeftOut)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    const std::string file = qvtest::DataFile("image-data-runs-out.pdf");
    TqvPDDocument doc;
    doc.LoadDocument(file);
    ASSERT_EQ(doc.GetPageCount(), 3);
    EXPECT_FALSE(doc.IsFailedImage(TqvObjNum(7), TqvGenNum(0)));
    for (int page = 1; page <= 3; ++page) {
        const QImage image = qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(page), 72));
        ASSERT_EQ(image.size(), QSize(400, 400)) << page;
        // The image's square is 146..246 × 152..252 in user space.
        EXPECT_EQ(image.pixel(196, 400 - 202) & 0xFFFFFF, kWhite) << page;
        EXPECT_TRUE(doc.IsFailedImage(TqvObjNum(7), TqvGenNum(0))) << page;
    }
    doc.LoadDocument(file);
    EXPECT_FALSE(doc.IsFailedImage(TqvObjNum(7), TqvGenNum(0)));
    const qvtest::PeerVerdict v = qvtest::CompareWithPeers(file);
    ASSERT_TRUE(v.Judged) << v.Note;
    EXPECT_TRUE(v.Agree) << "ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler << ", peers "
                         << v.PeerVsPeer;
}

// Flate images whose data ends short: cut to half their rows, the rest is padded white as
// pdftoppm pads it; cut to a tenth, the rows decoded keep their place at the top and the rest of
// the square keeps what was drawn before (blue here).
TEST_F(ImageOnDevice, ImagesCutShortKeepTheirRowsInPlace)
{
    ASSERT_TRUE(qvtest::RequireTools({"pdftoppm", "mutool"}));
    auto cut = [](int Rows) {
        const Bytes data = qvtest::ZlibCompress(Bytes(size_t(100) * size_t(Rows), 0x3C), 9);
        return "<< /Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
               "/BitsPerComponent 8 /Filter /FlateDecode /Length " +
               std::to_string(data.size()) + " >>\nstream\n" + std::string(data.begin(), data.end()) + "\nendstream";
    };
    const std::string draw = "q 100 0 0 100 50 50 cm /Im Do Q";
    const std::string onBlue = "0 0 1 rg 50 50 100 100 re f " + draw;
    const uint32_t gray = 0x3C3C3C;
    const struct {
        const char* Name;
        int Rows;
        std::vector<TProbe> Probes; // user space, the square is 50..150
    } cases[] = {
        {"half", 50, {{100, 140, gray}, {100, 105, gray}, {100, 95, kWhite}, {100, 60, kWhite}}},
        {"a tenth", 10, {{100, 145, gray}, {100, 135, kBlue}, {100, 60, kBlue}}},
    };
    for (const auto& c : cases) {
        const QImage page = RenderPage(onBlue, cut(c.Rows));
        ASSERT_FALSE(page.isNull()) << c.Name;
        for (const TProbe& p : c.Probes)
            EXPECT_TRUE(Near(UserAt(page, p.X, p.Y), p.Colour))
                << c.Name << " at " << p.X << "," << p.Y << ": " << std::hex << UserAt(page, p.X, p.Y);
        // On white paper, as the peers draw it.
        const qvtest::PeerVerdict v = qvtest::CompareWithPeers(ImagePageFile(draw, cut(c.Rows)));
        ASSERT_TRUE(v.Judged) << c.Name << ": " << v.Note;
        EXPECT_TRUE(v.Agree) << c.Name << ": ours/mutool " << v.OursVsMutool << ", ours/poppler " << v.OursVsPoppler
                             << ", peers " << v.PeerVsPeer;
        EXPECT_LT(v.OursVsPoppler, 0.01) << c.Name;
    }
}

// Corpus pages made mostly of images against poppler's pdftoppm: small differences of colour
// conversion and resampling are allowed, images missing or misplaced are not.
TEST_F(ImageOnDevice, ImageCorpusPagesAgreeWithPdftoppm)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdftoppm"));
    struct Case {
        const char* File;
        int Page;
    } cases[] = {{"files/sample-grayscale-image.pdf", 1},
                 {"files/sample-imagemagick-images.pdf", 1},
                 {"files/sample-pdflatex-image.pdf", 1}};
    for (const Case& k : cases) {
        const qvtest::Comparison c = qvtest::CompareWithPdftoppm(qvtest::CorpusFile(k.File), k.Page);
        ASSERT_TRUE(c.Ok) << k.File << ": " << c.Note;
        EXPECT_GT(c.Ink, 0.05) << k.File;
        EXPECT_LT(c.Differ, 0.02) << k.File;
    }
}

} // namespace
