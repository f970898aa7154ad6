// The pattern space: colour comes from a pattern, which the devices paint themselves; a
// pattern colour converts to black and has no components.
#pragma once

#include <memory>

#include "graphics/PDColorSpace.h"

namespace qv {

class TqvPDPatternColorSpace : public TqvPDColorSpace {
public:
    // ABaseObject may be nullptr (the bare name /Pattern).
    explicit TqvPDPatternColorSpace(TqvPDBaseObject* ABaseObject) : TqvPDColorSpace(ABaseObject) {}

    int GetNoOfComps() override { return 0; }
    TqvColorSpaceMode GetMode() override { return csPattern; }
    void GetGray(const TqvColor& /*Color*/, int64_t& GrayColor) override { GrayColor = 0; }
    void GetRGB(const TqvColor& /*Color*/, TqvRGB& RGBColor) override { RGBColor = TqvRGB{}; }
    void GetCMYK(const TqvColor& /*Color*/, TqvCMYK& CMYKColor) override { CMYKColor = TqvCMYK{0, 0, 0, 0x10000}; }
    std::unique_ptr<TqvPDColorSpace> Copy() override { return std::make_unique<TqvPDPatternColorSpace>(FBaseObject); }

    // The space of an uncoloured pattern's colour ([/Pattern space]); made on first request and
    // owned, nullptr for the bare name or a space that describes nothing.
    TqvPDColorSpace* GetUnder();

private:
    std::unique_ptr<TqvPDColorSpace> FUnder;
    bool FUnderRead = false;
};

} // namespace qv
