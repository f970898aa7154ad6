/*
 * Keeps a font's size both as asked and rounded to whole points, and manages the stream that may
 * carry its font program. That stream is either handed over through SetFont or copied by
 * SetStream, and FOwnMemoryStream tells the two apart.
 */
#include "fonts/qvFont.h"

#include <cmath>

#include "platform/base/RtlStreams.h"

namespace qv {

TqvFont::TqvFont() : TqvFont("Arial", 8, {}, 0) {}

TqvFont::TqvFont(const AnsiString& AName, int ASize, TFontStyles AStyle, TColor AColor)
    : FName(AName), FSize(ASize), FPointSize(ASize), FStyle(AStyle), FColor(AColor)
{
}

void TqvFont::SetPointSize(double Value)
{
    // Sizes far out of any use are held to a range an int keeps.
    FPointSize = std::isfinite(Value) ? std::fmin(std::fmax(Value, -1e6), 1e6) : 0;
    // The clamp keeps this cast within int; in the default rounding mode 6.5 becomes 6 and 7.5
    // becomes 8.
    FSize = static_cast<int>(std::nearbyint(FPointSize));
}

TqvFont::~TqvFont() = default;

void TqvFont::SetFont(const AnsiString& AFontFileName, int ASize, TColor AColor)
{
    FFileName = AFontFileName;
    SetSize(ASize);
    FColor = AColor;
}

void TqvFont::SetFont(std::unique_ptr<TStream> AFontStream, int ASize, TColor AColor)
{
    FStream = std::move(AFontStream);
    // Must be cleared here: SetStream casts to TMemoryStream when the flag is set, and this stream
    // may be another type.
    FOwnMemoryStream = false;
    SetSize(ASize);
    FColor = AColor;
}

void TqvFont::SetStream(TStream* Value)
{
    if (!Value)
        return;
    // Copy first: Value may be the held stream itself.
    auto copy = std::make_unique<TMemoryStream>();
    copy->CopyFrom(*Value, 0);
    copy->SetPosition(0);
    if (FOwnMemoryStream && FStream) {
        auto* own = static_cast<TMemoryStream*>(FStream.get());
        own->Data() = std::move(copy->Data());
        own->SetPosition(0);
        return;
    }
    FStream = std::move(copy);
    FOwnMemoryStream = true;
}

} // namespace qv
