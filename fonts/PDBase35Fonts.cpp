#include "fonts/PDBase35Fonts.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fonts/PDFont.h"
#include "fonts/PDStdFontMap.h"

namespace qv {

namespace {

struct TStdStem {
    std::string_view Name;
    std::string_view Stem;
};

constexpr std::array<TStdStem, 16> kStdStems = {{
    {"Courier", "NimbusMonoPS-Regular"},
    {"Courier-Bold", "NimbusMonoPS-Bold"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
    {"Courier-Oblique", "NimbusMonoPS-Italic"},
    {"Helv", "NimbusSans-Regular"},
    {"Helvetica", "NimbusSans-Regular"},
    {"Helvetica-Bold", "NimbusSans-Bold"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
    {"Helvetica-Oblique", "NimbusSans-Italic"},
    {"Symbol", "StandardSymbolsPS"},
    {"TiRo", "NimbusRoman-Regular"},
    {"Times-Bold", "NimbusRoman-Bold"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    {"Times-Italic", "NimbusRoman-Italic"},
    {"Times-Roman", "NimbusRoman-Regular"},
    {"ZapfDingbats", "D050000L"},
}};

bool Has(std::string_view S, std::string_view Part)
{
    return S.find(Part) != std::string_view::npos;
}

// "ABCDEF+Name" names a subset; the prefix says nothing about the face.
std::string_view WithoutSubsetTag(std::string_view Name)
{
    if (Name.size() > 7 && Name[6] == '+') {
        bool tag = true;
        for (size_t i = 0; i < 6; ++i)
            tag = tag && Name[i] >= 'A' && Name[i] <= 'Z';
        if (tag)
            return Name.substr(7);
    }
    return Name;
}

} // namespace

std::string Base35FontFor(std::string_view FontName, const TqvBase35Style& Style)
{
    std::string_view name = WithoutSubsetTag(FontName);
    if (const TqvStdFontMapEntry* e = FindStdFontMapEntry(name))
        name = e->ProperName;
    for (const TStdStem& s : kStdStems)
        if (s.Name == name)
            return std::string(s.Stem);

    if (Has(name, "Dingbat"))
        return "D050000L";
    if (Has(name, "Symbol"))
        return "StandardSymbolsPS";
    const bool bold = Style.Bold || (Style.Flags & TqvPDFont::kForceBold) || Has(name, "Bold") ||
                      Has(name, "Black") || Has(name, "Heavy") || Has(name, "Semibold") || Has(name, "Demi");
    const bool italic = Style.Italic || (Style.Flags & TqvPDFont::kItalic) || Has(name, "Italic") ||
                        Has(name, "Oblique");
    std::string family = "NimbusSans";
    if ((Style.Flags & TqvPDFont::kFixedPitch) || Has(name, "Courier") || Has(name, "Mono"))
        family = "NimbusMonoPS";
    else if (!Has(name, "Sans") && ((Style.Flags & TqvPDFont::kSerif) || Has(name, "Times") ||
                                    Has(name, "Roman") || Has(name, "Serif") || Has(name, "Georgia")))
        family = "NimbusRoman";
    const char* face = bold ? (italic ? "-BoldItalic" : "-Bold") : (italic ? "-Italic" : "-Regular");
    return family + face;
}

std::string FindBase35FontFile(std::string_view Stem)
{
    std::array<std::string, 3> dirs = {"", "/usr/share/fonts/opentype/urw-base35",
                                       "/usr/share/fonts/type1/urw-base35"};
    if (const char* env = std::getenv("QV_BASE35_DIR"))
        dirs[0] = env;
    for (const std::string& dir : dirs) {
        if (dir.empty())
            continue;
        for (const char* ext : {".otf", ".t1"}) {
            const std::string path = dir + "/" + std::string(Stem) + ext;
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec))
                return path;
        }
    }
    return {};
}

} // namespace qv
