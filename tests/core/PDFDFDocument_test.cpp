// FDF export: the whole text of a small export, the field kinds and what each writes, the
// version and file-name rules, files replaced or not creatable, and the form files of the corpus
// against qpdf's form view, read back through our own parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <cctype>

#include "support/BaseDocFacade.h"
#include "support/FormSupport.h"
#include "support/PagesSupport.h"
#include "support/ParserSupport.h"
#include "support/TestSupport.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDFDFDocument.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDPageTree.h"
#include "core/PDString.h"
#include "core/PDTypes.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

using namespace qv;
using namespace qvtest;

namespace {

// Pages in memory with a version and a source file name of our choosing.
class TFormDoc : public TPagesDoc {
public:
    TqvPDVersion Version = v17;
    AnsiString FileName;
    TqvPDVersion GetVersion() override { return Version; }
    AnsiString GetFileName() override { return FileName; }

    // Pages 3 and 4 under node 2, with the annotation lists given.
    void Pages(const std::string& Annots3, const std::string& Annots4 = "[]")
    {
        Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
        Obj(3, "<< /Type /Page /Parent 2 0 R /Annots " + Annots3 + " >>");
        Obj(4, "<< /Type /Page /Parent 2 0 R /Annots " + Annots4 + " >>");
        FTree = std::make_unique<TqvPDPageTree>(this, nullptr, Dict(2));
        Tree = FTree.get();
    }

private:
    std::unique_ptr<TqvPDPageTree> FTree;
};

std::string Export(TqvPDElementDoc* Doc)
{
    TMemoryStream mem;
    auto* out = new TqvMemoryStream(&mem, 0, 0, false, false);
    TqvPDFDFDocument fdf(Doc, out, true);
    EXPECT_TRUE(fdf.ExportToFDFDocument());
    return std::string(mem.Data().begin(), mem.Data().end());
}

// The FDF read back: object 1 and the trailer, through our parser.
struct TParsedFdf {
    std::unique_ptr<TqvPDBaseObject> Root;
    std::unique_ptr<TqvPDBaseObject> Trailer;
    TqvPDDictionary* Body() const
    {
        TqvPDBaseObject* b = Root && Root->IsDict() ? static_cast<TqvPDDictionary*>(Root.get())->LookUp("FDF") : nullptr;
        return b && b->IsDict() ? static_cast<TqvPDDictionary*>(b) : nullptr;
    }
    TqvPDArray* Fields() const
    {
        TqvPDBaseObject* f = Body() ? Body()->LookUp("Fields") : nullptr;
        return f && f->IsArray() ? static_cast<TqvPDArray*>(f) : nullptr;
    }
};

TParsedFdf Parse(const std::string& Text)
{
    TParsedFdf out;
    const size_t obj = Text.find("1 0 obj\r\n");
    const size_t trailer = Text.rfind("trailer\r\n");
    if (Text.rfind("%FDF-1.2\r\n", 0) != 0 || obj == std::string::npos || trailer == std::string::npos)
        return out;
    out.Root = ParserOver(Text.substr(obj + 9))->GetObject();
    out.Trailer = ParserOver(Text.substr(trailer + 9))->GetObject();
    return out;
}

std::string Entry(TqvPDBaseObject* Dict, const char* Key)
{
    TqvPDBaseObject* v = Dict && Dict->IsDict() ? static_cast<TqvPDDictionary*>(Dict)->LookUp(Key) : nullptr;
    return v ? SaveText(v) : "<none>";
}

} // namespace

TEST(PDFDFDocument, WholeTextOfASmallExport)
{
    TFormDoc doc;
    doc.FileName = "/data/in/x.pdf";
    doc.Obj(10, "<< /FT /Tx /T (Name) /V (Smith \\(Jr\\)) >>");
    doc.Pages("[10 0 R]");
    EXPECT_EQ(Export(&doc), "%FDF-1.2\r\n"
                            "1 0 obj\r\n"
                            "<</FDF <</Fields [ <</T (Name) /V (Smith \\(Jr\\)) >> ] /Version (1.7) "
                            "/F (/data/in/x.pdf) /UF (/data/in/x.pdf) >> >>\r\n"
                            "endobj\r\n"
                            "trailer\r\n"
                            "<</Root 1 0 R >>\r\n"
                            "%%EOF");
}

TEST(PDFDFDocument, FieldKindsInPageOrder)
{
    TFormDoc doc;
    doc.Obj(10, "<< /FT /Tx /T (Name) /V (Smith) >>");
    doc.Obj(11, "<< /FT /Btn /T (Agree) /V /Off >>");
    doc.Obj(12, "<< /FT /Tx /T (Code) /V (Off) >>");
    doc.Obj(13, "<< /FT /Btn /Ff 65536 /T (Push) >>");
    // Two buttons of a radio group take the group's name and value.
    doc.Obj(14, "<< /Subtype /Widget /Parent 20 0 R /AS /b >>");
    doc.Obj(15, "<< /Subtype /Widget /Parent 20 0 R /AS /Off >>");
    doc.Obj(20, "<< /FT /Btn /Ff 32768 /T (Choice) /V /b /Kids [14 0 R 15 0 R] >>");
    doc.Obj(16, "<< /Subtype /Link >>");
    doc.Obj(17, "<< /FT /Sig /T (Sign) /V << /Type /Sig >> >>");
    doc.Obj(18, "<< /FT /Ch /Ff 131072 /T (Combo) /V <FEFF041F0440> >>");
    doc.Obj(19, "<< /FT /Ch /T (List) /V [(a) /b] >>");
    doc.Obj(21, "<< /FT /Tx /T (Empty) >>");
    doc.Obj(22, "<< /FT /Btn /T (Unset) >>");
    // State names keep their bytes: UTF-8 ("S" and U+00ED) and the ANSI code page (the same text).
    doc.Obj(23, "<< /FT /Btn /T (Si) /V /S#C3#AD >>");
    doc.Obj(24, "<< /FT /Btn /T (Latin) /V /S#ED >>");
    // A "#" of a state name is one of its bytes.
    doc.Obj(25, "<< /FT /Btn /T (Hash) /V /No#2342 >>");
    // A password is never written, even one a file holds.
    doc.Obj(26, "<< /FT /Tx /Ff 8192 /T (Pin) /V (S3cret) >>");
    // Page 4 comes after page 3; an annotation listed twice counts once.
    doc.Pages("[10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 10 0 R 16 0 R null 7]", "[17 0 R 18 0 R 19 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R]");
    TParsedFdf fdf = Parse(Export(&doc));
    ASSERT_NE(fdf.Fields(), nullptr);
    std::vector<std::string> entries;
    for (int i = 0; i < fdf.Fields()->GetLength(); ++i) {
        TqvPDBaseObject* f = fdf.Fields()->Get(i);
        entries.push_back(Entry(f, "T") + " " + Entry(f, "V"));
    }
    const std::vector<std::string> expected = {
        // The two radio buttons are widgets of one field, written once.
        "(Name) (Smith)", "(Agree) /Off", "(Code) (Off)", "(Choice) /b",
        // A signature's value is not carried; text outside the ANSI code page stays UTF-16.
        // A list's /V array stays an array, one string a choice.
        "(Sign) <none>", "(Combo) (\xFE\xFF\x04\x1F\x04\x40)", "(List) [ (a) (b) ]", "(Empty) ()",
        // A check box without a value writes the empty name, which reads back.
        "(Unset) /", "(Si) /S#C3#AD", "(Latin) /S#ED", "(Hash) /No#2342", "(Pin) <none>",
    };
    EXPECT_EQ(entries, expected);
}

TEST(PDFDFDocument, VersionAndTrailer)
{
    const std::pair<TqvPDVersion, const char*> versions[] = {
        {v10, "()"}, {v11, "()"}, {v12, "(1.2)"}, {v13, "(1.3)"}, {v14, "(1.4)"}, {v15, "(1.5)"}, {v16, "(1.6)"},
        {v17, "(1.7)"},
    };
    for (auto [version, text] : versions) {
        TFormDoc doc;
        doc.Version = version;
        doc.Pages("[]");
        TParsedFdf fdf = Parse(Export(&doc));
        ASSERT_NE(fdf.Fields(), nullptr);
        EXPECT_EQ(Entry(fdf.Body(), "Version"), text);
        // No fields still gives an empty list and the file names (empty without a source file).
        EXPECT_EQ(fdf.Fields()->GetLength(), 0);
        EXPECT_EQ(Entry(fdf.Body(), "F"), "()");
        EXPECT_EQ(Entry(fdf.Body(), "UF"), "()");
        // Without /ID the trailer names object 1 alone.
        EXPECT_EQ(SaveText(fdf.Trailer.get()), "<</Root 1 0 R >>");
    }
}

TEST(PDFDFDocument, FileNamesFollowTheFolderAndFilesAreReplaced)
{
    const std::string dir = MakeTempDir();
    std::string upper = dir;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_NE(upper, dir);
    ASSERT_EQ(RunCommand("mkdir -p '" + dir + "/sub'"), 0);
    struct Case {
        std::string source;
        std::string fdf;
        std::string written;
    };
    const Case cases[] = {
        {dir + "/x.pdf", dir + "/x.fdf", "(x.pdf)"},
        {dir + "/x.pdf", dir + "/sub/x.fdf", "(" + dir + "/x.pdf)"},
        {upper + "/x.pdf", dir + "/x.fdf", "(" + upper + "/x.pdf)"},
        {"x.pdf", dir + "/x.fdf", "(x.pdf)"},
        {"a\\b(c).pdf", dir + "/x.fdf", "(a\\\\b\\(c\\).pdf)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.fdf);
        // An existing file is replaced, not written over in part.
        WriteFileBytes(c.fdf, Bytes(5000, 0x01));
        TFormDoc doc;
        doc.FileName = c.source;
        doc.Pages("[]");
        {
            TqvPDFDFDocument fdf(&doc, AnsiString(c.fdf));
            EXPECT_TRUE(fdf.ExportToFDFDocument());
        }
        const std::string text = ReadFileText(c.fdf);
        EXPECT_EQ(text.find('\x01'), std::string::npos);
        EXPECT_EQ(text.substr(text.size() - 7), "\r\n%%EOF");
        TParsedFdf parsed = Parse(text);
        ASSERT_NE(parsed.Body(), nullptr);
        EXPECT_EQ(SaveText(parsed.Body()->LookUp("F")), c.written);
        EXPECT_EQ(SaveText(parsed.Body()->LookUp("UF")), c.written);
    }

    TFormDoc doc;
    doc.Pages("[]");
    TqvPDFDFDocument fdf(&doc, AnsiString(dir + "/missing/x.fdf"));
    try {
        fdf.ExportToFDFDocument();
        FAIL() << "no exception";
    } catch (const PDModelException::ExFileCreateError& e) {
        EXPECT_STREQ(e.what(), "Error occured when creating the File");
    }
}

TEST(PDFDFDocument, SecondExportAppends)
{
    TFormDoc doc;
    doc.Obj(10, "<< /FT /Tx /T (A) /V (1) >>");
    doc.Pages("[10 0 R]");
    TMemoryStream mem;
    TqvPDFDFDocument fdf(&doc, new TqvMemoryStream(&mem, 0, 0, false, false), true);
    fdf.ExportToFDFDocument();
    const size_t once = mem.Data().size();
    fdf.ExportToFDFDocument();
    const std::string text(mem.Data().begin(), mem.Data().end());
    ASSERT_EQ(text.size(), 2 * once);
    EXPECT_EQ(text.substr(0, once), text.substr(once));
    EXPECT_EQ(fdf.GetHeader(), "%FDF-1.2\r\n");
}

namespace {

// A value of qpdf's form JSON as text: strings decoded, names without the slash, arrays joined.
std::string QpdfValueText(const JsonValue& V)
{
    if (V.kind == JsonValue::Array) {
        std::string out;
        for (const JsonValue& item : V.items)
            out += QpdfValueText(item);
        return out;
    }
    if (V.kind != JsonValue::String)
        return "";
    if (V.text.rfind("u:", 0) == 0)
        return V.text.substr(2);
    if (V.text.rfind("b:", 0) == 0) {
        TqvPDString s(QpdfStringBytes(V.text), false);
        return WideToUtf8(PDTextOf(&s));
    }
    if (!V.text.empty() && (V.text[0] == '/' || V.text.rfind("n:", 0) == 0))
        return QpdfNameBytes(V.text);
    return "";
}

} // namespace

TEST(PDFDFDocument, QpdfReadsTheFileAsWeDo)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TFormDoc doc;
    doc.Obj(10, "<< /FT /Tx /T (Na\\\\me\\r) /V (a \\(b\\) c) >>");
    doc.Obj(11, "<< /FT /Btn /T (Box) /V /On#20it >>");
    doc.Obj(12, "<< /FT /Tx /T <FEFF03C0> /V <FEFF041F0440> >>");
    doc.Pages("[10 0 R 11 0 R]", "[12 0 R]");
    const std::string path = MakeTempDir() + "/f.fdf";
    {
        TqvPDFDFDocument fdf(&doc, AnsiString(path));
        fdf.ExportToFDFDocument();
    }
    // qpdf warns about the missing header and table, which an FDF file does not have.
    std::string json;
    RunCommand("qpdf --json=2 --json-key=qpdf '" + path + "' 2>/dev/null", &json);
    const JsonValue root = ParseJson(json)["qpdf"][1];
    const JsonValue& fields = root["obj:1 0 R"]["value"]["/FDF"]["/Fields"];
    std::vector<std::string> theirs;
    for (const JsonValue& f : fields.items)
        theirs.push_back(QpdfValueText(f["/T"]) + "=" + QpdfValueText(f["/V"]));
    EXPECT_EQ(theirs, (std::vector<std::string>{"Na\\me\r=a (b) c", "Box=On it", "\u03C0=\u041F\u0440"}));
    EXPECT_EQ(root["trailer"]["value"]["/Root"].text, "1 0 R");
}

TEST(PDFDFDocumentCorpus, FieldsEqualQpdfsFormView)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    int compared = 0;
    for (const ManifestRow& row : ReadManifest()) {
        if (row.file.rfind("files/", 0) != 0 || row.features.find("form") == std::string::npos ||
            row.pagesQpdf == "ERR")
            continue;
        SCOPED_TRACE(row.file);
        const std::string path = CorpusFile(row.file);
        JsonValue form;
        if (!QpdfAcroForm(path, form))
            continue;
        // qpdf's fields by qualified name, each once, without push buttons.
        std::vector<std::string> expected;
        std::set<std::string> seen;
        for (const JsonValue& f : form["fields"].items) {
            const std::string type = f["fieldtype"].text;
            const long flags = static_cast<long>(f["fieldflags"].number);
            if (type.empty() || (type == "/Btn" && (flags & 65536)) || !seen.insert(f["fullname"].text).second)
                continue;
            std::string entry = f["fullname"].text;
            if (type != "/Sig")
                entry += " = " + QpdfValueText(f["value"]);
            expected.push_back(entry);
        }
        std::sort(expected.begin(), expected.end());

        TqvPDBaseDoc core;
        core.LoadDocument(path, row.password);
        TBaseDocFacade facade(core);
        TqvPDCatalog cat(&facade, nullptr, core.GetDocRoot());
        facade.Tree = cat.GetPageTree();
        TParsedFdf fdf = Parse(Export(&facade));
        ASSERT_NE(fdf.Fields(), nullptr);
        // The terminals of the FDF's field tree, by qualified name.
        std::vector<std::string> mine;
        std::function<void(TqvPDBaseObject*, const std::string&)> walk = [&](TqvPDBaseObject* Node,
                                                                              const std::string& Prefix) {
            auto* f = static_cast<TqvPDDictionary*>(Node);
            const std::string name = Prefix + WideToUtf8(PDTextOf(f->LookUp("T")));
            TqvPDBaseObject* kids = f->LookUp("Kids");
            if (kids && kids->IsArray()) {
                for (int k = 0; k < static_cast<TqvPDArray*>(kids)->GetLength(); ++k)
                    walk(static_cast<TqvPDArray*>(kids)->Get(k), name + ".");
                return;
            }
            std::string entry = name;
            if (TqvPDBaseObject* v = f->LookUp("V"))
                entry += " = " + (v->IsName() ? static_cast<TqvPDName*>(v)->GetValue() : WideToUtf8(PDTextOf(v)));
            mine.push_back(entry);
        };
        for (int i = 0; i < fdf.Fields()->GetLength(); ++i)
            walk(fdf.Fields()->Get(i), "");
        std::sort(mine.begin(), mine.end());
        EXPECT_EQ(mine, expected);
        for (size_t i = 0; i < std::max(mine.size(), expected.size()); ++i)
            if (i >= mine.size() || i >= expected.size() || mine[i] != expected[i]) {
                ADD_FAILURE() << i << ": " << (i < mine.size() ? mine[i] : "-") << " | "
                              << (i < expected.size() ? expected[i] : "-");
                break;
            }
        // The source's identifier travels in the trailer.
        AnsiString id1, id2;
        core.GetDocID(id1, id2);
        if (!id1.empty())
            EXPECT_EQ(SaveText(fdf.Trailer.get()).rfind("<</Root 1 0 R /ID [", 0), 0u);
        compared += static_cast<int>(expected.size());
    }
    EXPECT_GT(compared, 100);
}
