#include "graphics/PDSampledFunction.h"

#include <cmath>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDStream.h"

namespace qv {

TqvPDSampledFunction::TqvPDSampledFunction(TqvPDBaseObject* AFunctionObj, TqvPDBaseObject* ADict)
{
    FOk = Build(AFunctionObj, ADict);
}

bool TqvPDSampledFunction::Build(TqvPDBaseObject* AFunctionObj, TqvPDBaseObject* ADict)
{
    if (!Init(ADict) || !FHasRange || FM < 1 || FM > kMaxInputs)
        return false;
    if (!AFunctionObj || !AFunctionObj->IsStream())
        return false;
    auto* dict = static_cast<TqvPDDictionary*>(ADict);

    TqvPDBaseObject* size = dict->LookUp("Size");
    if (!size || !size->IsArray() || static_cast<TqvPDArray*>(size)->GetLength() != FM)
        return false;
    // Grid points times outputs, checked against the bound as it grows so it cannot overflow.
    int64_t total = FN;
    for (int i = 0; i < FM; ++i) {
        TqvPDBaseObject* e = static_cast<TqvPDArray*>(size)->Get(i);
        if (!e || !e->IsInteger())
            return false;
        const int64_t v = static_cast<TqvPDInteger*>(e)->GetValue();
        if (v < 1 || v > kMaxSamples)
            return false;
        FSampleSize[i] = static_cast<int>(v);
        FIdxMul[i] = i == 0 ? FN : FIdxMul[i - 1] * FSampleSize[i - 1];
        total *= v;
        if (total > kMaxSamples)
            return false;
    }

    TqvPDBaseObject* bits = dict->LookUp("BitsPerSample");
    if (!bits || !bits->IsInteger())
        return false;
    const int64_t b = static_cast<TqvPDInteger*>(bits)->GetValue();
    if (b < 1 || b > 32)
        return false;

    TqvArrayOfDouble values;
    TqvPDBaseObject* encode = dict->LookUp("Encode");
    if (!encode) {
        for (int i = 0; i < FM; ++i) {
            FEncode[i][0] = 0;
            FEncode[i][1] = FSampleSize[i] - 1;
        }
    } else if (encode->IsArray() && static_cast<TqvPDArray*>(encode)->GetLength() == 2 * FM) {
        if (!ReadNumberArray(encode, 2 * FM, values))
            return false;
        for (int i = 0; i < FM; ++i) {
            FEncode[i][0] = values[2 * i];
            FEncode[i][1] = values[2 * i + 1];
        }
    }
    for (int i = 0; i < FM; ++i) {
        const double span = FDomain[i][1] - FDomain[i][0];
        FInputMul[i] = span > 0 ? (FEncode[i][1] - FEncode[i][0]) / span : 0;
    }

    TqvPDBaseObject* decode = dict->LookUp("Decode");
    if (!decode) {
        for (int j = 0; j < FN; ++j) {
            FDecode[j][0] = FRange[j][0];
            FDecode[j][1] = FRange[j][1];
        }
    } else if (decode->IsArray() && static_cast<TqvPDArray*>(decode)->GetLength() == 2 * FN) {
        if (!ReadNumberArray(decode, 2 * FN, values))
            return false;
        for (int j = 0; j < FN; ++j) {
            FDecode[j][0] = values[2 * j];
            FDecode[j][1] = values[2 * j + 1];
        }
    }

    FNSamples = total;
    // Only as many bytes as the table needs; a shorter stream leaves the rest at 0.
    const uint64_t needBytes = (static_cast<uint64_t>(total) * static_cast<uint64_t>(b) + 7) / 8;
    auto* stream = static_cast<TqvPDStream*>(AFunctionObj);
    Bytes data;
    try {
        data = stream->ReadAll(needBytes);
    } catch (...) {
        return false;
    }
    stream->Close();
    ReadSamples(data, static_cast<int>(b));
    FSBuff.assign(size_t(1) << FM, 0.0);
    return true;
}

void TqvPDSampledFunction::ReadSamples(const Bytes& Data, int Bits)
{
    const double scale = 1.0 / (std::ldexp(1.0, Bits) - 1.0);
    const uint64_t available = static_cast<uint64_t>(Data.size()) * 8 / static_cast<uint64_t>(Bits);
    const uint64_t count = std::min<uint64_t>(available, static_cast<uint64_t>(FNSamples));
    FSamples.resize(count);
    if (Bits == 8) {
        for (uint64_t i = 0; i < count; ++i)
            FSamples[i] = Data[i] * scale;
        return;
    }
    if (Bits == 16) {
        for (uint64_t i = 0; i < count; ++i)
            FSamples[i] = ((uint32_t(Data[2 * i]) << 8) | Data[2 * i + 1]) * scale;
        return;
    }
    // Any other width: most significant bit first from one continuous bit stream.
    uint64_t bitPos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t value = 0;
        for (int k = 0; k < Bits; ++k, ++bitPos)
            value = (value << 1) | ((Data[bitPos >> 3] >> (7 - (bitPos & 7))) & 1);
        FSamples[i] = static_cast<double>(value) * scale;
    }
}

double TqvPDSampledFunction::doClipandEncode(const TqvDoubleArray& AInput, int pos) const
{
    const double x = ClipValue(AInput[pos], FDomain[pos][0], FDomain[pos][1]);
    const double e = Interpolate(x, FDomain[pos][0], FDomain[pos][1], FEncode[pos][0], FEncode[pos][1]);
    // NaN input lands on the first grid point.
    return e > 0 ? ClipValue(e, 0, FSampleSize[pos] - 1) : 0;
}

double TqvPDSampledFunction::doDecodeandClip(double value, int j, int n, int modifier) const
{
    const double e0 = std::floor(value);
    const double e1 = value - e0 > 0 ? e0 + 1 : e0;
    const double w = e1 - value;
    const int64_t i0 = static_cast<int64_t>(e0), i1 = static_cast<int64_t>(e1);
    const double s = w * Sample(modifier + n * i0) + (1 - w) * Sample(modifier + n * i1);
    return ClipToRange(Interpolate(s, 0, 1, FDecode[j][0], FDecode[j][1]), j);
}

void TqvPDSampledFunction::Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput)
{
    if (!FOk)
        return;
    if (FM == 1) {
        const double e = doClipandEncode(AInput, 0);
        for (int k = 0; k < FN; ++k)
            AOutput[k] = doDecodeandClip(e, k, FN, k);
        return;
    }
    // Several inputs: the grid cell's corner index and the inputs that fall between grid
    // points; only those need interpolating.
    int64_t base = 0;
    int active[kMaxInputs];
    double frac[kMaxInputs];
    int nActive = 0;
    for (int i = 0; i < FM; ++i) {
        const double e = doClipandEncode(AInput, i);
        const double e0 = std::floor(e);
        base += static_cast<int64_t>(e0) * FIdxMul[i];
        if (e - e0 > 0) {
            active[nActive] = i;
            frac[nActive++] = e - e0;
        }
    }
    const size_t corners = size_t(1) << nActive;
    for (int k = 0; k < FN; ++k) {
        for (size_t c = 0; c < corners; ++c) {
            int64_t index = base + k;
            for (int a = 0; a < nActive; ++a)
                if (c >> a & 1)
                    index += FIdxMul[active[a]];
            FSBuff[c] = Sample(index);
        }
        // Fold one input at a time: pairs differ in the lowest remaining bit.
        for (int a = 0; a < nActive; ++a) {
            const size_t half = corners >> (a + 1);
            for (size_t c = 0; c < half; ++c)
                FSBuff[c] = (1 - frac[a]) * FSBuff[2 * c] + frac[a] * FSBuff[2 * c + 1];
        }
        AOutput[k] = ClipToRange(Interpolate(FSBuff[0], 0, 1, FDecode[k][0], FDecode[k][1]), k);
    }
}

std::unique_ptr<TqvPDFunction> TqvPDSampledFunction::Copy() const
{
    std::unique_ptr<TqvPDSampledFunction> copy(new TqvPDSampledFunction());
    CopyBaseTo(*copy);
    std::copy(std::begin(FSampleSize), std::end(FSampleSize), copy->FSampleSize);
    std::copy(&FEncode[0][0], &FEncode[0][0] + 2 * kMaxFunctionArgs, &copy->FEncode[0][0]);
    std::copy(&FDecode[0][0], &FDecode[0][0] + 2 * kMaxFunctionArgs, &copy->FDecode[0][0]);
    std::copy(std::begin(FInputMul), std::end(FInputMul), copy->FInputMul);
    std::copy(std::begin(FIdxMul), std::end(FIdxMul), copy->FIdxMul);
    copy->FSamples = FSamples;
    copy->FNSamples = FNSamples;
    copy->FSBuff = FSBuff;
    copy->FOk = FOk;
    return copy;
}

} // namespace qv
