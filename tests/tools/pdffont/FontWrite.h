// The "write" command of pdffont.
#pragma once

#include <string>
#include <vector>

namespace qvtool {

// FILE[:INDEX] into the file and the face index (0 when none is given).
void SplitFontFile(const std::string& Arg, std::string& File, int& Index);

// pdffont write OUT [--size N] ((--simple|--composite) FONT TEXT)...
int WriteFonts(const std::vector<std::string>& Args);

} // namespace qvtool
