// The annotation command of pdfdoc (see AnnotCommand.cpp for its syntax).
#pragma once

namespace qvtool {

// Writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad command line.
int RunAnnotAdd(int argc, char** argv);

} // namespace qvtool
