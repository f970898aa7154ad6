// The DeviceN space: up to 32 colorants whose tints convert together through a tint transform
// into an alternate space.
#pragma once

#include <array>

#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"

namespace qv {

class TqvPDDeviceNColorSpace : public TqvPDColorSpace {
public:
    // Reads [/DeviceN names alternate tintTransform attributes?]; the attributes are ignored.
    explicit TqvPDDeviceNColorSpace(TqvPDBaseObject* ABaseObject);

    // Full tint for every colorant.
    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return FNoOfComps; }
    TqvColorSpaceMode GetMode() override { return csDeviceN; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    // Empty out of range.
    AnsiString GetColorantName(int AIndex) const
    {
        return AIndex >= 0 && AIndex < FNoOfComps ? FNames[AIndex] : AnsiString();
    }
    TqvPDColorSpace* GetAlt() const { return FAlt.get(); }
    bool IsNonMarking() const { return FIsNonMarking; }
    // The tint transform is used internally only.
    TqvPDFunction* GetTintTransformFunc() const { return nullptr; }

private:
    // The colour of the alternate space; false without an alternate.
    bool ToAlternate(const TqvColor& Color, TqvColor& Alt);

    int FNoOfComps = 0;
    std::array<AnsiString, kMaxColorComps + 1> FNames;
    std::unique_ptr<TqvPDColorSpace> FAlt;
    std::unique_ptr<TqvPDFunction> FFunc;
    bool FIsNonMarking = false;
};

} // namespace qv
