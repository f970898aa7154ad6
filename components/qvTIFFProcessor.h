// Turns page images (Windows bitmap files in memory) into TIFF: one file or stream per page, or
// one multi-page TIFF built page by page. Pages go straight into the output through libtiff
// (platform/qt/TiffWriter); nothing is written anywhere else.
#pragma once

#include <memory>
#include <string>

#include "core/qvObject.h"

class QImage;

namespace qv {

class TStream;
class TMemoryStream;
class TqvTiffPageWriter;

class TqvTiffProcessor : public TqvObject {
public:
    TqvTiffProcessor();
    ~TqvTiffProcessor() override;

    // Nothing to look up: the writer is always there. Kept so callers read as before.
    void InitialiseTiff() {}
    // One page image (a bitmap file from the stream's start) into a TIFF file or into aOutStream
    // at its position, DPIX × DPIY pixels per inch. Raises EFOpenError when the file cannot be
    // made and EFileWriteError when the image cannot be read or written.
    void CreateSinglePageTiff(TMemoryStream* aImageStream, const std::string& aTFilename, int DPIX, int DPIY);
    void CreateSinglePageTiff(TStream* aImageStream, TStream* aOutStream, int DPIX, int DPIY);
    // Page image aIndexNo (0 opens the output, later ones append) of page aPageNum.
    void CreateMultiPageTiff(TMemoryStream* aImageStream, const std::string& aTFilename, int aIndexNo, int aPageNum,
                             int DPIX, int DPIY);
    void CreateMultiPageTiff(TStream* aImageStream, TStream* aOutStream, int aIndexNo, int aPageNum, int DPIX,
                             int DPIY);
    // The same from a page image already in memory, without a bitmap file in between.
    void CreateMultiPageTiff(const QImage& aImage, const std::string& aTFilename, int aIndexNo, int DPIX, int DPIY);
    void CreateMultiPageTiff(const QImage& aImage, TStream* aOutStream, int aIndexNo, int DPIX, int DPIY);
    // Closes the multi-page output with the pages added so far.
    void SaveMultiPageTiff();
    // Pages in the open multi-page output.
    int PageCount() const;

private:
    void AddPage(TqvTiffPageWriter& Writer, TStream* aImageStream, int DPIX, int DPIY);
    void AddPage(TqvTiffPageWriter& Writer, const QImage& aImage, int DPIX, int DPIY);
    // The multi-page output, opened by page 0 (or the first page added).
    TqvTiffPageWriter& Master(const std::string& aTFilename, TStream* aOutStream, int aIndexNo);

    std::unique_ptr<TqvTiffPageWriter> FMaster;
};

} // namespace qv
