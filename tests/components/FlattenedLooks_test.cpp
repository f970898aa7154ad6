// Flattened corpus forms look as they did with their fields: page 1 drawn as pdfrender draws it
// (annotations as on screen, 72 dpi) before and after FlattenFormFieldsOnPage and a save, which
// qpdf accepts.
#include <gtest/gtest.h>

#include <QImage>

#include <string>

#include "components/qvPDFDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "authoring/PDFormField.h"
#include "graphics/PDPage.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;

namespace {

// A differing pixel is the render tests' (a channel more than 48 apart); flattening may change at
// most this share of a page.
constexpr double kMaxChangedShare = 0.003;

// The corpus files whose first page has fields with appearances. Left out: pdfjs-issue13003.pdf,
// whose square annotation is listed between its widgets: the fields listed after it were drawn
// above it, and as page content every field lies under every annotation.
const char* const kFormsWithAppearances[] = {
    "pdfjs-160F-2019.pdf",
    "pdfjs-annotation-tx3.pdf",
    "pdfjs-annotation_hidden_noview.pdf",
    "pdfjs-bug1669097.pdf",
    "pdfjs-bug1724918.pdf",
    "pdfjs-bug1844576.pdf",
    "pdfjs-bug1934157.pdf",
    "pdfjs-bug854315.pdf",
    "pdfjs-issue14705.pdf",
    "pdfjs-issue16067.pdf",
    "pdfjs-issue18536.pdf",
    "pdfjs-issue21068.pdf",
    "pdfjs-listbox_actions.pdf",
    "pdfjs-prefilled_f1040.pdf",
    "qpdf-annotation-no-resources.pdf",
    "qpdf-annotations-rotated-180.pdf",
    "qpdf-appearances-1-rotated.pdf",
    "qpdf-digitally-signed.pdf",
    "qpdf-fields-two-pages.pdf",
    "qpdf-need-appearances-more.pdf",
    "qpdf-need-appearances-utf8.pdf",
    "qpdf-overlay-copy-annotations-p1.pdf",
    "qpdf-overlay-copy-annotations-p6.pdf",
    "qpdf-resolved-field-conflicts.pdf",
    "qpdf-rotated-shared-annotations-2.pdf",
    "qpdf-test80b1.pdf",
    "sample-libreoffice-form.pdf",
    "sample-pdflatex-forms.pdf",
};

// Page 1 with its annotations as on screen; also counts its widgets that carry /AP.
QImage FirstPage(const std::string& File, int* Drawn = nullptr)
{
    TqvPDDocument doc;
    doc.LoadDocument(File);
    TqvPDPage* page = doc.GetPage(1);
    if (!page)
        return {};
    if (Drawn) {
        *Drawn = 0;
        for (int i = 1; i <= page->GetFormFieldCount(); ++i)
            if (TqvPDDictionary* widget = FieldDictOf(page->GetFormField(i)->GetBaseObject()))
                *Drawn += widget->LookUp("AP") != nullptr;
    }
    return qvtest::PlayRecord(qvtest::RecordPage(page, 72, 0, true, qvtest::TAnnots::Screen));
}

class FlattenedLooks : public qvtest::TQtPaintingTest {};

TEST_F(FlattenedLooks, CorpusFormsLookAsBefore)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string dir = qvtest::MakeTempDir();
    for (const char* name : kFormsWithAppearances) {
        SCOPED_TRACE(name);
        const std::string file = qvtest::CorpusFile(std::string("files/") + name), flat = dir + "/flat.pdf";
        int drawn = 0;
        const QImage before = FirstPage(file, &drawn);
        EXPECT_GT(drawn, 0) << "no widget with an appearance on page 1";
        {
            TqvPDFDocument doc;
            doc.LoadFromFile(file);
            doc.FlattenFormFieldsOnPage("");
            EXPECT_EQ(doc.GetFormFieldCount(), 0);
            doc.SaveToFile(flat, false, false);
        }
        std::string report;
        EXPECT_TRUE(qvtest::QpdfCheckClean(flat, "", &report)) << report;
        const QImage after = FirstPage(flat);
        ASSERT_FALSE(before.isNull());
        ASSERT_FALSE(after.isNull());
        EXPECT_LE(qvtest::DifferShare(before, after), kMaxChangedShare);
    }
}

} // namespace
