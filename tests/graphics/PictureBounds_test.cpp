// Pictures against the bounds of a page: one with a soft mask drawn many times small is decoded
// once at the size it shows and every copy is drawn, as the peers draw them; a page whose
// pictures outgrow its room draws every one of them, averaged down alike where they must be, and
// says which it drew from fewer pixels, on the device and in the driver's result.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/DecodedImageCache.h"
#include "graphics/PDImageDevice.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

class PictureBounds : public qvtest::TQtPaintingTest {};

// Page 1 recorded by the raster device at 72 dpi, pictures at the pixels they show on
// (ImageScale 1, as pdfrender records) or at their own (0); Notes gets what the device says.
std::vector<uint8_t> Record(TqvPDDocument& Doc, double ImageScale, std::vector<std::string>& Notes)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    device.SetImageScale(ImageScale);
    Doc.DisplayPage(&device, 1, 72, 72, 0, true, true, false, false);
    Notes = device.GetNotes();
    return out.Data();
}

bool Contains(const std::string& Text, const std::string& Part)
{
    return Text.find(Part) != std::string::npos;
}

const std::string kPageRoom = ": a page holds at most 128 MiB of pictures, 65536 pixels a side";

} // namespace

// The reproducers draw one 368 x 301 picture with a soft mask 1,200 times at 9 x 9 pt, directly
// and through the glyphs of a Type 3 font (four such pictures, 40 lines): every copy is drawn, as
// both peers draw them, each picture decoded once at the 9 x 9 pixels it shows on, and nothing
// is said. Recorded whole, the copies filled the page's room after about 300 and the rest were
// left out without a word.
TEST_F(PictureBounds, TranslucentPicturesDrawnSmallAreAllDrawn)
{
    const std::string pdfrender = qvtest::ToolPath("pdfrender");
    const std::string dir = qvtest::MakeTempDir();
    const struct {
        const char* Name;
        uint64_t Copies, Pictures;
    } cases[] = {{"translucent-picture-repeated.pdf", 1200, 1}, {"type3-translucent-picture-glyphs.pdf", 1200, 4}};
    for (const auto& c : cases) {
        const std::string file = qvtest::DataFile(c.Name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        TqvPDDocument doc;
        doc.LoadDocument(file);
        std::vector<std::string> notes;
        const std::vector<uint8_t> record = Record(doc, 1, notes);
        EXPECT_TRUE(notes.empty()) << c.Name << ": " << (notes.empty() ? "" : notes.front());
        EXPECT_EQ(doc.DecodedImages().GetHits(), c.Copies - c.Pictures) << c.Name;
        // Each copy holds its 9 x 9 pixels, not its 368 x 301.
        EXPECT_LT(record.size(), c.Copies * 9 * 9 * 4 * 2) << c.Name;

        const std::string out = dir + "/ours.png";
        std::string result;
        ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " " + qvtest::ShellQuote(file) + " " +
                                         qvtest::ShellQuote(out),
                                     &result),
                  0)
            << c.Name;
        EXPECT_TRUE(Contains(result, "\"ok\":true,\"warnings\":[]")) << result;
        const QImage ours(QString::fromStdString(out));
        const QImage mutool = qvtest::RenderMutool(file, dir);
        const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir), mutool);
        ASSERT_TRUE(v.Judged) << c.Name << ": " << v.Note;
        EXPECT_TRUE(v.Agree) << c.Name << ": ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool
                             << ", peers " << v.PeerVsPeer;
        EXPECT_LE(v.OursVsMutool, 0.001) << c.Name;
        // The last line of copies (y 800 - 14 × 40 up to 9 pt above), first and last: their blue of
        // 40, a quarter of it white where the mask leaves the page showing.
        for (const int x : {24, 314})
            EXPECT_LT(qBlue(qvtest::UserPixel(ours, x, 244, 820)), 150) << c.Name << " at " << x;
    }
}

// pdfrender's result line and standard error, run on File with Options into Out.
struct TRendered {
    int Status = -1;
    std::string Result, Said;
};
TRendered RunPdfrender(const std::string& Options, const std::string& File, const std::string& Out)
{
    TRendered r;
    r.Status = qvtest::RunCommand(qvtest::ShellQuote(qvtest::ToolPath("pdfrender")) + " " + Options + " " +
                                      qvtest::ShellQuote(File) + " " + qvtest::ShellQuote(Out) + " 2>" +
                                      qvtest::ShellQuote(Out + ".said"),
                                  &r.Result);
    const Bytes said = qvtest::ReadFileBytes(Out + ".said");
    r.Said.assign(said.begin(), said.end());
    return r;
}

// Recorded with every picture at its own pixels (for a size not known), the reproducer's 1,200
// copies outgrow the page's room: every copy is drawn, all of them averaged down alike (a first
// recording finds the room short and by how much), as both peers draw them, and that is said once
// with the count, by pdfrender on standard error and in its result line, on the device's road and
// on the facade's. The last copies were left out, the others before them made from every k-th pixel.
TEST_F(PictureBounds, PicturesBeyondThePageRoomAreAllDrawnAveragedAlike)
{
    const std::string file = qvtest::DataFile("translucent-picture-repeated.pdf");
    ASSERT_TRUE(qvtest::RequireFile(file));
    const std::string dir = qvtest::MakeTempDir();
    const QImage poppler = qvtest::RenderPoppler(file, dir), mutool = qvtest::RenderMutool(file, dir);
    const std::string note = "Page 1: picture 5 0 R drawn from fewer pixels (1200 times)" + kPageRoom;
    for (const char* road : {"--full-images", "--full-images --facade"}) {
        SCOPED_TRACE(road);
        const std::string out = dir + "/page.png";
        const TRendered r = RunPdfrender(road, file, out);
        ASSERT_EQ(r.Status, 0);
        EXPECT_TRUE(Contains(r.Result, "\"ok\":true,\"warnings\":[\"" + note + "\"]")) << r.Result;
        EXPECT_EQ(r.Said, "pdfrender: " + note + "\n");
        const QImage ours(QString::fromStdString(out));
        const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, poppler, mutool);
        ASSERT_TRUE(v.Judged) << v.Note;
        EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool;
        // The last line of copies, first and last, blue as the first ones.
        for (const int x : {24, 314})
            EXPECT_LT(qBlue(qvtest::UserPixel(ours, x, 244, 820)), 150) << x;
    }
}

// Translucent layers over a whole page, as design exports stack them: 24 of 1100 x 1540 pixels, each
// a disc on a transparent field, shown on as many at 300 dpi, 155 MiB together, past the page's
// room. Every layer is drawn in its own colours, as both peers draw them (a layer keeps only what is
// not wholly transparent of it); the last layers were made from a few pixels or left out.
TEST_F(PictureBounds, StackedTranslucentLayersAreAllDrawn)
{
    const int layers = 24, w = 1100, h = 1540;
    const double pageW = 264, pageH = 369.6;
    static_assert(uint64_t(w) * h * 4 * 24 > TGPGraphics::kMaxPageImageBytes);
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/layers.pdf";
    const std::string pdf = qvtest::StackedLayersPdf(layers, w, h, pageW, pageH);
    qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
    const TRendered r = RunPdfrender("--dpi 300", file, dir + "/ours.png");
    ASSERT_EQ(r.Status, 0);
    EXPECT_TRUE(Contains(r.Result, "\"ok\":true,\"warnings\":[]")) << r.Result;
    const QImage ours(QString::fromStdString(dir + "/ours.png"));
    ASSERT_EQ(ours.size(), QSize(w, h));
    const qvtest::PeerVerdict v = qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir, 1, 300),
                                                            qvtest::RenderMutool(file, dir, 1, 300));
    ASSERT_TRUE(v.Judged) << v.Note;
    EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool;
    EXPECT_EQ(qvtest::ExpectStackedLayers(ours, QPoint(0, 0), layers, w, h), layers);
}

// 16 distinct translucent pictures of 1500 pixels a side recorded at their own pixels (for a size not
// known): 137 MiB, past the page's room. All are averaged down alike, each in its own colours as both
// peers draw them, and each said once; made from every k-th pixel, the last came out black, white
// or grey.
TEST_F(PictureBounds, DistinctPicturesBeyondTheRoomKeepTheirColours)
{
    const int count = 16, side = 1500;
    const double page = 600;
    const std::string dir = qvtest::MakeTempDir();
    const std::string file = dir + "/pictures.pdf";
    const std::string pdf = qvtest::DistinctPicturesPdf(count, side, page);
    qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
    const TRendered r = RunPdfrender("--full-images", file, dir + "/ours.png");
    ASSERT_EQ(r.Status, 0);
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(Contains(r.Result, "\"Page 1: picture " + std::to_string(5 + 2 * i) + " 0 R drawn from fewer pixels" +
                                           kPageRoom + "\""))
            << i << ": " << r.Result;
    EXPECT_FALSE(Contains(r.Result, "left out")) << r.Result;
    const QImage ours(QString::fromStdString(dir + "/ours.png"));
    const qvtest::PeerVerdict v =
        qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir), qvtest::RenderMutool(file, dir));
    ASSERT_TRUE(v.Judged) << v.Note;
    EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool;
    // Each picture's field, right of its middle (off the cross and the checker).
    for (int i = 0; i < count; ++i) {
        const double cell = page / 4;
        const QRgb got = ours.pixel(int((i % 4 + 0.82) * cell), int((i / 4 + 0.5) * cell));
        EXPECT_LE(qvtest::ChannelDistance(got, qvtest::DistinctPictureColour(i)), 8)
            << "picture " << i;
    }
}

// Scans of more pixels than a picture is made with (8200 x 8200 and 20000 x 20000 grey pixels, a
// dark disc on white) are drawn at the size they show, as both peers draw them; they were left
// out and the page came out blank. A picture whose size is declared beyond any page is left out,
// and said to be.
TEST_F(PictureBounds, ScansOfMorePixelsThanAPictureAreDrawn)
{
    const std::string pdfrender = qvtest::ToolPath("pdfrender");
    const std::string dir = qvtest::MakeTempDir();
    for (const char* name : {"big-image-8200.pdf", "big-image-20000.pdf"}) {
        const std::string file = qvtest::DataFile(name);
        ASSERT_TRUE(qvtest::RequireFile(file));
        const std::string out = dir + "/" + name + ".png";
        std::string result;
        ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " " + qvtest::ShellQuote(file) + " " +
                                         qvtest::ShellQuote(out),
                                     &result),
                  0)
            << name;
        EXPECT_TRUE(Contains(result, "\"ok\":true,\"warnings\":[]")) << result;
        const QImage ours(QString::fromStdString(out));
        ASSERT_EQ(ours.size(), QSize(500, 500)) << name;
        // The disc (grey 32, radius a third of the page) and the white around it.
        for (const QPoint p : {QPoint(250, 250), QPoint(100, 250), QPoint(250, 400)})
            EXPECT_LT(qGray(ours.pixel(p)), 40) << name << " at " << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(10, 10), QPoint(430, 250), QPoint(250, 490)})
            EXPECT_GT(qGray(ours.pixel(p)), 250) << name << " at " << p.x() << "," << p.y();
        if (std::string(name) == "big-image-8200.pdf") {
            const qvtest::PeerVerdict v =
                qvtest::JudgeAgainstPeers(ours, qvtest::RenderPoppler(file, dir), qvtest::RenderMutool(file, dir));
            ASSERT_TRUE(v.Judged) << v.Note;
            EXPECT_TRUE(v.Agree) << "ours/poppler " << v.OursVsPoppler << ", ours/mutool " << v.OursVsMutool;
        }
    }

    // 100000 x 100000 declared over a few bytes.
    const std::string content = "q 100 0 0 100 0 0 cm /I Do Q";
    const std::string hostile = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /I 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 100000 /Height 100000 /ColorSpace /DeviceGray "
         "/BitsPerComponent 8 /Length 64 >>\nstream\n" +
             std::string(64, '\x80') + "\nendstream"});
    const std::string file = dir + "/declared.pdf";
    qvtest::WriteFileBytes(file, qv::Bytes(hostile.begin(), hostile.end()));
    std::string result;
    ASSERT_EQ(qvtest::RunCommand(qvtest::ShellQuote(pdfrender) + " " + qvtest::ShellQuote(file) + " " +
                                     qvtest::ShellQuote(dir + "/declared.png") + " 2>/dev/null",
                                 &result),
              0);
    EXPECT_TRUE(Contains(result, "\"ok\":true,\"warnings\":[\"Page 1: picture 5 0 R left out: a picture has at "
                                 "most 4294967296 pixels, 67108864 a side\"]"))
        << result;
}
