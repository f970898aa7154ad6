// Rendering pages for tests and tools: a page recorded through the raster device, and a recorded
// page played onto an image. Header only (needs qv_gui), so the Qt-free helpers stay Qt-free.
#pragma once

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "support/PdfFixtures.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace qvtest {

// Which annotations a recorded page shows: none (signature fields alone), those shown on
// screen, those printed.
enum class TAnnots { None, Screen, Print };

// The page as displayed on a raster device at Dpi; empty when the page reports nothing.
inline std::vector<uint8_t> RecordPage(qv::TqvPDPage* Page, double Dpi, int Rotate = 0, bool AntiAlias = true,
                                       TAnnots Annots = TAnnots::None)
{
    qv::TMemoryStream out;
    qv::TqvPDImageDevice device(&out, AntiAlias, false, false);
    Page->Display(&device, Dpi, Dpi, Rotate, false, true, Annots == TAnnots::Print, Annots != TAnnots::None);
    return out.Data();
}

// A recorded page played at Scale times its frame size onto Background; a null image when the
// record is refused. As the peers do, a fractional size is rounded up to whole pixels and the
// frame is drawn at its own scale, not stretched onto them.
inline QImage PlayRecord(const std::vector<uint8_t>& Record, double Scale = 1, QRgb Background = qRgb(255, 255, 255))
{
    auto file = qv::TGPMetafile::Read(Record.data(), Record.size());
    if (!file)
        return {};
    const double fw = file->GetFrameWidth() * Scale, fh = file->GetFrameHeight() * Scale;
    const int w = int(std::ceil(fw - 0.01)), h = int(std::ceil(fh - 0.01));
    if (w <= 0 || h <= 0 || w > 20000 || h > 20000)
        return {};
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Background);
    QPainter painter(&image);
    file->Play(painter, QRectF(0, 0, fw, fh));
    painter.end();
    return image;
}

struct Comparison {
    bool Ok = false;
    double Ink = 0;    // share of the reference's pixels that are not near white
    double Differ = 0; // share of pixels whose channels differ by more than 96 of 255
    std::string Note;
};

// The page drawn by pdftoppm at 72 dpi into Expected and by the raster device into Ours, cut to
// their common size; false with Note set when either is missing or the sizes differ.
inline bool RenderWithPdftoppm(const std::string& File, int Page, QImage& Expected, QImage& Ours, std::string& Note)
{
    const std::string dir = MakeTempDir();
    const std::string ref = dir + "/ref";
    if (RunCommand("pdftoppm -r 72 -cropbox -f " + std::to_string(Page) + " -l " + std::to_string(Page) +
                           " -singlefile '" + File + "' '" + ref + "' 2>/dev/null") != 0) {
        Note = "pdftoppm failed";
        return false;
    }
    Expected = QImage(QString::fromStdString(ref + ".ppm"));
    qv::TqvPDDocument doc;
    doc.LoadDocument(File);
    Ours = PlayRecord(RecordPage(doc.GetPage(Page), 72));
    if (Expected.isNull() || Ours.isNull()) {
        Note = "no picture";
        return false;
    }
    // pdftoppm rounds a fractional page size up, we round to nearest: compare the common part.
    if (std::abs(Expected.width() - Ours.width()) > 1 || std::abs(Expected.height() - Ours.height()) > 1) {
        Note = "sizes differ";
        return false;
    }
    const int w = std::min(Expected.width(), Ours.width()), h = std::min(Expected.height(), Ours.height());
    Expected = Expected.copy(0, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    Ours = Ours.copy(0, 0, w, h).convertToFormat(QImage::Format_ARGB32);
    return true;
}

// The page drawn by the raster device at 72 dpi against poppler's pdftoppm.
inline Comparison CompareWithPdftoppm(const std::string& File, int Page)
{
    Comparison c;
    QImage expected, ours;
    if (!RenderWithPdftoppm(File, Page, expected, ours, c.Note))
        return c;
    const int w = expected.width(), h = expected.height();
    long ink = 0, differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb a = expected.pixel(x, y), b = ours.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            differ += d > 96;
            ink += std::min({qRed(a), qGreen(a), qBlue(a)}) < 224;
        }
    c.Ok = true;
    c.Ink = double(ink) / (double(w) * h);
    c.Differ = double(differ) / (double(w) * h);
    return c;
}

// How well the ink of two pictures of text agrees when glyph edges may fall a pixel apart: each
// share is the part of one picture's ink (a channel below 160) that has ink of the other within
// Reach pixels.
struct InkAgreement {
    bool Ok = false;
    long ExpectedInk = 0, OurInk = 0;
    double OursCovered = 0;     // of our ink, the share near the reference's
    double ExpectedCovered = 0; // of the reference's ink, the share near ours
    std::string Note;
};

inline std::vector<uint8_t> InkMask(const QImage& Image)
{
    std::vector<uint8_t> m(size_t(Image.width()) * size_t(Image.height()));
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x) {
            const QRgb p = Image.pixel(x, y);
            m[size_t(y) * size_t(Image.width()) + size_t(x)] = std::min({qRed(p), qGreen(p), qBlue(p)}) < 160;
        }
    return m;
}

// Ink agreement of two pictures of the same size (the common part otherwise).
inline InkAgreement CompareInk(const QImage& Expected, const QImage& Ours, int Reach = 1)
{
    InkAgreement r;
    const int w = std::min(Expected.width(), Ours.width()), h = std::min(Expected.height(), Ours.height());
    const std::vector<uint8_t> e = InkMask(Expected.copy(0, 0, w, h)), o = InkMask(Ours.copy(0, 0, w, h));
    auto near = [&](const std::vector<uint8_t>& M, int X, int Y) {
        for (int dy = -Reach; dy <= Reach; ++dy)
            for (int dx = -Reach; dx <= Reach; ++dx) {
                const int x = X + dx, y = Y + dy;
                if (x >= 0 && y >= 0 && x < w && y < h && M[size_t(y) * size_t(w) + size_t(x)])
                    return true;
            }
        return false;
    };
    long oursNear = 0, expectedNear = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (o[i]) {
                ++r.OurInk;
                oursNear += near(e, x, y);
            }
            if (e[i]) {
                ++r.ExpectedInk;
                expectedNear += near(o, x, y);
            }
        }
    r.Ok = w > 0 && h > 0;
    r.OursCovered = r.OurInk ? double(oursNear) / double(r.OurInk) : 1;
    r.ExpectedCovered = r.ExpectedInk ? double(expectedNear) / double(r.ExpectedInk) : 1;
    return r;
}

// Whether Ours draws the reference's ink: the reference has ink, and each picture's ink lies
// within Reach pixels of the other's for at least MinShare of it. A blank page never agrees, which
// a whole-picture PSNR cannot promise on a page that is mostly white.
inline testing::AssertionResult InkAgrees(const QImage& Expected, const QImage& Ours, double MinShare, int Reach = 1)
{
    const InkAgreement r = CompareInk(Expected, Ours, Reach);
    std::printf("ink: ours %ld px, %.3f near the reference's; reference %ld px, %.3f near ours\n", r.OurInk,
                r.OursCovered, r.ExpectedInk, r.ExpectedCovered);
    if (!r.Ok)
        return testing::AssertionFailure() << "no picture to compare";
    if (r.ExpectedInk == 0)
        return testing::AssertionFailure() << "the reference has no ink";
    if (r.OursCovered < MinShare || r.ExpectedCovered < MinShare)
        return testing::AssertionFailure() << "ink agrees too little: ours " << r.OurInk << " px, " << r.OursCovered
                                           << " near the reference's; reference " << r.ExpectedInk << " px, "
                                           << r.ExpectedCovered << " near ours (at least " << MinShare << ")";
    return testing::AssertionSuccess();
}

inline InkAgreement CompareInkWithPdftoppm(const std::string& File, int Page, int Reach = 1)
{
    InkAgreement r;
    QImage expected, ours;
    if (!RenderWithPdftoppm(File, Page, expected, ours, r.Note))
        return r;
    return CompareInk(expected, ours, Reach);
}

// Agreement with the two peer renderers (poppler's pdftoppm and mutool): a pixel differs when a
// channel differs by more than 48; ours agrees when its share of differing pixels against the
// nearer peer is at most max(1 %, 1.5 × the peers' share against each other).
struct PeerVerdict {
    bool Judged = false; // both peers drew the page
    double OursVsPoppler = 1, OursVsMutool = 1, PeerVsPeer = 0;
    bool Agree = false;
    std::string Note;
};

// The largest difference of one colour channel between two pictures of one size (1000 when the
// sizes differ).
// The largest difference of a channel of Got from the colour Want (0xRRGGBB).
inline int ChannelDistance(QRgb Got, unsigned Want)
{
    return std::max({std::abs(qRed(Got) - int(Want >> 16)), std::abs(qGreen(Got) - int((Want >> 8) & 0xFF)),
                     std::abs(qBlue(Got) - int(Want & 0xFF))});
}

inline int MaxChannelDiff(const QImage& A, const QImage& B)
{
    if (A.size() != B.size())
        return 1000;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Differing pixels over the common part; 1 when a picture is missing or the sizes differ by more
// than a pixel (the peers round fractional page sizes differently).
inline double DifferShare(const QImage& A, const QImage& B)
{
    if (A.isNull() || B.isNull() || std::abs(A.width() - B.width()) > 1 || std::abs(A.height() - B.height()) > 1)
        return 1;
    const int w = std::min(A.width(), B.width()), h = std::min(A.height(), B.height());
    if (w <= 0 || h <= 0)
        return 1;
    const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
    long differ = 0;
    for (int y = 0; y < h; ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < w; ++x)
            differ += std::max({std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                                std::abs(qBlue(pa[x]) - qBlue(pb[x]))}) > 48;
    }
    return double(differ) / (double(w) * h);
}

inline PeerVerdict JudgeAgainstPeers(const QImage& Ours, const QImage& Poppler, const QImage& Mutool)
{
    PeerVerdict v;
    v.Judged = !Poppler.isNull() && !Mutool.isNull();
    if (!v.Judged) {
        v.Note = "a peer drew nothing";
        return v;
    }
    v.PeerVsPeer = DifferShare(Poppler, Mutool);
    v.OursVsPoppler = DifferShare(Ours, Poppler);
    v.OursVsMutool = DifferShare(Ours, Mutool);
    v.Agree = std::min(v.OursVsPoppler, v.OursVsMutool) <= std::max(0.01, 1.5 * v.PeerVsPeer);
    if (Ours.isNull())
        v.Note = "we drew nothing";
    return v;
}

inline std::string ShellQuote(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Page 1 as each peer draws it at 72 dpi (the crop box, as both show it); null when it fails.
inline QImage RenderPoppler(const std::string& File, const std::string& Dir, int Page = 1, int Dpi = 72)
{
    const std::string out = Dir + "/poppler";
    const std::string p = std::to_string(Page);
    if (RunCommand("timeout 120 pdftoppm -q -r " + std::to_string(Dpi) + " -cropbox -f " + p + " -l " + p +
                   " -singlefile -png " +
                   ShellQuote(File) + " " + ShellQuote(out) + " 2>/dev/null") != 0)
        return {};
    return QImage(QString::fromStdString(out + ".png"));
}

inline QImage RenderMutool(const std::string& File, const std::string& Dir, int Page = 1, int Dpi = 72)
{
    const std::string out = Dir + "/mutool.png";
    if (RunCommand("timeout 120 mutool draw -q -r " + std::to_string(Dpi) + " -o " + ShellQuote(out) + " " + ShellQuote(File) + " " +
                   std::to_string(Page) + " >/dev/null 2>&1") != 0)
        return {};
    return QImage(QString::fromStdString(out));
}

// Page Page of File as we drew it (Ours) against both peers at Dpi.
inline PeerVerdict JudgePageAgainstPeers(const QImage& Ours, const std::string& File, int Page, int Dpi)
{
    const std::string dir = MakeTempDir();
    return JudgeAgainstPeers(Ours, RenderPoppler(File, dir, Page, Dpi), RenderMutool(File, dir, Page, Dpi));
}

// The colour (0xRRGGBB) at user point (X, Y) of a page Height points high drawn at 72 dpi.
inline uint32_t UserPixel(const QImage& Image, int X, int Y, int Height)
{
    return Image.pixel(X, Height - Y) & 0xFFFFFF;
}

// A colour expected at a user point of a page drawn at 72 dpi.
struct ColourProbe {
    int X, Y;
    uint32_t Colour;
};

// Each probe's colour within Tolerance in every channel; What names the picture in messages.
inline void ExpectColours(const QImage& Image, const std::vector<ColourProbe>& Probes, int Height,
                          const std::string& What, int Tolerance = 12)
{
    ASSERT_FALSE(Image.isNull()) << What;
    for (const ColourProbe& p : Probes) {
        const uint32_t got = UserPixel(Image, p.X, p.Y, Height);
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(int((got >> shift) & 0xFF) - int((p.Colour >> shift) & 0xFF)) <= Tolerance;
        EXPECT_TRUE(near) << What << " at " << p.X << "," << p.Y << ": " << std::hex << got << " for " << p.Colour;
    }
}

// The layers of a page made by StackedLayersPdf(Layers, W, H, ...), drawn W x H pixels large at
// Origin of Image: each shows its own colour, within a few levels, where StackedLayerShows says;
// layers whose place lies off Image are not looked at. Answers how many were.
inline int ExpectStackedLayers(const QImage& Image, QPoint Origin, int Layers, int W, int H)
{
    int seen = 0;
    for (int i = 0; i < Layers; ++i) {
        int x, y;
        StackedLayerShows(Layers, i, W, H, x, y);
        const QPoint at = Origin + QPoint(x, y);
        if (!Image.rect().contains(at))
            continue;
        ++seen;
        EXPECT_LE(ChannelDistance(Image.pixel(at), StackedLayerColour(i)), 8) << "layer " << i;
    }
    return seen;
}

// A file's first page against both peers at Dpi, drawn by us in this process.
inline PeerVerdict CompareWithPeers(const std::string& File, int Dpi = 72)
{
    const std::string dir = MakeTempDir();
    qv::TqvPDDocument doc;
    QImage ours;
    try {
        doc.LoadDocument(File);
        ours = PlayRecord(RecordPage(doc.GetPage(1), Dpi));
    } catch (const std::exception&) {
    }
    return JudgeAgainstPeers(ours, RenderPoppler(File, dir, 1, Dpi), RenderMutool(File, dir, 1, Dpi));
}

} // namespace qvtest
