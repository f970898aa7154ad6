// Simple PDF fonts read from hand-made font dictionaries: the factory, the font descriptor,
// standard names, encodings with /Differences, widths, ToUnicode maps, embedded programs and the
// stepping through shown strings, with hostile values and reference cycles.
#include <gtest/gtest.h>

#include <climits>

#include "support/PagesSupport.h"
#include "core/PDRect.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDCMapParser.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDResource.h"

using namespace qv;
using namespace qvtest;

namespace {

// Font dictionaries as objects of one in-memory document; the font is object 1.
struct TFontDoc {
    TPagesDoc Doc;
    std::unique_ptr<TqvPDFont> Font;

    TqvPDFont* Make(const std::string& FontText, TqvPDElement* Parent = nullptr)
    {
        Font = TqvPDFont::MakeFont(&Doc, Parent, "F1", Doc.Obj(1, FontText));
        return Font.get();
    }
    TqvPD8bitFont* Simple(const std::string& FontText)
    {
        Make(FontText);
        return dynamic_cast<TqvPD8bitFont*>(Font.get());
    }
};

struct TStep {
    int Result = -1;
    int Processed = -1;
    int Code = -1;
    AnsiString Name;
    double Dx = -1;
};

TStep Step(TqvPDFont& Font, const AnsiString& Text, int Index = 1)
{
    TStep s;
    double dy = -1, ox = -1, oy = -1;
    s.Result = Font.GetNextChar(Text, Index, s.Processed, s.Code, s.Name, s.Dx, dy, ox, oy);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    return s;
}

void ExpectBox(const TqvPDFont& Font, const std::vector<double>& Want)
{
    const TqvPDRect* r = Font.GetFontBox();
    ASSERT_NE(r, nullptr);
    const double sides[4] = {r->GetLeft(), r->GetTop(), r->GetRight(), r->GetBottom()};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(sides[i], Want[i], 1e-12) << "side " << i;
}

} // namespace

TEST(PDFont, FactoryPicksTheKindBySubtype)
{
    struct Case {
        const char* dict;
        bool made;
        TqvPDFontType type;
    };
    const Case cases[] = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Foo >>", true, Type1},
        {"<< /Subtype /MMType1 /BaseFont /Foo >>", true, Type1},
        {"<< /Subtype /Type1C /BaseFont /Foo >>", true, Type1C},
        {"<< /Subtype /Type3 >>", true, Type3},
        {"<< /Subtype /TrueType /BaseFont /Foo >>", true, TrueType},
        {"<< /Subtype /Foo /BaseFont /Foo >>", true, UnknowType},
        // A composite font without its descendant is still made, of no kind.
        {"<< /Subtype /Type0 /BaseFont /Foo >>", true, UnknowType},
        // Without /Subtype as a name, a Type 1 font of its name, as other readers take it.
        {"<< /Type /Font /BaseFont /Foo >>", true, Type1},
        {"<< /Subtype (Type1) >>", true, Type1},
        {"<< >>", true, Type1},
        {"[ /Type1 ]", false, UnknowType},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        TqvPDFont* font = f.Make(c.dict);
        ASSERT_EQ(font != nullptr, c.made) << c.dict;
        if (font) {
            EXPECT_EQ(font->GetFontType(), c.type) << c.dict;
            EXPECT_EQ(font->IsCIDFont(), std::string(c.dict).find("Type0") != std::string::npos) << c.dict;
        }
    }
    EXPECT_EQ(TqvPDFont::MakeFont(nullptr, nullptr, "F1", nullptr), nullptr);

    // Tag, name and parent element are handed on; a /BaseFont that is not a name gives "".
    TFontDoc f;
    TqvPDResource parent(&f.Doc, nullptr, nullptr);
    TqvPDFont* font = f.Make("<< /Subtype /Type1 /BaseFont /Foo-Bar >>", &parent);
    EXPECT_EQ(font->GetTag(), "F1");
    EXPECT_TRUE(font->Matches("F1"));
    EXPECT_FALSE(font->Matches("f1"));
    EXPECT_EQ(font->GetName(), "Foo-Bar");
    EXPECT_EQ(font->GetOrginalName(), "Foo-Bar");
    EXPECT_EQ(font->GetParentElement(), &parent);
    EXPECT_EQ(font->GetParentDoc(), &f.Doc);
    EXPECT_FALSE(font->GetChanged());
    EXPECT_EQ(f.Make("<< /Subtype /Type1 /BaseFont (Foo) >>")->GetName(), "");
}

TEST(PDFont, DescriptorFlagsMetricsAndBox)
{
    TFontDoc f;
    // Without /Flags a font counts as serif; /Descent is made negative; /Ascent 0 is ignored.
    TqvPDFont* font = f.Make("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
    EXPECT_EQ(font->GetFlags(), 2); // a dangling descriptor
    f.Doc.Obj(2, "<< /Type /FontDescriptor /FontName /Foo /Ascent 0 /Descent 200 /MissingWidth 250.5"
                 " /FontBBox [ -10 -200 1000 ] >>");
    font = f.Make("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
    EXPECT_EQ(font->GetFlags(), 2);
    EXPECT_TRUE(font->IsSerif());
    EXPECT_FALSE(font->IsFixedWidth());
    EXPECT_FALSE(font->IsSymbolic());
    EXPECT_DOUBLE_EQ(font->GetAscent(), 0.95);
    EXPECT_DOUBLE_EQ(font->GetDescent(), -0.2);
    EXPECT_EQ(font->GetMissingWidth(), 250); // half to even
    ExpectBox(*font, {-10, -200, 1000, 0});
    EXPECT_EQ(font->GetEmbeddedFontName(), "Foo");
    EXPECT_EQ(font->GetEmbeddingType(), etNone);
    ASSERT_NE(font->GetFontMatrix(), nullptr);
    EXPECT_TRUE(font->GetFontMatrix()->IsIdentity());

    // Flags and missing widths far out of range are kept in bounds.
    f.Doc.Obj(2, "<< /Flags 262212 /MissingWidth 1000000000000.5 /Ascent 800 /Descent -300 >>");
    font = f.Make("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
    EXPECT_EQ(font->GetFlags(), 0x40044);
    EXPECT_TRUE(font->IsBold());
    EXPECT_TRUE(font->IsItalic());
    EXPECT_TRUE(font->IsSymbolic());
    EXPECT_EQ(font->GetMissingWidth(), INT_MAX);
    EXPECT_DOUBLE_EQ(font->GetAscent(), 0.8);
    EXPECT_DOUBLE_EQ(font->GetDescent(), -0.3);
    f.Doc.Obj(2, "<< /Flags 9223372036854775807 /MissingWidth -99999999999 >>");
    font = f.Make("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
    EXPECT_EQ(font->GetFlags(), -1);
    EXPECT_EQ(font->GetMissingWidth(), INT_MIN);

    // A descriptor that is not a dictionary reads nothing.
    font = f.Make("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor [ 1 2 ] >>");
    EXPECT_EQ(font->GetFlags(), 2);
}

TEST(PDFont, FontFilesSetKindAndEmbedding)
{
    struct Case {
        const char* subtype;
        const char* baseFont;
        const char* descriptorFile; // the entry of the descriptor naming object 3
        const char* fileDict;       // the dictionary of stream 3
        TqvPDFontType type;
        TqvPDFFontEmbeddingType embedding;
        bool holdsRef;
    };
    const Case cases[] = {
        {"TrueType", "ABCDEF+Arial", "/FontFile2 3 0 R", "<< >>", TrueType, etSubset, true},
        {"TrueType", "ABCDE+Arial", "/FontFile2 3 0 R", "<< >>", TrueType, etFull, true},
        {"Type1", "ABCDEF+Foo", "/FontFile2 3 0 R", "<< >>", TrueType, etSubset, true},
        {"TrueType", "Foo", "/FontFile 3 0 R", "<< >>", Type1, etFull, true},
        {"Type1", "Foo", "/FontFile3 3 0 R", "<< /Subtype /Type1C >>", Type1C, etFull, true},
        {"Type1C", "Foo", "/FontFile3 3 0 R", "<< /Subtype /Type1 >>", Type1, etFull, true},
        {"Type1", "Foo", "/FontFile3 3 0 R", "<< /Subtype /OpenType >>", Type1COT, etFull, true},
        {"TrueType", "Foo", "/FontFile3 3 0 R", "<< /Subtype /OpenType >>", TrueTypeOT, etFull, true},
        {"Type3", "Foo", "/FontFile3 3 0 R", "<< /Subtype /OpenType >>", Type3, etFull, true},
        // Embedded, but a program of unknown kind is not held.
        {"Type1", "Foo", "/FontFile3 3 0 R", "<< /Subtype /Foo >>", Type1, etFull, false},
        {"Type1", "Foo", "/FontFile3 3 0 R", "<< >>", Type1, etFull, false},
        // Only references count.
        {"Type1", "Foo", "/FontFile 3", "<< >>", Type1, etNone, false},
        {"Type1", "Foo", "/FontFile2 [ 3 0 R ]", "<< >>", Type1, etNone, false},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        f.Doc.Obj(2, std::string("<< /Type /FontDescriptor ") + c.descriptorFile + " >>");
        f.Doc.StreamObj(3, c.fileDict, "program");
        TqvPDFont* font = f.Make(std::string("<< /Subtype /") + c.subtype + " /BaseFont /" + c.baseFont +
                                 " /FontDescriptor 2 0 R >>");
        const std::string what = std::string(c.subtype) + " " + c.baseFont + " " + c.descriptorFile + " " + c.fileDict;
        EXPECT_EQ(font->GetFontType(), c.type) << what;
        EXPECT_EQ(font->GetEmbeddingType(), c.embedding) << what;
        EXPECT_EQ(font->GetEmbededFontIndRef() != nullptr, c.holdsRef) << what;
        TStream* program = font->GetEmbeddedFontStream();
        ASSERT_EQ(program != nullptr, c.holdsRef) << what;
        if (program) {
            EXPECT_EQ(program->GetSize(), 7);
            EXPECT_EQ(program->GetPosition(), 0);
            EXPECT_EQ(font->GetEmbeddedFontStream(), program);
        }
    }

    // A reference to a missing object or to something other than a stream gives no program.
    for (const char* target : {"", "<< /Length 0 >>"}) {
        TFontDoc f;
        f.Doc.Obj(2, "<< /FontFile2 4 0 R >>");
        if (*target)
            f.Doc.Obj(4, target);
        TqvPDFont* font = f.Make("<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 2 0 R >>");
        EXPECT_NE(font->GetEmbededFontIndRef(), nullptr);
        EXPECT_EQ(font->GetEmbeddedFontStream(), nullptr);
    }

    // A program handed in is copied whole.
    TFontDoc f;
    TqvPDFont* font = f.Make("<< /Subtype /TrueType /BaseFont /Foo >>");
    TMemoryStream given(Bytes{1, 2, 3, 4});
    given.SetPosition(2);
    font->SetEmbeddedFontStream(&given);
    ASSERT_NE(font->GetEmbeddedFontStream(), nullptr);
    EXPECT_EQ(font->GetEmbeddedFontStream()->GetSize(), 4);
    EXPECT_EQ(font->GetEmbeddedFontStream()->GetPosition(), 0);
    font->SetEmbeddedFontStream(font->GetEmbeddedFontStream());
    EXPECT_EQ(font->GetEmbeddedFontStream()->GetSize(), 4);
    EXPECT_EQ(font->GetExtFontStream(), nullptr);
}

TEST(PD8bitFont, StandardNamesResolveThroughTheAliasTable)
{
    struct Case {
        const char* baseFont;
        const char* name;     // the font's name afterwards
        const char* baseName; // the installed family standing in
        double ascent, descent;
        const char* encoding;
    };
    const Case cases[] = {
        {"Arial,Bold", "Arial,Bold", "Arial,Bold", 0.718, -0.207, "StandardEncoding"},
        {"Helvetica", "Arial", "Arial", 0.718, -0.207, "StandardEncoding"},
        {" Helvetica-Bold ", "Arial,Bold", "Arial,Bold", 0.718, -0.207, "StandardEncoding"},
        {"Symbol", "Symbol,Bold", "Symbol,Bold", 1.010, -0.293, "CustomEncoding"},
        {"ZapfDingbats", "ZapfDingbats", "Arial Unicode MS", 0.820, -0.143, "WinAnsiEncoding"},
        {"Helv", "Helv", "Arial Unicode MS", 0.718, -0.207, "StandardEncoding"},
        {"helvetica", "helvetica", "Arial Unicode MS", 0.95, -0.35, "StandardEncoding"},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        // The name as the factory hands it on (blanks cannot stand in a PDF name).
        TqvPD8bitFont font(&f.Doc, nullptr, f.Doc.Obj(1, "<< /Subtype /Type1 >>"), "F1", c.baseFont, Type1);
        const TqvPD8bitFont* p = &font;
        EXPECT_EQ(p->GetName(), c.name) << c.baseFont;
        EXPECT_EQ(p->GetOrginalName(), c.baseFont) << c.baseFont;
        EXPECT_EQ(p->GetBaseFont(), c.baseName) << c.baseFont;
        EXPECT_NEAR(p->GetAscent(), c.ascent, 1e-9) << c.baseFont;
        EXPECT_NEAR(p->GetDescent(), c.descent, 1e-9) << c.baseFont;
        EXPECT_EQ(p->GetEncodingName(), c.encoding) << c.baseFont;
    }

    // A standard font without widths takes the metrics' widths of its encoding's glyphs; a code
    // without a glyph keeps the missing width.
    TFontDoc f;
    TqvPD8bitFont* font = f.Simple("<< /Subtype /Type1 /BaseFont /Arial,Bold >>");
    EXPECT_TRUE(font->GetHasEncoding());
    EXPECT_EQ(font->GetEncoding()['A'], "A");
    EXPECT_DOUBLE_EQ(font->GetWidth('A'), 0.722);
    EXPECT_DOUBLE_EQ(font->GetWidth(' '), 0.278);
    EXPECT_DOUBLE_EQ(font->GetWidth(1), 0);
    EXPECT_EQ(font->GetFontMatrix(), nullptr);
    ExpectBox(*font, {-0.170, -0.228, 1.003, 0.962});

    // A descriptor's metrics stand unless the font brings its own program.
    f.Doc.Obj(2, "<< /Ascent 900 /Descent -100 /FontBBox [ 0 0 10 10 ] >>");
    font = f.Simple("<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>");
    EXPECT_DOUBLE_EQ(font->GetAscent(), 0.9);
    ExpectBox(*font, {0, 0, 10, 10});
    f.Doc.Obj(2, "<< /Ascent 900 /Descent -100 /FontFile 3 0 R >>");
    font = f.Simple("<< /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 2 0 R >>");
    EXPECT_DOUBLE_EQ(font->GetAscent(), 0.718);
    // An embedded standard font keeps the Standard encoding, not the metrics' own.
    EXPECT_FALSE(font->GetHasEncoding());
    EXPECT_EQ(font->GetEncodingName(), "StandardEncoding");
}

TEST(PD8bitFont, StyleFromTheDescriptorsName)
{
    struct Case {
        const char* subtype;
        const char* fontName;
        const char* file;
        bool bold, italic;
    };
    const Case cases[] = {
        {"TrueType", "Arial,BoldItalic", "", true, true},
        {"TrueType", "TimesNewRomanPS-BoldMT", "", true, false},
        {"Type1", "Foo-Italic", "", false, true},
        {"Type1", "Foo-bold", "", false, false},
        {"Type1", "ABCDEF+Foo-Bold", "/FontFile 3 0 R", false, false},
        {"TrueType", "Foo-Bold", "/FontFile2 3 0 R", false, false},
        // "PS" and "MT" are taken out once, after the separators: "BoPSld" reads "Bold".
        {"TrueType", "Foo,BoPSld", "", true, false},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        f.Doc.StreamObj(3, "<< >>", "x");
        f.Doc.Obj(2, std::string("<< /Flags 32 /FontName /") + c.fontName + " " + c.file + " >>");
        TqvPD8bitFont* font = f.Simple(std::string("<< /Subtype /") + c.subtype + " /BaseFont /Foo /FontDescriptor 2 0 R >>");
        EXPECT_EQ(font->IsBold(), c.bold) << c.fontName;
        EXPECT_EQ(font->IsItalic(), c.italic) << c.fontName;
    }
}

TEST(PD8bitFont, EncodingsAndDifferences)
{
    TFontDoc f;
    // StandardEncoding is not taken as a base: a TrueType font falls back to WinAnsi.
    TqvPD8bitFont* font = f.Simple("<< /Subtype /TrueType /BaseFont /Foo /Encoding << /BaseEncoding "
                                   "/StandardEncoding /Differences [ 32 /space /a ] >> >>");
    EXPECT_EQ(font->GetEncoding()[32], "space");
    EXPECT_EQ(font->GetEncoding()[33], "a");
    EXPECT_EQ(font->GetEncoding()[0x80], "Euro");
    EXPECT_EQ(font->GetBaseEncoding(), "WinAnsiEncoding");
    EXPECT_EQ(font->GetEncodingName(), "CustomEncoding");
    EXPECT_TRUE(font->GetHasEncoding());
    EXPECT_TRUE(font->GetHasDifferences());

    struct Case {
        const char* encoding;
        std::vector<std::pair<int, const char*>> expect;
    };
    const Case cases[] = {
        {"/MacRomanEncoding", {{0x80, "Adieresis"}, {'A', "A"}}},
        {"<< /BaseEncoding /MacExpertEncoding >>", {{0x30, "zerooldstyle"}}},
        {"<< /Differences [ 300 /a /b ] >>", {{0x2C, "comma"}, {0x2D, "hyphen"}}},
        {"<< /Differences [ 255 /a /b ] >>", {{255, "a"}, {0, ""}}},
        {"<< /Differences [ -1 /a /b ] >>", {{0, "b"}, {1, ""}}},
        {"<< /Differences [ 9223372036854775807 /a /b 65 /x 2.5 /y (z) /w ] >>", {{65, "x"}, {66, "y"}, {67, "w"}}},
        {"<< /Differences [ -9223372036854775807 /a 1 /b ] >>", {{0, ""}, {1, "b"}}},
        {"<< /Differences 5 0 R >>", {{1, "one"}, {2, "two"}}},
        {"<< /Differences [ 1 /one ] /BaseEncoding /Foo >>", {{1, "one"}, {'A', "A"}}},
    };
    f.Doc.Obj(5, "[ 1 /one /two ]");
    for (const Case& c : cases) {
        font = f.Simple(std::string("<< /Subtype /Type1 /BaseFont /Foo /Encoding ") + c.encoding + " >>");
        for (auto [code, name] : c.expect)
            EXPECT_EQ(font->GetEncoding()[code], name) << c.encoding << " code " << code;
    }
    font = f.Simple("<< /Subtype /Type1 /BaseFont /Foo /Encoding /MacRomanEncoding >>");
    EXPECT_TRUE(font->IsMacRomanEnc());
    EXPECT_EQ(font->GetEncodingName(), "MacRomanEncoding");

    // A symbolic font without an encoding has no glyph names; ZapfDingbats has its own.
    f.Doc.Obj(2, "<< /Flags 4 >>");
    font = f.Simple("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
    EXPECT_EQ(font->GetEncoding()['A'], "");
    font = f.Simple("<< /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [ 32 /a1 ] >> >>");
    EXPECT_EQ(font->GetEncoding()[32], "a1");
    EXPECT_EQ(font->GetEncoding()[0x34], "a20");
    EXPECT_EQ(font->GetBaseEncoding(), "WinAnsiEncoding");
}

TEST(PD8bitFont, WidthsAndTheirFaults)
{
    struct Case {
        const char* entries;
        std::vector<std::pair<int, double>> expect;
        bool fixed;
    };
    const Case cases[] = {
        // Without /LastChar the array says how far the widths go.
        {"/FirstChar 32 /Widths [ 500 ]", {{32, 0.5}, {33, 0.1}, {0, 0.1}}, true},
        {"/FirstChar 65 /Widths [ 1 2 3 ]", {{65, 0.001}, {67, 0.003}, {68, 0.1}}, false},
        {"/FirstChar 32 /LastChar 34 /Widths [ 500 500 500 ]", {{32, 0.5}, {34, 0.5}, {35, 0.1}}, true},
        {"/FirstChar 32 /LastChar 33 /Widths [ 500 600 ]", {{32, 0.5}, {33, 0.6}}, false},
        // A short array ends the range; a long one is used only up to /LastChar.
        {"/FirstChar 10 /LastChar 200 /Widths [ 1 2 ]", {{10, 0.001}, {11, 0.002}, {12, 0.1}}, false},
        {"/FirstChar 0 /LastChar 1 /Widths [ 7 8 9 ]", {{0, 0.007}, {1, 0.008}, {2, 0.1}}, false},
        // Out-of-range bounds fall back to 0 and 255.
        {"/FirstChar -5 /LastChar 1000 /Widths [ 1 2 3 ]", {{0, 0.001}, {2, 0.003}, {3, 0.1}}, false},
        {"/FirstChar 1099511627776 /LastChar -1099511627776 /Widths [ 4 ]", {{0, 0.004}, {1, 0.1}}, true},
        {"/FirstChar 65.0 /LastChar 66 /Widths [ 4 5 ]", {{0, 0.004}, {1, 0.005}, {65, 0.1}}, false},
        // Entries that are not numbers keep the missing width.
        {"/FirstChar 65 /LastChar 67 /Widths [ /x 250.5 null ]", {{65, 0.1}, {66, 0.2505}, {67, 0.1}}, false},
        {"/FirstChar 65 /LastChar 66 /Widths [ ]", {{65, 0.1}}, true},
        {"/FirstChar 65 /LastChar 66 /Widths 7 0 R", {{65, 0.3}, {66, 0.1}}, true},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        f.Doc.Obj(2, "<< /MissingWidth 100 >>");
        f.Doc.Obj(7, "[ 300 ]");
        TqvPD8bitFont* font = f.Simple(std::string("<< /Subtype /TrueType /BaseFont /Foo /FontDescriptor 2 0 R ") +
                                       c.entries + " >>");
        for (auto [code, width] : c.expect)
            EXPECT_NEAR(font->GetWidth(code), width, 1e-12) << c.entries << " code " << code;
        EXPECT_EQ(font->IsFixedWidth(), c.fixed) << c.entries;
    }

    // Type 3 widths stay in glyph space; the missing width is still scaled.
    TFontDoc f;
    f.Doc.Obj(2, "<< /MissingWidth 300 >>");
    TqvPD8bitFont* font = f.Simple("<< /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FirstChar 65 /LastChar 65"
                                   " /Widths [ 1000 ] /FontDescriptor 2 0 R >>");
    EXPECT_EQ(Step(*font, "A").Dx, 1000);
    EXPECT_DOUBLE_EQ(Step(*font, "B").Dx, 0.3);
    EXPECT_DOUBLE_EQ(font->GetCharWidth(65), 1000);
    EXPECT_EQ(font->GetCharWidth(256), 0);
    EXPECT_EQ(font->GetCharWidth(-1), 0);
    ASSERT_NE(font->GetFontMatrix(), nullptr);
    EXPECT_DOUBLE_EQ(font->GetFontMatrix()->GetM11(), 0.01);

    // Without widths and standard metrics, a standard font of the same style stands in.
    const std::tuple<int, const char*, double> standIns[] = {
        {1, "Courier", 0.6},              // fixed pitch
        {2, "Times-Roman", 0.722},        // serif
        {0, "Helvetica", 0.667},          // neither
        {0x40002, "Times-Bold", 0.722},   // serif, force bold
        {0x42, "Times-Italic", 0.611},    // serif, italic
    };
    for (auto [flags, which, widthOfA] : standIns) {
        f.Doc.Obj(2, "<< /Flags " + std::to_string(flags) + " >>");
        font = f.Simple("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R >>");
        EXPECT_DOUBLE_EQ(font->GetWidth('A'), widthOfA) << which;
        EXPECT_EQ(font->GetBaseFont(), "Arial Unicode MS") << which;
    }

    // Standard fonts without widths: an embedded Symbol program without /Encoding is measured
    // under Symbol's own names (code 0x61 is alpha, 0.631), with or without the program; code 32
    // mapped to /.notdef still advances as a space, as both peers place the next glyph.
    f.Doc.Obj(2, "<< /Flags 4 /FontFile 3 0 R >>");
    f.Doc.Obj(3, "<< /Length 0 >>");
    const std::tuple<const char*, int, double> standard[] = {
        {"/BaseFont /Symbol /FontDescriptor 2 0 R", 0x61, 0.631},
        {"/BaseFont /Symbol", 0x61, 0.631},
        {"/BaseFont /Helvetica /Encoding << /Differences [ 32 /.notdef ] >>", 32, 0.278},
        {"/BaseFont /Helvetica /Encoding << /Differences [ 65 /.notdef ] >>", 65, 0},
    };
    for (auto [entries, code, width] : standard) {
        font = f.Simple(std::string("<< /Subtype /Type1 ") + entries + " >>");
        EXPECT_DOUBLE_EQ(font->GetWidth(uint32_t(code)), width) << entries;
    }
}

TEST(PD8bitFont, NextCharCodesNamesAndWidths)
{
    struct Case {
        const char* font;
        const char* descriptor;
        uint8_t byte;
        int code;
        const char* name;
    };
    const Case cases[] = {
        {"/Subtype /Type1 /BaseFont /Helvetica", "", 'A', 'A', "A"},
        {"/Subtype /Type1 /BaseFont /Helvetica", "", 0xE1, 0xC6, "AE"},
        {"/Subtype /Type1 /BaseFont /Foo /Encoding /WinAnsiEncoding", "", 0x80, 0x20AC, "Euro"},
        {"/Subtype /Type1C /BaseFont /Foo /Encoding << /Differences [ 65 /uni0041 ] >>", "", 'A', 0, "uni0041"},
        // Symbolic embedded Type 1 without an encoding: the byte, no name.
        {"/Subtype /Type1 /BaseFont /ABCDEF+Foo", "<< /Flags 4 /FontFile 3 0 R >>", 'A', 'A', ""},
        {"/Subtype /Type1 /BaseFont /ZapfDingbats", "", 0x34, 0x2714, "a20"},
        {"/Subtype /Type1 /BaseFont /Symbol", "", 'a', 'a', "alpha"},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [ 97 /alpha ] >>", "", 'a', 'a', "alpha"},
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [ 97 /Euro ] >>", "", 'a', 0xA0, "Euro"},
        // A name of Symbol's own encoding is its code there, whatever the glyph list's value
        // would be there ('mu' gives U+00B5, the code of the proportional sign).
        {"/Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [ 1 /mu ] >>", "", 1, 0x6D, "mu"},
        {"/Subtype /Type1 /BaseFont /Symbol", "", 0xB5, 0xB5, "proportional"},
        {"/Subtype /Type1 /BaseFont /Symbol", "", 0xAC, 0xAC, "arrowleft"},
        // TrueType: the byte unless there are differences on a non-symbolic font.
        {"/Subtype /TrueType /BaseFont /Foo", "", 0x80, 0x80, ""},
        {"/Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [ 65 /Euro ] >>", "", 0x80, 0x20AC, ""},
        {"/Subtype /TrueType /BaseFont /Foo /Encoding << /Differences [ 65 /Euro ] >>", "<< /Flags 4 >>", 0x80, 0x80, ""},
        {"/Subtype /TrueType /BaseFont /Foo /Encoding /WinAnsiEncoding", "<< /FontFile2 3 0 R >>", 0x80, 0x80, ""},
        {"/Subtype /TrueType /BaseFont /Foo /Encoding /WinAnsiEncoding", "", 0x80, 0x20AC, ""},
        {"/Subtype /Foo /BaseFont /Foo /Encoding /MacRomanEncoding", "", 0x80, 0xC4, ""},
    };
    for (const Case& c : cases) {
        TFontDoc f;
        f.Doc.StreamObj(3, "<< >>", "x");
        std::string dict = std::string("<< ") + c.font;
        if (*c.descriptor) {
            f.Doc.Obj(2, c.descriptor);
            dict += " /FontDescriptor 2 0 R";
        }
        TqvPDFont* font = f.Make(dict + " >>");
        // A byte shown again decodes as the first time (the font keeps what it worked out).
        const TStep first = Step(*font, AnsiString(1, static_cast<char>(c.byte)));
        for (const TStep& s : {first, Step(*font, AnsiString(2, static_cast<char>(c.byte)), 2)}) {
            EXPECT_EQ(s.Result, 1) << c.font;
            EXPECT_EQ(s.Processed, 1) << c.font;
            EXPECT_EQ(s.Code, c.code) << c.font << " " << c.descriptor;
            EXPECT_EQ(s.Name, c.name) << c.font << " " << c.descriptor;
            EXPECT_EQ(s.Dx, first.Dx) << c.font << " " << c.descriptor;
        }
    }

    // Positions are 1-based; outside the string nothing is decoded.
    TFontDoc f;
    TqvPDFont* font = f.Make("<< /Subtype /Type1 /BaseFont /Helvetica >>");
    EXPECT_EQ(Step(*font, "AB", 2).Code, 'B');
    EXPECT_DOUBLE_EQ(Step(*font, "AB", 2).Dx, 0.667);
    for (int index : {0, 3, -1, INT_MAX, INT_MIN}) {
        const TStep s = Step(*font, "AB", index);
        EXPECT_EQ(s.Result, 0) << index;
        EXPECT_EQ(s.Processed, 0) << index;
        EXPECT_EQ(s.Code, 0) << index;
    }
    EXPECT_EQ(Step(*font, "", 1).Result, 0);
}

TEST(PD8bitFont, ToUnicodeMaps)
{
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "1 beginbfchar <41> <263A> endbfchar\nendcmap end end\n";
    TFontDoc f;
    f.Doc.StreamObj(4, "<< >>", cmap);
    f.Doc.StreamObj(5, "<< >>", "");
    f.Doc.StreamObj(6, "<< /Filter /FlateDecode >>", "not deflate data");
    TqvPDFont* font = f.Make("<< /Subtype /TrueType /BaseFont /Foo /ToUnicode 4 0 R >>");
    ASSERT_NE(font->GetToUnicode(), nullptr);
    EXPECT_EQ(font->GetToUnicode()->GetCID(0x41), 0x263A);
    EXPECT_EQ(font->GetToUnicode()->GetCID(0x42), -1);
    for (const char* absent : {"5 0 R", "6 0 R", "/Identity-H", "9 0 R"})
        EXPECT_EQ(f.Make(std::string("<< /Subtype /TrueType /BaseFont /Foo /ToUnicode ") + absent + " >>")->GetToUnicode(),
                  nullptr)
            << absent;
}

TEST(PD8bitFont, CyclesCloneAndResources)
{
    // Entries that lead back to the font dictionary itself read as mistyped entries.
    TFontDoc f;
    f.Doc.Obj(2, "<< /FontFile 2 0 R /Flags 32 >>");
    f.Doc.Obj(5, "[ 65 /A 5 0 R /B ]");
    TqvPD8bitFont* font = f.Simple("<< /Subtype /Type3 /BaseFont /Foo /FontDescriptor 1 0 R /Encoding 1 0 R"
                                   " /Widths 1 0 R /ToUnicode 1 0 R /FirstChar 1 0 R /Resources 1 0 R"
                                   " /FontMatrix 1 0 R >>");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFlags(), 2);
    EXPECT_EQ(font->GetToUnicode(), nullptr);
    ASSERT_NE(font->GetResources(), nullptr);
    EXPECT_EQ(font->GetResources()->GetParentElement(), font);
    EXPECT_EQ(font->GetResources()->GetBaseObject(), f.Doc.Objects.GetObject(1));

    font = f.Simple("<< /Subtype /Type1 /BaseFont /Foo /FontDescriptor 2 0 R /Encoding << /Differences 5 0 R >> >>");
    EXPECT_EQ(font->GetFontType(), Type1);
    EXPECT_EQ(font->GetEncoding()[65], "A");
    EXPECT_EQ(font->GetEncoding()[66], "B");
    // The descriptor refers to itself as the program: a dictionary, not a stream.
    EXPECT_EQ(font->GetEmbeddedFontStream(), nullptr);

    // Clone reads the same dictionary again.
    font = f.Simple("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [ 65 /B ] >> >>");
    auto copy = font->Clone();
    EXPECT_EQ(copy->GetName(), font->GetName());
    EXPECT_EQ(copy->GetEncoding(), font->GetEncoding());
    EXPECT_EQ(copy->GetWidths(), font->GetWidths());
    EXPECT_EQ(copy->GetEncodingName(), "CustomEncoding");
    EXPECT_EQ(copy->GetTag(), "F1");

    // Without /Resources there is none; one handed in is not the font's to free.
    font = f.Simple("<< /Subtype /Type3 >>");
    EXPECT_EQ(font->GetResources(), nullptr);
    TqvPDResource outer(&f.Doc, nullptr, nullptr);
    font->SetResources(&outer);
    EXPECT_EQ(font->GetResources(), &outer);
    f.Font.reset();
}
