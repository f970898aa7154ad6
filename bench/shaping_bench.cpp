// Shaping 20,000 characters of Latin, Arabic, Devanagari and CJK: the shaper (bidi, script runs,
// fallback faces), direct HarfBuzz calls on the same runs in the same faces, and the hb-shape tool
// on the same text.
#include <benchmark/benchmark.h>

#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <map>
#include <string>
#include <vector>

#include "platform/base/Shaper.h"

using namespace qv;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::u16string Text()
{
    const std::u16string parts[] = {
        u"The quick brown fox jumps over the lazy dog. ",
        u"\u0628\u0650\u0633\u0652\u0645\u0650 \u0627\u0644\u0644\u0651\u064e\u0647\u0650 \u0644\u0627 ",
        u"\u0915\u094d\u0937 \u0926\u094d\u0935\u093e\u0930 \u0939\u093f\u0928\u094d\u0926\u0940 ",
        u"\u6f22\u5b57\u3068\u304b\u306a\u306e\u6587\u7ae0\u3002 "};
    std::u16string text;
    for (size_t i = 0; text.size() < 20000; ++i)
        text += parts[i % 4];
    return text.substr(0, 20000);
}

std::string Utf8(const std::u16string& S)
{
    std::string out;
    for (char16_t c : S) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Run {
    std::u16string Text;
    ShaperFace Face;
};

// The runs the shaper makes, each with the face that shaped it.
const std::vector<Run>& Runs()
{
    static const std::vector<Run> runs = [] {
        std::vector<Run> out;
        PlatformFont f;
        f.File = kDejaVu;
        f.Size = 12;
        TqvGlyphInfo::StringAnalyze(Text(), f, [&](const std::u16string& T, int, int, bool, TqvGlyphList& L) {
            out.push_back({T, L.empty() ? ShaperFace{kDejaVu, 0} : L.front()->GetFace()});
        });
        return out;
    }();
    return runs;
}

void BM_StringAnalyze(benchmark::State& State)
{
    const std::u16string text = Text();
    PlatformFont f;
    f.File = kDejaVu;
    f.Size = 12;
    size_t glyphs = 0;
    for (auto _ : State) {
        TqvGlyphInfo::StringAnalyze(text, f, [&](const std::u16string&, int, int, bool, TqvGlyphList& L) {
            glyphs += L.size();
        });
    }
    benchmark::DoNotOptimize(glyphs);
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StringAnalyze)->Unit(benchmark::kMillisecond);

void BM_DirectHarfBuzz(benchmark::State& State)
{
    FT_Library lib;
    FT_Init_FreeType(&lib);
    std::map<std::pair<std::string, int>, std::pair<FT_Face, hb_font_t*>> fonts;
    for (const Run& r : Runs()) {
        auto& slot = fonts[{r.Face.File, r.Face.Index}];
        if (!slot.second && FT_New_Face(lib, r.Face.File.c_str(), r.Face.Index, &slot.first) == 0) {
            FT_Set_Char_Size(slot.first, 0, FT_F26Dot6(slot.first->units_per_EM) * 64, 72, 72);
            slot.second = hb_ft_font_create_referenced(slot.first);
        }
    }
    hb_buffer_t* buf = hb_buffer_create();
    size_t glyphs = 0;
    for (auto _ : State) {
        for (const Run& r : Runs()) {
            hb_font_t* font = fonts[{r.Face.File, r.Face.Index}].second;
            if (!font)
                continue;
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(r.Text.data()), int(r.Text.size()), 0,
                                int(r.Text.size()));
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            glyphs += hb_buffer_get_length(buf);
        }
    }
    benchmark::DoNotOptimize(glyphs);
    hb_buffer_destroy(buf);
    for (auto& [k, v] : fonts) {
        if (v.second)
            hb_font_destroy(v.second);
        if (v.first)
            FT_Done_Face(v.first);
    }
    FT_Done_FreeType(lib);
    State.SetItemsProcessed(int64_t(State.iterations()) * int64_t(Text().size()));
}
BENCHMARK(BM_DirectHarfBuzz)->Unit(benchmark::kMillisecond);

// The command-line tool over the same text in one face (process start included).
void BM_HbShapeTool(benchmark::State& State)
{
    char path[] = "/tmp/qv-shaping-bench-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        State.SkipWithError("no temporary file");
        return;
    }
    const std::string utf8 = Utf8(Text());
    if (write(fd, utf8.data(), utf8.size()) != ssize_t(utf8.size()))
        State.SkipWithError("cannot write the text");
    close(fd);
    const std::string cmd = std::string("hb-shape --text-file=") + path + " " + kDejaVu + " > /dev/null 2>&1";
    for (auto _ : State)
        benchmark::DoNotOptimize(std::system(cmd.c_str()));
    unlink(path);
}
BENCHMARK(BM_HbShapeTool)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
