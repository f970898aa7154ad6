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
// The length (2 to 4) of the well-formed UTF-8 sequence of a character from U+0080 at S[I], with
// the character in Code; 0 when the bytes there are no such sequence (a stray continuation byte,
// an overlong form, a surrogate, a value past U+10FFFF, a sequence cut short).
size_t Utf8SequenceAt(const std::string& S, size_t I, uint32_t& Code);
// S is well-formed UTF-8 throughout.
bool IsUtf8(const std::string& S);

} // namespace qv
