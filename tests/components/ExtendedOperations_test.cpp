// Operations of the extended document component beyond pages, tagged text and search and
// replace, read back with independent tools: XMP properties (pdfinfo -meta, xmllint), attachments
// saved as new files only (pdfdetach), blank pages (pdfinfo -box), font embedding (pdffonts),
// marked-up runs placed side by side and replaced text at its hits (pdftotext -bbox).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/ConvertError.h"
#include "platform/base/XmlNodes.h"
#include "authoring/PDSquareAnnot.h"
#include "support/CanvasSupport.h"
#include "support/PDObjectsSupport.h"
#include "support/PdfFixtures.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr const char* kFourPages = "files/sample-pdflatex-4-pages.pdf";
constexpr const char* kWithMetadata = "files/sample-crazyones-pdfa.pdf";
// Indexes 0 and 2 are relied on by position: the tests expect entry 2 to carry the dc prefix with
// its purl.org namespace and entry 0 the pdf prefix. Reordering the schema table breaks them.
const TqvXMPSchema& kDublinCore = kCustomInfoSchemas[2];

// The load's result is not passed on, so a test that depends on it asserts GetIsLoaded or the page
// count itself. The unit is set to points so that the coordinates and sizes a test passes are PDF
// points.
std::unique_ptr<TqvPDFDocument> LoadBytes(const std::string& Pdf)
{
    auto doc = std::make_unique<TqvPDFDocument>();
    TMemoryStream stream(Bytes(Pdf.begin(), Pdf.end()));
    doc->LoadFromStream(stream);
    doc->SetMeasurementUnit(muPoints);
    return doc;
}

std::unique_ptr<TqvPDFDocument> LoadCorpus(const std::string& Relative)
{
    auto doc = std::make_unique<TqvPDFDocument>();
    doc->LoadFromFile(CorpusFile(Relative));
    doc->SetMeasurementUnit(muPoints);
    return doc;
}

// The qpdf check uses EXPECT, so a damaged file fails the test but the path still comes back and
// the caller's own checks run as well, which helps to tell what went wrong.
std::string SaveDoc(TqvCustomPDFDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    Doc.SaveToFile(out, false, false);
    std::string report;
    EXPECT_TRUE(QpdfCheckClean(out, "", &report)) << report;
    return out;
}

// A folder that cannot be opened gives an empty set, the same as an empty folder. Symbolic links
// are listed by their own name and not followed. The set makes comparisons independent of the
// order in which readdir returns entries.
std::set<std::string> FilesIn(const std::string& Dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(Dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

std::string ReadText(const std::string& Path)
{
    const Bytes b = ReadFileBytes(Path);
    return std::string(b.begin(), b.end());
}

// The element children of Node named Name (qualified).
std::vector<TXmlNode> ChildrenNamed(TXmlNode Node, const std::string& Name)
{
    // Looks at direct children only and keeps document order, so callers can index the result and
    // also notice an element that landed at the wrong depth.
    std::vector<TXmlNode> out;
    for (int i = 0; i < Node.ChildCount(); ++i)
        if (Node.Child(i).NodeName() == Name)
            out.push_back(Node.Child(i));
    return out;
}

// ---- XMP properties ----

TEST(XMPProperty, DefaultPacketGetsOneDescriptionPerNamespaceInsideRdf)
{
    // An empty packet asks for the default one. Each result is fed into the next call, so the
    // third packet holds all three properties.
    const AnsiString first = XMPWithProperty("", kDublinCore, "Rights", "Open");
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(first.rfind("<?xpacket begin=''", 0), 0u) << first;
    EXPECT_NE(first.find("<?xpacket end='w'?>"), std::string::npos) << first;
    const AnsiString second = XMPWithProperty(first, kDublinCore, "Source", "Here");
    const AnsiString third = XMPWithProperty(second, kCustomInfoSchemas[0], "Keywords", "k");

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadPacket(Bytes(third.begin(), third.end()))) << third;
    TXmlNode meta = doc.DocumentElement();
    ASSERT_EQ(meta.NodeName(), "x:xmpmeta");
    const std::vector<TXmlNode> rdf = ChildrenNamed(meta, "rdf:RDF");
    ASSERT_EQ(rdf.size(), 1u);
    const std::vector<TXmlNode> descriptions = ChildrenNamed(rdf[0], "rdf:Description");
    // Three properties but two namespaces: Rights and Source share the dc description, and
    // Keywords gets one of its own.
    ASSERT_EQ(descriptions.size(), 2u) << third;
    std::string ns;
    ASSERT_TRUE(descriptions[0].Attribute("xmlns:dc", ns));
    EXPECT_EQ(ns, "http://purl.org/dc/elements/1.1/");
    // Properties of one namespace are appended, so Rights, added first, is child 0 and Source
    // child 1.
    ASSERT_EQ(descriptions[0].ChildCount(), 2);
    EXPECT_EQ(descriptions[0].Child(0).NodeName(), "dc:Rights");
    EXPECT_EQ(descriptions[0].Child(0).Text(), "Open");
    EXPECT_EQ(descriptions[0].Child(1).NodeName(), "dc:Source");
    ASSERT_TRUE(descriptions[1].Attribute("xmlns:pdf", ns));
    EXPECT_EQ(ns, "http://ns.adobe.com/pdf/1.3/");
    EXPECT_EQ(descriptions[1].Child(0).NodeName(), "pdf:Keywords");
}

TEST(XMPProperty, ValueIsEscapedAndBytesCountsTheResult)
{
    // Two things here differ from the default packet: the namespace is declared under the prefix d
    // instead of dc, and the bytes attribute holds a number that does not match the length, so a
    // count left untouched would show.
    const std::string packet =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d' bytes='1234'?>\n"
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:d='http://purl.org/dc/elements/1.1/' d:format='application/pdf'/>"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
    const AnsiString out = XMPWithProperty(packet, kDublinCore, "Rights", "a<b&\"c\"");
    const size_t at = out.find("bytes='");
    ASSERT_NE(at, std::string::npos);
    // Adding 7 skips the characters of bytes=' and stoul stops at the closing quote. The count
    // covers the whole packet, including its own digits, so a change in the number of digits has
    // to be reflected in the number.
    EXPECT_EQ(std::stoul(out.substr(at + 7)), out.size()) << out;

    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadPacket(Bytes(out.begin(), out.end()))) << out;
    // The description that declares the namespace takes the property under its own prefix.
    TXmlNode description = doc.DocumentElement().Child(0).Child(0);
    // The existing d:format is an attribute and not an element, so the new property is the only
    // child.
    ASSERT_EQ(description.ChildCount(), 1) << out;
    EXPECT_EQ(description.Child(0).NodeName(), "d:Rights");
    EXPECT_EQ(description.Child(0).Text(), "a<b&\"c\"");
}

TEST(XMPProperty, RefusesPacketsThatAreNoXmlAndNamesThatAreNoXmlNames)
{
    try {
        // The rdf:RDF tag is cut off before its end, so the packet cannot be parsed. The exact
        // message is compared, not just the exception type.
        XMPWithProperty("<?xpacket begin='' id='x'?><rdf:RDF", kDublinCore, "Rights", "v");
        FAIL() << "no error";
    } catch (const EXMLLoadError& e) {
        EXPECT_STREQ(e.what(), "Unable to Load XML Document.");
    }
    // The name must be a plain local name, since the prefix comes from the schema or the packet;
    // that is why dc:Rights is refused along with names that are empty, start with a digit or a
    // hyphen, or hold a blank, a slash or markup.
    for (const char* name : {"", "1a", "a b", "dc:Rights", "a<b", "-x", "a/b"})
        EXPECT_THROW(XMPWithProperty("", kDublinCore, name, "v"), EXMLNameError) << name;
    // A packet without RDF gets one.
    const AnsiString out = XMPWithProperty("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", kDublinCore, "Rights", "v");
    EXPECT_NE(out.find("<dc:Rights>v</dc:Rights>"), std::string::npos) << out;
}

TEST(XMPProperty, AResultThatWouldNotLoadAgainIsRefused)
{
    // The reader takes names the writer cannot give back: a namespace prefix that starts with a
    // digit, bytes that are no name characters.
    const std::string path = qvtest::SourceDir() + "/fuzz/corpus/xmpinsert/xmp-not-reloadable.xmp";
    const Bytes damaged = qvtest::ReadFileBytes(path);
    // An empty result would mean the sample was not read, and the loop below would then be testing
    // an empty packet instead of a damaged one.
    ASSERT_FALSE(damaged.empty()) << path;
    const std::string packets[] = {
        std::string(damaged.begin(), damaged.end()),
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:9dc='http://purl.org/dc/elements/1.1/'/></rdf:RDF></x:xmpmeta>",
    };
    // Two outcomes are accepted for each packet: an EXMLLoadError, or a result that loads again
    // and contains the value. What must not happen is a packet handed back that the reader then
    // rejects.
    for (const std::string& packet : packets) {
        AnsiString out;
        try {
            out = XMPWithProperty(packet, kDublinCore, "Rights", "v");
        } catch (const EXMLLoadError&) {
            continue;
        }
        TXmlDocument again;
        EXPECT_TRUE(again.LoadPacket(Bytes(out.begin(), out.end()))) << out;
        // Only the end of the element is matched, because the prefix in front of the name depends
        // on the packet.
        EXPECT_NE(out.find(">v</"), std::string::npos) << out;
    }
}

TEST(XMPProperty, SavedDocumentsKeepValidMetadataForPdfinfoAndXmllint)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTools({"pdfinfo", "xmllint"}));
    for (const char* file : {kFourPages, kWithMetadata}) {
        SCOPED_TRACE(file);
        auto doc = LoadCorpus(file);
        // The value contains the characters XML has to escape. xmllint returns it unescaped, so
        // the comparison below covers writing, saving and reading back.
        doc->AddXMPProperty(kDublinCore, "Rights", "a<b&\"c\"");
        const std::string out = SaveDoc(*doc, "xmp.pdf");
        const std::string meta = MakeTempDir() + "/meta.xml";
        ASSERT_EQ(RunCommand("pdfinfo -meta '" + out + "' > '" + meta + "'"), 0);
        EXPECT_EQ(RunCommand("xmllint --noout '" + meta + "'"), 0) << ReadText(meta);
        std::string value;
        // local-name() avoids having to register the x, rdf and dc prefixes with xmllint. The full
        // path also requires Rights to sit directly in a Description inside RDF; a property placed
        // elsewhere gives an empty string.
        RunCommand("xmllint --xpath \"string(/*[local-name()='xmpmeta']/*[local-name()='RDF']/*[local-name()="
                   "'Description']/*[local-name()='Rights'])\" '" +
                       meta + "'",
                   &value);
        // xmllint ends its output with a line break that is not part of the value.
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        EXPECT_EQ(value, "a<b&\"c\"") << ReadText(meta);
        const std::string text = ReadText(meta);
        // The bytes attribute is optional in a packet, so its count is checked only where the
        // document's metadata has one.
        if (const size_t at = text.find("bytes='"); at != std::string::npos) {
            // pdfinfo may end the packet with a line break of its own.
            const size_t count = std::stoul(text.substr(at + 7));
            // Both sizes are unsigned, so they are cast before subtracting; otherwise a count one
            // below the size would wrap to a huge number.
            EXPECT_LE(std::abs(long(count) - long(text.size())), 1L);
        }
    }
}

// ---- Attachments ----

// One page whose file-attachment annotations carry files named Names, each holding "data<i>".
std::string AttachmentPdf(const std::vector<std::string>& Names)
{
    // Object 3, the page, is left empty here and filled in last, because its /Annots array needs
    // the numbers of objects that do not exist yet. Pushing anything before it would break the
    // fixed reference 3 0 R.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        ""};
    std::string annots;
    for (size_t i = 0; i < Names.size(); ++i) {
        const std::string data = "data" + std::to_string(i);
        // Objects are numbered from 1, so the next one to be pushed has number size() + 1. The
        // first file's stream is object 4 and its annotation object 5, the second file's are 6 and
        // 7.
        const size_t stream = objects.size() + 1;
        objects.push_back("<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                          "\nendstream");
        // The name goes into a PDF literal string as it is, so a caller has to escape for PDF as
        // well as for C++: four backslashes in the source are two in the PDF and one in the name
        // that is read.
        objects.push_back("<< /Type /Annot /Subtype /FileAttachment /Rect [10 10 30 30] /FS << /Type /Filespec /F (" +
                          Names[i] + ") /EF << /F " + std::to_string(stream) + " 0 R >> >> >>");
        annots += std::to_string(objects.size()) + " 0 R ";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> /Annots [" + annots + "] >>";
    return PdfOfObjects(objects);
}

TEST(Attachments, NamesFromTheFileNeverLeaveTheFolderOrReplaceAFile)
{
    const std::string root = MakeTempDir();
    const std::string dir = root + "/out";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // This file already uses the name a.txt, so both attachments of that name have to go elsewhere
    // and its content must survive.
    WriteFileBytes(dir + "/a.txt", Bytes{'o', 'l', 'd'});
    // A link to a file outside is a name in use, never followed.
    WriteFileBytes(root + "/target", Bytes{'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink((root + "/target").c_str(), (dir + "/link").c_str()), 0);

    // The position in this list is the number in the file's data: the attachment at index 5 holds
    // "data5".
    auto doc = LoadBytes(AttachmentPdf({"../x", "/abs/y", "", "a/b", "a.txt", "a.txt", "C:\\\\dir\\\\z", "link"}));
    ASSERT_TRUE(doc->GetIsLoaded());
    const std::vector<AnsiString> written = doc->SaveFileAttachmentTo(dir);
    // Seven names for eight attachments: the empty one has no base name and is skipped. Folders
    // are cut off with either kind of slash. The copy number is not restarted for each name: the
    // two a.txt take 1 and 2, so link, the next clash, gets 3.
    const std::vector<AnsiString> expected = {"x", "y", "b", "a_Copy1.txt", "a_Copy2.txt", "z", "link_Copy3"};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"a.txt", "link", "x", "y", "b", "a_Copy1.txt", "a_Copy2.txt", "z",
                                                   "link_Copy3"}));
    // Listing the parent folder catches a file that climbed out through "../x", which a look at
    // the output folder alone would miss.
    EXPECT_EQ(FilesIn(root), (std::set<std::string>{"out", "target"}));
    EXPECT_EQ(ReadText(dir + "/a.txt"), "old");
    EXPECT_EQ(ReadText(root + "/target"), "keep");
    EXPECT_EQ(ReadText(dir + "/x"), "data0");
    EXPECT_EQ(ReadText(dir + "/a_Copy2.txt"), "data5");
}

TEST(Attachments, HandlerNamesAreCutToTheirBaseNameToo)
{
    const std::string dir = MakeTempDir();
    auto doc = LoadBytes(AttachmentPdf({"one.txt", "two.txt"}));
    std::vector<AnsiString> asked;
    // The handler is asked with the name from the file, and its answer goes through the same
    // cutting: "../../evil.txt" becomes "evil.txt", while ".." leaves no file name, so the second
    // attachment is not written.
    doc->OnAttachmentNameChange = [&](TqvCustomPDFDocument*, const AnsiString& Name, AnsiString& NewName) {
        asked.push_back(Name);
        NewName = Name == "one.txt" ? "../../evil.txt" : "..";
    };
    const std::vector<AnsiString> written = doc->SaveFileAttachmentTo(dir);
    EXPECT_EQ(asked, (std::vector<AnsiString>{"one.txt", "two.txt"}));
    EXPECT_EQ(written, (std::vector<AnsiString>{"evil.txt"}));
    EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"evil.txt"}));

    TMemoryStream all;
    // The stream overload needs no names. It appends the contents one after the other without a
    // separator, so data1 is present here although the folder version skipped that file.
    doc->SaveFileAttachmentTo(all);
    EXPECT_EQ(std::string(all.Data().begin(), all.Data().end()), "data0data1");
}

TEST(Attachments, EmbeddedFilesMatchPdfdetach)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdfdetach"));
    const std::string file = CorpusFile("files/sample-with-attachment.pdf");
    const std::string ours = MakeTempDir(), theirs = MakeTempDir();
    TqvPDFDocument doc;
    doc.LoadFromFile(file);
    const std::vector<AnsiString> written = doc.SaveFileAttachmentTo(ours);
    // Without an output option pdfdetach saves into the current folder, hence the cd first.
    ASSERT_EQ(RunCommand("cd '" + theirs + "' && pdfdetach -saveall '" + file + "' >/dev/null 2>&1"), 0);
    // If neither side found an attachment, the comparisons below would pass on two empty sets;
    // this rules that out.
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(FilesIn(ours), FilesIn(theirs));
    for (const std::string& name : FilesIn(theirs))
        EXPECT_EQ(ReadFileBytes(ours + "/" + name), ReadFileBytes(theirs + "/" + name)) << name;
}

TEST(Attachments, DriverAnswersOneLinePerFileAndTheErrorOfADamagedOne)
{
    const std::string tool = ToolPath("pdfdoc", "QV_PDFDOC");
    ASSERT_EQ(access(tool.c_str(), X_OK), 0) << "pdfdoc not found at " << tool;
    const std::string dir = MakeTempDir();
    // The lambda keeps the PDF in one named string, so begin and end belong to the same object.
    // Calling AttachmentPdf twice inside the Bytes constructor would pair iterators of two
    // different temporaries.
    WriteFileBytes(dir + "/good.pdf", [] {
        const std::string pdf = AttachmentPdf({"../up.txt"});
        return Bytes(pdf.begin(), pdf.end());
    }());
    WriteFileBytes(dir + "/bad.pdf", Bytes{'b', 'r', 'o', 'k', 'e', 'n'});
    ASSERT_EQ(mkdir((dir + "/out").c_str(), 0700), 0);
    std::string good, bad;
    EXPECT_EQ(RunCommand("'" + tool + "' attachments '" + dir + "/good.pdf' '" + dir + "/out' 2>/dev/null", &good), 0);
    EXPECT_NE(good.find("\"ok\":true,\"saved\":[\"up.txt\"]"), std::string::npos) << good;
    // A damaged file must give a failing exit code as well as the error line, so scripts can rely
    // on either one.
    EXPECT_NE(RunCommand("'" + tool + "' attachments '" + dir + "/bad.pdf' '" + dir + "/out' 2>/dev/null", &bad), 0);
    EXPECT_NE(bad.find("\"ok\":false,\"error\":\"Invalid PDF Document\""), std::string::npos) << bad;
    // The failed run shared the output folder with the good one, so a single entry also shows that
    // it left nothing behind.
    EXPECT_EQ(FilesIn(dir + "/out"), std::set<std::string>{"up.txt"});
}

// ---- Blank pages, fonts ----

std::string MediaBoxOf(const std::string& Pdf, int Page)
{
    std::string out;
    RunCommand("pdfinfo -box -f " + std::to_string(Page) + " -l " + std::to_string(Page) + " '" + Pdf +
                   "' 2>/dev/null | grep MediaBox",
               &out);
    // If MediaBox is not in the output, the inner find returns npos and so does the outer one, and
    // the text is taken whole; with no output the result is an empty string, which fails the
    // caller's comparison.
    const size_t colon = out.find(':', out.find("MediaBox"));
    std::string box = colon == std::string::npos ? out : out.substr(colon + 1);
    // Only the blanks at the ends are trimmed. Those between the numbers stay, which is why the
    // expected strings repeat pdfinfo's column spacing.
    box.erase(0, box.find_first_not_of(' '));
    while (!box.empty() && (box.back() == '\n' || box.back() == ' '))
        box.pop_back();
    return box;
}

TEST(BlankPages, EmptyComponentGetsAPageOfTheSizeInItsUnit)
{
    ASSERT_TRUE(qvtest::RequireTool("pdfinfo"));
    struct TCase {
        TqvMeasurementUnit Unit;
        double W, H;
    };
    // Both cases describe the same page: 8.5 inches times 72 is 612 points and 11 inches times 72
    // is 792. A size taken in the wrong unit would show in the second case.
    for (const TCase& c : {TCase{muPoints, 612, 792}, TCase{muInches, 8.5, 11}}) {
        // Nothing is loaded into this component: inserting at page 1 has to create the document
        // too.
        TqvPDFDocument doc;
        doc.SetMeasurementUnit(c.Unit);
        doc.InsertBlankPageAt(1, c.W, c.H);
        ASSERT_EQ(doc.GetPageCount(), 1);
        const std::string out = SaveDoc(doc, "blank.pdf");
        EXPECT_EQ(MediaBoxOf(out, 1), "0.00     0.00   612.00   792.00");
    }
}

TEST(BlankPages, PageNumberPastTheEndPlusOneAddsNothing)
{
    auto two = LoadBytes(TwoPagePdf());
    ASSERT_EQ(two->GetPageCount(), 2);
    // Position 3 in a two-page document is the count plus one, the last position accepted, and it
    // appends.
    two->InsertBlankPageAt(3, 100, 200);
    EXPECT_EQ(two->GetPageCount(), 3);
    // Inserting at 1 pushes the other pages back, so the 300 by 400 page becomes page 1 and the
    // 100 by 200 page moves from 3 to 4, where the pdfinfo check looks for it.
    two->InsertBlankPageAt(1, 300, 400);
    EXPECT_EQ(two->GetPageCount(), 4);
    auto one = LoadBytes(OnePagePdf({"0 0 m"}, "/MediaBox [0 0 50 50]"));
    // With one page, 3 is one past the last accepted position, and -1 lies before the first. Both
    // calls return without an error and leave the page count as it was.
    one->InsertBlankPageAt(3, 100, 200);
    one->InsertBlankPageAt(-1, 100, 200);
    EXPECT_EQ(one->GetPageCount(), 1);
    if (qvtest::NeedTool("pdfinfo")) {
        const std::string out = SaveDoc(*two, "four.pdf");
        EXPECT_EQ(MediaBoxOf(out, 1), "0.00     0.00   300.00   400.00");
        EXPECT_EQ(MediaBoxOf(out, 4), "0.00     0.00   100.00   200.00");
    }
}

TEST(Fonts, NamedTrueTypeFontIsEmbeddedAsPdffontsSees)
{
    ASSERT_TRUE(qvtest::RequireTool("pdffonts"));
    // The font descriptor has no font file, so the font counts as not embedded at the start. The
    // stream's /Length of 36 is counted by hand and must be changed together with the text.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length 36 >>\nstream\nBT /F1 12 Tf 20 100 Td (Hello) Tj ET\nendstream",
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Encoding "
        "/WinAnsiEncoding /FontDescriptor 6 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-200 -300 1200 900] /ItalicAngle 0 "
        "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 >>"};
    auto doc = LoadBytes(PdfOfObjects(objects));
    // This runs before the real embedding, while the font still lacks its program, so the 0 comes
    // from the name filter and not from there being nothing left to embed.
    EXPECT_EQ(doc->EmbedUsedTrueTypeFonts("NoSuchFont", {}), 0);
    EXPECT_EQ(doc->EmbedUsedTrueTypeFonts(), 1);
    const std::string out = SaveDoc(*doc, "embedded.pdf");
    std::string fonts;
    RunCommand("pdffonts '" + out + "'", &fonts);
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    // The blanks follow pdffonts' column widths for type and encoding; the "yes" after them is the
    // embedded column.
    EXPECT_NE(fonts.find("TrueType          WinAnsi          yes"), std::string::npos) << fonts;
}

TEST(Fonts, SystemFontNameMapKeysHaveNoBlanks)
{
    TqvPDFDocument doc;
    const std::vector<std::string> map = doc.GetSystemFontNameMap();
    ASSERT_FALSE(map.empty());
    bool liberation = false;
    for (const std::string& entry : map) {
        const size_t eq = entry.find('=');
        // An ASSERT and not an EXPECT, because the substr below would take the whole entry if
        // there were no equals sign, and blanks in the family name would then be reported as
        // blanks in the key.
        ASSERT_NE(eq, std::string::npos) << entry;
        EXPECT_EQ(entry.substr(0, eq).find(' '), std::string::npos) << entry;
        // The key is the family name with its blanks removed. The check needs the Liberation fonts
        // installed on the machine.
        liberation = liberation || entry == "LiberationSans=Liberation Sans";
    }
    EXPECT_TRUE(liberation);
}

TEST(Fonts, FontListAgreesWithPdffonts)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdffonts"));
    // Files without standard fonts: those keep the name of the installed family standing in.
    for (const char* file : {"files/sample-multicolumn.pdf", "files/sample-google-doc-document.pdf", kFourPages}) {
        SCOPED_TRACE(file);
        // name -> "type emb sub" as pdffonts prints them (types without blanks).
        std::map<std::string, std::string> theirs, ours;
        std::string listing;
        // The first two lines are the column titles and the dashes under them.
        RunCommand("pdffonts '" + CorpusFile(file) + "' 2>/dev/null | tail -n +3", &listing);
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            // The columns are read by position below, and substr throws when its start lies past
            // the end of the line, so short lines are dropped first.
            if (line.size() < 80)
                continue;
            // The name column is 36 wide, type 17 and encoding 16, with one blank between them:
            // type therefore starts at 37 and the embedded column at 37 + 17 + 1 + 16 + 1 = 72.
            // Splitting at blanks would fail, since types such as "CID TrueType" contain one.
            std::string type = line.substr(37, 17), emb, sub;
            std::istringstream rest(line.substr(72));
            rest >> emb >> sub;
            type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
            if (type == "CIDTrueType")
                type = "CIDType2";
            // A Type 3 font has no program to embed: pdffonts says yes, the model says none.
            if (type == "Type3")
                emb = "no";
            // Both maps are keyed by font name, so fonts that share a name fold into one entry on
            // either side.
            theirs[line.substr(0, line.find(' '))] = type + " " + emb + " " + sub;
        }
        auto doc = LoadCorpus(file);
        TqvPDFFontList* list = doc->GetFontList();
        ASSERT_NE(list, nullptr);
        // Pointers are compared here: asking again, for one page or for the whole document, must
        // return the same list object and not build a new one.
        EXPECT_EQ(doc->GetFontList(1), doc->GetFontList(1));
        EXPECT_EQ(doc->GetFontList(), list);
        for (int i = 0; i < list->GetCount(); ++i) {
            const TqvPDFFontObject* f = list->GetItem(i);
            std::string name = WideToUtf8(f->GetFontName());
            // pdffonts prints [none] for a Type 3 font without a name, so the component's name is
            // replaced to make the keys meet.
            if (f->GetFontType() == "Type3")
                name = "[none]";
            // A subset font counts as embedded too, so it gives "yes yes", a fully embedded one
            // "yes no" and one without a program "no no".
            ours[name] = f->GetFontType() + " " + (f->GetEmbeddingType() != qvCstPDFDoc::tfeNone ? "yes" : "no") + " " +
                         (f->GetEmbeddingType() == qvCstPDFDoc::tfeSubset ? "yes" : "no");
        }
        EXPECT_EQ(ours, theirs);
    }
}

TEST(Fonts, ListsGoWithTheLoadedDocument)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    TqvPDFDocument doc;
    doc.LoadFromFile(CorpusFile("files/sample-multicolumn.pdf"));
    // The list has to be requested before the second load: only then is there a list of the first
    // document that could wrongly be returned for the second.
    ASSERT_GT(doc.GetFontList()->GetCount(), 0);
    doc.LoadFromFile(CorpusFile("files/sample-reportlab-overlay.pdf"));
    TqvPDFFontList* list = doc.GetFontList();
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(WideToUtf8(list->GetItem(1)->GetFontName()), "AAAAAA+Roboto-Regular");
}

// ---- Annotations and actions ----

// A page with two text fields and one link.
std::string FieldsAndLinkPdf()
{
    // The link stands between the two widgets in /Annots, so its position on the page (second)
    // differs from its position in a list without widgets (first). The removal test depends on
    // this.
    return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] >> >>",
                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Resources << >> /Annots [4 0 R 6 0 R 5 0 R] >>",
                         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 10 100 30] /P 3 0 R >>",
                         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 40 100 60] /P 3 0 R >>",
                         "<< /Type /Annot /Subtype /Link /Rect [10 100 100 120] /A << /S /URI /URI (http://x.test/) >> >>"});
}

TEST(Annotations, ListLeavesWidgetsOutAndOnlyCreatableKindsAreInserted)
{
    auto doc = LoadBytes(FieldsAndLinkPdf());
    std::unique_ptr<TqvAnnotationList> list = doc->GetAnnotations(1);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NE(dynamic_cast<TqvPDFLinkAnnotation*>(list->GetItem(0)), nullptr);

    // The base class has no kind that could be created on the page, so the insert is accepted
    // without an error and adds nothing.
    TqvPDFAnnotation plain;
    doc->InsertAnnotation(plain, 1);
    EXPECT_EQ(doc->GetAnnotations(1)->GetCount(), 1);
    TqvPDFSquareAnnotation square;
    square.SetBounds(20, 150, 120, 250);
    doc->InsertAnnotation(square, 1);
    // GetAnnotations hands its caller a list to own, so it is asked for again after each change
    // instead of reading the earlier one.
    list = doc->GetAnnotations(1);
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_NE(dynamic_cast<TqvPDFSquareAnnotation*>(list->GetItem(1)), nullptr);
    // The link is the page's second annotation (after the first widget).
    doc->RemoveAnnotation(1, *list->GetItem(0));
    list = doc->GetAnnotations(1);
    // The square being the one left shows that the list entry was mapped to the link on the page;
    // using list index 0 directly would have removed the first widget.
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NE(dynamic_cast<TqvPDFSquareAnnotation*>(list->GetItem(0)), nullptr);
    if (qvtest::NeedTool("qpdf")) {
        const std::string out = SaveDoc(*doc, "annots.pdf");
        std::string json;
        RunCommand("qpdf --json --json-key=pages '" + out + "'", &json);
        EXPECT_EQ(json.find("/Link"), std::string::npos);
        std::string objects;
        // The page is object 3 in the fixture, and the check relies on saving keeping that number.
        RunCommand("qpdf --show-object=3 '" + out + "'", &objects);
        EXPECT_NE(objects.find("/Annots"), std::string::npos) << objects;
    }
}

// A new annotation has no rectangle until it is given one: SetBounds gives it, as the four side
// setters do, and the annotation is saved where the caller put it (top-left based positions).
TEST(Annotations, SetBoundsPlacesANewAnnotationAsTheSideSettersDo)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    auto doc = LoadBytes(OnePagePdf({"0 0 m"}, "/MediaBox [0 0 300 400]"));
    struct Kind {
        const char* Name;
        std::function<std::unique_ptr<TqvPDFAnnotation>()> Make;
    };
    const Kind kinds[] = {
        {"Text", [] { return std::make_unique<TqvPDFTextAnnotation>(); }},
        {"Square", [] { return std::make_unique<TqvPDFSquareAnnotation>(); }},
        {"Circle", [] { return std::make_unique<TqvPDFCircleAnnotation>(); }},
        {"FreeText", [] { return std::make_unique<TqvPDFFreeTextAnnotation>(); }},
    };
    for (const Kind& k : kinds) {
        // Each kind is made twice, once for SetBounds and once for the four side setters, so the
        // two ways can be compared on the same page.
        std::unique_ptr<TqvPDFAnnotation> bounds = k.Make(), sides = k.Make();
        // The contents text is the label by which the saved rectangle is found again, so it has to
        // differ for each annotation.
        bounds->SetContents(u"bounds " + AnsiToWide(k.Name));
        bounds->SetBounds(100, 100, 120, 120);
        EXPECT_EQ(bounds->GetRectRight(), 120) << k.Name;
        sides->SetContents(u"sides " + AnsiToWide(k.Name));
        sides->SetRectLeft(100);
        sides->SetRectTop(100);
        sides->SetRectRight(120);
        sides->SetRectBottom(120);
        doc->InsertAnnotation(*bounds, 1);
        doc->InsertAnnotation(*sides, 1);
    }
    std::map<std::string, std::vector<double>> rects;
    for (const auto& [key, value] : QpdfObjects(SaveDoc(*doc, "bounds.pdf")))
        if (value["/Subtype"].kind == JsonValue::String && value["/Contents"].kind == JsonValue::String) {
            // Sides are appended under the label, so an annotation written twice would collect
            // eight numbers and fail the comparison instead of hiding behind its double.
            std::vector<double>& r = rects[QpdfStringBytes(value["/Contents"].text)];
            for (const JsonValue& side : value["/Rect"].items)
                r.push_back(side.number);
        }
    // Positions given from the top are turned over on the page height of 400: top 100 becomes 400
    // - 100 = 300 and bottom 120 becomes 400 - 120 = 280. In the PDF order of left, bottom, right,
    // top that is 100, 280, 120, 300.
    const std::vector<double> expected = {100, 280, 120, 300};
    for (const Kind& k : kinds) {
        EXPECT_EQ(rects[std::string("bounds ") + k.Name], expected) << k.Name;
        EXPECT_EQ(rects[std::string("sides ") + k.Name], expected) << k.Name;
    }
}

TEST(Actions, DocumentAndPageActionsReadBackInQpdf)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    auto doc = LoadBytes(TwoPagePdf());
    // The level actions receive the addresses of these local objects, so they must stay alive
    // until the matching Add call has been made.
    TqvPDFGoToAction go(2, dtFit);
    TqvPDFJavaScriptAction closing;
    closing.SetJavaScript("app.alert('bye');");
    TqvPDFDocumentLevelAction docAction;
    docAction.SetOpenAction(&go);
    docAction.SetAdditionalAction(&closing);
    docAction.SetTriggerType(qvExPDFDoc::aatBeforeDocClose);
    doc->AddDocumentLevelAction(docAction);
    TqvPDFJavaScriptAction opening;
    opening.SetJavaScript("app.alert('page');");
    TqvPDFPageLevelAction pageAction;
    pageAction.SetAdditionalAction(&opening);
    pageAction.SetTriggerType(qvExPDFDoc::aatBeforePageOpen);
    doc->AddPageLevelAction(pageAction, 1);
    // The same action goes to both pages and is then removed from page 2 only, so the counts below
    // show that the removal hit the right page and left the other alone.
    doc->AddPageLevelAction(pageAction, 2);
    doc->RemoveExistingPageActions(2, qvExPDFDoc::aatBeforePageOpen);
    const std::string out = SaveDoc(*doc, "actions.pdf");
    std::string json;
    ASSERT_EQ(RunCommand("qpdf --json '" + out + "'", &json), 0);
    const auto count = [&](const std::string& Text) {
        size_t n = 0;
        // Counting over the JSON text finds a key wherever it was written. The quotes in the
        // patterns keep "/O" from matching inside "/OpenAction".
        for (size_t at = json.find(Text); at != std::string::npos; at = json.find(Text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"/OpenAction\""), 1u) << json;
    EXPECT_GE(count("\"/Fit\""), 1u) << json;
    // /WC is the catalog's key for the action that runs before the document closes.
    EXPECT_EQ(count("\"/WC\""), 1u) << json;
    EXPECT_EQ(count("app.alert('bye');"), 1u) << json;
    // Page 2's open action was removed again: one /O left, page 1's.
    EXPECT_EQ(count("\"/O\""), 1u) << json;
    // One occurrence also means that the script of page 2 went with its action and did not stay in
    // the file as an unused object.
    EXPECT_EQ(count("app.alert('page');"), 1u) << json;
}

// ---- Tagged text ----

struct TRun {
    std::string Text;
    PlatformFont Font;
};

std::vector<TRun> Runs(const std::string& Markup)
{
    std::vector<TRun> runs;
    // Text and font arrive by reference, so both are copied into the run and stay usable after the
    // scan.
    ScanTaggedText(Utf8ToWide(Markup),
                   [&](const WideString& Text, const PlatformFont& Font) { runs.push_back({WideToUtf8(Text), Font}); });
    return runs;
}

TEST(TaggedText, MarkupBecomesRunsWithTheirFonts)
{
    // The defaults are the font a scan starts with, Arial 12 in black, so each case spells out
    // only what its markup changes.
    struct TExpect {
        std::string Text;
        bool Bold = false, Italic = false;
        double Size = 12;
        TColor Color = clBlack;
        std::string Face = "Arial";
        int Charset = 0;
    };
    struct TCase {
        std::string Markup;
        std::vector<TExpect> Runs;
    };
    const TCase cases[] = {
        {"plain text", {{"plain text"}}},
        {"Hello <b>World</b>!", {{"Hello "}, {"World", true}, {"!"}}},
        {"<FONT SIZE=20 COLOR=red>Big</FONT>small", {{"Big", false, false, 20, 0x0000FF}, {"small"}}},
        {"</FONT>x", {{"x"}}},
        {"<FONT COLOR=#00FF00>g</FONT>", {{"g", false, false, 12, 0x00FF00}}},
        {"<FONT COLOR=\"#0000FF\" SIZE=\"9\">b", {{"b", false, false, 9, 0xFF0000}}},
        {"<FONT COLOR=#0F0>k", {{"k"}}},
        {"<FONT COLOR SIZE FACE CHARSET>k", {{"k"}}},
        {"<FONT FACE=\"Times New Roman\" CHARSET=\"GREEK_CHARSET\">t", {{"t", false, false, 12, 0, "Times New Roman", 161}}},
        {"<FONT CHARSET=\"NO_CHARSET\">t", {{"t"}}},
        {"<p>para</p>", {{"<p>para</p>"}}},
        {"<%PageNo%> of <%TotPage%>", {{"<%PageNo%> of <%TotPage%>"}}},
        {"<B><FONT SIZE=14>a</FONT>b", {{"a", true, false, 14}, {"b", true}}},
        {"<FONT><I>a</FONT>b", {{"a", false, true}, {"b"}}},
        {"<FONT X=\"a > b\" Y=z SIZE=9>t", {{"t", false, false, 9}}},
        {"<FONT FACE=\"Cour", {}},
        {"a<B", {{"a"}}},
        {"a</B junk>b", {{"a"}, {"junk>b"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Markup);
        const std::vector<TRun> runs = Runs(c.Markup);
        // This must stop the test on a mismatch, since the loop indexes the expected runs by the
        // number of actual ones. It also shows that neighbouring tags produce no empty runs
        // between them.
        ASSERT_EQ(runs.size(), c.Runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            const TExpect& e = c.Runs[i];
            const PlatformFont& f = runs[i].Font;
            EXPECT_EQ(runs[i].Text, e.Text);
            EXPECT_EQ(f.Style.Contains(fsBold), e.Bold) << i;
            EXPECT_EQ(f.Style.Contains(fsItalic), e.Italic) << i;
            EXPECT_EQ(f.Size, e.Size) << i;
            EXPECT_EQ(f.Color, e.Color) << i;
            EXPECT_EQ(f.Name, e.Face) << i;
            EXPECT_EQ(f.Charset, e.Charset) << i;
        }
    }
}

TEST(TaggedText, SizeThatIsNoIntegerRaisesAfterTheRunsBeforeIt)
{
    // Declared outside the call so that what was delivered before the exception can still be
    // inspected: "first" is handed over before the tag with the bad size is read, "second" never
    // is.
    std::vector<std::string> seen;
    EXPECT_THROW(ScanTaggedText(u"first<FONT SIZE=1x>second",
                                [&](const WideString& T, const PlatformFont&) { seen.push_back(WideToUtf8(T)); }),
                 EConvertError);
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
}

class TaggedTextOut : public ::testing::Test {
protected:
    // The unit factors are shared state that outlives a test. Resetting them here and not at the
    // end of the test body also covers a test that an ASSERT leaves early.
    void TearDown() override { SetUnitFactors(96); }
};

TEST_F(TaggedTextOut, RunsSitSideBySideAtThePositionInPointsAtAnyScreenResolution)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    struct TCase {
        double Dpi;
        TqvMeasurementUnit Unit;
        double X, Y;
    };
    // 72 points either way: given in points, or as pixels of the screen.
    for (const TCase& c : {TCase{96, muPoints, 72, 400}, TCase{120, muPoints, 72, 400}, TCase{120, muPixels, 120, 666.667}}) {
        SCOPED_TRACE(c.Dpi);
        SetUnitFactors(c.Dpi);
        auto doc = LoadCorpus(kFourPages);
        doc->SetMeasurementUnit(c.Unit);
        doc->TextOut(u"Hello <B>World</B> <FONT SIZE=20 COLOR=red>Big</FONT>", "2", c.X, c.Y);
        doc->TextOut(u"Hello<B>World</B>", "3", c.X, c.Y);
        // The position is taken in the caller's unit, and that unit must be in force again
        // afterwards, even if the writing itself works in points.
        EXPECT_EQ(doc->GetMeasurementUnit(), c.Unit);
        const std::string out = SaveDoc(*doc, "textout.pdf");
        const std::vector<TWord> words = Words(out, 2);
        const TWord* hello = Find(words, "Hello");
        const TWord* world = Find(words, "World");
        const TWord* big = Find(words, "Big");
        ASSERT_TRUE(hello && world && big);
        EXPECT_NEAR(hello->XMin, 72, 1);
        EXPECT_NEAR(hello->YMin, 400, 4);
        // Each run starts where the one before ends (the blank of a run is its own width).
        const double blank = 12 * 0.278;
        EXPECT_NEAR(world->XMin, hello->XMax + blank, 1);
        EXPECT_GT(big->YMax - big->YMin, world->YMax - world->YMin + 4);
        // Both runs have size 12, so equal bottoms mean that they share a baseline; the larger
        // "Big" is compared by height only.
        EXPECT_NEAR(world->YMax, hello->YMax, 1);
        // The page range "2" must leave page 1 untouched.
        EXPECT_EQ(Find(Words(out, 1), "World"), nullptr);
        // Without a blank the bold run abuts the plain one: pdftotext sees one word as wide as both.
        const std::vector<TWord> joined = Words(out, 3);
        const TWord* both = Find(joined, "HelloWorld");
        ASSERT_NE(both, nullptr);
        EXPECT_NEAR(both->XMin, hello->XMin, 0.5);
        // The joined word is as wide as the two separate ones together, which rules out both a gap
        // and an overlap between the runs.
        EXPECT_NEAR(both->XMax, hello->XMax + (world->XMax - world->XMin), 1);
    }
}

TEST_F(TaggedTextOut, UnitComesBackAfterAFailureAndWrittenRunsStay)
{
    auto doc = LoadCorpus(kFourPages);
    // Millimetres are chosen because they differ from points: a unit left switched after the
    // exception would be noticed.
    doc->SetMeasurementUnit(muMM);
    EXPECT_THROW(doc->TextOut(u"kept<FONT SIZE=big>lost", "1", 10, 10), EConvertError);
    EXPECT_EQ(doc->GetMeasurementUnit(), muMM);
    // Page numbers start at 1, so this call fails on its page range and not on its text, a second
    // way out that must restore the unit as well.
    EXPECT_THROW(doc->TextOut(u"x", "0", 10, 10), EInvalidPageError);
    EXPECT_EQ(doc->GetMeasurementUnit(), muMM);
    if (qvtest::NeedTool("pdftotext")) {
        const std::string out = SaveDoc(*doc, "kept.pdf");
        const std::vector<TWord> words = Words(out, 1);
        const TWord* kept = Find(words, "kept");
        ASSERT_NE(kept, nullptr);
        // 10 mm are 10 * 72 / 25.4 = 28.35 points, which shows that the run written before the
        // failure used the caller's unit.
        EXPECT_NEAR(kept->XMin, 10 * 72 / 25.4, 1);
    }
}

// ---- Search and replace ----

TEST(SearchAndReplace, EachHitIsCoveredAndTheNewTextSitsAtItsPlace)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    ASSERT_TRUE(qvtest::RequireTool("pdftotext"));
    auto doc = LoadCorpus(kFourPages);
    TqvStringList hits;
    doc->SearchAll(u"Kjift", {stCaseSensitive}, hits, 1);
    std::vector<const TqvSearchElement*> real;
    // Entries without an object or with an empty line are no hits and would spoil the count. The
    // pointers kept here come from the list, so it has to stay in scope until the last check.
    for (int64_t i = 0; i < hits.GetCount(); ++i)
        if (const TqvSearchElement* h = hits.GetObject(i); h && !h->GetLine().empty())
            real.push_back(h);
    ASSERT_GE(real.size(), 4u);
    // The hits were gathered before this call because their boxes say where the new text belongs;
    // a search afterwards would run on the changed pages.
    const int replaced = doc->SearchAndReplace(u"Kjift", u"<B>Qwerty</B>", 1, {stCaseSensitive});
    EXPECT_EQ(replaced, static_cast<int>(real.size()));
    EXPECT_EQ(doc->GetMeasurementUnit(), muPoints);
    const std::string out = SaveDoc(*doc, "replaced.pdf");
    for (const TqvSearchElement* h : real) {
        const std::vector<TWord> words = Words(out, h->GetPageNum());
        // Hit boxes are in pixels at 96 dpi, so 72 / 96 = 0.75 turns them into the points
        // pdftotext reports.
        const double left = h->GetBoundingRect().Left * 0.75, top = h->GetBoundingRect().Top * 0.75;
        // A page may hold several replaced words, so it is enough that one of them sits at this
        // hit. The vertical tolerance is wider than the horizontal one, since the new text is set
        // in another font.
        const bool placed = std::any_of(words.begin(), words.end(), [&](const TWord& w) {
            return w.Text == "Qwerty" && std::fabs(w.XMin - left) < 1.5 && std::fabs(w.YMin - top) < 3;
        });
        EXPECT_TRUE(placed) << "page " << h->GetPageNum() << " at " << left << ", " << top;
    }
}

TEST(SearchAndReplace, TextThatDoesNotOccurChangesNothing)
{
    ASSERT_TRUE(qvtest::RequireCorpus());
    auto doc = LoadCorpus(kFourPages);
    EXPECT_EQ(doc->SearchAndReplace(u"NoSuchWordAnywhere", u"x", 1, {}), 0);
    // Besides returning 0, a search without hits must not mark the document as changed.
    EXPECT_FALSE(doc->GetModified());
}

} // namespace
