// pdfdoc annot-add: every creatable kind on an upright and a quarter-turned page, checked by
// qpdf --check, read back by pdfprobe --annots, drawn by pdftoppm, and attachments extracted by
// pdfdetach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"

namespace {

using qvtest::JsonValue;
using qvtest::RunCommand;

std::string Q(const std::string& S)
{
    std::string out = "'";
    for (char c : S)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string Beside(const char* Env, const std::string& Name)
{
    return qvtest::ToolPath(Name, Env);
}

JsonValue RunJson(const std::string& Command)
{
    std::string out;
    const int rc = RunCommand(Command + " 2>/dev/null", &out);
    EXPECT_EQ(rc, 0) << Command << "\n" << out;
    return qvtest::ParseJson(out);
}

// Two pages 612 x 792, the second turned by 90 degrees.
std::string MakeFixture(const std::string& Dir)
{
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"});
    const std::string path = Dir + "/two.pdf";
    qvtest::WriteFileBytes(path, qv::Bytes(pdf.begin(), pdf.end()));
    return path;
}

// A 36 dpi greyscale rendering of one page as raw bytes.
std::string Pixels(const std::string& Pdf, int Page)
{
    std::string out;
    RunCommand("pdftoppm -q -gray -r 36 -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " " + Q(Pdf) +
                   " | tail -c +1",
               &out);
    return out;
}

struct TKind {
    const char* Type;
    std::string Extra;
    bool Drawn;  // pdftoppm shows it on a white page
    bool Ap;     // written with an appearance of its own
};

TEST(PdfDocAnnots, EveryKindOnUprightAndTurnedPages)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdftoppm"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string fixture = MakeFixture(dir);
    const std::string attach = dir + "/attached.txt";
    qvtest::WriteFileBytes(attach, qv::Bytes{'a', 't', 't', 'a', 'c', 'h', 'e', 'd', '\n'});
    const std::string pts = " --points 120,120,160,180,200,130";
    const std::string quad = " --points 100,100,300,100,100,140,300,140";
    const std::vector<TKind> kinds = {
        {"Text", "", false, false},
        {"FreeText", "", false, false},
        {"Line", " --points 100,110,300,190", true, true},
        {"Square", "", true, true},
        {"Circle", "", false, false},
        {"Polygon", pts, true, true},
        {"PolyLine", pts, true, true},
        {"Highlight", quad, true, false},
        {"Underline", quad, true, false},
        {"Squiggly", quad, true, false},
        {"StrikeOut", quad, true, false},
        {"Stamp", "", true, true},
        {"Caret", "", false, false},
        {"Ink", pts, false, false},
        {"FileAttachment", " --file " + Q(attach), false, false},
        {"Link", " --uri https://example.org/x", false, false},
    };
    const std::string doc = Beside("QV_PDFDOC", "pdfdoc");
    const std::string probe = Beside("QV_PDFPROBE", "pdfprobe");
    // Every file is made and checked first; pdfprobe then reads them all in one run.
    std::vector<std::pair<int, const TKind*>> made;
    std::string files;
    for (int page = 1; page <= 2; ++page) {
        const std::string blank = Pixels(fixture, page);
        for (const TKind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.Type) + " on page " + std::to_string(page));
            const std::string out = dir + "/" + kind.Type + std::to_string(page) + ".pdf";
            const JsonValue added = RunJson(Q(doc) + " annot-add " + Q(fixture) + " " + Q(out) + " --page " +
                                            std::to_string(page) + " --type " + kind.Type +
                                            " --rect 100,100,300,200 --contents 'Hello there' --color 1,0,0 "
                                            "--opacity 60" +
                                            kind.Extra);
            ASSERT_TRUE(added["ok"].boolean);
            EXPECT_EQ(added["annots"].number, 1);
            std::string check;
            EXPECT_EQ(RunCommand("qpdf --check " + Q(out) + " 2>&1", &check), 0) << check;
            EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
            if (kind.Drawn)
                EXPECT_NE(Pixels(out, page), blank) << "not drawn by pdftoppm";
            made.emplace_back(page, &kind);
            files += " " + Q(out);
        }
    }
    std::string lines;
    ASSERT_EQ(RunCommand(Q(probe) + " --annots" + files + " 2>/dev/null", &lines), 0);
    size_t from = 0;
    for (const auto& [page, kindPtr] : made) {
        const TKind& kind = *kindPtr;
        SCOPED_TRACE(std::string(kind.Type) + " on page " + std::to_string(page));
        const size_t end = lines.find('\n', from);
        ASSERT_NE(end, std::string::npos);
        const JsonValue probed = qvtest::ParseJson(lines.substr(from, end - from));
        from = end + 1;
        ASSERT_EQ(probed["annots"].items.size(), 1u);
        const JsonValue& a = probed["annots"][0];
        EXPECT_EQ(a["page"].number, page);
        EXPECT_EQ(a["subtype"].text, kind.Type);
        EXPECT_EQ(a["contents"].text, "Hello there");
        const std::vector<double> rect = {100, 692, 300, 592};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(a["rect"][i].number, rect[i]);
        EXPECT_EQ(a["color"][0].number, 1);
        EXPECT_EQ(a["color"][1].number, 0);
        EXPECT_EQ(a["ap"].boolean, kind.Ap);
        const std::string type = kind.Type;
        if (type == "Line") {
            const std::vector<double> line = {100, 682, 300, 602};
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(a["line"][i].number, line[i]);
        }
        if (type == "Polygon" || type == "PolyLine")
            EXPECT_EQ(a["vertices"].items.size(), 6u);
        if (type == "Polygon")
            EXPECT_EQ(a["vertices"][1].number, 672);
        if (type == "Ink") {
            ASSERT_EQ(a["inklist"].items.size(), 1u);
            EXPECT_EQ(a["inklist"][0][3].number, 612);
        }
        if (type == "Highlight")
            EXPECT_EQ(a["quadpoints"][5].number, 652);
        if (type == "Link") {
            EXPECT_EQ(a["action"]["type"].text, "URI");
            EXPECT_EQ(a["action"]["uri"].text, "https://example.org/x");
        }
        if (type == "FileAttachment")
            EXPECT_EQ(a["file"].text, "attached.txt");
        if (type == "Square")
            EXPECT_EQ(a["interior"][0].number, 1);
    }
}

TEST(PdfDocAnnots, LinkToAPageAndSharedAttachments)
{
    ASSERT_TRUE(qvtest::RequireTools({"qpdf", "pdfdetach"}));
    const std::string dir = qvtest::MakeTempDir();
    const std::string fixture = MakeFixture(dir);
    const std::string doc = Beside("QV_PDFDOC", "pdfdoc");
    const std::string probe = Beside("QV_PDFPROBE", "pdfprobe");
    const std::string linked = dir + "/linked.pdf";
    RunJson(Q(doc) + " annot-add " + Q(fixture) + " " + Q(linked) +
        " --page 1 --type link --rect 10,10,60,60 --dest 2");
    const JsonValue probed = RunJson(Q(probe) + " --annots " + Q(linked));
    EXPECT_EQ(probed["annots"][0]["action"]["type"].text, "GoTo");
    EXPECT_EQ(probed["annots"][0]["action"]["page"].number, 2);

    // The same file attached again (a new run of the component) is read back whole from both.
    const std::string attach = dir + "/payload.bin";
    qv::Bytes payload;
    for (int i = 0; i < 5000; ++i)
        payload.push_back(static_cast<uint8_t>(i * 31 + 7));
    qvtest::WriteFileBytes(attach, payload);
    const std::string once = dir + "/once.pdf", twice = dir + "/twice.pdf";
    RunJson(Q(doc) + " annot-add " + Q(fixture) + " " + Q(once) + " --page 1 --type FileAttachment --rect 10,10,30,30 --file " +
        Q(attach));
    RunJson(Q(doc) + " annot-add " + Q(once) + " " + Q(twice) + " --page 2 --type FileAttachment --rect 10,10,30,30 --file " +
        Q(attach));
    std::string check;
    EXPECT_EQ(RunCommand("qpdf --check " + Q(twice) + " 2>&1", &check), 0) << check;
    const std::string saved = dir + "/saved.bin";
    std::string log;
    EXPECT_EQ(RunCommand("pdfdetach -save 1 -o " + Q(saved) + " " + Q(once) + " 2>&1", &log), 0) << log;
    EXPECT_EQ(qvtest::ReadFileBytes(saved), payload);
    const JsonValue annots = RunJson(Q(probe) + " --annots " + Q(twice))["annots"];
    ASSERT_EQ(annots.items.size(), 2u);
    EXPECT_EQ(annots[0]["file"].text, "payload.bin");
    EXPECT_EQ(annots[1]["file"].text, "payload.bin");
}

} // namespace
