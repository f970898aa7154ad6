// The root of the document components: the fixed banner and version every component shows.
#pragma once

#include "core/qvObject.h"
#include "core/qvTypes.h"

namespace qv {

class TqvPDFBaseComponent : public TqvObject {
public:
    static constexpr const char* kAbout = "velquor PDF toolkit - document components";
    static constexpr const char* kVersion = "5.0.0.779";

    AnsiString GetAbout() const { return kAbout; }
    // Stored forms write these back; the fixed texts stay.
    void SetAbout(const AnsiString&) {}
    AnsiString GetVersion() const { return kVersion; }
    void SetVersion(const AnsiString&) {}
};

} // namespace qv
