// Type 4 functions: a program of the PostScript calculator language (arithmetic, relational,
// boolean and stack operators with if and ifelse), compiled once into a flat list of steps and
// run on a bounded operand stack for every evaluation.
#pragma once

#include <cstdint>

#include "core/qvTypes.h"
#include "graphics/PDFunction.h"

namespace qv {

class TqvPDPostScriptFunction : public TqvPDFunction {
public:
    // Depth of the operand stack, as PostScript calculator programs may assume it.
    static constexpr int kStackSize = 100;
    // Deepest nesting of procedure braces accepted.
    static constexpr int kMaxNesting = 64;

    TqvPDPostScriptFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict);
    // A function over program text, with the domain and range given as (min, max) pairs; for
    // tests and tools.
    TqvPDPostScriptFunction(const AnsiString& Program, const TqvArrayOfDouble& Domain, const TqvArrayOfDouble& Range);

    std::unique_ptr<TqvPDFunction> Copy() const override;
    TqvFunctionType GetType() const override { return ftPostScript; }
    // A program that fails while it runs (stack underflow or overflow, a type mismatch, a
    // division by zero, too few results) gives every output 0 clipped into its range.
    void Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }
    // Transform that answers whether the program ran to its end with enough numbers left.
    bool Evaluate(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput);

    // The program text as read.
    const AnsiString& GetCodeString() const { return FCode; }

    // One compiled step; public for the compiler and the evaluator only.
    struct TStep {
        uint8_t Op;
        bool IsInt;
        int32_t Jump;
        double Value;
    };

private:
    TqvPDPostScriptFunction() = default;
    bool Compile(const AnsiString& Program);

    AnsiString FCode;
    std::vector<TStep> FSteps;
    bool FOk = false;
};

} // namespace qv
