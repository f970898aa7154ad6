// The installed fonts of the machine, over fontconfig. Qt-free: the font processor, the facade's
// screen-font list and the font writers all ask here, so there is one view of what is installed.
#pragma once

#include <cstdint>
#include <memory>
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

// Whether any installed outline face has the character (what they cover is read once).
bool AnyInstalledFontHas(char32_t Char);

// An installed font's bytes: the whole file of fontconfig's match for (Family, style), a
// collection whole as its "ttcf" header gives it, and the face inside it the match names.
struct InstalledFontData {
  std::vector<uint8_t> Data;
  int Index = 0;
  InstalledFontMatch Match;
};
// Empty when nothing matches or the file cannot be read.
std::optional<InstalledFontData> GetFontData(const std::string& Family, bool Bold, bool Italic);

// The faces fontconfig sorts best for Chars (UTF-32) after Family, each adding coverage, at most
// AMax of them; for fallbacks when a face lacks characters.
std::vector<InstalledFontMatch> SortInstalledFontsForText(const std::u32string& Chars,
                                                          const std::string& Family, size_t AMax = 16);

// The whole of a file; empty when it cannot be read or holds more than AMax bytes. A name that
// HoldFontData gave reads the program held under it.
std::vector<uint8_t> ReadFontFile(const std::string& File, uint64_t AMax = uint64_t(256) << 20);

// Font programs that live in memory (embedded in a document) held under names no file has, so
// that the shaper and the font writers open them as they open files. Identical programs share
// one name. Empty when the program is empty or larger than kMaxHeldFontBytes, or when the
// programs held would then pass kMaxHeldFontTotal bytes.
constexpr size_t kMaxHeldFontBytes = size_t(32) << 20;
constexpr size_t kMaxHeldFontTotal = size_t(128) << 20;
std::string HoldFontData(std::vector<uint8_t> AData);
// The program held under AName; nullptr when the name is no held program's.
std::shared_ptr<const std::vector<uint8_t>> HeldFontData(const std::string& AName);
// Lets the program go (faces opened over it keep their own reference).
void ReleaseFontData(const std::string& AName);

} // namespace qv
