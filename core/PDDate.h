// A PDF date string (D:YYYYMMDDHHmmSS) read into six fields and written back. The time-zone part
// is not read and not written.
#pragma once

#include <cstdint>

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDDate : public TqvObject {
public:
    // Text without "D:" leaves every field 0; otherwise absent parts give month and day 1 and
    // the rest 0, and out-of-range values are brought back into range.
    explicit TqvPDDate(const AnsiString& AString);

    // "D:" + year + two digits each for month, day, hour, minutes and seconds.
    AnsiString ToString() const;

    uint16_t GetYear() const { return FYear; }
    uint16_t GetMonth() const { return FMonth; }
    uint16_t GetDay() const { return FDay; }
    uint16_t GetHour() const { return FHour; }
    uint16_t GetMinutes() const { return FMinutes; }
    uint16_t GetSeconds() const { return FSeconds; }
    // A date is made only by parsing: the setters change nothing.
    void SetYear(uint16_t) {}
    void SetMonth(uint16_t) {}
    void SetDay(uint16_t) {}
    void SetHour(uint16_t) {}
    void SetMinutes(uint16_t) {}
    void SetSeconds(uint16_t) {}

private:
    uint16_t FYear = 0;
    uint16_t FMonth = 0;
    uint16_t FDay = 0;
    uint16_t FHour = 0;
    uint16_t FMinutes = 0;
    uint16_t FSeconds = 0;
};

} // namespace qv
