// Search and replace: each hit painted over and marked-up text written in its place.
#include <cmath>

#include "components/qvExProPDFDoc.h"
#include "components/qvPDFUtils.h"

namespace qv {

int TqvExProPDFDocument::SearchAndReplace(const WideString& Asearchtext, const WideString& AReplaceHTMLText,
                                          int AStartPage, TqvSearchTypes ASearchOptions)
{
    const auto lock = LockDocument();
    if (!GetPDDocument() || !GetIsLoaded())
        return 0;
    // Hits are 96-dpi pixels; both painting and text take them as points, whatever the screen.
    const TqvMeasurementUnit unit = GetMeasurementUnit();
    struct TRestore {
        TqvExProPDFDocument& Doc;
        TqvMeasurementUnit Unit;
        ~TRestore() { Doc.SetMeasurementUnit(Unit); }
    } restore{*this, unit};
    constexpr double kPointsPerPixel = 72.0 / 96.0;
    int count = 0;
    for (TqvSearchElement* hit = SearchFirst(Asearchtext, ASearchOptions, AStartPage); hit; hit = SearchNext(hit)) {
        // Pages without hits answer placeholders with an empty line.
        if (hit->GetLine().empty())
            continue;
        const TRect& r = hit->GetBoundingRect();
        const double left = r.Left * kPointsPerPixel, top = r.Top * kPointsPerPixel;
        const double right = r.Right * kPointsPerPixel, bottom = r.Bottom * kPointsPerPixel;
        SetMeasurementUnit(muPoints);
        // Whole points that cover the hit.
        const TRect mask{static_cast<int32_t>(std::floor(left)), static_cast<int32_t>(std::floor(top)),
                         static_cast<int32_t>(std::ceil(right)), static_cast<int32_t>(std::ceil(bottom))};
        MaskRect(hit->GetPageNum(), mask, clWhite);
        TextOut(AReplaceHTMLText, std::to_string(hit->GetPageNum()), left, top);
        SetMeasurementUnit(unit);
        ++count;
    }
    return count;
}

} // namespace qv
