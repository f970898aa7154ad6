#include "core/PDDate.h"

#include "core/Utils/qvMethods.h"

namespace qv {

TqvPDDate::TqvPDDate(const AnsiString& AString)
{
    // The shared parse starts from zero fields, leaves them so without "D:" and clamps the rest.
    TqvPDFDateFields f;
    ParsePDFDate(AString, f);
    FYear = f.Year;
    FMonth = f.Month;
    FDay = f.Day;
    FHour = f.Hour;
    FMinutes = f.Minute;
    FSeconds = f.Second;
}

AnsiString TqvPDDate::ToString() const
{
    TqvPDFDateFields f;
    f.Year = FYear;
    f.Month = FMonth;
    f.Day = FDay;
    f.Hour = FHour;
    f.Minute = FMinutes;
    f.Second = FSeconds;
    return FormatPDFDate(f);
}

} // namespace qv
