// The signing command of pdfdoc (see SignCommand.cpp for its syntax).
#pragma once

namespace qvtool {

// Writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad command line.
int RunSign(int argc, char** argv);

} // namespace qvtool
