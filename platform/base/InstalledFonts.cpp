#include "platform/base/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

namespace qv {

namespace {

// fontconfig's default configuration is shared process-wide; calls are serialised.
std::mutex& FcLock() {
  static std::mutex M;
  return M;
}

bool EnsureInit() {
  static bool Ok = FcInit() == FcTrue;
  return Ok;
}

struct PatternDel { void operator()(FcPattern* P) const { if (P) FcPatternDestroy(P); } };
struct FontSetDel { void operator()(FcFontSet* S) const { if (S) FcFontSetDestroy(S); } };
struct ObjectSetDel { void operator()(FcObjectSet* S) const { if (S) FcObjectSetDestroy(S); } };
struct CharSetDel { void operator()(FcCharSet* S) const { if (S) FcCharSetDestroy(S); } };
using PatternPtr = std::unique_ptr<FcPattern, PatternDel>;

std::string Squeeze(const std::string& S) {
  std::string R;
  for (unsigned char C : S)
    if (C != ' ' && C != '-' && C != '_') R += static_cast<char>(std::tolower(C));
  return R;
}

std::optional<InstalledFontMatch> MatchOf(FcPattern* Match, const std::string& Asked) {
  if (!Match) return std::nullopt;
  FcChar8* File = nullptr;
  if (FcPatternGetString(Match, FC_FILE, 0, &File) != FcResultMatch || !File) return std::nullopt;
  InstalledFontMatch R;
  R.File = reinterpret_cast<const char*>(File);
  int Index = 0;
  if (FcPatternGetInteger(Match, FC_INDEX, 0, &Index) == FcResultMatch) R.Index = Index;
  FcChar8* Fam = nullptr;
  if (FcPatternGetString(Match, FC_FAMILY, 0, &Fam) == FcResultMatch && Fam)
    R.Family = reinterpret_cast<const char*>(Fam);
  const std::string Want = Squeeze(Asked);
  for (int I = 0; !Want.empty(); ++I) {
    FcChar8* F = nullptr;
    if (FcPatternGetString(Match, FC_FAMILY, I, &F) != FcResultMatch || !F) break;
    if (Squeeze(reinterpret_cast<const char*>(F)) == Want) { R.ExactFamily = true; break; }
  }
  return R;
}

PatternPtr StylePattern(const std::string& Family, bool Bold, bool Italic) {
  PatternPtr P(FcPatternCreate());
  if (!P) return P;
  if (!Family.empty())
    FcPatternAddString(P.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(Family.c_str()));
  FcPatternAddInteger(P.get(), FC_WEIGHT, Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(P.get(), FC_SLANT, Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Outline fonts only: bitmap faces cannot be drawn at any size or embedded.
  FcPatternAddBool(P.get(), FC_OUTLINE, FcTrue);
  return P;
}

std::optional<InstalledFontMatch> Match(FcPattern* P, const std::string& Family) {
  FcConfigSubstitute(nullptr, P, FcMatchPattern);
  FcDefaultSubstitute(P);
  // The configuration binds a family's aliases strongly after it; the defaults every unknown
  // name falls back to are bound weakly.
  std::set<std::string> Aliases;
  for (int I = 1; !Family.empty(); ++I) {
    FcValue V;
    FcValueBinding B = FcValueBindingWeak;
    if (FcPatternGetWithBinding(P, FC_FAMILY, I, &V, &B) != FcResultMatch) break;
    if (B != FcValueBindingWeak && V.type == FcTypeString)
      Aliases.insert(Squeeze(reinterpret_cast<const char*>(V.u.s)));
  }
  FcResult Res = FcResultNoMatch;
  PatternPtr M(FcFontMatch(nullptr, P, &Res));
  if (!M || Res != FcResultMatch) return std::nullopt;
  auto R = MatchOf(M.get(), Family);
  for (int I = 0; R && !R->ExactFamily; ++I) {
    FcChar8* F = nullptr;
    if (FcPatternGetString(M.get(), FC_FAMILY, I, &F) != FcResultMatch || !F) break;
    if (Aliases.count(Squeeze(reinterpret_cast<const char*>(F)))) { R->AliasFamily = true; break; }
  }
  return R;
}

} // namespace

std::vector<std::string> InstalledFontFamilies() {
  std::lock_guard<std::mutex> G(FcLock());
  std::vector<std::string> R;
  if (!EnsureInit()) return R;
  PatternPtr P(FcPatternCreate());
  std::unique_ptr<FcObjectSet, ObjectSetDel> OS(FcObjectSetBuild(FC_FAMILY, nullptr));
  if (!P || !OS) return R;
  std::unique_ptr<FcFontSet, FontSetDel> Set(FcFontList(nullptr, P.get(), OS.get()));
  if (!Set) return R;
  std::set<std::string> Seen;
  for (int I = 0; I < Set->nfont; ++I) {
    FcChar8* Fam = nullptr;
    if (FcPatternGetString(Set->fonts[I], FC_FAMILY, 0, &Fam) != FcResultMatch || !Fam) continue;
    std::string Name = reinterpret_cast<const char*>(Fam);
    if (Seen.insert(Name).second) R.push_back(std::move(Name));
  }
  return R;
}

std::optional<InstalledFontMatch> FindInstalledFont(const std::string& Family, bool Bold, bool Italic) {
  std::lock_guard<std::mutex> G(FcLock());
  if (!EnsureInit()) return std::nullopt;
  PatternPtr P = StylePattern(Family, Bold, Italic);
  if (!P) return std::nullopt;
  return Match(P.get(), Family);
}

std::optional<InstalledFontMatch> FindInstalledFontForText(const std::u32string& Chars,
                                                           const std::string& Family, bool Bold,
                                                           bool Italic, const std::string& Lang) {
  std::lock_guard<std::mutex> G(FcLock());
  if (!EnsureInit()) return std::nullopt;
  PatternPtr P = StylePattern(Family, Bold, Italic);
  if (!P) return std::nullopt;
  std::unique_ptr<FcCharSet, CharSetDel> CS(FcCharSetCreate());
  if (!CS) return std::nullopt;
  for (char32_t C : Chars)
    if (C > 0 && C <= 0x10FFFF) FcCharSetAddChar(CS.get(), C);
  FcPatternAddCharSet(P.get(), FC_CHARSET, CS.get());
  if (!Lang.empty())
    FcPatternAddString(P.get(), FC_LANG, reinterpret_cast<const FcChar8*>(Lang.c_str()));
  return Match(P.get(), Family);
}

bool AnyInstalledFontHas(char32_t Char) {
  std::lock_guard<std::mutex> G(FcLock());
  // Never freed: the process may ask until its very end.
  static FcCharSet* const Covered = [] {
    FcCharSet* All = FcCharSetCreate();
    if (!All || !EnsureInit()) return All;
    PatternPtr P(FcPatternCreate());
    std::unique_ptr<FcObjectSet, ObjectSetDel> OS(FcObjectSetBuild(FC_CHARSET, FC_OUTLINE, nullptr));
    if (!P || !OS) return All;
    std::unique_ptr<FcFontSet, FontSetDel> Set(FcFontList(nullptr, P.get(), OS.get()));
    for (int I = 0; Set && I < Set->nfont; ++I) {
      FcBool Outline = FcFalse;
      FcCharSet* Has = nullptr;
      if (FcPatternGetBool(Set->fonts[I], FC_OUTLINE, 0, &Outline) == FcResultMatch && Outline &&
          FcPatternGetCharSet(Set->fonts[I], FC_CHARSET, 0, &Has) == FcResultMatch && Has)
        FcCharSetMerge(All, Has, nullptr);
    }
    return All;
  }();
  return Covered && FcCharSetHasChar(Covered, Char);
}

namespace {

struct HeldFonts {
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> ByName;
  size_t Total = 0;
  uint64_t Next = 1;
};

HeldFonts& Held() {
  static HeldFonts H;
  return H;
}

// Paths of files start with a slash; these names never do.
constexpr char kHeldPrefix[] = "memory:";

} // namespace

std::string HoldFontData(std::vector<uint8_t> AData) {
  if (AData.empty() || AData.size() > kMaxHeldFontBytes) return {};
  HeldFonts& H = Held();
  std::lock_guard<std::mutex> G(H.Lock);
  for (const auto& [Name, Data] : H.ByName)
    if (*Data == AData) return Name;
  if (H.Total + AData.size() > kMaxHeldFontTotal) return {};
  const std::string Name = kHeldPrefix + std::to_string(H.Next++);
  H.Total += AData.size();
  H.ByName.emplace(Name, std::make_shared<const std::vector<uint8_t>>(std::move(AData)));
  return Name;
}

std::shared_ptr<const std::vector<uint8_t>> HeldFontData(const std::string& AName) {
  if (AName.compare(0, sizeof(kHeldPrefix) - 1, kHeldPrefix) != 0) return nullptr;
  HeldFonts& H = Held();
  std::lock_guard<std::mutex> G(H.Lock);
  auto It = H.ByName.find(AName);
  return It == H.ByName.end() ? nullptr : It->second;
}

void ReleaseFontData(const std::string& AName) {
  HeldFonts& H = Held();
  std::lock_guard<std::mutex> G(H.Lock);
  if (auto It = H.ByName.find(AName); It != H.ByName.end()) {
    H.Total -= It->second->size();
    H.ByName.erase(It);
  }
}

std::vector<uint8_t> ReadFontFile(const std::string& File, uint64_t AMax) {
  std::vector<uint8_t> R;
  if (auto Data = HeldFontData(File)) {
    if (Data->size() <= AMax) R = *Data;
    return R;
  }
  std::ifstream In(File, std::ios::binary | std::ios::ate);
  if (!In) return R;
  const std::streamoff Size = In.tellg();
  if (Size <= 0 || static_cast<uint64_t>(Size) > AMax) return R;
  R.resize(static_cast<size_t>(Size));
  In.seekg(0);
  if (!In.read(reinterpret_cast<char*>(R.data()), Size)) R.clear();
  return R;
}

std::optional<InstalledFontData> GetFontData(const std::string& Family, bool Bold, bool Italic) {
  auto M = FindInstalledFont(Family, Bold, Italic);
  if (!M) return std::nullopt;
  InstalledFontData R;
  R.Data = ReadFontFile(M->File);
  if (R.Data.empty()) return std::nullopt;
  R.Index = M->Index;
  R.Match = std::move(*M);
  return R;
}

std::vector<InstalledFontMatch> SortInstalledFontsForText(const std::u32string& Chars,
                                                          const std::string& Family, size_t AMax) {
  std::lock_guard<std::mutex> G(FcLock());
  std::vector<InstalledFontMatch> R;
  if (!EnsureInit()) return R;
  PatternPtr P = StylePattern(Family, false, false);
  std::unique_ptr<FcCharSet, CharSetDel> CS(FcCharSetCreate());
  if (!P || !CS) return R;
  for (char32_t C : Chars)
    if (C > 0 && C <= 0x10FFFF) FcCharSetAddChar(CS.get(), C);
  FcPatternAddCharSet(P.get(), FC_CHARSET, CS.get());
  FcConfigSubstitute(nullptr, P.get(), FcMatchPattern);
  FcDefaultSubstitute(P.get());
  FcResult Res = FcResultNoMatch;
  // Trimmed: each face listed adds characters the ones before it lack.
  std::unique_ptr<FcFontSet, FontSetDel> Set(FcFontSort(nullptr, P.get(), FcTrue, nullptr, &Res));
  if (!Set) return R;
  for (int I = 0; I < Set->nfont && R.size() < AMax; ++I) {
    FcBool Outline = FcFalse;
    if (FcPatternGetBool(Set->fonts[I], FC_OUTLINE, 0, &Outline) == FcResultMatch && !Outline) continue;
    if (auto M = MatchOf(Set->fonts[I], Family)) R.push_back(std::move(*M));
  }
  return R;
}

} // namespace qv
