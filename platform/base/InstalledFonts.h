// The installed fonts of the machine, over fontconfig. Qt-free: the font processor, the facade's
// screen-font list and the font writers all ask here, so there is one view of what is installed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qv {

// One family name per entry, in fontconfig's order, each family once.
std::vector<std::string> InstalledFontFamilies();

struct InstalledFontMatch {
  std::string File;       // path of the font file
  int Index = 0;          // face index inside the file (collections)
  std::string Family;     // the family fontconfig picked
  bool ExactFamily = false; // the picked family is the one asked for (ignoring case and blanks)
  // The picked family is one fontconfig's configuration names for the family asked (a
  // metric-compatible alias such as "Liberation Sans" for "Arial"), not a generic fallback.
  bool AliasFamily = false;
};

// The best installed face for a family name and style; fontconfig's substitution rules apply
// (aliases such as "Helvetica" or "Arial" resolve to metric-compatible faces). Empty when no
// font at all is installed.
std::optional<InstalledFontMatch> FindInstalledFont(const std::string& Family, bool Bold, bool Italic);

// The best face that covers every character of Chars (UTF-32), preferring Family and, when Lang
// is given ("ja", "zh-cn", "zh-tw", "ko"), faces for that language.
std::optional<InstalledFontMatch> FindInstalledFontForText(const std::u32string& Chars,
                                                           const std::string& Family, bool Bold,
                                                           bool Italic, const std::string& Lang = {});

} // namespace qv
