#include "graphics/PDTextExportDev.h"

namespace qv {

namespace {

// Made before the base device, which keeps a pointer to it.
std::unique_ptr<TqvWideStringList> OwnListIf(bool Formatting)
{
    return Formatting ? std::make_unique<TqvWideStringList>() : nullptr;
}

} // namespace

TqvTextExport::TqvTextExport(TqvWideStringList* AStrList, bool ANeedFormattting)
    : TqvSearchDevice(nullptr), FTempStrList(OwnListIf(ANeedFormattting)), FNeedFormatting(ANeedFormattting)
{
    if (FNeedFormatting) {
        FStringList = AStrList;
        FLines = FTempStrList.get();
    } else {
        FLines = AStrList;
    }
    SetMaintainTableAndColumn(FNeedFormatting);
}

TqvTextExport::~TqvTextExport() = default;

void TqvTextExport::EndPage()
{
    TqvSearchDevice::EndPage();
    if (!FNeedFormatting || !FTempStrList)
        return;
    // The list goes also when the loop is interrupted.
    std::unique_ptr<TqvWideStringList> lines = std::move(FTempStrList);
    FLines = nullptr;
    if (!FStringList)
        return;
    for (int64_t i = 0; i < lines->GetCount(); ++i) {
        WideString text = lines->GetString(i);
        if (text.size() >= 2 && text.ends_with(u"\r\n"))
            text.resize(text.size() - 2);
        FStringList->Add(text);
    }
}

} // namespace qv
