#include "core/PDLexer.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "core/PDBoolean.h"
#include "core/PDCommand.h"
#include "core/PDEOF.h"
#include "core/PDError.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"

namespace qv {

namespace {

inline bool IsRegular(int C)
{
    return C >= 0 && PDFCharClasses[static_cast<uint8_t>(C)] == 0;
}

inline bool IsWhite(int C)
{
    return C >= 0 && PDFCharClasses[static_cast<uint8_t>(C)] == 1;
}

inline bool IsDigit(int C)
{
    return C >= '0' && C <= '9';
}

} // namespace

TqvPDLexer::TqvPDLexer(TqvStream* AStream, bool Owned) : FStream(AStream), FOwned(Owned)
{
    FTokenBuf.reserve(128);
}

TqvPDLexer::~TqvPDLexer()
{
    if (FOwned)
        ReleaseStream(FStream);
}

void TqvPDLexer::SetPosition(int64_t APosition)
{
    if (FStream)
        FStream->SetPosition(APosition, TSeekOrigin::soBeginning);
}

void TqvPDLexer::SkipChar()
{
    if (FStream)
        FStream->GetChar();
}

void TqvPDLexer::SkiptoNextLine()
{
    if (!FStream)
        return;
    for (;;) {
        int c = FStream->GetChar();
        if (c < 0 || c == '\n')
            return;
        if (c == '\r') {
            if (FStream->LookChar() == '\n')
                FStream->GetChar();
            return;
        }
    }
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::GetObject()
{
    if (!FStream)
        return std::make_unique<TqvPDEOF>();
    bool comment = false;
    for (;;) {
        int c = FStream->GetChar();
        if (c < 0)
            return std::make_unique<TqvPDEOF>();
        if (comment) {
            if (c == '\r' || c == '\n')
                comment = false;
            continue;
        }
        if (c == '%') {
            comment = true;
            continue;
        }
        if (IsWhite(c))
            continue;

        FOffset = static_cast<uint64_t>(FStream->GetPosition());
        switch (c) {
        case '(':
            return ReadLiteralString();
        case '-': case '.':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return ReadNumber(c);
        case '/':
            return ReadName();
        case '<':
            if (FStream->LookChar() == '<') {
                FStream->GetChar();
                return std::make_unique<TqvPDCommand>("<<");
            }
            return ReadHexString();
        case '>':
            if (FStream->LookChar() == '>') {
                FStream->GetChar();
                return std::make_unique<TqvPDCommand>(">>");
            }
            return std::make_unique<TqvPDError>();
        case '[':
            return std::make_unique<TqvPDCommand>("[");
        case ']':
            return std::make_unique<TqvPDCommand>("]");
        case '{': case '}':
            return std::make_unique<TqvPDError>();
        default:
            return ReadKeyword(c);
        }
    }
}

void TqvPDLexer::ReadRegularRun(AnsiString& Text)
{
    for (int c = FStream->LookChar(); IsRegular(c); c = FStream->LookChar()) {
        FStream->GetChar();
        if (Text.size() < kMaxTokenLength)
            Text.push_back(static_cast<char>(c));
    }
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadKeyword(int First)
{
    FTokenBuf.clear();
    FTokenBuf.push_back(static_cast<char>(First));
    ReadRegularRun(FTokenBuf);
    if (FTokenBuf == "true")
        return std::make_unique<TqvPDBoolean>(true);
    if (FTokenBuf == "false")
        return std::make_unique<TqvPDBoolean>(false);
    if (FTokenBuf == "null")
        return std::make_unique<TqvPDNull>();
    return std::make_unique<TqvPDCommand>(FTokenBuf);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadName()
{
    FTokenBuf.clear();
    ReadRegularRun(FTokenBuf);
    return std::make_unique<TqvPDName>(FTokenBuf);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadNumber(int First)
{
    // Integers saturate at the 64-bit range; reals take every digit of the integer part.
    constexpr uint64_t kMaxMagnitude = uint64_t(std::numeric_limits<int64_t>::max());
    bool negative = false;
    uint64_t magnitude = 0;
    double whole = 0.0;
    bool fraction = false;

    if (First == '-')
        negative = true;
    else if (First == '.')
        fraction = true;
    else {
        magnitude = static_cast<uint64_t>(First - '0');
        whole = static_cast<double>(magnitude);
    }

    if (!fraction) {
        for (int c = FStream->LookChar(); IsDigit(c); c = FStream->LookChar()) {
            FStream->GetChar();
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (magnitude <= (kMaxMagnitude + 1 - d) / 10)
                magnitude = magnitude * 10 + d;
            else
                magnitude = kMaxMagnitude + 1; // saturated
            whole = whole * 10.0 + static_cast<double>(d);
        }
        if (FStream->LookChar() == '.') {
            FStream->GetChar();
            fraction = true;
        }
    }

    if (!fraction) {
        int64_t value;
        if (negative)
            value = magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
        else
            value = magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
        return std::make_unique<TqvPDInteger>(value);
    }

    // Fraction digits are summed as an integer and scaled once, which keeps "0.3" exact to the
    // last bit; digits beyond the 18th cannot change a double.
    uint64_t digits = 0;
    int count = 0;
    for (;;) {
        int c = FStream->LookChar();
        if (c == '-') {
            FStream->GetChar();
            continue;
        }
        if (!IsDigit(c))
            break;
        FStream->GetChar();
        if (count < 18) {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
        }
    }
    // A second decimal point makes the whole run one bad token ("1.2.3"), never two numbers
    // that would shift every operand after them.
    if (FStream->LookChar() == '.') {
        FTokenBuf.clear();
        ReadRegularRun(FTokenBuf);
        return std::make_unique<TqvPDError>(true);
    }
    // Powers of ten to 1e18 are exact doubles: the same quotient as pow's, without its cost.
    static constexpr double kTens[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    double value = whole;
    if (count > 0)
        value += static_cast<double>(digits) / kTens[count];
    if (!std::isfinite(value))
        value = DBL_MAX;
    return std::make_unique<TqvPDReal>(negative ? -value : value);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadHexString()
{
    AnsiString text;
    for (;;) {
        int c = FStream->GetChar();
        if (c < 0 || c == '>')
            break;
        if (!IsWhite(c))
            text.push_back(static_cast<char>(c));
    }
    return std::make_unique<TqvPDString>(text, true);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadLiteralString()
{
    AnsiString text;
    int depth = 1;
    for (;;) {
        int c = FStream->GetChar();
        if (c < 0)
            break;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\\') {
            c = FStream->GetChar();
            if (c < 0)
                break;
            switch (c) {
            case '\n':
                continue;
            case '\r':
                if (FStream->LookChar() == '\n')
                    FStream->GetChar();
                continue;
            case 'b': c = 8; break;
            case 'f': c = 12; break;
            case 'n': c = 10; break;
            case 'r': c = 13; break;
            case 't': c = 9; break;
            default:
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int i = 0; i < 2; ++i) {
                        int d = FStream->LookChar();
                        if (d < '0' || d > '7')
                            break;
                        FStream->GetChar();
                        value = value * 8 + (d - '0');
                    }
                    c = value & 0xFF;
                }
                break;
            }
        }
        text.push_back(static_cast<char>(c));
    }
    return std::make_unique<TqvPDString>(text, false);
}

} // namespace qv
