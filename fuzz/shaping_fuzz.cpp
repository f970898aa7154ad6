// Any UTF-16 text (lone surrogates, bidi controls, unassigned characters) through the shaper, the
// composite font's glyph record and its ToUnicode map: every character lands in a cluster, every
// cluster's text goes to its glyphs, and the map parses back to the recorded texts.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "fonts/PDCIDFont.h"
#include "fonts/PDCMapParser.h"
#include "fonts/qvFont.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/Shaper.h"

using namespace qv;

namespace {

void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

const char* const kFaces[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                              "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf"};

// One written font per face, kept over the runs (loading a face is the slow part).
TqvPDCIDFont& FontFor(const ShaperFace& Face)
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<TqvPDCIDFont>> fonts;
    auto& slot = fonts[{Face.File, Face.Index}];
    if (!slot) {
        TqvFont desc;
        desc.SetFileName(Face.File);
        desc.SetFaceIndex(Face.Index);
        slot = std::make_unique<TqvPDCIDFont>(nullptr, nullptr, desc);
    }
    return *slot;
}

bool IsBidiControl(char16_t C)
{
    return C == 0x200E || C == 0x200F || C == 0x061C || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    if (Size < 1 || Size > 512)
        return 0;
    PlatformFont font;
    font.File = kFaces[Data[0] % 2];
    font.Size = 1 + Data[0] / 2;
    std::u16string text;
    for (size_t i = 1; i + 1 < Size; i += 2)
        text.push_back(char16_t(Data[i] | (Data[i + 1] << 8)));

    size_t covered = 0;
    int position = 0;
    TqvGlyphInfo::StringAnalyze(text, font, [&](const std::u16string& Run, int, int, bool, TqvGlyphList& Glyphs) {
        std::map<int, int> clusters;
        for (const auto& g : Glyphs) {
            Check(g->GetPosition() == position++);
            Check(g->FClusterStart >= 0 && g->FClusterLength > 0 &&
                  size_t(g->FClusterStart + g->FClusterLength) <= Run.size());
            Check(text.compare(size_t(g->FRunStart), Run.size(), Run) == 0);
            clusters[g->FClusterStart] = g->FClusterLength;
        }
        // Clusters tile the run.
        int at = 0;
        for (const auto& [start, length] : clusters) {
            Check(start == at);
            at += length;
        }
        Check(size_t(at) == Run.size());
        covered += Run.size();
        // Each cluster's text, bidi controls aside, is spread over its glyphs without loss.
        const std::vector<std::u16string> texts = GlyphTexts(Run, Glyphs);
        std::map<int, size_t> given;
        for (size_t i = 0; i < Glyphs.size(); ++i)
            given[Glyphs[i]->FClusterStart] += texts[i].size();
        for (const auto& [start, length] : clusters) {
            size_t plain = 0;
            for (int k = start; k < start + length; ++k)
                plain += !IsBidiControl(Run[size_t(k)]);
            Check(given[start] == plain);
        }
        // Fonts are kept for the two requested faces only: fallback faces are many and large.
        std::vector<ShaperFace> faces;
        for (const char* f : kFaces)
            for (const auto& g : Glyphs)
                if (g->GetFace().File == f) {
                    faces.push_back(g->GetFace());
                    break;
                }
        for (const ShaperFace& f : faces)
            FontFor(f).ProcessUniscribe(Run, Glyphs);
        for (const ShaperFace& f : faces) {
            TqvPDCIDFont& written = FontFor(f);
            const AnsiString cmap = written.ToUnicodeText();
            TMemoryStream s(Bytes(cmap.begin(), cmap.end()));
            s.SetPosition(0);
            TqvPDCMapParser parser(&s);
            for (const auto& [gid, g] : written.GetShownGlyphs())
                Check(parser.GetUnicodeString(int32_t(g.CID)) == g.Text);
        }
    });
    Check(covered == text.size());
    return 0;
}
