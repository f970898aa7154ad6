// The form-field commands of pdfdoc (see FieldCommands.cpp for their syntax).
#pragma once

namespace qvtool {

// Each writes the command's JSON line; 0 when it succeeded, 1 when it failed, 2 for a bad
// command line.
int RunFieldAdd(int argc, char** argv);
int RunFill(int argc, char** argv);

} // namespace qvtool
