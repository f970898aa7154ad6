// Pictures across the pages of a document: one that many pages draw alike is decoded once and
// drawn from the document's picture cache exactly as a fresh decoding draws it (stencils in the
// colour each page paints them, each shown size its own), an object changed in memory is
// decoded anew, the cache stays within its bounds, and the decoders of a drawn picture give back
// their memory once it is drawn, whatever read them and however far.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/FileStream.h"
#include "core/PDBaseDoc.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"
#include "filters/FlateStream.h"
#include "graphics/DecodedImageCache.h"
#include "graphics/PDImageDevice.h"
#include "platform/base/RtlStreams.h"
#include "support/FilterSupport.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

class DecodedImages : public qvtest::TQtPaintingTest {};

std::string FlateStreamObject(const std::string& Dict, const std::string& Samples)
{
    const Bytes packed = qvtest::ZlibCompress(Bytes(Samples.begin(), Samples.end()), 9);
    return "<< " + Dict + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) + " >>\nstream\n" +
           std::string(packed.begin(), packed.end()) + "\nendstream";
}

// Rows of W pixels of Comps samples, a gradient that differs each way.
std::string Samples(int W, int H, int Comps, int Seed = 0)
{
    std::string s;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int c = 0; c < Comps; ++c)
                s += char((x * 7 + y * 13 + c * 50 + Seed) & 0xFF);
    return s;
}

// Pages of 100 x 100 points; Contents[i] is page i's content, its /XObject resources
// Resources[i] (names of the objects after the pages); Extra are objects 3 + 2 * pages on.
std::unique_ptr<TqvPDDocument> LoadPages(const std::vector<std::string>& Contents,
                                         const std::vector<std::string>& Resources,
                                         const std::vector<std::string>& Extra)
{
    const size_t pages = Contents.size();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (size_t i = 0; i < pages; ++i)
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " /MediaBox [0 0 100 100] >>");
    for (size_t i = 0; i < pages; ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + Resources[i] +
                          " >> >> /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(Contents[i].size()) + " >>\nstream\n" + Contents[i] +
                          "\nendstream");
    }
    objects.insert(objects.end(), Extra.begin(), Extra.end());
    const std::string pdf = qvtest::PdfOfObjects(objects);
    auto doc = std::make_unique<TqvPDDocument>();
    doc->LoadDocument(new TMemoryStream(Bytes(pdf.begin(), pdf.end())), false, true);
    return doc;
}

// The page as pdfrender records it: pictures at the pixels they are shown on.
std::vector<uint8_t> Record(TqvPDDocument& Doc, int Page, double Dpi = 72)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    device.SetImagesAtFrameResolution(true);
    Doc.DisplayPage(&device, Page, Dpi, Dpi, 0, true, true, false, false);
    return out.Data();
}

// The same page decoded afresh, nothing taken from the cache.
std::vector<uint8_t> FreshRecord(TqvPDDocument& Doc, int Page, double Dpi = 72)
{
    Doc.ForgetDecodedImages();
    return Record(Doc, Page, Dpi);
}

TqvFlateStream* FlateOf(TqvPDDocument& Doc, uint32_t Number)
{
    TqvPDBaseObject* object = Doc.GetBaseDoc()->GetObject(Number);
    if (!object || !object->IsStream())
        return nullptr;
    return dynamic_cast<TqvFlateStream*>(static_cast<TqvPDStream*>(object)->GetStream());
}

} // namespace

// Six pages show one 64 x 48 picture small, a seventh a stencil in red and in blue: the picture
// is decoded once for all six and each stencil colour once; every page draws from the cache what
// a fresh decoding draws, and another shown size is decoded for itself.
TEST_F(DecodedImages, PictureSharedByPagesIsDecodedOnce)
{
    const std::string draw = "q 30 0 0 20 10 10 cm /Im Do Q";
    const std::string stencil = "q 1 0 0 rg 30 0 0 30 0 0 cm /St Do Q q 0 0 1 rg 30 0 0 30 50 50 cm /St Do Q";
    std::vector<std::string> contents(6, draw), resources(6, "/Im 17 0 R");
    contents.push_back(stencil);
    resources.push_back("/St 18 0 R");
    const std::string mask = Samples(2, 16, 1);  // 16 x 16 one-bit rows, two bytes each
    auto doc = LoadPages(contents, resources,
                         {FlateStreamObject("/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace "
                                            "/DeviceRGB /BitsPerComponent 8",
                                            Samples(64, 48, 3)),
                          FlateStreamObject("/Type /XObject /Subtype /Image /Width 16 /Height 16 /ImageMask true",
                                            mask)});
    ASSERT_EQ(doc->GetPageCount(), 7);
    TqvDecodedImageCache& cache = doc->DecodedImages();
    const std::vector<uint8_t> first = Record(*doc, 1);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetHits(), 0u);
    for (int page = 2; page <= 6; ++page)
        EXPECT_EQ(Record(*doc, page), first) << page;
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetHits(), 5u);

    // A stencil is kept once per colour it is painted in, and drawn in that colour again.
    const std::vector<uint8_t> stencils = Record(*doc, 7);
    EXPECT_EQ(cache.GetCount(), 3u);
    EXPECT_EQ(Record(*doc, 7), stencils);
    EXPECT_EQ(cache.GetHits(), 7u);
    EXPECT_EQ(FreshRecord(*doc, 7), stencils);

    // Twice the resolution shows the picture on more pixels: decoded for that size.
    ASSERT_TRUE(Record(*doc, 1, 144) == FreshRecord(*doc, 1, 144));
    EXPECT_EQ(Record(*doc, 2, 144), FreshRecord(*doc, 2, 144));
    EXPECT_EQ(FreshRecord(*doc, 1), first);

    // The pictures go with the document's objects.
    doc->CloseDocument();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// A page that shows the top of a picture only (the rest lies below the page) makes those rows
// alone, and the document keeps them apart from the whole picture, which another page shows whole;
// a part serves a page that shows fewer rows, and once made, the whole picture serves the first
// page too. Each page draws what a fresh decoding draws.
TEST_F(DecodedImages, PicturesShownInPartAreKeptApartFromWholeOnes)
{
    auto doc = LoadPages({"q 100 0 0 100 0 -70 cm /Im Do Q", "q 100 0 0 100 0 0 cm /Im Do Q",
                          "q 100 0 0 100 0 -85 cm /Im Do Q"},
                         {"/Im 9 0 R", "/Im 9 0 R", "/Im 9 0 R"},
                         {FlateStreamObject("/Type /XObject /Subtype /Image /Width 200 /Height 200 /ColorSpace "
                                            "/DeviceRGB /BitsPerComponent 8",
                                            Samples(200, 200, 3))});
    ASSERT_EQ(doc->GetPageCount(), 3);
    TqvDecodedImageCache& cache = doc->DecodedImages();
    const std::vector<uint8_t> top = Record(*doc, 1, 144);
    EXPECT_EQ(cache.GetCount(), 1u);
    // A third of 200 x 200 pixels (of four bytes), and a few rows more.
    EXPECT_LT(cache.GetBytes(), uint64_t(200) * 90 * 4);
    const QImage topPlayed = qvtest::PlayRecord(top);
    // Fewer rows shown: drawn from the part kept.
    const std::vector<uint8_t> fewer = Record(*doc, 3, 144);
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_EQ(cache.GetHits(), 1u);
    EXPECT_EQ(qvtest::PlayRecord(FreshRecord(*doc, 3, 144)), qvtest::PlayRecord(fewer));
    EXPECT_EQ(qvtest::PlayRecord(FreshRecord(*doc, 1, 144)), topPlayed);
    const std::vector<uint8_t> whole = Record(*doc, 2, 144);
    EXPECT_EQ(cache.GetCount(), 2u);
    EXPECT_EQ(qvtest::PlayRecord(whole), qvtest::PlayRecord(FreshRecord(*doc, 2, 144)));
    const uint64_t hits = cache.GetHits();
    EXPECT_EQ(qvtest::PlayRecord(Record(*doc, 1, 144)), topPlayed);
    EXPECT_EQ(cache.GetHits(), hits + 1);
}

// An image object whose dictionary or data changes in memory is not drawn from what was decoded
// before: the next page shows the change, and a changed object is not kept.
TEST_F(DecodedImages, ChangedPictureIsDecodedAgain)
{
    const std::string draw = "q 30 0 0 20 10 10 cm /Im Do Q";
    auto doc = LoadPages({draw, draw, draw}, {"/Im 9 0 R", "/Im 9 0 R", "/Im 9 0 R"},
                         {FlateStreamObject("/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace "
                                            "/DeviceGray /BitsPerComponent 8",
                                            Samples(64, 48, 1))});
    TqvDecodedImageCache& cache = doc->DecodedImages();
    const std::vector<uint8_t> before = Record(*doc, 1);
    ASSERT_EQ(cache.GetCount(), 1u);
    // /Decode [1 0]: the picture in negative.
    auto* image = static_cast<TqvPDStream*>(doc->GetBaseDoc()->GetObject(9));
    auto negative = std::make_unique<TqvPDArray>(nullptr);
    negative->Add(std::make_unique<TqvPDInteger>(1));
    negative->Add(std::make_unique<TqvPDInteger>(0));
    image->Dict()->SetKeyValue("Decode", std::move(negative));
    const std::vector<uint8_t> changed = Record(*doc, 2);
    EXPECT_NE(changed, before);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetHits(), 0u);
    EXPECT_EQ(Record(*doc, 3), changed);
    EXPECT_EQ(cache.GetHits(), 0u);
    EXPECT_EQ(FreshRecord(*doc, 2), changed);
}

// However many pictures a document shows, the cache keeps at most its count and bytes (the
// newest first); a picture larger than its share is not kept, and one handed out stays whole.
TEST(DecodedImageCache, StaysWithinItsBounds)
{
    TqvDecodedImageCache cache;
    TqvPDDictionary source(nullptr);
    auto picture = [](int W, int H) {
        auto p = std::make_shared<TqvDecodedImage>();
        p->Bitmap.Allocate(W, H, 8);
        p->FullRows = H;
        return p;
    };
    TqvDecodedImageCache::TKey key;
    key.Number = 1;
    const auto first = picture(1024, 1024);
    cache.Add(key, &source, first);
    for (uint32_t n = 2; n <= 40; ++n) {
        key.Number = n;
        cache.Add(key, &source, picture(1024, 1024));
        EXPECT_LE(cache.GetBytes(), TqvDecodedImageCache::kMaxBytes);
    }
    EXPECT_LT(cache.GetCount(), 40u);
    key.Number = 1;
    EXPECT_EQ(cache.Find(key, &source), nullptr);
    EXPECT_EQ(first->Bitmap.Height(), 1024);
    key.Number = 40;
    EXPECT_NE(cache.Find(key, &source), nullptr);
    // Small pictures: the count bounds them.
    for (uint32_t n = 100; n < 100 + 2 * TqvDecodedImageCache::kMaxImages; ++n) {
        key.Number = n;
        cache.Add(key, &source, picture(4, 4));
    }
    EXPECT_EQ(cache.GetCount(), TqvDecodedImageCache::kMaxImages);
    // Another object under a kept number is not answered for it.
    TqvPDDictionary other(nullptr);
    EXPECT_EQ(cache.Find(key, &other), nullptr);
    key.Number = 7000;
    cache.Add(key, &source, picture(8192, 2049));
    EXPECT_EQ(cache.Find(key, &source), nullptr);
}

// Pictures in Flate data read only as far as their rows (data with bytes to spare, PNG
// predictors, soft masks): once a page is drawn, no decoder of theirs holds its window and
// tables, which would otherwise stay with the document's stream objects for good.
TEST_F(DecodedImages, DecodersGiveBackTheirMemoryOnceDrawn)
{
    const std::string head = "/Type /XObject /Subtype /Image /Width 40 /Height 40 /BitsPerComponent 8 ";
    // PNG rows, each tagged None.
    const std::string rgb = Samples(40, 40, 3);
    std::string predicted;
    for (int y = 0; y < 40; ++y)
        predicted += char(0) + rgb.substr(size_t(y) * 120, 120);
    std::vector<std::string> contents, resources;
    const std::vector<std::string> objects = {
        FlateStreamObject(head + "/ColorSpace /DeviceRGB", Samples(40, 40, 3)),
        FlateStreamObject(head + "/ColorSpace /DeviceRGB", Samples(40, 40, 3) + std::string(5000, 'x')),
        FlateStreamObject(head + "/ColorSpace /DeviceRGB /DecodeParms << /Predictor 15 /Colors 3 /Columns 40 >>",
                          predicted),
        FlateStreamObject(head + "/ColorSpace /DeviceRGB /SMask 99 0 R", Samples(40, 40, 3, 1)),
        FlateStreamObject(head + "/ColorSpace /DeviceGray", Samples(40, 40, 1, 2)),
    };
    // The pictures are objects 3 + 2 * pages on; the soft mask is the last of them.
    const int pages = int(objects.size()) - 1;
    std::vector<std::string> extra = objects;
    const uint32_t first = uint32_t(3 + 2 * pages), softMask = first + uint32_t(pages);
    for (int p = 0; p < pages; ++p) {
        contents.push_back("q 40 0 0 40 10 10 cm /Im Do Q");
        resources.push_back("/Im " + std::to_string(first + uint32_t(p)) + " 0 R");
    }
    extra[3] = FlateStreamObject(head + "/ColorSpace /DeviceRGB /SMask " + std::to_string(softMask) + " 0 R",
                                 Samples(40, 40, 3, 1));
    auto doc = LoadPages(contents, resources, extra);
    ASSERT_EQ(doc->GetPageCount(), pages);
    for (int p = 1; p <= pages; ++p) {
        ASSERT_FALSE(Record(*doc, p).empty());
        for (uint32_t n = first; n <= softMask; ++n) {
            TqvFlateStream* flate = FlateOf(*doc, n);
            ASSERT_NE(flate, nullptr) << n;
            EXPECT_FALSE(flate->GetFlateDecoder()->HoldsBuffers()) << "page " << p << ", object " << n;
        }
    }
    // Read from the cache or decoded again, they draw as before.
    const std::vector<uint8_t> masked = Record(*doc, 4);
    EXPECT_EQ(FreshRecord(*doc, 4), masked);
    EXPECT_FALSE(FlateOf(*doc, first + 3)->GetFlateDecoder()->HoldsBuffers());
}

// Loaded by its file name, a document reads its objects from the file as they are needed; once a
// page is drawn, neither its content nor its picture holds a decoder's window or a file buffer,
// which would otherwise stay with every page of a long document.
TEST_F(DecodedImages, APageReadFromItsFileKeepsNoBuffersOnceDrawn)
{
    const std::string pdf = qvtest::PdfOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im 5 0 R >> >> /Contents 4 0 R >>",
        FlateStreamObject("", "q 40 0 0 40 10 10 cm /Im Do Q " + std::string(600, ' ')),
        FlateStreamObject("/Type /XObject /Subtype /Image /Width 40 /Height 40 /BitsPerComponent 8 "
                          "/ColorSpace /DeviceRGB",
                          Samples(40, 40, 3)),
    });
    const std::string path = qvtest::MakeTempDir() + "/page.pdf";
    qvtest::WriteFileBytes(path, Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(path);
    ASSERT_EQ(doc.GetPageCount(), 1);
    const std::vector<uint8_t> drawn = Record(doc, 1);
    ASSERT_FALSE(drawn.empty());
    for (uint32_t n : {4u, 5u}) {
        TqvFlateStream* flate = FlateOf(doc, n);
        ASSERT_NE(flate, nullptr) << n;
        EXPECT_FALSE(flate->GetFlateDecoder()->HoldsBuffers()) << "object " << n;
        auto* window = dynamic_cast<TqvFileStream*>(flate->GetBaseStream());
        ASSERT_NE(window, nullptr) << "object " << n << " is not read from the file";
        EXPECT_FALSE(window->HoldsBuffer()) << "object " << n;
    }
    // Drawn again, the page reads its streams afresh and shows the same.
    EXPECT_EQ(Record(doc, 1), drawn);
}
