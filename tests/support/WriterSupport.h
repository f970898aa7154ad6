// Helpers for tests of saving documents: a small two-page file with text, saves into memory and
// files, and the command-line oracles the writer is checked against.
#pragma once

#include <string>

#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"

namespace qvtest {

// Catalog 1, page tree 2 with pages 3 and 4 ("Page one", "Page two", font 7), a classic table and
// a trailer without /Info; the file ends with "%%EOF" followed by EofTail.
std::string TwoPagePdf(const std::string& EofTail = "\n");

// Saves the document into memory and answers the bytes.
std::string SaveToBytes(qv::TqvPDBaseDoc& Doc);

// Writes the bytes to a new file in one temporary folder per test program; answers its path.
std::string TempFile(const std::string& Name, const std::string& Bytes);

// Runs a shell command with standard error joined; answers its output, exit code in Code.
std::string Run(const std::string& Command, int* Code = nullptr);

// "qpdf --check" found no error (warnings allowed).
bool QpdfCheckClean(const std::string& Path, const std::string& Password, std::string* Output = nullptr);

// The dictionary the object number refers to, resolved through the document.
qv::TqvPDDictionary* DictOf(qv::TqvPDBaseDoc& Doc, uint32_t Number);

} // namespace qvtest
