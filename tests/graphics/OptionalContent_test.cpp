// Optional content: groups off in the document's default configuration hide what they mark,
// whether marked-content sequences or XObjects carry them, and membership dictionaries combine
// groups by policy or expression.
#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "support/PaintingTest.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

namespace {

class OptionalContent : public qvtest::TQtPaintingTest {};

// A 100 × 100 page: group 5 is on and group 6 off by Config; the properties /P0 are Props, the
// form /X (a blue square on the right) is marked with XOC; Content draws.
QImage Render(const std::string& Config, const std::string& Props, const std::string& XOC, const std::string& Content)
{
    const std::string form = "0 0 1 rg 50 0 50 50 re f";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D " + Config + " >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Properties << /P0 " + Props + " >> /XObject << /X 7 0 R >> >> >>",
        "<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream",
        "<< /Type /OCG /Name (on) >>",
        "<< /Type /OCG /Name (off) >>",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + (XOC.empty() ? "" : "/OC " + XOC) +
            " /Length " + std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream",
    };
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string file = qvtest::MakeTempDir() + "/oc.pdf";
    qvtest::WriteFileBytes(file, qv::Bytes(pdf.begin(), pdf.end()));
    qv::TqvPDDocument doc;
    doc.LoadDocument(file);
    return qvtest::PlayRecord(qvtest::RecordPage(doc.GetPage(1), 72));
}

bool Painted(const QImage& Image, int X, int Y)
{
    return qGreen(Image.pixel(X, 99 - Y)) < 128;
}

TEST_F(OptionalContent, MembershipDecidesWhatMarkedContentShows)
{
    const std::string offSix = "<< /OFF [6 0 R] >>";
    const struct {
        std::string Config, Props;
        bool Shows;
    } cases[] = {
        {offSix, "5 0 R", true},
        {offSix, "6 0 R", false},
        {"<< /BaseState /OFF /ON [5 0 R] >>", "5 0 R", true},
        {"<< /BaseState /OFF /ON [5 0 R] >>", "6 0 R", false},
        {"<< /ON [6 0 R] >>", "6 0 R", true},
        {offSix, "<< /Type /OCMD /OCGs [5 0 R 6 0 R] >>", true},
        {offSix, "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>", false},
        {offSix, "<< /Type /OCMD /OCGs 6 0 R /P /AnyOff >>", true},
        {offSix, "<< /Type /OCMD /OCGs [5 0 R] /P /AllOff >>", false},
        {offSix, "<< /Type /OCMD /OCGs [] >>", true},
        {offSix, "<< /Type /OCMD /VE [/And 5 0 R [/Not 6 0 R]] /OCGs 6 0 R >>", true},
        {offSix, "<< /Type /OCMD /VE [/Or 6 0 R [/Not 5 0 R]] >>", false},
        // Not a group or membership: it shows.
        {offSix, "42", true},
    };
    for (const auto& c : cases) {
        // Red on the left inside the sequence, green on the right after it.
        const QImage image = Render(c.Config, c.Props, "",
                                    "/OC /P0 BDC 1 0 0 rg 0 0 50 100 re f EMC 0 1 0 rg 50 0 50 100 re f");
        ASSERT_FALSE(image.isNull()) << c.Props;
        EXPECT_EQ(Painted(image, 25, 50), c.Shows) << c.Config << " " << c.Props;
        EXPECT_FALSE(Painted(image, 75, 50)) << "after EMC (green) " << c.Props;
        EXPECT_EQ(qRed(image.pixel(75, 50)), 0) << c.Props;
    }
}

TEST_F(OptionalContent, HiddenContentKeepsItsEffectsButPaintsNothing)
{
    const std::string config = "<< /OFF [6 0 R] >>";
    // A form marked with the hidden group draws nothing; marked with the other it draws.
    EXPECT_FALSE(Painted(Render(config, "6 0 R", "6 0 R", "/X Do"), 75, 25));
    EXPECT_TRUE(Painted(Render(config, "6 0 R", "5 0 R", "/X Do"), 75, 25));
    // Inside hidden content a clip still applies; nested sequences end
    // in order, and an unmatched EMC changes nothing.
    const QImage image = Render(config, "6 0 R",
                                "", "/OC /P0 BDC /Span BMC 0 0 50 100 re W n EMC EMC EMC "
                                    "1 0 0 rg 0 0 100 100 re f /X Do");
    EXPECT_TRUE(Painted(image, 25, 50));
    EXPECT_FALSE(Painted(image, 75, 75));
    EXPECT_FALSE(Painted(image, 75, 25));
}

} // namespace
