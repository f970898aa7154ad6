// Helpers for the graphics-model tests: an in-memory document that keeps the direct objects it
// parses for the whole test, and colours written as reals or raw fixed-point components.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/PagesSupport.h"
#include "core/PDTypes.h"

namespace qv {
class TqvPDColorSpace;
}

namespace qvtest {

class TGraphicsDoc : public TPagesDoc {
public:
    // A direct object parsed from PDF syntax, alive as long as the document.
    qv::TqvPDBaseObject* Kept(const std::string& Text);
    // The colour space the text describes (nullptr when none).
    std::unique_ptr<qv::TqvPDColorSpace> Space(const std::string& Text, const qv::AnsiString& Tag = "");

private:
    std::vector<std::unique_ptr<qv::TqvPDBaseObject>> FKept;
};

// Components given as reals (× 65536, truncated).
qv::TqvColor ColorOf(std::initializer_list<double> Comps);
// Components given as raw fixed-point values.
qv::TqvColor RawColor(std::initializer_list<int64_t> Comps);

} // namespace qvtest
