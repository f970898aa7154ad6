// The separation space: one colorant whose tint converts through a tint transform into an
// alternate space.
#pragma once

#include "graphics/PDColorSpace.h"
#include "graphics/PDFunction.h"

namespace qv {

class TqvPDSeparationColorSpace : public TqvPDColorSpace {
public:
    // Reads [/Separation name alternate tintTransform]; any other array reads nothing.
    explicit TqvPDSeparationColorSpace(TqvPDBaseObject* ABaseObject);

    // Full tint, except for a process colorant over DeviceCMYK without a tint transform,
    // which takes the alternate's default colour.
    void GetDefaultColor(TqvColor& Color) override;
    int GetNoOfComps() override { return 1; }
    TqvColorSpaceMode GetMode() override { return csSeparation; }
    void GetGray(const TqvColor& Color, int64_t& GrayColor) override;
    void GetRGB(const TqvColor& Color, TqvRGB& RGBColor) override;
    void GetCMYK(const TqvColor& Color, TqvCMYK& CMYKColor) override;
    std::unique_ptr<TqvPDColorSpace> Copy() override;

    const AnsiString& GetColorantName() const { return FName; }
    TqvPDColorSpace* GetAlt() const { return FAlt.get(); }
    TqvPDFunction* GetFunction() const { return FFunc.get(); }
    bool IsNonMarking() const { return FIsNonMarking; }

private:
    // The colour of the alternate space for the tint: through the tint transform, else all 0.
    TqvColor ToAlternate(const TqvColor& Color);

    AnsiString FName;
    std::unique_ptr<TqvPDColorSpace> FAlt;
    std::unique_ptr<TqvPDFunction> FFunc;
    bool FIsNonMarking = false;
};

} // namespace qv
