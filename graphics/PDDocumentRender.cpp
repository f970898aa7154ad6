// The facade's members that draw through Qt: a page recorded in our page format by the raster
// device, and records (or pictures) played onto a QPainter.
#include "core/PDDocument.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "graphics/PDImageDevice.h"
#include "platform/base/RtlStreams.h"
#include "platform/qt/GPGraphics.h"
#include "platform/qt/QtLayer.h"

namespace qv {

namespace {

// Quarter turns clockwise for an angle of the replay table; -1 for any other angle.
int QuarterTurns(int Angle)
{
    switch (Angle) {
    case 0: return 0;
    case 90: case -270: return 1;
    case 180: case -180: return 2;
    case 270: case -90: return 3;
    default: return -1;
    }
}

// The whole stream from its start.
Bytes ReadAll(TStream& AStream)
{
    Bytes data(static_cast<size_t>(std::max<int64_t>(AStream.GetSize(), 0)));
    AStream.Seek(0, TSeekOrigin::soBeginning);
    const int64_t got = data.empty() ? 0 : AStream.Read(data.data(), static_cast<int64_t>(data.size()));
    data.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
    AStream.Seek(0, TSeekOrigin::soBeginning);
    return data;
}

// Something that draws itself into a rectangle: a page record or a picture.
class TPicture {
public:
    // Data must outlive the picture: the record is played from it.
    explicit TPicture(const Bytes& Data)
    {
        FRecord = TGPMetafile::ReadInPlace(Data.data(), Data.size());
        if (!FRecord && !Data.empty())
            FImage.loadFromData(Data.data(), static_cast<int>(std::min<size_t>(Data.size(), INT32_MAX)));
    }
    bool IsEmpty() const { return !FRecord && FImage.isNull(); }
    void Draw(QPainter& Painter, const QRectF& Target) const
    {
        if (FRecord)
            FRecord->Play(Painter, Target);
        else
            Painter.drawImage(Target, FImage);
    }

private:
    std::unique_ptr<TGPMetafile> FRecord;
    QImage FImage;
};

// The picture turned clockwise by Turns quarter turns and scaled into (0, 0, Width, Height).
void DrawTurned(QPainter& Painter, const TPicture& Picture, int Turns, double Width, double Height)
{
    Painter.save();
    Picture.Draw(Painter, TurnQuarters(Painter, Turns, Width, Height));
    Painter.restore();
}

// How a page is recorded: for a record played at AImageScale times its frame's size, or, with
// ShownArea, at AImageScale times that many device pixels; within PictureArea when given.
struct TRecording {
    double ImageScale = 1;
    double ShownArea = 0;
    const TqvPictureArea* PictureArea = nullptr;
};


// The device pixels a painter shows Width x Height of its units on; 0 when it records them for
// a resolution not known here (a QPicture).
double PainterArea(const QPainter& Painter, double Width, double Height)
{
    const QPaintDevice* device = Painter.device();
    if (!device || device->devType() == QInternal::Picture)
        return 0;
    const double area = Width * Height * std::abs(Painter.deviceTransform().determinant());
    return std::isfinite(area) && area > 0 ? area : 0;
}

// Notes: what the page drew of its pictures short of what they show.
void RecordPage(TqvPDDocument& Doc, TStream* AEMFPlusStream, int APageNum, double AxDPI, double AyDPI,
                int ARotationAngle, bool AntiAliasing, bool APrinting, bool ARenderAnnots, const TRecording& How,
                std::vector<std::string>& Notes)
{
    Notes.clear();
    struct TRewind {
        TStream* Stream;
        ~TRewind()
        {
            if (Stream)
                Stream->Seek(0, TSeekOrigin::soBeginning);
        }
    } rewind{AEMFPlusStream};
    RecordPageWithinRoom(
        AEMFPlusStream, AntiAliasing, Doc.GetUseDualEMFPlus(),
        [&](TqvPDImageDevice& Device) {
            Device.SetFontListSource([&Doc]() -> const std::vector<std::string>& { return Doc.GetFontList(); });
            Device.SetImageScale(How.ImageScale);
            Device.SetShownArea(How.ShownArea);
            if (const TqvPictureArea* a = How.PictureArea)
                Device.SetPictureArea(a->X0, a->Y0, a->X1, a->Y1);
        },
        [&](TqvPDImageDevice& Device) {
            Doc.DisplayPage(&Device, APageNum, AxDPI, AyDPI, ARotationAngle, true, true, APrinting, ARenderAnnots);
        },
        Notes);
}

} // namespace

void TqvPDDocument::RenderPageToMetafileStream(TStream* AEMFPlusStream, int APageNum, double AxDPI, double AyDPI,
                                               int ARotationAngle, bool AntiAliasing, bool APrinting,
                                               bool ARenderAnnots, double AImageScale,
                                               const TqvPictureArea* APictureArea)
{
    RecordPage(*this, AEMFPlusStream, APageNum, AxDPI, AyDPI, ARotationAngle, AntiAliasing, APrinting, ARenderAnnots,
               TRecording{AImageScale, 0, APictureArea}, FRenderNotes);
}

void TqvPDDocument::DrawMetafileRotated(QPainter* AHDC, TStream* AEMFPlusStream, int APageNum, uint32_t AWidth,
                                        uint32_t AHeight, double AxDPI, double AyDPI, int ARotationAngle,
                                        bool AntiAliasing, bool APrinting, bool ARenderAnnots, double AImageScale,
                                        const TqvPictureArea* APictureArea)
{
    // Only recorded, into the end of a memory stream: straight there, not through a copy (a
    // page of pictures can be tens of megabytes). A page that fails leaves the stream as it was.
    auto* memory = dynamic_cast<TMemoryStream*>(AEMFPlusStream);
    if (!AHDC && memory && memory->GetPosition() == memory->GetSize()) {
        const int64_t start = memory->GetSize();
        try {
            RenderPageToMetafileStream(memory, APageNum, AxDPI, AyDPI, ARotationAngle, AntiAliasing, APrinting,
                                       ARenderAnnots, AImageScale, APictureArea);
        } catch (...) {
            memory->SetSize(start);
            memory->Seek(start, TSeekOrigin::soBeginning);
            throw;
        }
        return;
    }
    // Turned once, by the page's display: the record already has the rotated frame. It is made
    // apart first, so that what the caller's stream held before is never taken for this page.
    // Played at once on the painter: its pictures keep the pixels they cover there, all of them
    // when it records (a QPicture, drawn later at a size not known here).
    TRecording how{AImageScale, 0, APictureArea};
    if (AHDC) {
        how.ShownArea = PainterArea(*AHDC, AWidth, AHeight);
        if (how.ShownArea == 0)
            how.ImageScale = 0;
    }
    TMemoryStream record;
    RecordPage(*this, &record, APageNum, AxDPI, AyDPI, ARotationAngle, AntiAliasing, APrinting, ARenderAnnots, how,
               FRenderNotes);
    if (AEMFPlusStream) {
        if (!record.Data().empty())
            AEMFPlusStream->Write(record.Data().data(), static_cast<int64_t>(record.Data().size()));
        AEMFPlusStream->Seek(0, TSeekOrigin::soBeginning);
    }
    if (!AHDC || record.Data().empty())
        return;
    const TPicture picture(record.Data());
    if (picture.IsEmpty())
        return;
    AHDC->fillRect(QRectF(0, 0, AWidth, AHeight), Qt::white);
    if (QuarterTurns(ARotationAngle) < 0)
        return;
    DrawTurned(*AHDC, picture, 0, AWidth, AHeight);
}

void TqvPDDocument::RenderToCanvas(QPainter* AHDC, int APageNum, uint32_t AWidth, uint32_t AHeight, double AxDPI,
                                   double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting)
{
    DrawMetafileRotated(AHDC, nullptr, APageNum, AWidth, AHeight, AxDPI, AyDPI, ARotationAngle, AntiAliasing,
                        APrinting, APrinting);
}

void TqvPDDocument::RenderToMetafile(TStream* AEMFPlusStream, int APageNum, uint32_t AWidth, uint32_t AHeight,
                                     double AxDPI, double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting)
{
    RenderToMetafile(AEMFPlusStream, APageNum, AWidth, AHeight, AxDPI, AyDPI, ARotationAngle, AntiAliasing, APrinting,
                     APrinting);
}

void TqvPDDocument::RenderToMetafile(TStream* AEMFPlusStream, int APageNum, uint32_t, uint32_t, double AxDPI,
                                     double AyDPI, int ARotationAngle, bool AntiAliasing, bool APrinting,
                                     bool ARenderAnnots, double AImageScale, const TqvPictureArea* APictureArea)
{
    DrawMetafileRotated(nullptr, AEMFPlusStream, APageNum, 0, 0, AxDPI, AyDPI, ARotationAngle, AntiAliasing,
                        APrinting, ARenderAnnots, AImageScale, APictureArea);
}

void TqvPDDocument::RenderImageToDC(TStream* AEMFPlusStream, QPainter* AHDC, uint32_t ALeft, uint32_t ATop,
                                    uint32_t AWidth, uint32_t AHeight, double, double, int ARotationAngle, bool,
                                    bool)
{
    if (!AEMFPlusStream || !AHDC || AEMFPlusStream->GetSize() == 0)
        return;
    // A memory stream's bytes are read where they are; a page record can be tens of megabytes.
    auto* memory = dynamic_cast<TMemoryStream*>(AEMFPlusStream);
    Bytes copy;
    const TPicture picture(memory ? memory->Data() : (copy = ReadAll(*AEMFPlusStream)));
    if (memory)
        memory->Seek(0, TSeekOrigin::soBeginning);
    if (picture.IsEmpty())
        return;
    AHDC->fillRect(QRectF(0, 0, AWidth, AHeight), Qt::white);
    const int turns = QuarterTurns(ARotationAngle);
    if (turns < 0)
        return;
    if (turns == 0) {
        AHDC->save();
        AHDC->translate(-double(ALeft), -double(ATop));
        DrawTurned(*AHDC, picture, 0, AWidth, AHeight);
        AHDC->restore();
        return;
    }
    DrawTurned(*AHDC, picture, turns, AWidth, AHeight);
}

} // namespace qv
