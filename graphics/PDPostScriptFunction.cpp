#include "graphics/PDPostScriptFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <limits>

#include "core/PDDictionary.h"
#include "core/PDStream.h"

namespace qv {

namespace {

// Program text longer than this is refused (real programs are a few hundred bytes).
constexpr uint64_t kMaxProgramBytes = 1 << 20;

enum TOp : uint8_t {
    opPush, opJumpIfFalse, opJump,
    opAbs, opAdd, opAtan, opCeiling, opCos, opCvi, opCvr, opDiv, opExp, opFloor, opIdiv, opLn, opLog,
    opMod, opMul, opNeg, opRound, opSin, opSqrt, opSub, opTruncate,
    opAnd, opBitshift, opEq, opFalse, opGe, opGt, opLe, opLt, opNe, opNot, opOr, opTrue, opXor,
    opCopy, opDup, opExch, opIndex, opPop, opRoll,
};

struct TOpName {
    const char* Name;
    TOp Op;
};

constexpr TOpName kOps[] = {
    {"abs", opAbs}, {"add", opAdd}, {"atan", opAtan}, {"ceiling", opCeiling}, {"cos", opCos},
    {"cvi", opCvi}, {"cvr", opCvr}, {"div", opDiv}, {"exp", opExp}, {"floor", opFloor},
    {"idiv", opIdiv}, {"ln", opLn}, {"log", opLog}, {"mod", opMod}, {"mul", opMul}, {"neg", opNeg},
    {"round", opRound}, {"sin", opSin}, {"sqrt", opSqrt}, {"sub", opSub}, {"truncate", opTruncate},
    {"and", opAnd}, {"bitshift", opBitshift}, {"eq", opEq}, {"false", opFalse}, {"ge", opGe},
    {"gt", opGt}, {"le", opLe}, {"lt", opLt}, {"ne", opNe}, {"not", opNot}, {"or", opOr},
    {"true", opTrue}, {"xor", opXor}, {"copy", opCopy}, {"dup", opDup}, {"exch", opExch},
    {"index", opIndex}, {"pop", opPop}, {"roll", opRoll},
};

using TStep = TqvPDPostScriptFunction::TStep;

// Splits the program into tokens: "{", "}", and runs of regular characters.
class TTokens {
public:
    explicit TTokens(const AnsiString& Text) : FText(Text) {}

    // False at the end of the text.
    bool Next(AnsiString& Token)
    {
        for (;;) {
            while (FPos < FText.size() && IsSpace(FText[FPos]))
                ++FPos;
            if (FPos < FText.size() && FText[FPos] == '%') {
                while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
                    ++FPos;
                continue;
            }
            break;
        }
        if (FPos >= FText.size())
            return false;
        const char c = FText[FPos];
        if (c == '{' || c == '}' || IsDelimiter(c)) {
            Token.assign(1, c);
            ++FPos;
            return true;
        }
        const size_t start = FPos;
        while (FPos < FText.size() && !IsSpace(FText[FPos]) && !IsDelimiter(FText[FPos]) && FText[FPos] != '{' &&
               FText[FPos] != '}' && FText[FPos] != '%')
            ++FPos;
        Token.assign(FText, start, FPos - start);
        return true;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
    static bool IsDelimiter(char c)
    {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '/';
    }

    const AnsiString& FText;
    size_t FPos = 0;
};

// A number token: integers (which stay integers when they fit 32 bits) and reals.
bool ParseNumber(const AnsiString& Token, double& Value, bool& IsInt)
{
    if (Token.empty())
        return false;
    size_t i = 0;
    if (Token[i] == '+' || Token[i] == '-')
        ++i;
    bool digits = false, dot = false, exponent = false;
    for (; i < Token.size(); ++i) {
        const char c = Token[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !dot && !exponent)
            dot = true;
        else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            if (i + 1 < Token.size() && (Token[i + 1] == '+' || Token[i + 1] == '-'))
                ++i;
            if (i + 1 >= Token.size())
                return false;
        } else
            return false;
    }
    if (!digits)
        return false;
    // Locale-free: the program text uses "." whatever the process locale says.
    double value = 0;
    size_t k = 0;
    bool negative = false;
    if (Token[k] == '+' || Token[k] == '-')
        negative = Token[k++] == '-';
    for (; k < Token.size() && Token[k] >= '0' && Token[k] <= '9'; ++k)
        value = value * 10 + (Token[k] - '0');
    double scale = 1;
    if (k < Token.size() && Token[k] == '.')
        for (++k; k < Token.size() && Token[k] >= '0' && Token[k] <= '9'; ++k) {
            scale /= 10;
            value += (Token[k] - '0') * scale;
        }
    if (k < Token.size() && (Token[k] == 'e' || Token[k] == 'E')) {
        ++k;
        bool negExp = false;
        if (Token[k] == '+' || Token[k] == '-')
            negExp = Token[k++] == '-';
        int e = 0;
        for (; k < Token.size(); ++k)
            e = std::min(e * 10 + (Token[k] - '0'), 1000);
        value *= std::pow(10.0, negExp ? -e : e);
    }
    Value = negative ? -value : value;
    IsInt = !dot && !exponent && Value >= std::numeric_limits<int32_t>::min() &&
            Value <= std::numeric_limits<int32_t>::max();
    return std::isfinite(Value);
}

class TCompiler {
public:
    explicit TCompiler(const AnsiString& Text) : FTokens(Text) {}

    // The whole program: one procedure in braces.
    bool Program(std::vector<TStep>& Out)
    {
        AnsiString token;
        if (!FTokens.Next(token) || token != "{")
            return false;
        return Procedure(Out, 1);
    }

private:
    // The body of a procedure whose "{" was read, up to and including its "}".
    bool Procedure(std::vector<TStep>& Out, int Depth)
    {
        if (Depth > TqvPDPostScriptFunction::kMaxNesting)
            return false;
        AnsiString token;
        while (FTokens.Next(token)) {
            if (token == "}")
                return true;
            if (token == "{") {
                std::vector<TStep> first;
                if (!Procedure(first, Depth + 1) || !FTokens.Next(token))
                    return false;
                if (token == "if") {
                    Out.push_back({opJumpIfFalse, false, static_cast<int32_t>(first.size()), 0});
                    Out.insert(Out.end(), first.begin(), first.end());
                    continue;
                }
                std::vector<TStep> second;
                if (token != "{" || !Procedure(second, Depth + 1) || !FTokens.Next(token) || token != "ifelse")
                    return false;
                Out.push_back({opJumpIfFalse, false, static_cast<int32_t>(first.size() + 1), 0});
                Out.insert(Out.end(), first.begin(), first.end());
                Out.push_back({opJump, false, static_cast<int32_t>(second.size()), 0});
                Out.insert(Out.end(), second.begin(), second.end());
                continue;
            }
            double value;
            bool isInt;
            if (ParseNumber(token, value, isInt)) {
                Out.push_back({opPush, isInt, 0, value});
                continue;
            }
            const TOpName* found = nullptr;
            for (const TOpName& op : kOps)
                if (token == op.Name)
                    found = &op;
            if (!found)
                return false;
            Out.push_back({found->Op, false, 0, 0});
        }
        return false; // no closing brace
    }

    TTokens FTokens;
};

// One operand: a number (integer or real) or a boolean.
struct TValue {
    double V;
    uint8_t Kind; // 0 real, 1 integer, 2 boolean
};

constexpr uint8_t kReal = 0, kInt = 1, kBool = 2;

bool FitsInt(double V)
{
    return V >= std::numeric_limits<int32_t>::min() && V <= std::numeric_limits<int32_t>::max();
}

// An integer result stays an integer when it fits 32 bits, else it becomes a real.
TValue IntResult(double V)
{
    return {V, FitsInt(V) ? kInt : kReal};
}

class TMachine {
public:
    bool Run(const std::vector<TStep>& Steps)
    {
        const size_t count = Steps.size();
        for (size_t pc = 0; pc < count; ++pc) {
            const TStep& s = Steps[pc];
            switch (s.Op) {
            case opPush:
                if (!Push({s.Value, s.IsInt ? kInt : kReal}))
                    return false;
                break;
            case opJumpIfFalse: {
                TValue c;
                if (!Pop(c) || c.Kind != kBool)
                    return false;
                if (c.V == 0)
                    pc += s.Jump;
                break;
            }
            case opJump: pc += s.Jump; break;
            default:
                if (!Operator(static_cast<TOp>(s.Op)))
                    return false;
            }
        }
        return true;
    }

    bool Push(TValue V)
    {
        if (FTop >= TqvPDPostScriptFunction::kStackSize)
            return false;
        FStack[FTop++] = V;
        return true;
    }
    bool Pop(TValue& V)
    {
        if (FTop <= 0)
            return false;
        V = FStack[--FTop];
        return true;
    }
    int Depth() const { return FTop; }
    const TValue& At(int Index) const { return FStack[Index]; }

private:
    bool PopNumber(TValue& V) { return Pop(V) && V.Kind != kBool; }
    bool PopInt(int64_t& V)
    {
        TValue t;
        if (!Pop(t) || t.Kind != kInt)
            return false;
        V = static_cast<int64_t>(t.V);
        return true;
    }
    bool PushReal(double V) { return std::isfinite(V) && Push({V, kReal}); }
    bool PushBool(bool V) { return Push({V ? 1.0 : 0.0, kBool}); }

    bool Arithmetic(TOp Op)
    {
        TValue a, b;
        if (!PopNumber(b) || !PopNumber(a))
            return false;
        const bool ints = a.Kind == kInt && b.Kind == kInt;
        double r = 0;
        switch (Op) {
        case opAdd: r = a.V + b.V; break;
        case opSub: r = a.V - b.V; break;
        case opMul: r = a.V * b.V; break;
        default: return false;
        }
        if (ints)
            return Push(IntResult(r));
        return PushReal(r);
    }

    bool Compare(TOp Op)
    {
        TValue a, b;
        if (!Pop(b) || !Pop(a))
            return false;
        if (Op == opEq || Op == opNe) {
            // Numbers compare by value; a boolean only equals a boolean.
            const bool same = (a.Kind == kBool) == (b.Kind == kBool) && a.V == b.V;
            return PushBool(Op == opEq ? same : !same);
        }
        if (a.Kind == kBool || b.Kind == kBool)
            return false;
        switch (Op) {
        case opGe: return PushBool(a.V >= b.V);
        case opGt: return PushBool(a.V > b.V);
        case opLe: return PushBool(a.V <= b.V);
        default: return PushBool(a.V < b.V);
        }
    }

    bool Logical(TOp Op)
    {
        TValue a, b;
        if (!Pop(b) || !Pop(a))
            return false;
        if (a.Kind == kBool && b.Kind == kBool) {
            const bool x = a.V != 0, y = b.V != 0;
            return PushBool(Op == opAnd ? (x && y) : Op == opOr ? (x || y) : (x != y));
        }
        if (a.Kind != kInt || b.Kind != kInt)
            return false;
        const int32_t x = static_cast<int32_t>(a.V), y = static_cast<int32_t>(b.V);
        const int32_t r = Op == opAnd ? (x & y) : Op == opOr ? (x | y) : (x ^ y);
        return Push({double(r), kInt});
    }

    bool Operator(TOp Op)
    {
        TValue a, b;
        int64_t n = 0, j = 0;
        switch (Op) {
        case opAdd:
        case opSub:
        case opMul: return Arithmetic(Op);
        case opDiv:
            if (!PopNumber(b) || !PopNumber(a) || b.V == 0)
                return false;
            return PushReal(a.V / b.V);
        case opIdiv:
        case opMod: {
            int64_t x, y;
            if (!PopInt(y) || !PopInt(x) || y == 0)
                return false;
            return Push(IntResult(double(Op == opIdiv ? x / y : x % y)));
        }
        case opAbs:
        case opNeg:
            if (!PopNumber(a))
                return false;
            a.V = Op == opAbs ? std::fabs(a.V) : -a.V;
            return a.Kind == kInt ? Push(IntResult(a.V)) : PushReal(a.V);
        case opCeiling:
        case opFloor:
        case opRound:
        case opTruncate:
            if (!PopNumber(a))
                return false;
            if (a.Kind == kInt)
                return Push(a);
            a.V = Op == opCeiling ? std::ceil(a.V)
                  : Op == opFloor ? std::floor(a.V)
                  : Op == opRound ? std::floor(a.V + 0.5)
                                  : std::trunc(a.V);
            return PushReal(a.V);
        case opAtan: {
            if (!PopNumber(b) || !PopNumber(a) || (a.V == 0 && b.V == 0))
                return false;
            double degrees = std::atan2(a.V, b.V) * 180.0 / std::numbers::pi;
            if (degrees < 0)
                degrees += 360;
            return PushReal(degrees);
        }
        case opCos:
        case opSin:
            if (!PopNumber(a))
                return false;
            return PushReal(Op == opCos ? std::cos(a.V * std::numbers::pi / 180.0) : std::sin(a.V * std::numbers::pi / 180.0));
        case opExp:
            if (!PopNumber(b) || !PopNumber(a))
                return false;
            return PushReal(std::pow(a.V, b.V));
        case opLn:
        case opLog:
            if (!PopNumber(a) || !(a.V > 0))
                return false;
            return PushReal(Op == opLn ? std::log(a.V) : std::log10(a.V));
        case opSqrt:
            if (!PopNumber(a) || a.V < 0)
                return false;
            return PushReal(std::sqrt(a.V));
        case opCvi:
            if (!PopNumber(a))
                return false;
            a.V = std::trunc(a.V);
            return FitsInt(a.V) && Push({a.V, kInt});
        case opCvr:
            if (!PopNumber(a))
                return false;
            return PushReal(a.V);
        case opAnd:
        case opOr:
        case opXor: return Logical(Op);
        case opNot:
            if (!Pop(a) || (a.Kind != kBool && a.Kind != kInt))
                return false;
            if (a.Kind == kBool)
                return PushBool(a.V == 0);
            return Push({double(~static_cast<int32_t>(a.V)), kInt});
        case opBitshift: {
            int64_t x, shift;
            if (!PopInt(shift) || !PopInt(x))
                return false;
            const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(x));
            uint32_t r = 0;
            if (shift > 0 && shift < 32)
                r = u << shift;
            else if (shift < 0 && shift > -32)
                r = u >> -shift;
            else if (shift == 0)
                r = u;
            return Push({double(static_cast<int32_t>(r)), kInt});
        }
        case opEq:
        case opNe:
        case opGe:
        case opGt:
        case opLe:
        case opLt: return Compare(Op);
        case opTrue: return PushBool(true);
        case opFalse: return PushBool(false);
        case opDup:
            if (FTop < 1)
                return false;
            return Push(FStack[FTop - 1]);
        case opExch:
            if (FTop < 2)
                return false;
            std::swap(FStack[FTop - 1], FStack[FTop - 2]);
            return true;
        case opPop: return Pop(a);
        case opCopy:
            if (!PopInt(n) || n < 0 || n > FTop || FTop + n > TqvPDPostScriptFunction::kStackSize)
                return false;
            for (int64_t k = 0; k < n; ++k)
                FStack[FTop + k] = FStack[FTop - n + k];
            FTop += static_cast<int>(n);
            return true;
        case opIndex:
            if (!PopInt(n) || n < 0 || n >= FTop)
                return false;
            return Push(FStack[FTop - 1 - n]);
        case opRoll: {
            if (!PopInt(j) || !PopInt(n) || n < 0 || n > FTop)
                return false;
            if (n == 0)
                return true;
            // Rolling by j moves the top j elements (mod n) below the others.
            j %= n;
            if (j < 0)
                j += n;
            TValue* first = FStack + FTop - n;
            std::rotate(first, first + (n - j), FStack + FTop);
            return true;
        }
        default: return false;
        }
    }

    TValue FStack[TqvPDPostScriptFunction::kStackSize];
    int FTop = 0;
};

} // namespace

TqvPDPostScriptFunction::TqvPDPostScriptFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict)
{
    // The outputs are counted by /Range, which a calculator function must have.
    if (!Init(ADict) || !FHasRange || FM < 1 || FN < 1 || !AFunctObj || !AFunctObj->IsStream())
        return;
    auto* stream = static_cast<TqvPDStream*>(AFunctObj);
    Bytes data;
    try {
        data = stream->ReadAll(kMaxProgramBytes + 1);
    } catch (...) {
        return;
    }
    stream->Close();
    if (data.size() > kMaxProgramBytes)
        return;
    FOk = Compile(AnsiString(data.begin(), data.end()));
}

TqvPDPostScriptFunction::TqvPDPostScriptFunction(const AnsiString& Program, const TqvArrayOfDouble& Domain,
                                                 const TqvArrayOfDouble& Range)
{
    FM = static_cast<int>(Domain.size() / 2);
    FN = static_cast<int>(Range.size() / 2);
    if (FM < 1 || FN < 1 || FM > kMaxFunctionArgs || FN > kMaxFunctionArgs)
        return;
    for (int i = 0; i < FM; ++i) {
        FDomain[i][0] = Domain[2 * i];
        FDomain[i][1] = Domain[2 * i + 1];
    }
    for (int i = 0; i < FN; ++i) {
        FRange[i][0] = Range[2 * i];
        FRange[i][1] = Range[2 * i + 1];
    }
    FHasRange = true;
    FOk = Program.size() <= kMaxProgramBytes && Compile(Program);
}

bool TqvPDPostScriptFunction::Compile(const AnsiString& Program)
{
    FCode = Program;
    std::vector<TStep> steps;
    TCompiler compiler(Program);
    if (!compiler.Program(steps))
        return false;
    FSteps = std::move(steps);
    return true;
}

void TqvPDPostScriptFunction::Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput)
{
    Evaluate(AInput, AOutput);
}

bool TqvPDPostScriptFunction::Evaluate(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput)
{
    if (!FOk)
        return false;
    TMachine machine;
    for (int i = 0; i < FM; ++i)
        machine.Push({ClipValue(AInput[i], FDomain[i][0], FDomain[i][1]), kReal});
    const bool ran = machine.Run(FSteps);
    const int depth = machine.Depth();
    bool ok = ran && depth >= FN;
    for (int i = 0; ok && i < FN; ++i)
        ok = machine.At(depth - FN + i).Kind != kBool;
    for (int i = 0; i < FN; ++i)
        AOutput[i] = ClipToRange(ok ? machine.At(depth - FN + i).V : 0, i);
    return ok;
}

std::unique_ptr<TqvPDFunction> TqvPDPostScriptFunction::Copy() const
{
    std::unique_ptr<TqvPDPostScriptFunction> copy(new TqvPDPostScriptFunction());
    CopyBaseTo(*copy);
    copy->FCode = FCode;
    copy->FSteps = FSteps;
    copy->FOk = FOk;
    return copy;
}

} // namespace qv
