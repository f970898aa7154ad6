#include "core/PDLexer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>
#include <typeinfo>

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

// A regular byte right after a number that no number takes: the run it belongs to is one token
// ("01127w" is no width and operator). A sign still starts the next number, as before.
inline bool GluedToNumber(int C)
{
    return IsRegular(C) && !IsDigit(C) && C != '.' && C != '-' && C != '+';
}

} // namespace

TqvPDLexer::TqvPDLexer(TqvStream* AStream, bool Owned)
    : FStream(AStream), FMemory(dynamic_cast<TqvMemoryStream*>(AStream)), FOwned(Owned)
{
}

TqvPDLexer::~TqvPDLexer()
{
    if (FOwned)
        ReleaseStream(FStream);
}

namespace {

// The list of spare tokens of a kind.
template <class T> constexpr int SpareKind()
{
    return std::is_same_v<T, TqvPDName>      ? 0
           : std::is_same_v<T, TqvPDInteger> ? 1
           : std::is_same_v<T, TqvPDCommand> ? 2
                                             : 3;
}

// Gives a taken-back token the value a new one would have.
void RefillToken(TqvPDName& AName, const AnsiString& AValue)
{
    AName.SetName(AValue);
}

void RefillToken(TqvPDInteger& AInteger, int64_t AValue)
{
    AInteger.SetValue(AValue);
}

void RefillToken(TqvPDCommand& ACommand, const AnsiString& AText)
{
    ACommand.SetValue(AText);
}

} // namespace

template <class T, class V> std::unique_ptr<TqvPDBaseObject> TqvPDLexer::Token(const V& AValue)
{
    constexpr int kind = SpareKind<T>();
    if (FSpareCount[kind] == 0)
        return std::make_unique<T>(AValue);
    std::unique_ptr<TqvPDBaseObject> token = std::move(FSpare[kind][--FSpareCount[kind]]);
    RefillToken(static_cast<T&>(*token), AValue);
    return token;
}

void TqvPDLexer::Recycle(std::unique_ptr<TqvPDBaseObject> AToken)
{
    // Only tokens exactly as this lexer makes them: never changed, numbered or written.
    if (!AToken || AToken->GetIsChanged() || AToken->GetIsWritten())
        return;
    const TqvPDBaseObject& token = *AToken;
    const std::type_info& kind = typeid(token);
    int list = -1;
    if (kind == typeid(TqvPDName) && AToken->IsDirect())
        list = SpareKind<TqvPDName>();
    else if (kind == typeid(TqvPDInteger) && AToken->IsDirect())
        list = SpareKind<TqvPDInteger>();
    else if (kind == typeid(TqvPDCommand))
        list = SpareKind<TqvPDCommand>();
    else if (kind == typeid(TqvPDEOF))
        list = SpareKind<TqvPDEOF>();
    if (list >= 0 && FSpareCount[list] < kSpareTokens)
        FSpare[list][FSpareCount[list]++] = std::move(AToken);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::EndToken()
{
    constexpr int kind = SpareKind<TqvPDEOF>();
    if (FSpareCount[kind] == 0)
        return std::make_unique<TqvPDEOF>();
    return std::move(FSpare[kind][--FSpareCount[kind]]);
}

void TqvPDLexer::SetPosition(int64_t APosition)
{
    FPending.reset();
    if (FStream)
        FStream->SetPosition(APosition, TSeekOrigin::soBeginning);
}

void TqvPDLexer::Restart()
{
    FPending.reset();
    if (FStream)
        FStream->Reset();
}

void TqvPDLexer::SkipChar()
{
    FPending.reset();
    if (FStream)
        Get();
}

void TqvPDLexer::SkiptoNextLine()
{
    FPending.reset();
    if (!FStream)
        return;
    for (;;) {
        int c = Get();
        if (c < 0 || c == '\n')
            return;
        if (c == '\r') {
            if (Look() == '\n')
                Get();
            return;
        }
    }
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::GetObject()
{
    if (!FStream)
        return std::make_unique<TqvPDEOF>();
    if (FPending) {
        // The keyword a number was glued to, unless the stream was moved since (a window read
        // again from its start).
        std::unique_ptr<TqvPDBaseObject> pending = std::move(FPending);
        if (FStream->GetPosition() == FPendingEnd) {
            FOffset = FPendingOffset;
            return pending;
        }
        Recycle(std::move(pending));
    }
    bool comment = false;
    for (;;) {
        int c = Get();
        if (c < 0)
            return EndToken();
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
            if (Look() == '<') {
                Get();
                return Token<TqvPDCommand>(AnsiString("<<"));
            }
            return ReadHexString();
        case '>':
            if (Look() == '>') {
                Get();
                return Token<TqvPDCommand>(AnsiString(">>"));
            }
            return std::make_unique<TqvPDError>();
        case '[':
            return Token<TqvPDCommand>(AnsiString("["));
        case ']':
            return Token<TqvPDCommand>(AnsiString("]"));
        case '{': case '}':
            return std::make_unique<TqvPDError>();
        default:
            return ReadKeyword(c);
        }
    }
}

void TqvPDLexer::ReadRegularRun(AnsiString& Text)
{
    if (FMemory) {
        // The run is found in place and taken in one piece.
        const uint8_t* pos = nullptr;
        const uint8_t* end = nullptr;
        FMemory->InPlace(pos, end);
        const uint8_t* stop = pos;
        while (stop < end && PDFCharClasses[*stop] == 0)
            ++stop;
        const size_t run = static_cast<size_t>(stop - pos);
        const size_t room = Text.size() < kMaxTokenLength ? kMaxTokenLength - Text.size() : 0;
        Text.append(reinterpret_cast<const char*>(pos), std::min(run, room));
        FMemory->Skip(run);
        return;
    }
    for (int c = Look(); IsRegular(c); c = Look()) {
        Get();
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
    return Token<TqvPDCommand>(FTokenBuf);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadName()
{
    FTokenBuf.clear();
    ReadRegularRun(FTokenBuf);
    // The file's "#hh" escapes are read here, once; a name object holds its bytes.
    if (FTokenBuf.find('#') != AnsiString::npos)
        FTokenBuf = TqvPDName::DecodeName(FTokenBuf);
    return Token<TqvPDName>(FTokenBuf);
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
        for (int c = Look(); IsDigit(c); c = Look()) {
            Get();
            const uint64_t d = static_cast<uint64_t>(c - '0');
            if (magnitude <= (kMaxMagnitude + 1 - d) / 10)
                magnitude = magnitude * 10 + d;
            else
                magnitude = kMaxMagnitude + 1; // saturated
            whole = whole * 10.0 + static_cast<double>(d);
        }
        if (Look() == '.') {
            Get();
            fraction = true;
        }
    }

    if (!fraction) {
        int64_t value;
        if (negative)
            value = magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(magnitude);
        else
            value = magnitude > kMaxMagnitude ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
        if (GluedToNumber(Look()))
            return ReadGluedRun(Token<TqvPDInteger>(value));
        return Token<TqvPDInteger>(value);
    }

    // Fraction digits are summed as an integer and scaled once, which keeps "0.3" exact to the
    // last bit; digits beyond the 18th cannot change a double.
    uint64_t digits = 0;
    int count = 0;
    for (;;) {
        int c = Look();
        if (c == '-') {
            Get();
            continue;
        }
        if (!IsDigit(c))
            break;
        Get();
        if (count < 18) {
            digits = digits * 10 + static_cast<uint64_t>(c - '0');
            ++count;
        }
    }
    // A second decimal point makes the whole run one bad token ("1.2.3"), never two numbers
    // that would shift every operand after them.
    if (Look() == '.')
        return ReadGluedRun(nullptr);
    // Powers of ten to 1e18 are exact doubles: the same quotient as pow's, without its cost.
    static constexpr double kTens[19] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                         1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    double value = whole;
    if (count > 0)
        value += static_cast<double>(digits) / kTens[count];
    if (!std::isfinite(value))
        value = DBL_MAX;
    auto real = std::make_unique<TqvPDReal>(negative ? -value : value);
    if (GluedToNumber(Look()))
        return ReadGluedRun(std::move(real));
    return real;
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadGluedRun(std::unique_ptr<TqvPDBaseObject> ANumber)
{
    const int64_t start = FStream->GetPosition();
    FTokenBuf.clear();
    ReadRegularRun(FTokenBuf);
    // Writers that leave out the blank before a keyword of the file's own structure mean the
    // number and the keyword (`20184endobj`, `4 0obj`, `4 0R`): stored files depend on it, and
    // none of these is an operator of a page.
    if (ANumber && (FTokenBuf == "endobj" || FTokenBuf == "obj" || FTokenBuf == "R")) {
        FPending = Token<TqvPDCommand>(FTokenBuf);
        FPendingOffset = static_cast<uint64_t>(start) + 1;
        FPendingEnd = FStream->GetPosition();
        return ANumber;
    }
    return std::make_unique<TqvPDError>(true);
}

std::unique_ptr<TqvPDBaseObject> TqvPDLexer::ReadHexString()
{
    AnsiString text;
    for (;;) {
        int c = Get();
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
        int c = Get();
        if (c < 0)
            break;
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0)
                break;
        } else if (c == '\\') {
            c = Get();
            if (c < 0)
                break;
            switch (c) {
            case '\n':
                continue;
            case '\r':
                if (Look() == '\n')
                    Get();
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
                        int d = Look();
                        if (d < '0' || d > '7')
                            break;
                        Get();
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
