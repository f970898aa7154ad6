// Plain-text extraction of one page: the search device's lines handed to the caller either as
// they are (text with its TqvLine) or, with formatting, as bare texts of the formatted lines.
#pragma once

#include <memory>

#include "graphics/PDSearchDev.h"

namespace qv {

class TqvTextExport : public TqvSearchDevice {
public:
    // With ANeedFormattting the page is analysed into a list of the device's own and AStrList
    // receives only the line texts; without, AStrList receives the lines themselves.
    TqvTextExport(TqvWideStringList* AStrList, bool ANeedFormattting);
    ~TqvTextExport() override;

    void EndPage() override;

private:
    TqvWideStringList* FStringList = nullptr;
    std::unique_ptr<TqvWideStringList> FTempStrList;
    bool FNeedFormatting = false;
};

} // namespace qv
