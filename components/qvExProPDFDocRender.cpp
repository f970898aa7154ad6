// The rendering entry points of the document component: thin layers over the facade's recording
// and playback that decide sizes, resolutions, rotation and who owns the result.
#include "components/qvExProPDFDoc.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

#include <climits>
#include <cmath>
#include <exception>

#include "core/PDDocument.h"
#include "platform/qt/QtLayer.h"

namespace qv {

namespace {

// Pixel sizes come from page boxes, which may hold any double: out of int's range (or NaN) they
// answer INT_MAX or INT_MIN, which every caller then refuses as too large or too small.
int RoundToInt(double Value)
{
    // With the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4.
    const double r = std::nearbyint(Value);
    // Written as a negated comparison because NaN fails every comparison and so lands in this
    // branch too.
    if (!(r < double(INT_MAX)))
        return std::isnan(r) ? INT_MIN : INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

// Dots per inch as pixels per metre, plus one, as the bitmap headers have always carried them.
int DotsPerMetre(double Dpi)
{
    // At 72 dpi this is 2834.65 + 1, rounded to 2836.
    return RoundToInt(Dpi * 39.370079 + 1);
}

bool IsQuarterTurn(int Angle)
{
    // The remainder keeps the sign of the angle, so 360 is added before the second one: -90
    // becomes 270 and 450 becomes 90.
    const int a = ((Angle % 360) + 360) % 360;
    return a == 90 || a == 270;
}

} // namespace

// Passes aForPrinting on a second time as aRenderAnnots, so through this overload annotations
// follow the printing flag.
void TqvExProPDFDocument::RenderToStream(TStream* aEMFPlusStream, int aPageNum, double aWidth, double aHeight,
                                         double axDPI, double ayDPI, int aRotationAngle, bool aAntiAliasing,
                                         bool aForPrinting)
{
    RenderToStream(aEMFPlusStream, aPageNum, aWidth, aHeight, axDPI, ayDPI, aRotationAngle, aAntiAliasing,
                   aForPrinting, aForPrinting);
}

void TqvExProPDFDocument::RenderToStream(TStream* aEMFPlusStream, int aPageNum, double aWidth, double aHeight,
                                         double axDPI, double ayDPI, int aRotationAngle, bool aAntiAliasing,
                                         bool aForPrinting, bool aRenderAnnots, double aImageScale,
                                         const TqvPictureArea* aPictureArea)
{
    const auto lock = LockDocument();
    // Negative sizes, and NaN which RoundToInt turns into INT_MIN, become 0 here. Cast straight to
    // unsigned they would turn into huge sizes.
    Facade().RenderToMetafile(aEMFPlusStream, aPageNum, static_cast<uint32_t>(std::max(0, RoundToInt(aWidth))),
                              static_cast<uint32_t>(std::max(0, RoundToInt(aHeight))), axDPI, ayDPI, aRotationAngle,
                              aAntiAliasing, aForPrinting, aRenderAnnots, aImageScale, aPictureArea);
}

void TqvExProPDFDocument::RenderToDC(QPainter* aDC, uint32_t aWidth, uint32_t aHeight, int aPageNum, double axDPI,
                                     double ayDPI, int aRotationAngle, bool aAntiAliasing, bool aForPrinting)
{
    const auto lock = LockDocument();
    Facade().RenderToCanvas(aDC, aPageNum, aWidth, aHeight, axDPI, ayDPI, aRotationAngle, aAntiAliasing, aForPrinting);
}

void TqvExProPDFDocument::RenderToCanvas(int PageNo, QPainter* ACanvas, int, int RotationAngle)
{
    const auto lock = LockDocument();
    // The target size is the page's own pixel size and the resolution is fixed at 72, so the
    // caller controls only the rotation.
    const TqvPageSize size = GetPageSize(PageNo, muPixels);
    Facade().RenderToCanvas(ACanvas, PageNo, static_cast<uint32_t>(std::max(0, RoundToInt(size.Width))),
                            static_cast<uint32_t>(std::max(0, RoundToInt(size.Height))), 72, 72, RotationAngle, true,
                            false);
}

// Answers a null image when the size is refused, the image cannot be made or a std::exception is
// thrown, so callers must test isNull(). The export methods turn that into their own error.
QImage TqvExProPDFDocument::GetBitmap(int aPageNumber, int axDPI, int ayDPI, int aRotationAngle)
{
    // RenderToDC below locks again on the same thread, so LockDocument has to allow nested
    // locking.
    const auto lock = LockDocument();
    try {
        const TqvPageSize size = GetPageSize(aPageNumber, muPoints);
        // A quarter turn on top of the page's own puts its height across.
        const bool turned = IsQuarterTurn(aRotationAngle);
        // A page of 595 by 842 points at 150 dpi gives 1240 by 1754 pixels. With a quarter turn
        // the sides swap before scaling, so each one is still multiplied by the resolution of the
        // axis it ends up on.
        const int width = RoundToInt((turned ? size.Height : size.Width) * axDPI / 72.0);
        const int height = RoundToInt((turned ? size.Width : size.Height) * ayDPI / 72.0);
        // The product is taken in 64 bits, since two valid int sides can overflow int. INT_MIN
        // from RoundToInt is caught by the sign tests.
        if (width < 0 || height < 0 || static_cast<int64_t>(width) * height > kMaxBitmapPixels)
            return {};
        QImage image = NewWhiteImage(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return image;
        image.setDotsPerMeterX(DotsPerMetre(axDPI));
        image.setDotsPerMeterY(DotsPerMetre(ayDPI));
        QPainter painter(&image);
        RenderToDC(&painter, static_cast<uint32_t>(width), static_cast<uint32_t>(height), aPageNumber, axDPI, ayDPI,
                   aRotationAngle, true, true);
        // Ended explicitly because the painter's destructor would run only after the return value
        // has been taken from image.
        painter.end();
        return image;
    } catch (const std::exception&) {
        return {};
    }
}

// Hands the caller a rewound stream holding the recorded page. Unlike GetBitmap it lets exceptions
// through. A side of 612 at 1200 dpi is recorded as 612 * 1200 / 72 = 10200.
std::unique_ptr<TMemoryStream> TqvExProPDFDocument::GetMetaFile(int aPageNumber, int axDPI, int ayDPI,
                                                                int aRotationAngle, double aImageScale)
{
    const auto lock = LockDocument();
    auto stream = std::make_unique<TMemoryStream>();
    const TqvPageSize size = GetPageSize(aPageNumber, muPixels);
    RenderToStream(stream.get(), aPageNumber, size.Width * axDPI / 72.0, size.Height * ayDPI / 72.0, axDPI, ayDPI,
                   aRotationAngle, true, true, true, aImageScale);
    stream->SetPosition(0);
    return stream;
}

std::vector<std::string> TqvExProPDFDocument::GetRenderNotes()
{
    // The lock is held until the returned list has been built, and the caller then owns that list.
    const auto lock = LockDocument();
    return Facade().GetRenderNotes();
}

// Takes no lock for the whole of its work, so callers hold it, as both RenderToClipBoard overloads
// do. Page and image match at 72 dpi, and an empty or oversized page answers a null image.
QImage TqvExProPDFDocument::ScreenBitmap(int aPageNumber)
{
    const TqvPageSize size = GetPageSize(aPageNumber, muPixels);
    const int width = RoundToInt(size.Width), height = RoundToInt(size.Height);
    if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxBitmapPixels)
        return {};
    QImage image = NewWhiteImage(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    RenderToDC(&painter, static_cast<uint32_t>(width), static_cast<uint32_t>(height), aPageNumber, 72, 72, 0, true,
               false);
    painter.end();
    return image;
}

void TqvExProPDFDocument::RenderToClipBoard(int aPageNumber)
{
    const auto lock = LockDocument();
    const QImage image = ScreenBitmap(aPageNumber);
    // Qt may have no clipboard to offer, in which case the image is simply dropped.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image);
}

void TqvExProPDFDocument::RenderToClipBoard(int aPageNumber, const TRect& aRegion)
{
    const auto lock = LockDocument();
    // The whole page is rendered first and the region is then copied out of it unscaled.
    const QImage page = ScreenBitmap(aPageNumber);
    // Left and Top are the origin, Right and Bottom the size.
    QImage region(std::max(0, aRegion.Right), std::max(0, aRegion.Bottom), QImage::Format_RGB32);
    // A new QImage has undefined pixels, and whatever part of the region lies beyond the page
    // keeps this white.
    region.fill(Qt::white);
    // A region with a zero side is a null image, which a painter cannot be opened on.
    if (!region.isNull() && !page.isNull()) {
        QPainter painter(&region);
        // With Left 100, Top 50, Right 200 and Bottom 80, this copies page columns 100 to 299 and
        // rows 50 to 129 to the region's corner.
        painter.drawImage(QPoint(0, 0), page, QRect(aRegion.Left, aRegion.Top, aRegion.Right, aRegion.Bottom));
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(region);
}

// Plays a page recorded by RenderToStream or GetMetaFile into a rectangle of the painter. Without
// a document or a stream it does nothing and reports nothing.
void PlayPageMetafile(TqvCustomPDFDocument* ADocument, QPainter* ADC, TStream* AEMFPlusStream, int ALeft, int ATop,
                      int AWidth, int AHeight, int ARotationAngle)
{
    if (!ADocument || !ADocument->GetPDDocument() || !AEMFPlusStream)
        return;
    // Negative positions and sizes are raised to 0 before the cast, as -5 would otherwise become
    // 4294967291.
    ADocument->GetPDDocument()->RenderImageToDC(
        AEMFPlusStream, ADC, static_cast<uint32_t>(std::max(0, ALeft)), static_cast<uint32_t>(std::max(0, ATop)),
        static_cast<uint32_t>(std::max(0, AWidth)), static_cast<uint32_t>(std::max(0, AHeight)), 72, 72,
        ARotationAngle, true, false);
}

} // namespace qv
