// Builds a page of text items from the input and rebuilds them into lines in both modes. The
// first byte picks the mode; then each item takes a length byte (1 to 8 characters) and, per
// coordinate, one byte choosing a common value, a small grid value or (with 8 more bytes) any
// double, NaN and infinities included. Every line must pair its characters with rectangles.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "fonts/qvFont.h"
#include "graphics/PDSearchDev.h"
#include "tests/support/FuzzGraph.h"

using namespace qv;

namespace {

using qvtest::TFuzzInput;

double Number(TFuzzInput& In)
{
    const uint8_t b = In.Byte();
    static constexpr double common[] = {0, 1, 10, 12, 100, 0.2, 0.05, 1e300, -1e300,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity()};
    if (b < 12)
        return common[b];
    if (b < 250)
        return (b - 12) * 0.5;
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits = (bits << 8) | In.Byte();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

constexpr size_t kMaxItems = 2000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TFuzzInput in{Data, Size};
    const bool formatting = (in.Byte() & 1) != 0;
    TqvTextItemList items;
    while (in.n && items.size() < kMaxItems) {
        const int length = 1 + in.Byte() % 8;
        auto item = std::make_unique<TqvFormatingTextElement>();
        const double x = Number(in);
        const double top = Number(in);
        const double width = Number(in);
        const double height = Number(in);
        const int size = in.Byte() % 40;
        if (size)
            item->SetFont(std::make_unique<TqvFont>(size % 2 ? "Courier" : "Helvetica", size, TFontStyles{}, 0));
        WideString text;
        for (int k = 0; k < length; ++k) {
            text += static_cast<char16_t>(in.Byte() % 4 == 0 ? u' ' : u'a' + k);
            item->GetCharBoundingRect().emplace_back(x + k * width, top + (in.Byte() % 3) * height, width, height);
        }
        item->SetText(text);
        item->GetBoundingRect() = TqvFormatingRect(x, top + height, 0, 0);
        item->CompleteBoundingRect();
        items.push_back(std::move(item));
    }

    TqvWideStringList lines;
    TqvLineAnalyzer analyzer(&items, &lines);
    analyzer.SetNeedFormatting(formatting);
    analyzer.Analyze();
    for (int64_t i = 0; i < lines.GetCount(); ++i) {
        auto* line = dynamic_cast<TqvLine*>(lines.GetObject(i));
        if (!line || static_cast<int64_t>(line->GetText().size()) != line->GetRectSize())
            __builtin_trap();
        TRect r;
        GetLineCharRect(&lines, i, line->GetRectSize(), r);
    }
    return 0;
}
