// The watermark command of pdfdoc (see WatermarkCommand.cpp for its syntax).
#pragma once

#include <string>
#include <vector>

namespace qvtool {

// Writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad command line.
int RunWatermarkCommand(const std::string& Password, const std::vector<std::string>& Args);

} // namespace qvtool
