/*
 * Checks what a document gives out: embedded files and attachments saved to a folder or a stream,
 * and fonts that are listed, enumerated and embedded. PdfOf assembles each input from object
 * bodies, TempFile puts it on disk, and a new TqvPDDocument loads it from there. Objects refer to
 * each other by their place in the list, so inserting one shifts the numbers that later references
 * must use. Folder saves start from a directory emptied by FreshDir, because files already present
 * change the names that are chosen.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/PDDocument.h"
#include "core/PDFileSpec.h"
#include "fonts/PDFont.h"
#include "platform/base/RtlStreams.h"
#include "support/WriterSupport.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A PDF of the given objects (numbered from 1, the first the catalog) with a classic table.
std::string PdfOf(const std::vector<std::string>& Objects)
{
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number. The header is
        // 9 bytes long, so object 1 starts at offset 9.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + Objects[i] + "\nendobj\n";
    }
    // startxref has to give the position of the xref keyword, so the length is read before the
    // table is added.
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list, hence one more entry than objects: six objects give "0
    // 7".
    pdf += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char buf[32];
        // A classic table entry is exactly 20 bytes: ten digits, a space, five digits, a space,
        // the n, then a space and a newline. Readers find entries by that fixed width.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
        pdf += buf;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(Objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

// The length counts the data alone, without the newline before endstream: "first" gives /Length 5.
std::string Stream(const std::string& Data)
{
    return "<< /Type /EmbeddedFile /Length " + std::to_string(Data.size()) + " >>\nstream\n" + Data + "\nendstream";
}

// A file that cannot be opened reads as an empty string, which differs from every content expected
// here.
std::string ReadFile(const fs::path& P)
{
    std::ifstream in(P, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The marker file serves only to learn the temporary folder; removing the directory first clears
// what an earlier run left.
fs::path FreshDir(const std::string& Name)
{
    const fs::path dir = fs::path(qvtest::TempFile(Name + ".mark", "")).parent_path() / Name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(DocumentFiles, EmbeddedFilesOfTheWholeTreeOnlyCreateNewFilesInsideTheFolder)
{
    // Root with two kids; file names hostile and repeated.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", "first"}, {"a.txt", "second"}, {"../../x", "up"}, {"/etc/x", "abs"},
        {"a\\\\..\\\\b", "back"}, {"..", "dots"}, {"", "empty"}, {"C:x", "drive"}};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 4 0 R >> >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                        "<< /Kids [5 0 R 6 0 R] >>"};
    std::string kid1, kid2;
    // Objects 1 to 4 are listed above and 5 and 6 are the two kids, so the files start at 7. Each
    // takes two numbers, its file specification and then its stream: file 3 has 13 and 14.
    const int first = 7;
    for (size_t i = 0; i < files.size(); ++i) {
        const int entry = first + int(i) * 2;
        (i < 4 ? kid1 : kid2) += "(k" + std::to_string(i) + ") " + std::to_string(entry) + " 0 R ";
    }
    // The kids must be added in this order, before any file, to become objects 5 and 6 as the
    // root's /Kids says. /Limits names the first and last key of each.
    objects.push_back("<< /Names [" + kid1 + "] /Limits [(k0) (k3)] >>");
    objects.push_back("<< /Names [" + kid2 + "] /Limits [(k4) (k7)] >>");
    for (size_t i = 0; i < files.size(); ++i) {
        objects.push_back("<< /Type /Filespec /F (" + files[i].first + ") /EF << /F " +
                          std::to_string(first + int(i) * 2 + 1) + " 0 R >> >>");
        objects.push_back(Stream(files[i].second));
    }
    const std::string path = qvtest::TempFile("tree.pdf", PdfOf(objects));
    const fs::path dir = FreshDir("saved");
    const fs::path outside = dir.parent_path() / "outside-target";
    // A target left by an earlier run would make the check for its absence fail.
    fs::remove(outside);
    // A link planted where a name would land must not be followed.
    fs::create_symlink(outside, dir / "x");

    TqvPDDocument doc;
    doc.LoadDocument(path);
    const std::vector<AnsiString> names = doc.SaveEmbeddedFiles(dir.string());
    // The copy number runs on through one save instead of restarting per name: the second a.txt
    // takes 1. Both paths ending in x find the link in the way and take 2 and 3, and "C:x" takes
    // 4. The names ".." and "" leave nothing usable, so their tree keys k5 and k6 serve instead.
    const std::vector<AnsiString> expected = {"a.txt", "a_Copy1.txt", "x_Copy2", "x_Copy3", "b", "k5", "k6", "x_Copy4"};
    EXPECT_EQ(names, expected);
    // exists follows links, so this is false only while nothing was written through the planted
    // one.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_TRUE(fs::is_symlink(dir / "x"));
    std::set<std::string> listed;
    for (const auto& e : fs::directory_iterator(dir))
        listed.insert(e.path().filename().string());
    // The eight saved files and the link itself.
    EXPECT_EQ(listed.size(), expected.size() + 1);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(ReadFile(dir / names[i]), files[i].second) << names[i];

    // Saving again never replaces what is there.
    const std::vector<AnsiString> again = doc.SaveEmbeddedFiles(dir.string());
    // Numbering starts again for a new save: a.txt and a_Copy1.txt are both taken, so the next
    // free number is 2.
    EXPECT_EQ(again[0], "a_Copy2.txt");
    EXPECT_EQ(ReadFile(dir / "a.txt"), "first");

    TMemoryStream all;
    doc.SaveEmbeddedFiles(&all);
    // The stream form joins the contents with no separators, 34 bytes in all.
    EXPECT_EQ(all.GetSize(), int64_t(std::string("firstsecondupabsbackdotsemptydrive").size()));
    EXPECT_EQ(doc.GetEmbeddedFileNames().size(), files.size());
}

TEST(DocumentFiles, AttachmentsAreSavedUnderTheLastNameComponent)
{
    const std::string data = "attached bytes";
    const std::string path = qvtest::TempFile(
        "attach.pdf",
        PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>",
               "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS 5 0 R >>",
               "<< /Type /Filespec /F (dir#5Csub#5Cfile.txt) /EF << /F 6 0 R >> >>", Stream(data)}));
    const fs::path dir = FreshDir("attachments");
    TqvPDDocument doc;
    doc.LoadDocument(path);
    // Each #5C in the stored name is taken as a backslash, so the last component of dir, sub and
    // file.txt is what remains.
    EXPECT_EQ(doc.SaveAttachments(dir.string()), (std::vector<AnsiString>{"file.txt"}));
    EXPECT_EQ(ReadFile(dir / "file.txt"), data);
    TMemoryStream one;
    // Pages count from 1 and attachments from 0; the page has a single attachment, so index 1
    // below is refused.
    EXPECT_TRUE(doc.SaveAttachments(&one, 1, 0));
    EXPECT_EQ(one.GetSize(), int64_t(data.size()));
    EXPECT_FALSE(doc.SaveAttachments(&one, 1, 1));
}

std::string FontPdf()
{
    // Bold through ForceBold, bold italic adding Italic.
    auto fd = [](int Flags) {
        return "<< /Type /FontDescriptor /FontName /X /Flags " + std::to_string(Flags) +
               " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
    };
    // F1 is object 4 with descriptor 6, F2 object 5 with descriptor 8, and F3 object 7 with none.
    // No font carries a program, so all three start out not embedded.
    return PdfOf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /Font << /F1 4 0 R /F2 5 0 R "
                  "/F3 7 0 R >> >> >>",
                  "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans,Bold /FirstChar 32 /LastChar 32 "
                  "/Widths [500] /FontDescriptor 6 0 R >>",
                  "<< /Type /Font /Subtype /TrueType /BaseFont /Arial,BoldItalic /FirstChar 32 /LastChar 32 "
                  "/Widths [500] /FontDescriptor 8 0 R >>",
                  fd(32 + 262144), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", fd(32 + 64 + 262144)});
}

TEST(DocumentFiles, FontsAreListedAnewAndEnumerationStopsWhenAsked)
{
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::TempFile("fonts.pdf", FontPdf()));
    EXPECT_EQ(doc.GetUsedFontList().size(), 3u);
    // Asked twice on purpose: a list that was added to instead of rebuilt would hold 6.
    EXPECT_EQ(doc.GetUsedFontList().size(), 3u);
    int calls = 0;
    // No handler is set yet; the call must simply return.
    doc.EnumFonts(1, 1);
    doc.OnEnumFontEvent = [&](TqvPDFont*, AnsiString&, bool&) { ++calls; };
    // The arguments 1, 0 reach no font even with a handler set, while 1, 1 covers the only page.
    doc.EnumFonts(1, 0);
    EXPECT_EQ(calls, 0);
    doc.EnumFonts(1, 1);
    EXPECT_EQ(calls, 3);
    calls = 0;
    doc.OnEnumFontEvent = [&](TqvPDFont*, AnsiString&, bool& Cancel) {
        ++calls;
        // Cancel is passed by reference and ends the walk after this font, so one call is made
        // instead of three.
        Cancel = true;
    };
    doc.EnumFonts(1, 1);
    EXPECT_EQ(calls, 1);
    // The loaded-font walk has nothing to walk, with a handler given or set.
    calls = 0;
    // The handler set above is still in place and counts into the same variable, so zero shows
    // that neither ran.
    doc.EnumLoadedFonts([&](TqvPDFont*, AnsiString&, bool&) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(DocumentFiles, OnlyAnExactInstalledFaceIsEmbedded)
{
    TqvPDDocument doc;
    doc.LoadDocument(qvtest::TempFile("fonts.pdf", FontPdf()));
    // The same face is embedded further down with etFull, so here it is the subset request that is
    // turned down. The refusals come first because a font that already has its program would give
    // 0 for another reason.
    EXPECT_EQ(doc.EmbedUsedTrueTypeFonts("DejaVuSans", {fsBold}, etSubset), 0);
    EXPECT_EQ(doc.EmbedUsedTrueTypeFonts("DejaVuSans", {fsItalic}, etFull), 0);
    // Arial is only a metric-compatible substitute here: it stays named.
    EXPECT_EQ(doc.EmbedUsedTrueTypeFonts("Arial", {fsBold, fsItalic}, etFull), 0);
    // The result is the number of fonts that received a program: name and style both match F1
    // alone.
    EXPECT_EQ(doc.EmbedUsedTrueTypeFonts("DejaVuSans", {fsBold}, etFull), 1);
    const std::vector<TqvPDFont*> fonts = doc.GetUsedFontList();
    int embedded = 0;
    for (TqvPDFont* f : fonts)
        embedded += f->GetEmbeddedFontStream() != nullptr;
    EXPECT_EQ(embedded, 1);
    // A font with its program is never touched again.
    EXPECT_EQ(doc.EmbedUsedTrueTypeFonts(), 0);
}

} // namespace
} // namespace qv
