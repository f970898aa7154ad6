// The extended operations of pdfdoc: tagged text, search and replace, attachments, XMP
// properties, blank pages and font embedding (see OpsCommands.cpp for their syntax).
#pragma once

#include <string>

namespace qvtool {

bool IsOpsCommand(const std::string& Command);
// Writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad command line.
int RunOpsCommand(int argc, char** argv);

} // namespace qvtool
