/*
 * Checks the PDF font objects that TqvPD8bitFont produces: the font dictionary, its descriptor,
 * the widths, the encoding and the embedded program. Most tests describe a font by name or by
 * file, let Written build it inside a new document, and then look up entries in the resulting
 * dictionaries. Expected values largely come from outside the writer: an AFM file, fontTools run
 * through python3, and a separate CFF reader. The fonts and the interpreter must therefore exist
 * at the fixed system paths used here. The last test builds no document and asks only for the
 * flags of installed faces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDName.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "fonts/CFFHandler.h"
#include "fonts/CFFNameKeyed.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDEncoding.h"
#include "fonts/qvFont.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/Shaper.h"
#include "support/WriterSupport.h"

namespace qv {
namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

// Doc is declared before Font because members are destroyed in reverse order: the font holds a
// pointer to the document and must go first.
struct Written {
    TqvPDDocument Doc;
    std::unique_ptr<TqvPD8bitFont> Font;

    explicit Written(const TqvFont& Desc)
    {
        Doc.NewDocument(TqvPDRect(0, 0, 612, 792));
        Font = std::make_unique<TqvPD8bitFont>(&Doc, nullptr, Desc);
        Font->SetTag("F1");
        Font->CreateFontDict();
    }
    TqvPDDictionary* Dict() const { return static_cast<TqvPDDictionary*>(Font->GetBaseObject()); }
    TqvPDDictionary* Descriptor() const { return static_cast<TqvPDDictionary*>(Dict()->LookUp("FontDescriptor")); }
    // A missing entry and an entry of another type both give an empty string, so a comparison with
    // the expected name fails instead of casting the wrong object. D itself must not be null.
    AnsiString NameOf(TqvPDDictionary* D, const char* Key) const
    {
        TqvPDBaseObject* o = D->LookUp(Key);
        return o && o->IsName() ? static_cast<TqvPDName*>(o)->GetValue() : AnsiString();
    }
    double Width(int Code) const
    {
        auto* w = static_cast<TqvPDArray*>(Dict()->LookUp("Widths"));
        // The array begins at FirstChar, which is 32, so code 65 reads element 33. Codes below 32
        // would give a negative index.
        return w->Get(Code - 32)->GetNumberValue();
    }
};

std::unique_ptr<TqvFont> Named(const char* Name)
{
    auto f = std::make_unique<TqvFont>();
    f->SetName(Name);
    return f;
}

// Index picks a face inside a collection, as with face 2 of kCJK; single-face files use 0.
std::unique_ptr<TqvFont> FromFile(const char* File, int Index = 0)
{
    auto f = std::make_unique<TqvFont>();
    f->SetFileName(File);
    f->SetFaceIndex(Index);
    return f;
}

TEST(SimpleFontWriting, StandardFontWidthsAreThoseOfTheWrittenEncodingsNames)
{
    Written w(*Named("Helvetica"));
    EXPECT_EQ(w.NameOf(w.Dict(), "Subtype"), "TrueType");
    EXPECT_EQ(w.NameOf(w.Dict(), "BaseFont"), "Helvetica");
    EXPECT_EQ(w.NameOf(w.Dict(), "Encoding"), "WinAnsiEncoding");
    EXPECT_EQ(w.Dict()->LookUp("FirstChar")->GetNumberValue(), 32);
    EXPECT_EQ(w.Dict()->LookUp("LastChar")->GetNumberValue(), 255);
    // The metric-compatible AFM gives every WinAnsi name's width (quotesingle at 39, Euro at 128,
    // where StandardEncoding would have quoteright and nothing).
    std::ifstream afm("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm");
    ASSERT_TRUE(afm);
    std::map<std::string, int> widths;
    // A line such as "C -1 ; WX 556 ; N Euro ;" stores 556 under Euro. The code may be -1 for
    // glyphs outside the AFM's own encoding, hence the optional minus; it is not captured, because
    // widths are matched by name.
    const std::regex line(R"(C -?\d+ ; WX (\d+) ; N (\S+) ;)");
    for (std::string l; std::getline(afm, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            widths[m[2]] = std::stoi(m[1]);
    }
    int compared = 0;
    for (int code = 32; code < 256; ++code) {
        const char* name = WinAnsiEncoding[size_t(code)];
        // Codes without a WinAnsi name are skipped. Using count avoids operator[], which would
        // insert a width of 0 for a name the AFM lacks and then compare against it.
        if (*name && widths.count(name)) {
            EXPECT_EQ(w.Width(code), widths[name]) << code << " " << name;
            ++compared;
        }
    }
    // Guards against an empty comparison: if the pattern matched nothing, the loop would pass
    // without checking one width. At most 224 codes can be compared.
    EXPECT_GT(compared, 200);
    EXPECT_EQ(w.Width(39), widths["quotesingle"]);
}

TEST(SimpleFontWriting, FaceWidthsFollowTheEncodingAndTheFileIsEmbeddedWhole)
{
    Written w(*FromFile(kDejaVu));
    EXPECT_EQ(w.Font->GetStatus(), 0);
    EXPECT_EQ(w.NameOf(w.Dict(), "BaseFont"), "DejaVuSans");
    // hmtx through WinAnsi names, read by fontTools.
    const std::string script =
        "import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\ncm=f.getBestCmap()\n"
        "u=f['head'].unitsPerEm\nfor c in range(32,256):\n  try: ch=bytes([c]).decode('cp1252')\n"
        "  except: continue\n  g=cm.get(ord(ch))\n  if g: print(c, round(f['hmtx'][g][0]*1000/u))\n";
    const std::string path = qvtest::TempFile("widths.py", script);
    std::istringstream out(qvtest::Run("/usr/bin/python3 " + path + " " + kDejaVu));
    int code = 0, width = 0, compared = 0;
    // Each output line is a code and its advance scaled to 1000 units per em: an advance of 1401
    // in an em of 2048 prints 684. Bytes that cp1252 leaves undefined are not printed. No output
    // at all ends the loop at once, and the count below then fails.
    while (out >> code >> width) {
        EXPECT_EQ(w.Width(code), width) << code;
        ++compared;
    }
    EXPECT_GT(compared, 200);
    // 128 is the Euro sign in WinAnsi, not a raw charmap code.
    EXPECT_EQ(w.Font->CodeOfChar(0x20AC), 128);

    auto* file = static_cast<TqvPDStream*>(w.Descriptor()->LookUp("FontFile2"));
    ASSERT_TRUE(file && file->IsStream());
    const double length1 = file->Dict()->LookUp("Length1")->GetNumberValue();
    EXPECT_EQ(length1, file->Dict()->LookUp("Length")->GetNumberValue());
    // Both stream lengths must agree with the program the font reports, so the dictionary
    // describes those same bytes.
    EXPECT_EQ(length1, double(w.Font->GetWriteProgram().size()));
    EXPECT_EQ(w.NameOf(w.Dict(), "Subtype"), "TrueType");
    // Nonsymbolic, not serif.
    EXPECT_EQ(w.Descriptor()->LookUp("Flags")->GetNumberValue(), 32);
}

TEST(SimpleFontWriting, CFFFacesAreEmbeddedSoThatCodesReachGlyphsByName)
{
    // A name-keyed OpenType face goes whole; a CID-keyed one (a collection's face) has no names for
    // the codes to reach, so its encoding's glyphs are written again as a name-keyed program.
    Written named(*FromFile(kNimbus));
    EXPECT_EQ(named.Font->GetStatus(), 0);
    const Bytes& whole = named.Font->GetWriteProgram();
    ASSERT_GT(whole.size(), 4u);
    EXPECT_EQ(std::string(whole.begin(), whole.begin() + 4), "OTTO");
    auto* otf = static_cast<TqvPDStream*>(named.Descriptor()->LookUp("FontFile3"));
    ASSERT_TRUE(otf && otf->IsStream());
    EXPECT_EQ(named.NameOf(otf->Dict(), "Subtype"), "OpenType");

    Written w(*FromFile(kCJK, 2));
    EXPECT_EQ(w.Font->GetStatus(), 0);
    EXPECT_EQ(w.NameOf(w.Dict(), "Subtype"), "Type1");
    EXPECT_EQ(w.NameOf(w.Dict(), "BaseFont"), "NotoSansCJKsc-Regular");
    const Bytes& program = w.Font->GetWriteProgram();
    // Establishes the premise: only if the source face is CID-keyed does the name-keyed result
    // below show that the program was rewritten.
    ASSERT_TRUE(FaceHasCIDKeyedCFF(ReadFontFile(kCJK), 2));
    ASSERT_GT(program.size(), 4u);
    EXPECT_EQ(program[0], 1); // a bare CFF program
    EXPECT_FALSE(IsCIDKeyedCFF(program));
    auto* file = static_cast<TqvPDStream*>(w.Descriptor()->LookUp("FontFile3"));
    ASSERT_TRUE(file && file->IsStream());
    EXPECT_EQ(w.NameOf(file->Dict(), "Subtype"), "Type1C");

    // Our CFF reader finds every WinAnsi name the face has, with the face's width (the font
    // dictionaries of the face count widths from different nominal widths).
    TqvType1CFFHandler cff;
    TqvByteArrayReader reader(std::make_shared<const Bytes>(program));
    ASSERT_TRUE(cff.Check(reader));
    int found = 0;
    for (int code = 32; code < 256; ++code) {
        const char* name = WinAnsiEncoding[size_t(code)];
        if (!*name)
            continue;
        const int glyph = cff.GlyphIndexOfName(name);
        if (glyph <= 0)
            continue;
        ++found;
        // The tolerance of half a unit leaves room for a width rounded to a whole number on one
        // side.
        EXPECT_NEAR(cff.GetAdvanceWidth(glyph), w.Width(code), 0.5) << name;
    }
    EXPECT_GT(found, 200);
    // The size limit shows that only a small part of the CJK face's glyphs was carried over.
    EXPECT_LT(program.size(), 200000u);

    // fontTools reads it as a name-keyed font whose glyphs have the face's widths and outlines.
    const std::string path = qvtest::TempFile("named.cff", std::string(program.begin(), program.end()));
    const std::string script =
        "import sys, io\nfrom fontTools.cffLib import CFFFontSet\nfrom fontTools.pens.boundsPen import BoundsPen\n"
        "c=CFFFontSet(); c.decompile(io.BytesIO(open(sys.argv[1],'rb').read()), None)\nt=c[c.fontNames[0]]\n"
        "print('cid' if hasattr(t,'ROS') else 'named')\nfor n in ['H','eacute','Euro']:\n"
        "  g=t.CharStrings[n]; p=BoundsPen(t.CharStrings); g.draw(p); print(n, g.width, p.bounds is not None)\n";
    std::istringstream out(qvtest::Run("/usr/bin/python3 " + qvtest::TempFile("cff.py", script) + " " + path));
    std::string keyed;
    out >> keyed;
    EXPECT_EQ(keyed, "named");
    // The codes are WinAnsi positions, since Width is indexed by code: Euro is looked up at 0x80,
    // not at its Unicode value. The order must match the script's list of names, because the
    // output is read in sequence.
    for (const auto& [name, code] : {std::pair<std::string, int>{"H", 'H'}, {"eacute", 0xE9}, {"Euro", 0x80}}) {
        std::string n, inked;
        double width = 0;
        out >> n >> width >> inked;
        EXPECT_EQ(n, name);
        EXPECT_EQ(width, w.Width(code)) << name;
        EXPECT_EQ(inked, "True") << name;
    }
}

TEST(SimpleFontWriting, PDFDocEncodingIsWrittenAsWinAnsiWithDifferences)
{
    auto desc = Named("Helvetica");
    desc->SetEncoding(qvFont::fePDFDocEncoding);
    Written w(*desc);
    auto* enc = static_cast<TqvPDDictionary*>(w.Dict()->LookUp("Encoding"));
    ASSERT_TRUE(enc && enc->IsDict());
    EXPECT_EQ(w.NameOf(enc, "BaseEncoding"), "WinAnsiEncoding");
    auto* diffs = static_cast<TqvPDArray*>(enc->LookUp("Differences"));
    ASSERT_TRUE(diffs && diffs->IsArray());
    std::map<int, AnsiString> names;
    // A number in Differences sets the current code, and each name after it takes that code and
    // moves on by one. So 141 followed by two names fills 141 and 142.
    int code = 0;
    for (int i = 0; i < diffs->GetLength(); ++i) {
        if (diffs->Get(i)->IsNumber())
            code = int(diffs->Get(i)->GetNumberValue());
        else
            names[code++] = static_cast<TqvPDName*>(diffs->Get(i))->GetValue();
    }
    EXPECT_EQ(names[160], "Euro");
    EXPECT_EQ(names[0x8D], "quotedblleft");
    // Code 65 is the same letter in both encodings, so it must not be listed as a difference.
    EXPECT_EQ(names.count(65), 0u);
    // CodeOfChar has to follow the encoding chosen for the font: WinAnsi would put the Euro at 128
    // and the bullet at 149.
    EXPECT_EQ(w.Font->CodeOfChar(0x20AC), 160);
    EXPECT_EQ(w.Font->CodeOfChar(0x2022), 128); // bullet
}

TEST(SimpleFontWriting, FlagsAndStatusBelongToEachFont)
{
    Written symbol(*Named("Symbol"));
    const int flags = int(symbol.Descriptor()->LookUp("Flags")->GetNumberValue());
    EXPECT_TRUE(flags & TqvPDFont::kSymbolic);
    EXPECT_FALSE(flags & TqvPDFont::kNonsymbolic);
    // With no Encoding entry, a reader falls back on the symbolic font's built-in encoding.
    EXPECT_FALSE(symbol.Dict()->LookUp("Encoding"));

    Written serif(*FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"));
    // 34 is serif (2) plus nonsymbolic (32).
    EXPECT_EQ(serif.Descriptor()->LookUp("Flags")->GetNumberValue(), 34);

    // A face that cannot be read fails that font only.
    Written broken(*FromFile("/nonexistent/font.ttf"));
    EXPECT_NE(broken.Font->GetStatus(), 0);
    Written fine(*FromFile(kDejaVu));
    EXPECT_EQ(fine.Font->GetStatus(), 0);
    // Asked again after another font has loaded, because a later success must not clear the
    // earlier failure.
    EXPECT_NE(broken.Font->GetStatus(), 0);
}

TEST(SimpleFontWriting, MeasuringUsesTheFontsOwnFaceElseTheInstalledOne)
{
    const AnsiString text = "Hello, World";
    PlatformFont gui;
    gui.Size = 12;

    // The face's own advances are the /Widths: no spacing is needed, even after another font
    // failed to open.
    Written broken(*FromFile("/nonexistent/font.ttf"));
    Written face(*FromFile(kDejaVu));
    double table = 0;
    // The text is plain ASCII, so its bytes are also its WinAnsi codes. The sum is in thousandths
    // of an em: a total of 5000 at size 12 is a width of 60.
    for (char c : text)
        table += face.Width(uint8_t(c));
    EXPECT_NEAR(face.Font->GetWidth(text, gui), table * 12 / 1000, 1e-9);
    EXPECT_EQ(face.Font->GetPDFCharSpacing(text, gui), 0);
    // Empty text has no characters to spread a difference over, and the result must still be 0.
    EXPECT_EQ(face.Font->GetPDFCharSpacing("", gui), 0);
    // Ascent to descent, as the screen measurement gives it.
    EXPECT_NEAR(face.Font->GetHeight(text, gui), 12 * (928.0 + 236.0) / 1000, 0.05);

    // A standard font is measured in the installed face standing for it, whose advances agree
    // with the standard metrics.
    Written helvetica(*Named("Helvetica"));
    gui.Name = "Helvetica";
    table = 0;
    for (char c : text)
        table += helvetica.Width(uint8_t(c));
    EXPECT_NEAR(helvetica.Font->GetWidth(text, gui), table * 12 / 1000, 0.05);
    EXPECT_NEAR(helvetica.Font->GetPDFCharSpacing(text, gui), 0, 0.01);
    // The range is wide, 11.3 to 16.3, because the height depends on the installed face that
    // stands in for Helvetica.
    EXPECT_NEAR(helvetica.Font->GetHeight(text, gui), 12 * 1.15, 2.5);
}

TEST(SimpleFontWriting, FlagsOfInstalledFaces)
{
    struct Case {
        const char* name;
        bool italic;
        int flags;
    };
    const Case cases[] = {
        {"Symbol", false, TqvPDFont::kSymbolic},
        {"DejaVu Serif", false, TqvPDFont::kSerif | TqvPDFont::kNonsymbolic},
        {"DejaVu Sans Mono", false, TqvPDFont::kFixedPitch | TqvPDFont::kNonsymbolic},
        {"DejaVu Sans", true, TqvPDFont::kNonsymbolic | TqvPDFont::kItalic},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformFont gui;
        gui.Name = c.name;
        if (c.italic)
            gui.Style.Include(fsItalic);
        // The whole value is compared, so an extra bit fails as surely as a missing one. DejaVu
        // Serif must give 34, the same as when its file is opened directly.
        EXPECT_EQ(TqvPD8bitFont::ReadWindowsFontMetrics(gui), c.flags);
    }
}

} // namespace
} // namespace qv
