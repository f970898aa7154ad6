// The files that loaded documents hold, for the whole process. A document holds the file it was
// loaded from until it closes; any write aimed at a held file (under whatever name reaches it) is
// refused by the caller, so a user's file is never replaced by another save, an export or a second
// document behind the back of the one that shows it.
#pragma once

#include <string>

#include "platform/base/SafeFile.h"

namespace qv {

// Holder is the document's own address; one holder holds one file at a time (a new hold replaces
// its previous one).
void HoldFile(const void* Holder, const TqvFileId& Id);
void ReleaseFile(const void* Holder);
// Whether FileName reaches a file that some holder other than Except holds. False for a name
// that reaches no file.
bool IsFileHeld(const std::string& FileName, const void* Except = nullptr);

} // namespace qv
