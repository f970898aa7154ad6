// The interpreter's operators that read the resources: gs (opacities, soft masks, line and font
// entries), cs/CS by name, scn/SCN with
// patterns, sh and Do, and forms run by a device (bounded against forms that draw themselves or
// multiply), on hand-made resources and on the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/ContentSupport.h"
#include "support/DocumentSupport.h"
#include "support/GraphicsSupport.h"
#include "support/TestSupport.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "fonts/PDFont.h"
#include "graphics/PDColorSpace.h"
#include "graphics/PDContentStream.h"
#include "graphics/PDForm.h"
#include "graphics/PDPattern.h"
#include "graphics/PDResource.h"
#include "graphics/PDState.h"

using namespace qv;
using namespace qvtest;

namespace {

const TqvPDRect kLetter(0, 792, 612, 0);

std::string Fmt(double V)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", V);
    return buf;
}

// Records the resource-bound operations too; with RunForms it draws forms as devices do.
class TResourceDevice : public TRecordingDevice {
public:
    bool RunForms = false;
    long long Forms = 0;

    void UpdateFillOpacity(TqvPDState* S) override { Note("UpdateFillOpacity " + Fmt(S->GetFillOpacity())); }
    void UpdateStrokeOpacity(TqvPDState* S) override { Note("UpdateStrokeOpacity " + Fmt(S->GetStrokeOpacity())); }
    void UpdateExGStateforGroup(TqvPDState*) override { Note("UpdateExGStateforGroup"); }
    void UpdateFont(TqvPDState* S) override
    {
        Note("UpdateFont " + (S->GetFont() ? S->GetFont()->GetOrginalName() : std::string("none")) + " " +
             Fmt(S->GetFontSize()));
    }
    void ProcessShadingPattern(TqvPDState*, TqvPDShadingPattern* P, const TqvPDMatrix& M, bool IsSCN) override
    {
        Note("ProcessShadingPattern " + (P ? std::to_string(int(P->GetShadingPatternType()) + 1) : std::string("none")) +
             " " + Fmt(M.GetM11()) + (IsSCN ? " scn" : ""));
    }
    void DoPathShade(TqvPDState* S) override { Note(S->GetFillPattern() ? "DoPathShade pattern" : "DoPathShade none"); }
    void DrawFormXObject(TqvPDState* S, TqvPDForm* F) override
    {
        ++Forms;
        Note("DrawFormXObject " + (F ? F->GetTagName() : std::string("-")) + (GetCurrentDrawingIsSMask() ? " smask" : ""));
        SetCurrentDrawingIsSMask(false);
        if (RunForms)
            TqvPDContentStream::DisplayForm(this, S, F);
    }

private:
    void Note(const std::string& Line)
    {
        ++Count;
        if (!Counting)
            Log.push_back(Line);
    }
};

// Content run on a fresh state with Res; Inspect sees the interpreter after the run.
std::string RunContent(TqvPDResource* Res, const std::string& Content, TResourceDevice* Dev = nullptr,
                const std::function<void(TqvPDContentStream&)>& Inspect = {}, bool PatternStream = false)
{
    TResourceDevice local;
    TResourceDevice& dev = Dev ? *Dev : local;
    auto stream = MemoryContent(Content);
    TqvPDContentStream cs(Res ? Res->GetParentDoc() : nullptr, nullptr, stream.get());
    cs.SetIsPatternStream(PatternStream);
    cs.DispalyObject(&dev, new TqvPDState(72, 72, 0, &kLetter), Res);
    if (Inspect)
        Inspect(cs);
    return dev.Joined();
}

struct TPage {
    TGraphicsDoc Doc;
    std::unique_ptr<TqvPDResource> Res;

    TPage()
    {
        Doc.StreamObj(5, "<< /Subtype /Form /BBox [0 0 10 10] >>", "2 w 0 0 m 1 1 l S");
        Doc.StreamObj(6, "<< /Subtype /Form >>", "/Self Do 0 0 m 1 1 l S");
        Doc.StreamObj(7, "<< /Subtype /Form >>", "/B Do 0 0 m 1 1 l S");
        Doc.StreamObj(8, "<< /Subtype /Form >>", "/A Do 0 0 m 1 1 l S");
        Doc.StreamObj(9, "<< /Subtype /PS >>", "");
        Doc.StreamObj(10, "<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "x");
        Doc.StreamObj(11, "<< /Subtype /Form /Group << /S /Transparency >> >>", "0 0 m 5 5 l S");
        Doc.StreamObj(12, "<< /PatternType 1 /PaintType 2 /BBox [0 0 4 4] /XStep 4 /YStep 4 >>", "0 0 2 2 re f");
        Doc.Obj(13, "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] >>");
        Doc.Obj(14, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
        Doc.Obj(15, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>");
        Doc.Obj(1, "<< /ExtGState << /GS1 << /CA 0.5 >> /GS2 << /ca 0.75 >> /Wild << /CA 3 /ca -0.5 >>"
                   "   /Lines << /LW 10 /LC 1 /LJ 1 /ML 2 /D [[0 20] 5] >> /Fnt << /Font [14 0 R 36] /ca 0.5 >>"
                   "   /Bad << /LW -3 /LC 3 /LJ 1.0 /ML (x) /D [3 0] /Font [5 0 R 12] >>"
                   "   /Mask << /SMask << /S /Luminosity /G 11 0 R >> >> /NoMask << /SMask /None >>"
                   "   /ImgMask << /SMask << /S /Alpha /G 10 0 R >> >> >>"
                   " /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <000000FFFFFF>] /PatRGB [/Pattern /DeviceRGB]"
                   "   /DeviceRGB /DeviceCMYK >>"
                   " /Pattern << /P1 12 0 R >> /Shading << /Sh1 13 0 R >>"
                   " /XObject << /Fm1 5 0 R /Self 6 0 R /A 7 0 R /B 8 0 R /Ps 9 0 R /Im1 10 0 R >>"
                   " /Font << /F1 15 0 R >> >>");
        Res = std::make_unique<TqvPDResource>(&Doc, nullptr, Doc.Dict(1));
    }
};

struct TCase {
    const char* Content;
    const char* Log;
};

} // namespace

TEST(ContentResources, ExtGStates)
{
    TPage p;
    // Only /SMask changes the soft mask: /None takes it away, a mask whose group is a form
    // replaces it, a mask of an image leaves it.
    const TCase cases[] = {
        {"/GS1 gs", "UpdateStrokeOpacity 0.5\nUpdateFillOpacity 1\n"},
        {"/GS2 gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 0.75\n"},
        {"/GS1 gs /GS2 gs", "UpdateStrokeOpacity 0.5\nUpdateFillOpacity 1\n"
                            "UpdateStrokeOpacity 0.5\nUpdateFillOpacity 0.75\n"},
        // Opacities are kept within 0..1.
        {"/Wild gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 0\n"},
        {"/Nope gs", ""},
        {"/gs1 gs", ""},
        {"/Mask gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\nClearSoftMask\nDrawFormXObject Tag smask\n"
                     "UpdateExGStateforGroup\n"},
        {"/NoMask gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\nClearSoftMask\n"},
        {"/ImgMask gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\n"},
        // Q undoes what its state changed.
        {"q /NoMask gs Q", "SaveState\nUpdateStrokeOpacity 1\nUpdateFillOpacity 1\nClearSoftMask\nEndExGState\n"
                           "RestoreState\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunContent(p.Res.get(), c.Content), c.Log) << c.Content;
    EXPECT_EQ(RunContent(nullptr, "/GS1 gs /Fm1 Do /Sh1 sh /CS1 cs"), "") << "without resources";

    // The mask form is drawn with the run's resources when it has none of its own.
    TResourceDevice dev;
    dev.RunForms = true;
    EXPECT_EQ(RunContent(p.Res.get(), "/Mask gs /Mask gs", &dev),
              "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\nClearSoftMask\nDrawFormXObject Tag smask\nStroke 1\n"
              "UpdateExGStateforGroup\n"
              "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\nClearSoftMask\nDrawFormXObject Tag smask\nStroke 1\n"
              "UpdateExGStateforGroup\n");
}

// /LW, /LC, /LJ, /ML, /D and /Font act as w, J, j, M, d and Tf would, before the opacities;
// values those operators could not take are passed over, and the rest of the entry still applies.
TEST(ContentResources, ExtGStateLineAndFontEntries)
{
    TPage p;
    const TCase cases[] = {
        {"/Lines gs", "UpdateLineWidth 10\nUpdateLineCap 1\nUpdateLineJoin 1\nUpdateMiterLimit 2\n"
                      "UpdateLineDash 0 20 5\nUpdateStrokeOpacity 1\nUpdateFillOpacity 1\n"},
        {"/Bad gs", "UpdateStrokeOpacity 1\nUpdateFillOpacity 1\n"},
        // The font is reported with the next string, as after Tf.
        {"/F1 12 Tf /Fnt gs BT (a) Tj ET", "UpdateStrokeOpacity 1\nUpdateFillOpacity 0.5\n"
                                           "UpdateFont Courier 36\n"},
        {"/Fnt gs /F1 12 Tf BT (a) Tj ET", "UpdateStrokeOpacity 1\nUpdateFillOpacity 0.5\n"
                                           "UpdateFont Times-Roman 12\n"},
        {"BT /F1 12 Tf (a) Tj /Fnt gs (a) Tj /Bad gs (a) Tj ET",
         "UpdateFont Times-Roman 12\nUpdateStrokeOpacity 1\nUpdateFillOpacity 0.5\n"
         "UpdateFont Courier 36\nUpdateStrokeOpacity 1\nUpdateFillOpacity 0.5\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunContent(p.Res.get(), c.Content), c.Log) << c.Content;

    RunContent(p.Res.get(), "3 w 2 J 2 j 4 M [1 2] 1 d /F1 12 Tf /Lines gs /Fnt gs /Bad gs", nullptr,
               [](TqvPDContentStream& cs) {
                   TqvPDState* s = cs.GetState();
                   EXPECT_EQ(s->GetLineWidth(), 10);
                   EXPECT_EQ(s->GetLineCap(), 1);
                   EXPECT_EQ(s->GetLineJoin(), 1);
                   EXPECT_EQ(s->GetMiterLimit(), 2);
                   TqvDashArray dash;
                   int length = 0;
                   double phase = 0;
                   s->GetLineDash(dash, length, phase);
                   EXPECT_EQ(std::vector<float>(dash.begin(), dash.begin() + length), (std::vector<float>{0, 20}));
                   EXPECT_EQ(phase, 5);
                   ASSERT_NE(s->GetFont(), nullptr);
                   EXPECT_EQ(s->GetFont()->GetOrginalName(), "Courier");
                   EXPECT_EQ(s->GetFontSize(), 36);
               });
    // What gs sets is undone by Q like any state; without resources nothing is set.
    RunContent(p.Res.get(), "/F1 12 Tf q /Lines gs /Fnt gs Q", nullptr, [](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetLineWidth(), 1);
        EXPECT_EQ(cs.GetState()->GetFont()->GetOrginalName(), "Times-Roman");
        EXPECT_EQ(cs.GetState()->GetFontSize(), 12);
    });
    RunContent(nullptr, "/Lines gs /Fnt gs", nullptr, [](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetLineWidth(), 1);
        EXPECT_EQ(cs.GetState()->GetFont(), nullptr);
    });
}

TEST(ContentResources, ColourSpacesByName)
{
    TPage p;
    const TCase cases[] = {
        {"/CS1 cs", "UpdateFillColorSpace\nUpdateFillColor 0 0 0 0\n"},
        {"/CS1 CS", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
        // A resource named like a family wins over the family.
        {"/DeviceRGB cs", "UpdateFillColorSpace\nUpdateFillColor 0 0 0 1\n"},
        {"/DeviceGray cs", "UpdateFillColorSpace\nUpdateFillColor 0 0 0 0\n"},
        // A pattern space reports no fill colour, but a stroke colour.
        {"/PatRGB cs", "UpdateFillColorSpace\n"},
        {"/PatRGB CS", "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n"},
        {"/Nope cs /cs1 CS", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunContent(p.Res.get(), c.Content), c.Log) << c.Content;

    // The resources keep their spaces: the state points at them without owning them, and
    // replacing them (state spaces, resource spaces, nested saves) frees nothing twice.
    TqvPDColorSpace* cs1 = p.Res->LookUpColorSpace("CS1");
    RunContent(p.Res.get(), "/CS1 cs /CS1 CS", nullptr, [&](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetFillColorSpace(), cs1);
        EXPECT_EQ(cs.GetState()->GetStrokeColorSpace(), cs1);
        EXPECT_FALSE(cs.GetState()->GetFillCSOwned());
        EXPECT_FALSE(cs.GetState()->GetStrokeCSOwned());
    });
    RunContent(p.Res.get(), "/DeviceGray cs q /CS1 cs 0.5 g /CS1 cs Q /CS1 cs /Pattern cs /CS1 cs 1 0 0 RG /CS1 CS", nullptr,
        [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillColorSpace(), cs1); });
    EXPECT_EQ(p.Res->LookUpColorSpace("CS1"), cs1);
}

TEST(ContentResources, PatternsOfScnAndSCN)
{
    TPage p;
    TqvPDPattern* p1 = p.Res->LookUpPattern("P1", ptTiling);
    ASSERT_NE(p1, nullptr);

    EXPECT_EQ(RunContent(p.Res.get(), "/Pattern cs /P1 scn", nullptr,
                  [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillPattern(), p1); }),
              "UpdateFillColorSpace\n")
        << "a pattern reports no colour";
    EXPECT_FALSE(p1->GetIsInnerPattern());
    RunContent(p.Res.get(), "/Pattern cs /P1 scn", nullptr, {}, true);
    EXPECT_TRUE(p1->GetIsInnerPattern()) << "a pattern cell's run marks the pattern";

    // The components of an uncoloured pattern go into the pattern (the name counts 0).
    RunContent(p.Res.get(), "/PatRGB cs 0.3 0.4 0.5 /P1 scn");
    const TqvColor& stored = p1->GetFillColor();
    EXPECT_EQ((std::vector<int64_t>(stored.Comps, stored.Comps + 5)), (std::vector<int64_t>{19661, 26214, 32768, 0, 0}))
        << "reals round to the nearest";
    EXPECT_EQ(RunContent(p.Res.get(), "/Pattern cs /Nope scn /PatRGB cs 0.1 /Nope scn 0.5 scn", nullptr,
                  [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillPattern(), nullptr); }),
              "UpdateFillColorSpace\nUpdateFillColorSpace\n");
    // A device colour clears the pattern.
    RunContent(p.Res.get(), "/Pattern cs /P1 scn 0.5 g", nullptr,
        [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillPattern(), nullptr); });

    // SCN's components are checked against the underlying space: the right count selects colour
    // and pattern, a wrong one neither.
    EXPECT_EQ(RunContent(p.Res.get(), "/PatRGB CS 0.3 0.4 0.5 /P1 SCN", nullptr,
                         [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetStrokePattern(), p1); }),
              "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\nUpdateStrokeColor 0.3 0.4 0.5 0\n");
    EXPECT_EQ(RunContent(p.Res.get(), "/PatRGB CS 0.3 /P1 SCN", nullptr,
                         [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetStrokePattern(), nullptr); }),
              "UpdateStrokeColorSpace\nUpdateStrokeColor 0 0 0 0\n");
    RunContent(p.Res.get(), "/Pattern CS /P1 SCN", nullptr,
        [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetStrokePattern(), p1); });
    RunContent(nullptr, "/Pattern CS /P1 SCN /Pattern cs /P1 scn", nullptr, [&](TqvPDContentStream& cs) {
        EXPECT_EQ(cs.GetState()->GetStrokePattern(), nullptr);
        EXPECT_EQ(cs.GetState()->GetFillPattern(), nullptr);
    });
}

TEST(ContentResources, ShadingsAndXObjects)
{
    TPage p;
    const TCase cases[] = {
        {"2 0 0 2 0 0 cm /Sh1 sh", "UpdateCTM 2 0 0 2 0 0\nProcessShadingPattern 2 2\nDoPathShade pattern\n"},
        {"/Nope sh", "ProcessShadingPattern none 1\nDoPathShade none\n"},
        // A tiling pattern under the name is no shading.
        {"/P1 sh", "ProcessShadingPattern none 1\nDoPathShade none\n"},
        // Forms and images are handed to the device; PostScript and unknown names draw nothing.
        {"/Fm1 Do /Ps Do /Nope Do /Im1 Do /fm1 Do", "DrawFormXObject Fm1\nDrawImage 1 1 0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunContent(p.Res.get(), c.Content), c.Log) << c.Content;
    // sh paints the shading as the fill pattern only for itself: later fills keep their colour.
    RunContent(p.Res.get(), "/Sh1 sh", nullptr,
        [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillPattern(), nullptr); });
    RunContent(p.Res.get(), "/Sh1 sh /Nope sh", nullptr,
        [&](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetFillPattern(), nullptr); });
}

TEST(ContentResources, FormsRunByTheDevice)
{
    TPage p;
    TResourceDevice dev;
    dev.RunForms = true;
    // Each Do reads the form from its start; the form's state changes stay inside it.
    EXPECT_EQ(RunContent(p.Res.get(), "/Fm1 Do /Fm1 Do 0 0 m 1 1 l S", &dev,
                  [](TqvPDContentStream& cs) { EXPECT_EQ(cs.GetState()->GetLineWidth(), 1); }),
              "DrawFormXObject Fm1\nUpdateLineWidth 2\nStroke 1\nDrawFormXObject Fm1\nUpdateLineWidth 2\nStroke 1\n"
              "Stroke 1\n");

    // A form that draws itself, and two forms that draw each other, run once per level.
    const TCase cases[] = {
        {"/Self Do", "DrawFormXObject Self\nDrawFormXObject Self\nStroke 1\n"},
        {"/A Do", "DrawFormXObject A\nDrawFormXObject B\nDrawFormXObject A\nStroke 1\nStroke 1\n"},
    };
    for (const auto& c : cases) {
        TResourceDevice d;
        d.RunForms = true;
        EXPECT_EQ(RunContent(p.Res.get(), c.Content, &d), c.Log) << c.Content;
    }
}

TEST(ContentResources, FormsThatMultiplyStayBounded)
{
    // Forty forms, each drawing the next four times: 4^31 runs without a budget per page.
    TGraphicsDoc doc;
    std::string xobjects;
    for (int i = 0; i < 40; ++i) {
        const std::string next = "/F" + std::to_string(i + 1) + " Do ";
        doc.StreamObj(100 + i, "<< /Subtype /Form >>", next + next + next + next + "0 0 m 1 1 l S");
        xobjects += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
    }
    doc.Obj(1, "<< /XObject << " + xobjects + " >> >>");
    TqvPDResource res(&doc, nullptr, doc.Dict(1));
    TResourceDevice dev;
    dev.RunForms = true;
    dev.Counting = true;
    RunContent(&res, "/F0 Do", &dev);
    EXPECT_GT(dev.Forms, TqvPDContentStream::kMaxRunsPerPage);
    EXPECT_LE(dev.Forms, 4 * (TqvPDContentStream::kMaxRunsPerPage + TqvPDContentStream::kMaxNestedRuns) + 1);
    // The budget is per outermost run: the next page draws its forms again.
    TResourceDevice next;
    next.RunForms = true;
    EXPECT_EQ(RunContent(&res, "/F39 Do", &next), "DrawFormXObject F39\nStroke 1\n");
}

TEST(ContentResources, CorpusPagesWithTheirForms)
{
    QV_REQUIRE_CORPUS();
    int pages = 0;
    long long forms = 0, opacities = 0, shadings = 0;
    ForEachCorpusPage(20, [&](TqvPDDocument& Doc, TqvPDPage* Page, int N, const std::string& File,
                              const std::string& Content) {
        auto stream = MemoryContent(Content, nullptr);
        TqvPDContentStream cs(&Doc, Page, stream.get());
        TResourceDevice dev;
        dev.RunForms = true;
        cs.Display(&dev, 72, 72, N, 0, kLetter, kLetter);
        ++pages;
        forms += dev.Forms;
        for (const auto& line : dev.Log) {
            opacities += line.rfind("UpdateFillOpacity", 0) == 0;
            shadings += line.rfind("ProcessShadingPattern", 0) == 0 && line.find("none") == std::string::npos;
        }
        EXPECT_EQ(std::count(dev.Log.begin(), dev.Log.end(), "SaveState"),
                  std::count(dev.Log.begin(), dev.Log.end(), "RestoreState"))
            << File << " page " << N;
        EXPECT_FALSE(cs.GetState()->HasSaves()) << File << " page " << N;
        return !HasFailure();
    });
    EXPECT_GT(pages, 500);
    EXPECT_GT(forms, 50);
    EXPECT_GT(opacities, 50);
    EXPECT_GT(shadings, 5);
}

TEST(ContentResources, PaintingInsideFormsMatchesMutool)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTool("mutool"));
    // Pages that draw forms (soft-mask forms included), without annotations, tiling-pattern
    // fills or moveto-only paths, where both sides report the same painting calls.
    const struct {
        const char* File;
        int Page;
    } pages[] = {
        {"files/pdfjs-issue17679.pdf", 1},     {"files/pdfjs-issue18694.pdf", 1},
        {"files/pdfjs-issue3879r.pdf", 1},     {"files/pdfjs-issue7891_bc0.pdf", 1},
        {"files/pdfjs-smask_alpha_oob.pdf", 1}, {"files/pdfjs-smask_luminosity_oob_transfer.pdf", 1},
        {"files/qpdf-nested-images.pdf", 1},   {"files/qpdf-uo-3.pdf", 2},
        {"files/sample-GeoTopo-komprimiert.pdf", 1},
    };
    for (const auto& p : pages) {
        std::string trace;
        ASSERT_EQ(RunCommand("mutool trace '" + CorpusFile(p.File) + "' " + std::to_string(p.Page) + " 2>/dev/null", &trace), 0)
            << p.File;
        auto occurrences = [&](const std::string& Tag) {
            long long n = 0;
            for (size_t at = trace.find(Tag); at != std::string::npos; at = trace.find(Tag, at + 1))
                ++n;
            return n;
        };
        TqvPDDocument doc;
        doc.LoadDocument(CorpusFile(p.File));
        TqvPDPage* page = doc.GetPage(p.Page);
        ASSERT_NE(page, nullptr) << p.File;
        auto stream = MemoryContent(JoinedPageContent(page), nullptr);
        TqvPDContentStream cs(&doc, page, stream.get());
        TResourceDevice dev;
        dev.RunForms = true;
        cs.Display(&dev, 72, 72, p.Page, 0, kLetter, kLetter);
        long long fills = 0, strokes = 0;
        for (const auto& line : dev.Log) {
            fills += line.rfind("Fill ", 0) == 0 || line.rfind("EvenOddFill ", 0) == 0;
            strokes += line.rfind("Stroke ", 0) == 0;
        }
        EXPECT_GT(dev.Forms, 0) << p.File;
        EXPECT_EQ(fills, occurrences("<fill_path")) << p.File << " page " << p.Page;
        EXPECT_EQ(strokes, occurrences("<stroke_path")) << p.File << " page " << p.Page;
        doc.CloseDocument();
    }
}
