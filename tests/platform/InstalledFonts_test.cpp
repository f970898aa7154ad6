#include "platform/base/InstalledFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace qv {
namespace {

TEST(InstalledFonts, FamiliesAreListedOnce) {
  const auto Families = InstalledFontFamilies();
  ASSERT_FALSE(Families.empty()) << "setup installs fonts";
  auto Sorted = Families;
  std::sort(Sorted.begin(), Sorted.end());
  EXPECT_EQ(std::adjacent_find(Sorted.begin(), Sorted.end()), Sorted.end());
}

TEST(InstalledFonts, StandardNamesResolveToExistingFaces) {
  // Aliases of the standard fonts resolve to metric-compatible faces that exist on disk.
  for (const char* Name : {"Helvetica", "Times", "Courier", "Arial", "Times New Roman"}) {
    for (int Style = 0; Style < 4; ++Style) {
      auto M = FindInstalledFont(Name, Style & 1, Style & 2);
      ASSERT_TRUE(M) << Name;
      EXPECT_TRUE(std::filesystem::exists(M->File)) << Name << " " << M->File;
      EXPECT_GE(M->Index, 0);
    }
  }
}

TEST(InstalledFonts, ExactFamilyFlag) {
  const auto Families = InstalledFontFamilies();
  ASSERT_FALSE(Families.empty());
  auto M = FindInstalledFont(Families.front(), false, false);
  ASSERT_TRUE(M);
  EXPECT_TRUE(M->ExactFamily) << Families.front() << " -> " << M->Family;
  auto N = FindInstalledFont("No Such Family 4711", false, false);
  ASSERT_TRUE(N) << "fontconfig falls back to a default face";
  EXPECT_FALSE(N->ExactFamily);
}

TEST(InstalledFonts, CoverageSearchFindsAFaceForTheText) {
  auto M = FindInstalledFontForText(U"Abc", "", false, false);
  ASSERT_TRUE(M);
  EXPECT_TRUE(std::filesystem::exists(M->File));
}

TEST(InstalledFonts, AnyFaceHasACharacterAsFcListSays) {
  // Letters, symbols in one face each (Noto Sans Symbols2, Noto Music), unassigned code points.
  for (const char32_t C : {U'A', U'\u03A9', U'\u6F22', U'\U0001F44D', U'\U0001D11E', U'\u0378', U'\U00050000'}) {
    char Hex[16];
    std::snprintf(Hex, sizeof Hex, "%x", unsigned(C));
    std::string Listed;
    if (FILE* P = popen(("fc-list ':charset=" + std::string(Hex) + ":outline=true' file").c_str(), "r")) {
      char Buf[4096];
      for (size_t N; (N = fread(Buf, 1, sizeof Buf, P)) > 0;) Listed.append(Buf, N);
      pclose(P);
    }
    EXPECT_EQ(AnyInstalledFontHas(C), !Listed.empty()) << Hex;
  }
  EXPECT_TRUE(AnyInstalledFontHas(U'\U0001F44D'));
  EXPECT_FALSE(AnyInstalledFontHas(U'\u0378'));
}

TEST(InstalledFonts, FontDataIsTheWholeFileWithTheMatchedFace) {
  // A collection comes whole, "ttcf" header first, with the face fontconfig picked.
  auto D = GetFontData("Noto Sans CJK JP", false, false);
  ASSERT_TRUE(D);
  EXPECT_EQ(D->Data.size(), std::filesystem::file_size(D->Match.File));
  ASSERT_GE(D->Data.size(), 4u);
  EXPECT_EQ(std::string(D->Data.begin(), D->Data.begin() + 4), "ttcf");
  EXPECT_EQ(D->Index, D->Match.Index);
  auto Plain = GetFontData("DejaVu Sans", true, false);
  ASSERT_TRUE(Plain);
  EXPECT_NE(Plain->Match.File.find("DejaVuSans-Bold"), std::string::npos) << Plain->Match.File;
  EXPECT_EQ(Plain->Index, 0);
}

} // namespace
} // namespace qv
