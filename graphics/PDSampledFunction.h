// Type 0 functions: a table of samples over a grid of inputs, read from the stream's data and
// interpolated linearly between grid points (multilinearly for several inputs).
#pragma once

#include "core/qvTypes.h"
#include "graphics/PDFunction.h"

namespace qv {

using TqvSampleArray = std::vector<double>;

class TqvPDSampledFunction : public TqvPDFunction {
public:
    // Most inputs a sampled function takes.
    static constexpr int kMaxInputs = 16;
    // Most samples (outputs × grid points) a table may have; larger tables are refused.
    static constexpr int64_t kMaxSamples = int64_t(1) << 24;

    TqvPDSampledFunction(TqvPDBaseObject* AFunctionObj, TqvPDBaseObject* ADict);

    std::unique_ptr<TqvPDFunction> Copy() const override;
    TqvFunctionType GetType() const override { return ftSampled; }
    void Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput) override;
    bool IsOk() const override { return FOk; }

    int GetSampleSize(int Index) const { return InRange(Index) ? FSampleSize[Index] : 0; }
    double GetEncodingMin(int Index) const { return InRange(Index) ? FEncode[Index][0] : 0; }
    double GetEncodingMax(int Index) const { return InRange(Index) ? FEncode[Index][1] : 0; }
    double GetDecodingMin(int Index) const { return InRange(Index) ? FDecode[Index][0] : 0; }
    double GetDecodingMax(int Index) const { return InRange(Index) ? FDecode[Index][1] : 0; }
    // The samples the data held, each raw value / (2^bits - 1); samples the table needs past
    // the end of the data count as 0.
    const TqvSampleArray& GetSamples() const { return FSamples; }

    // Input Index clipped to its domain, encoded and clipped to the grid.
    double doClipandEncode(const TqvDoubleArray& AInput, int pos) const;
    // Output j (of n) of one input at grid position value: interpolated, decoded and clipped.
    double doDecodeandClip(double value, int j, int n, int modifier) const;

private:
    TqvPDSampledFunction() = default;
    double Sample(int64_t Index) const
    {
        return Index >= 0 && Index < static_cast<int64_t>(FSamples.size()) ? FSamples[Index] : 0;
    }
    bool Build(TqvPDBaseObject* AFunctionObj, TqvPDBaseObject* ADict);
    void ReadSamples(const Bytes& Data, int Bits);

    int FSampleSize[kMaxFunctionArgs] = {};
    double FEncode[kMaxFunctionArgs][2] = {};
    double FDecode[kMaxFunctionArgs][2] = {};
    double FInputMul[kMaxFunctionArgs] = {};
    int64_t FIdxMul[kMaxFunctionArgs] = {};
    TqvSampleArray FSamples;
    int64_t FNSamples = 0;
    std::vector<double> FSBuff;
    bool FOk = false;
};

} // namespace qv
