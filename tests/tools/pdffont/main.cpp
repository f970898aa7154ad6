// Font writing and shaping driver: "shape" prints the glyphs the shaper makes of a text, "write"
// makes a one-page PDF whose lines are written with the toolkit's own simple and composite fonts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/base/Shaper.h"
#include "tests/tools/JsonText.h"
#include "tests/tools/pdffont/FontWrite.h"

namespace {

using qvtool::JsonText;
using qvtool::Utf8ToUtf16;


int Fail(const std::string& Message)
{
    std::printf("{\"ok\": false, \"error\": %s}\n", JsonText(Message).c_str());
    return 1;
}

std::string Num(double V)
{
    const double r = std::nearbyint(V);
    char buf[64];
    if (std::fabs(V - r) < 1e-6)
        std::snprintf(buf, sizeof buf, "%.0f", r);
    else
        std::snprintf(buf, sizeof buf, "%.4f", V);
    return buf;
}

// pdffont shape [--size N] FONTFILE[:INDEX] TEXT. Without --size the values are in font units,
// as hb-shape gives them; with it, in units of N per em.
int Shape(std::vector<std::string> Args)
{
    double perEm = 0;
    if (Args.size() >= 2 && Args[0] == "--size") {
        perEm = std::atof(Args[1].c_str());
        Args.erase(Args.begin(), Args.begin() + 2);
    }
    if (Args.size() != 2)
        return Fail("usage: pdffont shape [--size N] FONTFILE[:INDEX] TEXT");
    qv::PlatformFont font;
    qvtool::SplitFontFile(Args[0], font.File, font.Index);
    const qv::ShaperFace face{font.File, font.Index};
    const int upem = qv::FaceUnitsPerEm(face);
    if (upem <= 0)
        return Fail("cannot open the font file");
    if (perEm <= 0)
        perEm = upem;
    // Pixels per em = size × 96 / 72.
    font.Size = perEm * 0.75;
    const std::u16string text = Utf8ToUtf16(Args[1]);
    // Clusters as code point indexes of the text.
    std::vector<int> cpIndex(text.size() + 1, 0);
    int n = 0;
    for (size_t i = 0; i < text.size(); ++n) {
        cpIndex[i] = n;
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                          text[i + 1] <= 0xDFFF;
        if (pair)
            cpIndex[i + 1] = n;
        i += pair ? 2 : 1;
    }
    cpIndex[text.size()] = n;
    std::string out = "{\"ok\": true, \"glyphs\": [";
    bool first = true;
    qv::TqvGlyphInfo::StringAnalyze(text, font, [&](const std::u16string&, int, int, bool, qv::TqvGlyphList& Glyphs) {
        for (const auto& g : Glyphs) {
            if (!first)
                out += ", ";
            first = false;
            const size_t at = size_t(g->FRunStart + g->FClusterStart);
            out += "{\"gid\": " + std::to_string(g->GetID()) +
                   ", \"cluster\": " + std::to_string(cpIndex[std::min(at, text.size())]) +
                   ", \"ax\": " + Num(g->GetAdvWidth()) + ", \"dx\": " + Num(g->FXOffset) +
                   ", \"dy\": " + Num(g->FYOffset) + ", \"face\": " +
                   JsonText(g->GetFace().File + ":" + std::to_string(g->GetFace().Index)) + "}";
        }
    });
    std::printf("%s]}\n", out.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Fail("usage: pdffont shape|write ...");
    const std::string cmd = args[0];
    args.erase(args.begin());
    try {
        if (cmd == "shape")
            return Shape(args);
        if (cmd == "write")
            return qvtool::WriteFonts(args);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return Fail("unknown command " + cmd);
}
