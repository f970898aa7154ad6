// Reading through a long document: what the document facade's display entry point made of a page
// (contents, resources, fonts) goes once the page is done, pages under /Pages nodes included,
// while fonts a caller was handed stay valid; an embedded font program shared by the pages is
// read and parsed once for the document, by the raster device, text extraction and the fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "fonts/FontProgramCache.h"
#include "fonts/PDFont.h"
#include "fonts/TrueTypeBuilder.h"
#include "graphics/PDImageDevice.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/RtlStreams.h"
#include "support/FontSupport.h"
#include "support/PaintingTest.h"
#include "support/PdfFixtures.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

class PageRelease : public qvtest::TQtPaintingTest {};

const char* const kBookType1 = "/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1";

// 'A' a box, 'B' a triangle.
std::string BookGlyphs()
{
    qvtest::FontSpec f;
    f.glyphs = {{},
                qvtest::SimpleGlyph({{{100, 0}, {100, 700}, {900, 700}, {900, 0}}}),
                qvtest::SimpleGlyph({{{50, 0}, {500, 700}, {950, 0}}})};
    f.advances = {1000, 1000, 1000};
    f.cmap = qvtest::CmapTable({{3, 1, qvtest::CmapFormat4({{0x41, 0x42, 1 - 0x41}})}});
    const Bytes b = qvtest::BuildFont(f);
    return std::string(b.begin(), b.end());
}

// A book of Pages pages in two /Pages nodes under the root, as writers build their trees, every
// page showing its own line in font F1 (object 3) over the program in object 5: a TrueType, or
// with Type1 the installed program at that path. The font's /Encoding is WinAnsi, or with
// OwnEncoding /Differences alone, which leave the other codes to the program (as TeX writes).
std::string LongBook(int Pages, const std::string& Type1 = {}, bool OwnEncoding = false)
{
    const bool type1 = !Type1.empty();
    const Bytes bytes = type1 ? qvtest::ReadFileBytes(Type1) : Bytes();
    const std::string program = type1 ? std::string(bytes.begin(), bytes.end()) : BookGlyphs();
    std::vector<std::string> objects(5 + 2 * size_t(Pages) + 2);
    const int left = 6 + 2 * Pages, right = left + 1;
    std::string kidsLeft, kidsRight;
    for (int i = 0; i < Pages; ++i) {
        const int page = 6 + 2 * i, node = i < Pages / 2 ? left : right;
        (node == left ? kidsLeft : kidsRight) += std::to_string(page) + " 0 R ";
        const std::string content = "BT /F1 40 Tf 20 " + std::to_string(20 + 10 * (i % 5)) + " Td (AB" +
                                    std::string(size_t(i % 3), 'A') + ") Tj ET";
        objects[size_t(page - 1)] = "<< /Type /Page /Parent " + std::to_string(node) +
                                    " 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                    std::to_string(page + 1) + " 0 R >>";
        objects[size_t(page)] =
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + std::to_string(left) + " 0 R " + std::to_string(right) +
                 " 0 R] /Count " + std::to_string(Pages) + " /MediaBox [0 0 300 120] >>";
    objects[size_t(left - 1)] = "<< /Type /Pages /Parent 2 0 R /Kids [" + kidsLeft + "] /Count " +
                                std::to_string(Pages / 2) + " >>";
    objects[size_t(right - 1)] = "<< /Type /Pages /Parent 2 0 R /Kids [" + kidsRight + "] /Count " +
                                 std::to_string(Pages - Pages / 2) + " >>";
    objects[2] = "<< /Type /Font /Subtype /" + std::string(type1 ? "Type1" : "TrueType") +
                 " /BaseFont /QvBook /FirstChar 65 /LastChar 66 /Widths [1000 1000] "
                 "/Encoding " +
                 std::string(OwnEncoding ? "<< /Type /Encoding /Differences [65 /A /B] >>" : "/WinAnsiEncoding") +
                 " /FontDescriptor 4 0 R >>";
    objects[3] = "<< /Type /FontDescriptor /FontName /QvBook /Flags 32 /FontBBox [0 -200 1000 900] /ItalicAngle 0 "
                 "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile" +
                 std::string(type1 ? "" : "2") + " 5 0 R >>";
    objects[4] = type1 ? qvtest::Type1FontStream(program)
                       : "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    const std::string pdf = qvtest::PdfOfObjects(objects);
    const std::string file = qvtest::MakeTempDir() + "/book.pdf";
    qvtest::WriteFileBytes(file, Bytes(pdf.begin(), pdf.end()));
    return file;
}

std::vector<uint8_t> DrawPage(TqvPDDocument& Doc, int Page)
{
    TMemoryStream out;
    TqvPDImageDevice device(&out, true, false, false);
    Doc.DisplayPage(&device, Page, 72, 72, 0, true, true, false, false);
    return out.Data();
}

WideString PageText(TqvPDDocument& Doc, int Page)
{
    TqvWideStringList lines;
    TqvTextExport device(&lines, false);
    Doc.DisplayPage(&device, Page, 72, 72, 0, true, false, false, false);
    WideString text;
    for (int64_t i = 0; i < lines.GetCount(); ++i)
        text += lines.GetString(i);
    return text;
}

} // namespace

// Every page of the book hangs under a /Pages node (it has inherited properties): its font
// object goes with the display all the same, while the fonts a caller was handed for another
// page stay. Pages drawn again draw as before.
TEST_F(PageRelease, DisplayReleasesThePageAndKeepsWhatCallersHold)
{
    TqvPDDocument doc;
    doc.LoadDocument(LongBook(6));
    ASSERT_EQ(doc.GetPageCount(), 6);
    TqvPDPage* first = doc.GetPage(1);
    ASSERT_NE(first->GetInheritedProp(), nullptr);
    ASSERT_NE(first->GetResource(), nullptr);
    TqvPDFont* loaded = first->GetResource()->LookUpFont("F1");
    ASSERT_NE(loaded, nullptr);
    const std::shared_ptr<TqvFontProgram> program = loaded->GetEmbeddedProgram();
    ASSERT_NE(program, nullptr);
    const std::vector<TqvPDFont*> held = doc.GetFontList(4);
    ASSERT_EQ(held.size(), 1u);
    // One program for the fonts of both pages, held by each font, the document and this test.
    EXPECT_EQ(held[0]->GetEmbeddedProgram(), program);
    EXPECT_EQ(program.use_count(), 4);

    const std::vector<uint8_t> before = DrawPage(doc, 1);
    ASSERT_FALSE(before.empty());
    // Page 1's font object went with the display; page 4's is the caller's.
    EXPECT_EQ(program.use_count(), 3);
    DrawPage(doc, 4);
    EXPECT_EQ(program.use_count(), 3);
    EXPECT_EQ(held[0]->GetTag(), "F1");
    EXPECT_EQ(held[0]->GetEmbeddedProgram(), program);
    EXPECT_EQ(DrawPage(doc, 1), before);
    EXPECT_EQ(PageText(doc, 1), u"AB");
    EXPECT_EQ(program.use_count(), 3);
}

// Drawing and reading every page of a book in one embedded font reads the program once and
// parses it once, for TrueType and Type 1 programs alike; a Type 1 font that leaves codes to the
// program's own encoding reads that encoding once too, though each page makes its own font
// object. A document loaded again reads the program anew.
TEST_F(PageRelease, FontProgramsAreReadAndParsedOncePerDocument)
{
    const struct {
        std::string Type1;
        bool OwnEncoding;
        uint64_t Codes;
    } books[] = {{std::string(), false, 0}, {kBookType1, false, 0}, {kBookType1, true, 1}};
    for (const auto& book : books) {
        SCOPED_TRACE((book.Type1.empty() ? "TrueType" : book.Type1) + (book.OwnEncoding ? " own encoding" : ""));
        const std::string file = LongBook(8, book.Type1, book.OwnEncoding);
        TqvPDDocument doc;
        doc.LoadDocument(file);
        const uint64_t read = TqvFontProgram::GetProgramsRead(), made = TqvFontProgram::GetHandlersMade();
        const uint64_t codes = TqvFontProgram::GetCodesRead();
        for (int p = 1; p <= doc.GetPageCount(); ++p) {
            EXPECT_FALSE(DrawPage(doc, p).empty());
            EXPECT_EQ(PageText(doc, p).substr(0, 2), u"AB");
        }
        EXPECT_EQ(TqvFontProgram::GetProgramsRead() - read, 1u);
        EXPECT_EQ(TqvFontProgram::GetHandlersMade() - made, 1u);
        EXPECT_EQ(TqvFontProgram::GetCodesRead() - codes, book.Codes);
        EXPECT_EQ(doc.FontPrograms().GetCount(), 1u);
        doc.LoadDocument(file);
        EXPECT_EQ(doc.FontPrograms().GetCount(), 0u);
        DrawPage(doc, 1);
        EXPECT_EQ(TqvFontProgram::GetProgramsRead() - read, 2u);
    }
}

// The document keeps a bounded number of programs: the oldest go first, while a program taken
// out stays valid after the cache let it go.
TEST(FontProgramCache, KeepsTheNewestProgramsWithinItsBounds)
{
    const std::string program = BookGlyphs();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    const size_t count = TqvFontProgramCache::kMaxPrograms + 3;
    for (size_t i = 0; i < count; ++i)
        objects.push_back("<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream");
    const std::string pdf = qvtest::PdfOfObjects(objects);
    TMemoryStream stream(Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(&stream, false, false);
    TqvFontProgramCache& cache = doc.FontPrograms();
    TqvPDBaseDoc* core = doc.GetBaseDoc();
    const std::shared_ptr<TqvFontProgram> oldest = cache.Program(core->GetObject(3), 1 << 20);
    ASSERT_NE(oldest, nullptr);
    ASSERT_NE(oldest->GetHandler(), nullptr);
    for (size_t i = 1; i < count; ++i)
        cache.Program(core->GetObject(uint32_t(3 + i)), 1 << 20);
    EXPECT_EQ(cache.GetCount(), TqvFontProgramCache::kMaxPrograms);
    EXPECT_LE(cache.GetBytes(), TqvFontProgramCache::kMaxBytes);
    // The oldest went (a new request reads it again), yet the one held still reads and draws.
    EXPECT_EQ(oldest.use_count(), 1);
    EXPECT_NE(cache.Program(core->GetObject(3), 1 << 20), oldest);
    EXPECT_EQ(oldest->GetSize(), program.size());
    EXPECT_NE(oldest->GetHandler()->GetOutlineForCharCode(0x41, 50, 72,
                                                           qvFontEngine::TqvFontEncoding::Microsoft_Unicode_BMPonly),
              nullptr);
    // Streams over it read its bytes and refuse writing.
    std::unique_ptr<TStream> view = oldest->NewStream();
    std::string head(4, '\0');
    EXPECT_EQ(view->Read(head.data(), 4), 4);
    EXPECT_EQ(head, program.substr(0, 4));
    EXPECT_EQ(view->Write("x", 1), 0);
    EXPECT_EQ(view->Seek(0, TSeekOrigin::soEnd), int64_t(program.size()));
    EXPECT_EQ(view->Read(head.data(), 4), 0);
    // An object that is not a stream has no program.
    EXPECT_EQ(cache.Program(core->GetObject(1), 1 << 20), nullptr);
}

// A program that decodes past the bound is refused, not cut: it holds no bytes and no handler,
// and the cache keeps the refusal, so the stream is not decoded again. One that fills the bound
// is read whole.
TEST(FontProgramCache, RefusesAProgramPastTheBoundOnce)
{
    const std::string program = BookGlyphs();
    const std::string object = "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    const std::string pdf = qvtest::PdfOfObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", object, object});
    TMemoryStream stream(Bytes(pdf.begin(), pdf.end()));
    TqvPDDocument doc;
    doc.LoadDocument(&stream, false, false);
    TqvFontProgramCache& cache = doc.FontPrograms();
    TqvPDBaseDoc* core = doc.GetBaseDoc();
    const std::shared_ptr<TqvFontProgram> whole = cache.Program(core->GetObject(3), program.size());
    ASSERT_NE(whole, nullptr);
    EXPECT_FALSE(whole->IsRefused());
    EXPECT_EQ(whole->GetSize(), program.size());
    const uint64_t read = TqvFontProgram::GetProgramsRead();
    const std::shared_ptr<TqvFontProgram> refused = cache.Program(core->GetObject(4), program.size() - 1);
    ASSERT_NE(refused, nullptr);
    EXPECT_TRUE(refused->IsRefused());
    EXPECT_EQ(refused->GetSize(), 0u);
    EXPECT_EQ(refused->GetHandler(), nullptr);
    EXPECT_EQ(cache.Program(core->GetObject(4), program.size() - 1), refused);
    EXPECT_EQ(TqvFontProgram::GetProgramsRead() - read, 1u);
}
