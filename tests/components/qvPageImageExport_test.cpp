// Page image export: TIFF written straight into its file or stream, bitmaps of every depth,
// JPEG options, SVG pages and recorded-page streams, file names and the OnSaving event; checked
// with libtiff's, ImageMagick's and libxml's own tools and against poppler's renders. The file
// sorts after qvPDFUtils_test: the screen-resolution tests need a process that has had no GUI
// application yet.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "components/qvTIFFProcessor.h"
#include "platform/base/SafeFile.h"
#include "platform/qt/BmpWriter.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

class ImageExport : public qvtest::TQtPaintingTest {};

// The expected values below rest on this document: it has four pages, page 1 is A4, and its base
// name becomes the default output name. Another sample would need new expectations throughout.
const char* const kFourPages = "files/sample-pdflatex-4-pages.pdf";

// Merges stderr into the returned text because compare prints its metric there. The exit status is
// dropped: compare also returns non-zero when pictures merely differ, and a tool that fails shows
// up as text that matches no expected value.
std::string Output(const std::string& Command)
{
    std::string out;
    qvtest::RunCommand(Command + " 2>&1", &out);
    return out;
}

// The search resumes one character after the start of each match, so overlapping matches count
// too: "aa" occurs twice in "aaa".
int Count(const std::string& Text, const std::string& What)
{
    int n = 0;
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1))
        ++n;
    return n;
}

// compare prints "inf" for identical pictures, which becomes 1000 and so passes each threshold
// used here. Otherwise atof reads the leading number and ignores what follows; an error message
// has no leading number and gives 0, which fails each of them.
double Psnr(const std::string& A, const std::string& B)
{
    const std::string out = Output("compare -metric PSNR '" + A + "' '" + B + "' null:");
    return out.rfind("inf", 0) == 0 ? 1000 : std::atof(out.c_str());
}

// The bar the render tests use for two renderers of one page.
constexpr double kMinPsnr = 18;
// A mostly white page scores well on PSNR even when drawn blank: the ink has to agree as well.
constexpr double kMinInkShare = 0.9;

// A missing or unreadable file gives a null QImage and no error, so the caller's comparison has to
// catch it.
QImage Picture(const std::string& Path)
{
    return QImage(QString::fromStdString(Path));
}

// directory_iterator promises no order, so the names are sorted; expected lists must be written in
// sorted order as well. Subdirectories would be listed like files, and a missing directory throws.
std::vector<std::string> Files(const std::string& Dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The tests that read the saved file back depend on a count of 0 copying the whole source stream,
// wherever its position stands.
void SaveStream(TStream& S, const std::string& Path)
{
    TMemoryStream copy;
    copy.CopyFrom(S, 0);
    copy.SaveToFile(Path);
}

TEST_F(ImageExport, MultiPageTiffGoesStraightIntoItsFile)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"tiffinfo", "pdftoppm", "convert", "compare"}));
    // The export goes to one directory while TMPDIR points at the other, so a temporary file left
    // behind cannot be mistaken for output.
    const std::string out = qvtest::MakeTempDir(), tmp = qvtest::MakeTempDir();
    // The value is copied into a string before setenv runs, because setenv may invalidate the
    // pointer getenv returned. After that the pointer only tells whether the variable existed,
    // which decides between restoring and unsetting it.
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    TqvImageProperties props;
    props.SetxDPI(200);
    props.SetyDPI(200);
    // An empty page range means the whole document, and an empty prefix takes the file name from
    // the document.
    doc.SaveAsImage("", itMultiPageTIFF, out, "", &props);
    if (before)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    // Nothing may remain in the TMPDIR directory once the export has returned.
    EXPECT_TRUE(Files(tmp).empty());
    // Compares the whole listing, so an extra file fails as much as a missing one. It has to come
    // before the loop below, which writes its reference pictures into the same directory.
    ASSERT_EQ(Files(out), std::vector<std::string>{"sample-pdflatex-4-pages.tiff"});
    const std::string tiff = out + "/sample-pdflatex-4-pages.tiff";
    const std::string info = Output("tiffinfo '" + tiff + "'");
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 4) << info;
    EXPECT_EQ(Count(info, "Resolution: 200, 200 pixels/inch"), 4) << info;
    EXPECT_EQ(Count(info, "Compression Scheme: LZW"), 4) << info;
    // The first and last pages against poppler's TIFF of them.
    for (int page : {1, 4}) {
        const std::string ref = out + "/ref" + std::to_string(page);
        qvtest::RunCommand("pdftoppm -r 200 -tiff -singlefile -f " + std::to_string(page) + " -l " +
                           std::to_string(page) + " '" + qvtest::CorpusFile(kFourPages) + "' '" + ref + "'");
        const std::string ours = out + "/ours" + std::to_string(page) + ".png";
        // ImageMagick numbers the frames of a TIFF from 0 while pdftoppm numbers pages from 1, so
        // page 4 is frame [3].
        qvtest::RunCommand("convert '" + tiff + "[" + std::to_string(page - 1) + "]' '" + ours + "'");
        EXPECT_GE(Psnr(ours, ref + ".tif"), kMinPsnr) << "page " << page;
        // Qt reads no TIFF without its image-format plugins: the reference is compared as PNG.
        qvtest::RunCommand("convert '" + ref + ".tif' '" + ref + ".png'");
        EXPECT_TRUE(qvtest::InkAgrees(Picture(ref + ".png"), Picture(ours), kMinInkShare)) << "page " << page;
    }
}

// Colour pages go into the multi-page TIFF as rendered (encoded while the next page renders), and
// 1-bit pages through their bitmap files: either way each page holds its bitmap file's pixels, in
// page order, in the file and in a stream.
TEST_F(ImageExport, MultiPageTiffPagesHoldTheirBitmapsPixels)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    for (const bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "1-bit" : "24-bit");
        // Both depths write the same file names, so each needs a directory of its own.
        const std::string out = qvtest::MakeTempDir();
        // One property set serves the TIFF and the bitmaps: they must share resolution and depth,
        // or the pixel comparison below could not come out at zero.
        TqvImageProperties props;
        props.SetxDPI(40);
        props.SetyDPI(40);
        props.SetBMPMonochrome(mono);
        doc.SaveAsImage("", itMultiPageTIFF, out, "all", &props);
        // The prefix is used in two ways: a multi-page TIFF takes it as the whole name, all.tiff,
        // while single pages add their number, page_1.bmp to page_4.bmp.
        doc.SaveAsImage("", itBitmap, out, "page", &props);
        std::vector<std::unique_ptr<TStream>> streams;
        doc.SaveImageAsStream("", itMultiPageTIFF, &props, streams);
        ASSERT_EQ(streams.size(), 1u);
        SaveStream(*streams[0], out + "/stream.tiff");
        for (int page = 1; page <= 4; ++page) {
            const std::string bmp = out + "/page_" + std::to_string(page) + ".bmp";
            // The AE metric is the number of differing pixels, so "0" demands identical pictures,
            // and an error message from compare fails too. Frame page - 1 is held against that
            // page's own bitmap, which ties the frames to page order.
            for (const char* tiff : {"all.tiff", "stream.tiff"})
                EXPECT_EQ(Output("compare -metric AE '" + out + "/" + tiff + "[" + std::to_string(page - 1) + "]' '" +
                                 bmp + "' null:"),
                          "0")
                    << tiff << " page " << page;
        }
    }
}

TEST_F(ImageExport, FileNamesAndTheSavingEvent)
{
    QV_REQUIRE_CORPUS();
    struct TCase {
        const char* Name;
        const char* Prefix;
        // Renames page 1, skips page 2, stops at page 3 (empty: no handler).
        bool Handler;
        // In sorted order, because Files sorts what it finds.
        std::vector<std::string> Expected;
    };
    const TCase cases[] = {
        {"document name", "", false,
         {"sample-pdflatex-4-pages_Page_1.bmp", "sample-pdflatex-4-pages_Page_2.bmp",
          "sample-pdflatex-4-pages_Page_3.bmp"}},
        {"prefix", "scan", false, {"scan_1.bmp", "scan_2.bmp", "scan_3.bmp"}},
        {"handler", "", true, {"x.bmp"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = qvtest::MakeTempDir();
        // Loaded anew for each case, so a handler set in one case cannot act in another.
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
        int calls = 0;
        if (c.Handler)
            doc.OnSaving = [&](TqvObject*, AnsiString& Name, bool& Continue, bool& Skip) {
                // The handler runs once per page before the page is written. Call 1 renames page 1
                // to x.bmp, call 2 drops page 2 and call 3 ends the export before page 3 is
                // written, which leaves x.bmp alone.
                ++calls;
                // Skip has to arrive false on each call, including the third, after the second has
                // set it to true.
                EXPECT_FALSE(Skip);
                if (calls == 1)
                    Name = "x.bmp";
                else if (calls == 2)
                    Skip = true;
                else
                    Continue = false;
            };
        TqvImageProperties props;
        props.SetxDPI(10);
        props.SetyDPI(10);
        // The range ends at page 3 anyway, so three calls alone do not prove the stop; the missing
        // file for page 3 does.
        doc.SaveAsImage("1-3", itBitmap, out, c.Prefix, &props);
        EXPECT_EQ(Files(out), c.Expected);
        if (c.Handler)
            EXPECT_EQ(calls, 3);
    }
    // A document from a stream has no name; a bad range writes nothing.
    TqvPDFDocument doc;
    const Bytes bytes = qvtest::ReadFileBytes(qvtest::CorpusFile(kFourPages));
    TMemoryStream stream(bytes);
    ASSERT_TRUE(doc.LoadFromStream(stream));
    const std::string out = qvtest::MakeTempDir();
    TqvImageProperties props;
    props.SetxDPI(10);
    props.SetyDPI(10);
    // With neither a document name nor a prefix, a single page is named by its number in the
    // document, hence Page_2 although it is the only page exported. The multi-page TIFF falls back
    // to TEMP.
    doc.SaveAsImage("2", itJPEG, out, "", &props);
    doc.SaveAsImage("", itMultiPageTIFF, out, "", &props);
    EXPECT_EQ(Files(out), (std::vector<std::string>{"Page_2.jpeg", "TEMP.tiff"}));
    // The document has four pages, so page 9 is refused with an exception and not passed over in
    // silence.
    EXPECT_THROW(doc.SaveAsImage("9", itBitmap, out, "", &props), EInvalidPageError);
}

TEST_F(ImageExport, StoppedMultiPageTiffKeepsItsPages)
{
    QV_REQUIRE_CORPUS();
    const std::string out = qvtest::MakeTempDir();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    int calls = 0;
    // Continue is true for calls 1 and 2 and false for call 3, so the export stops with two pages
    // written.
    doc.OnSaving = [&](TqvObject*, AnsiString&, bool& Continue, bool&) { Continue = ++calls <= 2; };
    TqvImageProperties props;
    props.SetxDPI(20);
    props.SetyDPI(20);
    doc.SaveAsImage("", itMultiPageTIFF, out, "run", &props);
    const std::string info = Output("tiffinfo '" + out + "/run.tiff'");
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 2) << info;
    // tiffinfo's complaints are part of the text because Output merges stderr, so this checks that
    // the stopped export still closed its file as a readable TIFF.
    EXPECT_EQ(Count(info, "Error"), 0) << info;
}

TEST_F(ImageExport, BitmapsOfEveryDepth)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    struct TCase {
        // The bitmap depth follows this format unless Mono is set: the last row asks for pf24bit
        // with Mono and expects 1 bit. pfDevice comes out as 24, and pf15bit is stored in 16 bits.
        TPixelFormat Format;
        bool Mono;
        int Bits;
    };
    const TCase cases[] = {{pfDevice, false, 24}, {pf1bit, false, 1}, {pf4bit, false, 4}, {pf8bit, false, 8},
                           {pf15bit, false, 16}, {pf16bit, false, 16}, {pf24bit, false, 24}, {pf32bit, false, 32},
                           {pf24bit, true, 1}};
    // Rendered at the same 50 dpi as the files below, since the sizes are compared exactly.
    const QImage reference = doc.GetBitmap(1, 50, 50, 0);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Bits);
        const std::string out = qvtest::MakeTempDir();
        TqvImageProperties props;
        props.SetxDPI(50);
        props.SetyDPI(50);
        props.SetBMPpixelformat(c.Format);
        props.SetBMPMonochrome(c.Mono);
        doc.SaveAsImage("1", itBitmap, out, "p", &props);
        const std::string file = out + "/p_1.bmp";
        const Bytes data = qvtest::ReadFileBytes(file);
        // A BMP starts with a 14-byte file header and a 40-byte info header. More than 54 bytes
        // means there is pixel or palette data, and it keeps the fixed offsets below within the
        // buffer.
        ASSERT_GT(data.size(), 54u);
        // Bits per pixel is a little-endian 16-bit field at offset 28.
        EXPECT_EQ(data[28] | data[29] << 8, c.Bits);
        // 50 dpi: 1968.5 pixels per metre, carried as 1969 + 1.
        EXPECT_EQ(data[38] | data[39] << 8, 1970);
        // Qt's reader reads it back as the same page.
        QImage back(QString::fromStdString(file));
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), reference.size());
        // Both pictures go through PNG, which loses nothing, so compare measures what Qt read from
        // the bitmap and not ImageMagick's own BMP reader.
        const std::string ref = out + "/ref.png", ours = out + "/ours.png";
        reference.save(QString::fromStdString(ref));
        back.save(QString::fromStdString(ours));
        // Five bits a channel from 16 bits on; palettes and black and white lose more.
        EXPECT_GE(Psnr(ours, ref), c.Bits == 16 ? 30 : c.Bits > 16 ? 40 : 10);
    }
    // ImageMagick's reading of the 200 dpi header.
    const std::string out = qvtest::MakeTempDir();
    TqvImageProperties props;
    props.SetxDPI(200);
    props.SetyDPI(200);
    props.SetBMPMonochrome(true);
    doc.SaveAsImage("1", itBitmap, out, "m", &props);
    // 200 dpi is 7874.02 pixels per metre, carried as 7874 + 1 by the same rule as above, which
    // reads back as 78.75 per centimetre. The trailing 1 is the bit depth of the monochrome file.
    EXPECT_EQ(Output("identify -units PixelsPerCentimeter -format '%x %z' '" + out + "/m_1.bmp'"), "78.75 1");
}

TEST_F(ImageExport, JpegQualityGreyAndScale)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    struct TCase {
        int Quality;
        TJPEGPixelFormat Format;
        TJPEGScale Scale;
        const char* Expected;
    };
    // 72 dpi: the A4 page is 595 pixels wide.
    ASSERT_EQ(doc.GetBitmap(1, 72, 72, 0).width(), 595);
    // The first row shows that quality 0 selects a default, which reads back as 75; the other
    // qualities come back as given.
    const TCase cases[] = {{0, jf24Bit, jsFullSize, "75 sRGB 595"},
                           {35, jf24Bit, jsFullSize, "35 sRGB 595"},
                           {90, jf8Bit, jsHalf, "90 Gray 297"},
                           {60, jf24Bit, jsEighth, "60 sRGB 74"}};
    for (const TCase& c : cases) {
        const std::string out = qvtest::MakeTempDir();
        TqvImageProperties props;
        props.SetxDPI(72);
        props.SetyDPI(72);
        props.SetJPEGCompressionQuality(c.Quality);
        props.SetJPEGpixelformat(c.Format);
        props.SetJPEGScale(c.Scale);
        doc.SaveAsImage("1", itJPEG, out, "", &props);
        EXPECT_EQ(Output("identify -format '%Q %[colorspace] %w' '" + out + "/sample-pdflatex-4-pages_Page_1.jpeg'"),
                  c.Expected);
    }
}

TEST_F(ImageExport, StreamsAreAppendedOnePerPage)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    TqvImageProperties props;
    props.SetxDPI(30);
    props.SetyDPI(30);
    const std::string out = qvtest::MakeTempDir();
    // A list that already holds a stream keeps it; each page gets a new one.
    std::vector<std::unique_ptr<TStream>> list;
    list.push_back(std::make_unique<TMemoryStream>());
    doc.SaveImageAsStream("2-3", itSinglePageTIFF, &props, list);
    ASSERT_EQ(list.size(), 3u);
    // The stream that was there first must not have been written to.
    EXPECT_EQ(list[0]->GetSize(), 0);
    for (size_t i = 1; i < 3; ++i) {
        // Each new stream is handed over rewound, so a caller can read it at once.
        EXPECT_EQ(list[i]->GetPosition(), 0);
        const std::string file = out + "/s" + std::to_string(i) + ".tiff";
        SaveStream(*list[i], file);
        const std::string info = Output("tiffinfo '" + file + "'");
        EXPECT_EQ(Count(info, "TIFF Directory at offset"), 1) << info;
        EXPECT_EQ(Count(info, "Resolution: 30, 30 pixels/inch"), 1) << info;
    }
    // One stream for a multi-page TIFF; monochrome pages are Group 4.
    props.SetBMPMonochrome(true);
    std::vector<std::unique_ptr<TStream>> multi;
    // A comma lists separate pages, so "1,4" gives two directories and not four.
    doc.SaveImageAsStream("1,4", itMultiPageTIFF, &props, multi);
    ASSERT_EQ(multi.size(), 1u);
    SaveStream(*multi[0], out + "/m.tiff");
    const std::string info = Output("tiffinfo '" + out + "/m.tiff'");
    EXPECT_EQ(Count(info, "TIFF Directory at offset"), 2) << info;
    EXPECT_EQ(Count(info, "CCITT Group 4"), 2) << info;
    EXPECT_EQ(Count(info, "Bits/Sample: 1"), 2) << info;
    // Bitmaps and JPEG images in memory.
    std::vector<std::unique_ptr<TStream>> pictures;
    doc.SaveImageAsStream("1", itBitmap, &props, pictures);
    // The second call appends to the same list, so the bitmap is at index 0 and the JPEG at index
    // 1.
    doc.SaveImageAsStream("1", itJPEG, &props, pictures);
    ASSERT_EQ(pictures.size(), 2u);
    SaveStream(*pictures[0], out + "/p.bmp");
    SaveStream(*pictures[1], out + "/p.jpeg");
    EXPECT_EQ(QImage(QString::fromStdString(out + "/p.bmp")).depth(), 1);
    EXPECT_FALSE(QImage(QString::fromStdString(out + "/p.jpeg")).isNull());
}

TEST_F(ImageExport, RecordedPagesAsSvgAndAsStreams)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"xmllint", "pdftoppm", "compare"}));
    TqvPDFDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile(kFourPages)));
    const std::string out = qvtest::MakeTempDir();
    // The recorded-page type is written to disk as SVG, hence the .svg name below, and it is
    // exported without any image properties.
    doc.SaveAsImage("1", itEMF, out, "v", nullptr);
    const std::string svg = out + "/v_1.svg";
    ASSERT_TRUE(fs::exists(svg));
    // xmllint returns 0 only when the file parses as well-formed XML.
    EXPECT_EQ(qvtest::RunCommand("xmllint --noout '" + svg + "' 2>/dev/null"), 0);
    // Drawn by an SVG renderer at 144 dpi it is poppler's page.
    qvtest::RunCommand("pdftoppm -r 144 -f 1 -l 1 -singlefile -png '" + qvtest::CorpusFile(kFourPages) + "' '" + out +
                       "/ref144'");
    const QImage ref(QString::fromStdString(out + "/ref144.png"));
    ASSERT_FALSE(ref.isNull());
    QSvgRenderer renderer(QString::fromStdString(svg));
    ASSERT_TRUE(renderer.isValid());
    // The canvas takes poppler's size, and render stretches the drawing over the whole canvas, so
    // the two pictures can be compared pixel by pixel.
    QImage drawn(ref.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so the paper has to be painted before the drawing goes
    // on top.
    drawn.fill(Qt::white);
    {
        // The block ends the painter before the picture is saved and compared.
        QPainter svgPainter(&drawn);
        renderer.render(&svgPainter);
    }
    drawn.save(QString::fromStdString(out + "/svg.png"));
    EXPECT_GE(Psnr(out + "/svg.png", out + "/ref144.png"), kMinPsnr);
    EXPECT_TRUE(qvtest::InkAgrees(ref, drawn, kMinInkShare));
    // The stream is the recorded page itself: played back it is the page.
    std::vector<std::unique_ptr<TStream>> list;
    // The same image type that gave an SVG file gives a recorded page here, which PlayPageMetafile
    // can draw.
    doc.SaveImageAsStream("1", itEMF, nullptr, list);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_GT(list[0]->GetSize(), 0);
    const QImage direct = doc.GetBitmap(1, 72, 72, 0);
    QImage played(direct.size(), QImage::Format_RGB32);
    played.fill(Qt::white);
    QPainter painter(&played);
    PlayPageMetafile(&doc, &painter, list[0].get(), 0, 0, direct.width(), direct.height(), 0);
    painter.end();
    played.save(QString::fromStdString(out + "/played.png"));
    direct.save(QString::fromStdString(out + "/direct.png"));
    // Both pictures come from the same drawing code, so the bar is higher than the 18 used against
    // poppler.
    EXPECT_GE(Psnr(out + "/played.png", out + "/direct.png"), 25);
    // And the page itself is poppler's, so two blank pictures do not agree above.
    qvtest::RunCommand("pdftoppm -r 72 -f 1 -l 1 -singlefile -png '" + qvtest::CorpusFile(kFourPages) + "' '" + out +
                       "/ref72'");
    EXPECT_TRUE(qvtest::InkAgrees(Picture(out + "/ref72.png"), direct, kMinInkShare));
}

TEST_F(ImageExport, TiffProcessorRefusesWhatItCannotWrite)
{
    TqvTiffProcessor tiff;
    tiff.InitialiseTiff();
    // Two bytes that form no picture, so the refusal comes from reading the source and not from
    // the output, which is a usable memory stream.
    TMemoryStream notAnImage(Bytes{'n', 'o'});
    TMemoryStream out;
    EXPECT_THROW(tiff.CreateSinglePageTiff(&notAnImage, &out, 96, 96), EFileWriteError);
    QImage page(8, 8, QImage::Format_RGB32);
    page.fill(Qt::white);
    // A valid picture this time, which leaves the path in a directory that does not exist as the
    // only reason to fail, and with a different exception.
    TMemoryStream bmp(EncodeBmp(page));
    EXPECT_THROW(tiff.CreateSinglePageTiff(&bmp, std::string("/nonexistent-dir/x.tiff"), 96, 96), EFOpenError);
    // Nothing open: finishing is harmless.
    EXPECT_NO_THROW(tiff.SaveMultiPageTiff());
}

} // namespace
