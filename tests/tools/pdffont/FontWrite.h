// The "write" command of pdffont.
#pragma once

#include <string>
#include <vector>

namespace qvtool {

// UTF-8 (command-line text) to UTF-16; a malformed sequence gives U+FFFD.
std::u16string Utf8ToUtf16(const std::string& S);

// FILE[:INDEX] into the file and the face index (0 when none is given).
void SplitFontFile(const std::string& Arg, std::string& File, int& Index);

// pdffont write OUT [--size N] ((--simple|--composite) FONT TEXT)...
int WriteFonts(const std::vector<std::string>& Args);

} // namespace qvtool
