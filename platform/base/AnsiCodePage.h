// The ANSI code page of the toolkit: a fixed Windows-1252 table, whatever the locale.
#pragma once

#include "core/qvTypes.h"

namespace qv {

char16_t AnsiCharToWide(uint8_t C);
// U+FFFD-free: a character the code page cannot hold becomes '?'.
uint8_t WideCharToAnsi(char16_t C);
WideString AnsiToWide(const AnsiString& S);
AnsiString WideToAnsi(const WideString& W);

// UTF-8 helpers for the boundary with the operating system (file names, console).
std::string WideToUtf8(const WideString& W);
WideString Utf8ToWide(const std::string& S);

} // namespace qv
