#include "graphics/PDPatternColorSpace.h"

#include "core/PDArray.h"

namespace qv {

TqvPDColorSpace* TqvPDPatternColorSpace::GetUnder()
{
    if (!FUnderRead) {
        FUnderRead = true;
        if (FBaseObject && FBaseObject->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(FBaseObject);
            TqvPDBaseObject* under = array->GetLength() > 1 ? array->GetRefObj(1) : nullptr;
            // A pattern space under a pattern space would colour nothing.
            if (under && !(under->IsName("Pattern")))
                FUnder = MakeColorSpace(under, "");
            if (FUnder && FUnder->GetMode() == csPattern)
                FUnder.reset();
        }
    }
    return FUnder.get();
}

} // namespace qv
