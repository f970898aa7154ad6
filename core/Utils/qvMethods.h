// TEMPORARY stand-in until the shared routines land on main; replaced by the real unit at merge.
#pragma once

#include "core/qvTypes.h"

namespace qv {

AnsiString FloatToPDFStr(double Value);
AnsiString IntToAnsiStr(int64_t Value);
AnsiString BytesToHex(const AnsiString& S);
bool IsHexDigits(const AnsiString& S);
AnsiString HexTextToAnsi(const AnsiString& S);
AnsiString WideToUTF16Hex(const WideString& W);

} // namespace qv
