// Page geometry, document properties and form-field numbering of the document component.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <sstream>
#include <string>

#include "components/qvPDFDoc.h"
#include "support/TestSupport.h"

namespace {

using namespace qv;

// Box numbers stay in the order pdfinfo prints them: left, lower y, right, upper y. A figure whose
// line is missing from the report stays zero.
struct PdfinfoPage {
    double w = 0, h = 0;
    int rot = 0;
    double media[4] = {0, 0, 0, 0};
    double crop[4] = {0, 0, 0, 0};
};

// Runs pdfinfo over pages 1 to Pages and sorts its report lines into a vector where page n sits at
// index n - 1. Lines matching none of the three patterns are skipped.
std::vector<PdfinfoPage> Pdfinfo(const std::string& File, int Pages)
{
    std::string out;
    // Giving -f and -l makes pdfinfo print its size, rotation and box lines per page with a "Page
    // n" prefix, which the patterns below rely on.
    qvtest::RunCommand("pdfinfo -box -f 1 -l " + std::to_string(Pages) + " '" + File + "' 2>/dev/null", &out);
    std::vector<PdfinfoPage> pages(static_cast<size_t>(Pages));
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int n = 0, rot = 0;
        // The %31 width below leaves one byte of this buffer for the terminator.
        char what[32] = {0};
        double a = 0, b = 0, c = 0, d = 0;
        // sscanf returns the number of values converted, so the literal words pick the line type:
        // on a "rot:" line this pattern stops after the page number and returns 1, not 3. A blank
        // in the pattern matches any run of blanks, which absorbs pdfinfo's column padding. The
        // range test on n protects the index.
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &n, &a, &b) == 3 && n >= 1 && n <= Pages) {
            pages[n - 1].w = a;
            pages[n - 1].h = b;
        } else if (std::sscanf(line.c_str(), "Page %d rot: %d", &n, &rot) == 2 && n >= 1 && n <= Pages) {
            pages[n - 1].rot = rot;
        } else if (std::sscanf(line.c_str(), "Page %d %31[A-Za-z]: %lf %lf %lf %lf", &n, what, &a, &b, &c, &d) == 6 &&
                   n >= 1 && n <= Pages) {
            // Bleed, trim and art box lines fit the same pattern; they get a null target and are
            // dropped.
            double* box = std::string(what) == "MediaBox" ? pages[n - 1].media
                          : std::string(what) == "CropBox" ? pages[n - 1].crop
                                                           : nullptr;
            if (box) {
                box[0] = a, box[1] = b, box[2] = c, box[3] = d;
            }
        }
    }
    return pages;
}

TEST(DocumentGeometry, BoxesAndRotationAgreeWithPdfinfo)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("pdfinfo"));
    for (const char* name : {"files/sample-habibi-rotated.pdf", "files/pdfjs-rotation.pdf", "files/sample-pdflatex-4-pages.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::CorpusFile(name);
        TqvPDFDocument doc;
        ASSERT_TRUE(doc.LoadFromFile(file));
        // At most four pages are compared per file, while the invalid page checks after the loop
        // use the full count.
        const int count = std::min(doc.GetPageCount(), 4);
        const std::vector<PdfinfoPage> expected = Pdfinfo(file, count);
        for (int p = 1; p <= count; ++p) {
            SCOPED_TRACE(p);
            const PdfinfoPage& e = expected[static_cast<size_t>(p - 1)];
            EXPECT_EQ(doc.GetPageRotate(p), e.rot);
            // The argument order differs between the calls: the media box takes the unit first,
            // the crop box and page size take the page first.
            const TqvRect media = doc.GetPageMediaBox(muPoints, p);
            // pdfinfo prints boxes to two decimals, so rounding alone can move a value by 0.005.
            // Top is matched with the lower y, the second number printed.
            EXPECT_NEAR(media.Left, e.media[0], 0.006);
            EXPECT_NEAR(media.Top, e.media[1], 0.006);
            EXPECT_NEAR(media.Right, e.media[2], 0.006);
            EXPECT_NEAR(media.Bottom, e.media[3], 0.006);
            // A page without its own crop box answers zeros; pdfinfo shows the media box then.
            const TqvRect crop = doc.GetPageCropBox(p, muPoints);
            if (crop.Right != 0 || crop.Bottom != 0) {
                EXPECT_NEAR(crop.Left, e.crop[0], 0.006);
                EXPECT_NEAR(crop.Right, e.crop[2], 0.006);
            }
            const TqvPageSize size = doc.GetPageSize(p, muPoints);
            // pdfinfo reports the size before rotation, whereas GetPageSize answers it as
            // displayed. A 595 x 842 page turned by 90 must therefore give a width of 842.
            const bool turned = e.rot == 90 || e.rot == 270;
            EXPECT_NEAR(size.Width, turned ? e.h : e.w, 0.01);
            EXPECT_NEAR(size.Height, turned ? e.w : e.h, 0.01);
            // Other units are the points converted once.
            const TqvRect inches = doc.GetPageMediaBox(muInches, p);
            // An inch is 72 points, so a right edge of 612 gives 8.5.
            EXPECT_DOUBLE_EQ(inches.Right, media.Right / 72);
        }
        // Page numbers start at 1, which makes 0 and count + 1 the nearest invalid values on
        // either side.
        EXPECT_THROW(doc.GetPageRotate(0), EInvalidPageError);
        EXPECT_THROW(doc.GetPageCropBox(doc.GetPageCount() + 1, muPoints), EInvalidPageError);
        try {
            doc.GetPageSize(doc.GetPageCount() + 1, muPoints);
        } catch (const EInvalidPageError& ex) {
            // The message carries the number asked for: a four-page file gives "Invalid page
            // number (5)".
            EXPECT_EQ(std::string(ex.what()), "Invalid page number (" + std::to_string(doc.GetPageCount() + 1) + ")");
        }
    }
    // Without a loaded document the page queries answer neutral values, -1 for rotation and 0 for
    // width, where a loaded one throws for a bad page.
    TqvPDFDocument empty;
    EXPECT_EQ(empty.GetPageCount(), 0);
    EXPECT_EQ(empty.GetPageRotate(1), -1);
    EXPECT_EQ(empty.GetPageSize(1, muPoints).Width, 0);
    EXPECT_FALSE(empty.GetIsOwner());
    EXPECT_TRUE(empty.GetCMapPath().empty());
}

TEST(DocumentProperties, ModesVersionInfoAndMetadata)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    // Before loading there is a default version but no information object, so GetDocInfo may be
    // dereferenced once a load has succeeded and not earlier.
    EXPECT_EQ(doc.GetPDFVersion(), pvPDF10);
    EXPECT_EQ(doc.GetDocInfo(), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/sample-output_with_metadata_pymupdf.pdf")));
    doc.SetPageMode(qvCstPDFDoc::pmUseOutlines);
    EXPECT_EQ(doc.GetPageMode(), qvCstPDFDoc::pmUseOutlines);
    doc.SetPageLayout(qvCstPDFDoc::plTwoColumnLeft);
    EXPECT_EQ(doc.GetPageLayout(), qvCstPDFDoc::plTwoColumnLeft);
    doc.SetPDFVersion(pvPDF16);
    EXPECT_EQ(doc.GetPDFVersion(), pvPDF16);
    doc.GetDocInfo()->SetTitle(u"A");
    EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"A");

    // Written and read back through a save.
    const std::string out = qvtest::MakeTempDir() + "/props.pdf";
    doc.SaveToFile(out, false, true);
    // The getters are asked on the same object after SaveToFile, and GetDocInfo is fetched afresh
    // instead of being kept from before the save.
    EXPECT_EQ(doc.GetPageMode(), qvCstPDFDoc::pmUseOutlines);
    EXPECT_EQ(doc.GetPageLayout(), qvCstPDFDoc::plTwoColumnLeft);
    EXPECT_EQ(doc.GetPDFVersion(), pvPDF16);
    EXPECT_EQ(doc.GetDocInfo()->GetTitle(), u"A");

    // XMP packet as an XML document of the caller's.
    TqvPDFDocument meta;
    ASSERT_TRUE(meta.LoadFromFile(qvtest::CorpusFile("files/sample-pdflatex-4-pages.pdf")));
    if (!meta.GetXMLMetaData().empty()) {
        const std::unique_ptr<pugi::xml_document> xml = meta.GetMetaDataXMLDocument();
        EXPECT_TRUE(xml->first_child());
    }
    TqvPDFDocument bare;
    ASSERT_TRUE(bare.LoadFromFile(qvtest::CorpusFile("files/sample-minimal-document.pdf")));
    // The message is compared as well as the type, hence the try block; ADD_FAILURE reports a call
    // that returns normally.
    try {
        bare.GetMetaDataXMLDocument();
        ADD_FAILURE() << "no packet, no document";
    } catch (const EPDFException& e) {
        EXPECT_STREQ(e.what(), "Unable to Load XML Document.");
    }
}

TEST(DocumentProperties, FormFieldsAreNumberedOverAllPages)
{
    QV_REQUIRE_CORPUS();
    TqvPDFDocument doc;
    EXPECT_EQ(doc.GetFormFieldCount(), 0);
    EXPECT_EQ(doc.GetFormFieldValues(), nullptr);
    ASSERT_TRUE(doc.LoadFromFile(qvtest::CorpusFile("files/qpdf-fields-two-pages.pdf")));
    const int count = doc.GetFormFieldCount();
    // More than one field is needed for the numbering checks below to mean anything.
    ASSERT_GT(count, 1);
    const auto values = doc.GetFormFieldValues();
    ASSERT_EQ(values->size(), static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        const WideString line = (*values)[static_cast<size_t>(n - 1)];
        // A line reads "name=value" and is cut at its first equals sign. Without one, find gives
        // npos and substr keeps the whole line.
        const WideString name = line.substr(0, line.find(u'='));
        // The first field of a name answers for it.
        const int first = doc.GetFieldIndexOf(name);
        // If fields 1 and 3 share a name, asking at n = 3 answers 1, so the result may be below n
        // but not above it.
        EXPECT_GE(first, 1);
        EXPECT_LE(first, n);
    }
    // Since numbering starts at 1, 0 is free to mean "not found". A number past the end reads as
    // not read-only instead of throwing.
    EXPECT_EQ(doc.GetFieldIndexOf(u"no such field"), 0);
    EXPECT_FALSE(doc.IsFormFieldReadOnly(count + 1));
}

} // namespace
