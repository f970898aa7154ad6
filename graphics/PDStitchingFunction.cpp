#include "graphics/PDStitchingFunction.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"

namespace qv {

TqvPDStitchingFunction::TqvPDStitchingFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict)
{
    FOk = Build(ADict);
}

bool TqvPDStitchingFunction::Build(TqvPDBaseObject* ADict)
{
    if (!Init(ADict) || FM != 1)
        return false;
    auto* dict = static_cast<TqvPDDictionary*>(ADict);
    TqvPDBaseObject* functions = dict->LookUp("Functions");
    if (!functions || !functions->IsArray())
        return false;
    auto* list = static_cast<TqvPDArray*>(functions);
    FK = list->GetLength();
    if (FK < 1)
        return false;
    for (int i = 0; i < FK; ++i) {
        auto f = MakeFunction(list->Get(i));
        if (!f)
            return false;
        if (i > 0 && (f->GetInputSize() != 1 || f->GetOutputSize() != FN))
            return false;
        FN = f->GetOutputSize();
        FFuncs.push_back(std::move(f));
    }
    return ReadNumberArray(dict->LookUp("Bounds"), FK - 1, FBounds) &&
           ReadNumberArray(dict->LookUp("Encode"), 2 * FK, FEncode);
}

void TqvPDStitchingFunction::Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput)
{
    if (!FOk)
        return;
    // One sub-function is no special case: /Encode maps the input onto it like any other.
    const double x = ClipValue(AInput[0], FDomain[0][0], FDomain[0][1]);
    int i = 0;
    while (i < FK - 1 && !(x <= FBounds[i]))
        ++i;
    const double lo = i == 0 ? FDomain[0][0] : FBounds[i - 1];
    const double hi = i < FK - 1 ? FBounds[i] : FDomain[0][1];
    TqvDoubleArray in{};
    in[0] = Interpolate(x, lo, hi, FEncode[2 * i], FEncode[2 * i + 1]);
    FFuncs[i]->Transform(in, AOutput);
}

std::unique_ptr<TqvPDFunction> TqvPDStitchingFunction::Copy() const
{
    std::unique_ptr<TqvPDStitchingFunction> copy(new TqvPDStitchingFunction());
    CopyBaseTo(*copy);
    for (const auto& f : FFuncs) {
        auto sub = f->Copy();
        if (!sub)
            return nullptr;
        copy->FFuncs.push_back(std::move(sub));
    }
    copy->FK = FK;
    copy->FBounds = FBounds;
    copy->FEncode = FEncode;
    copy->FOk = FOk;
    return copy;
}

} // namespace qv
