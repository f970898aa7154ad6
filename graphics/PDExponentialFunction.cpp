#include "graphics/PDExponentialFunction.h"

#include <cmath>

#include "core/PDArray.h"
#include "core/PDDictionary.h"

namespace qv {

TqvPDExponentialFunction::TqvPDExponentialFunction(TqvPDBaseObject* AFunctObj, TqvPDBaseObject* ADict)
{
    FOk = Build(ADict);
}

bool TqvPDExponentialFunction::Build(TqvPDBaseObject* ADict)
{
    if (!Init(ADict) || FM != 1)
        return false;
    auto* dict = static_cast<TqvPDDictionary*>(ADict);
    TqvArrayOfDouble values;

    TqvPDBaseObject* c0 = dict->LookUp("C0");
    if (c0 && c0->IsArray()) {
        const int length = static_cast<TqvPDArray*>(c0)->GetLength();
        if ((FHasRange && length != FN) || length > kMaxFunctionArgs || !ReadNumberArray(c0, length, values))
            return false;
        FN = length;
        std::copy(values.begin(), values.end(), FC0.begin());
    } else {
        if (FHasRange && FN != 1)
            return false;
        FN = 1;
        FC0[0] = 0;
    }

    TqvPDBaseObject* c1 = dict->LookUp("C1");
    if (c1 && c1->IsArray()) {
        if (!ReadNumberArray(c1, FN, values))
            return false;
        std::copy(values.begin(), values.end(), FC1.begin());
    } else {
        if (FN != 1)
            return false;
        FC1[0] = 1;
    }

    TqvPDBaseObject* n = dict->LookUp("N");
    if (!n || !n->IsNumber())
        return false;
    FE = n->GetNumberValue();
    return true;
}

void TqvPDExponentialFunction::Transform(const TqvDoubleArray& AInput, TqvDoubleArray& AOutput)
{
    if (!FOk)
        return;
    const double x = ClipValue(AInput[0], FDomain[0][0], FDomain[0][1]);
    const double p = FE == 1 ? x : std::pow(x, FE);
    for (int i = 0; i < FN; ++i)
        AOutput[i] = ClipToRange(FC0[i] + p * (FC1[i] - FC0[i]), i);
}

std::unique_ptr<TqvPDFunction> TqvPDExponentialFunction::Copy() const
{
    std::unique_ptr<TqvPDExponentialFunction> copy(new TqvPDExponentialFunction());
    CopyBaseTo(*copy);
    copy->FC0 = FC0;
    copy->FC1 = FC1;
    copy->FE = FE;
    copy->FOk = FOk;
    return copy;
}

} // namespace qv
