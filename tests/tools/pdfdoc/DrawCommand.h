// The drawing command of pdfdoc (see DrawCommand.cpp for its syntax).
#pragma once

#include <string>
#include <vector>

namespace qvtool {

// Writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad command line.
// Argv holds the arguments after the command name.
int RunDrawCommand(const std::string& Password, const std::vector<std::string>& Argv);

} // namespace qvtool
