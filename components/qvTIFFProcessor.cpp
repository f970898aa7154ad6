#include "components/qvTIFFProcessor.h"

#include <QImage>

#include "components/qvCstPDFDoc.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"
#include "platform/qt/TiffWriter.h"

namespace qv {

namespace {

QImage ReadPageImage(TStream* Stream)
{
    if (!Stream)
        return {};
    const int64_t size = Stream->GetSize();
    if (size <= 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    Stream->SetPosition(0);
    const int64_t got = Stream->Read(bytes.data(), size);
    Stream->SetPosition(0);
    bytes.resize(static_cast<qsizetype>(std::max<int64_t>(got, 0)));
    return QImage::fromData(bytes, "BMP");
}

} // namespace

TqvTiffProcessor::TqvTiffProcessor() = default;

TqvTiffProcessor::~TqvTiffProcessor() = default;

void TqvTiffProcessor::AddPage(TqvTiffPageWriter& Writer, TStream* aImageStream, int DPIX, int DPIY)
{
    AddPage(Writer, ReadPageImage(aImageStream), DPIX, DPIY);
}

void TqvTiffProcessor::AddPage(TqvTiffPageWriter& Writer, const QImage& aImage, int DPIX, int DPIY)
{
    if (aImage.isNull())
        throw EFileWriteError("the page image cannot be read");
    if (!Writer.AddPage(aImage, DPIX, DPIY))
        throw EFileWriteError("the TIFF page cannot be written");
}

void TqvTiffProcessor::CreateSinglePageTiff(TMemoryStream* aImageStream, const std::string& aTFilename, int DPIX,
                                            int DPIY)
{
    RefuseHeldFile(aTFilename);
    TqvTiffPageWriter writer;
    if (!writer.OpenFile(aTFilename))
        throw EFOpenError("Cannot create file \"" + aTFilename + "\"");
    AddPage(writer, aImageStream, DPIX, DPIY);
    if (!writer.Close())
        throw EFileWriteError(aTFilename);
}

void TqvTiffProcessor::CreateSinglePageTiff(TStream* aImageStream, TStream* aOutStream, int DPIX, int DPIY)
{
    TqvTiffPageWriter writer;
    if (!writer.OpenStream(aOutStream))
        throw EFileWriteError("the TIFF stream cannot be written");
    AddPage(writer, aImageStream, DPIX, DPIY);
    if (!writer.Close())
        throw EFileWriteError("the TIFF stream cannot be written");
}

TqvTiffPageWriter& TqvTiffProcessor::Master(const std::string& aTFilename, TStream* aOutStream, int aIndexNo)
{
    if (aIndexNo == 0 || !FMaster) {
        if (!aOutStream)
            RefuseHeldFile(aTFilename);
        FMaster = std::make_unique<TqvTiffPageWriter>();
        if (aOutStream ? !FMaster->OpenStream(aOutStream) : !FMaster->OpenFile(aTFilename)) {
            FMaster.reset();
            if (aOutStream)
                throw EFileWriteError("the TIFF stream cannot be written");
            throw EFOpenError("Cannot create file \"" + aTFilename + "\"");
        }
    }
    return *FMaster;
}

void TqvTiffProcessor::CreateMultiPageTiff(TMemoryStream* aImageStream, const std::string& aTFilename, int aIndexNo,
                                           int, int DPIX, int DPIY)
{
    AddPage(Master(aTFilename, nullptr, aIndexNo), aImageStream, DPIX, DPIY);
}

void TqvTiffProcessor::CreateMultiPageTiff(TStream* aImageStream, TStream* aOutStream, int aIndexNo, int, int DPIX,
                                           int DPIY)
{
    AddPage(Master({}, aOutStream, aIndexNo), aImageStream, DPIX, DPIY);
}

void TqvTiffProcessor::CreateMultiPageTiff(const QImage& aImage, const std::string& aTFilename, int aIndexNo, int DPIX,
                                           int DPIY)
{
    AddPage(Master(aTFilename, nullptr, aIndexNo), aImage, DPIX, DPIY);
}

void TqvTiffProcessor::CreateMultiPageTiff(const QImage& aImage, TStream* aOutStream, int aIndexNo, int DPIX, int DPIY)
{
    AddPage(Master({}, aOutStream, aIndexNo), aImage, DPIX, DPIY);
}

void TqvTiffProcessor::SaveMultiPageTiff()
{
    if (!FMaster)
        return;
    const bool ok = FMaster->Close();
    FMaster.reset();
    if (!ok)
        throw EFileWriteError("the TIFF pages cannot be written");
}

int TqvTiffProcessor::PageCount() const
{
    return FMaster ? FMaster->PageCount() : 0;
}

} // namespace qv
