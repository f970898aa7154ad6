// Helpers of the filter tests: draining streams, stream data and dictionaries as qpdf reports
// them, and the bilevel image files (PBM, TIFF strips) used to check the fax decoder.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "core/qvTypes.h"
#include "support/FilterSupport.h"

namespace qvtest {

// Everything GetChar delivers until -1, but at most Limit bytes.
qv::Bytes DrainAtMost(qv::TqvStream& S, size_t Limit);
// A memory source for a filter stream that takes it over (MemorySource released).
qv::TqvStream* NewSource(const qv::Bytes& Data);
qv::TqvStream* NewSource(const std::string& Text);

// A bilevel image: rows of (Width + 7) / 8 bytes, first pixel in the most significant bit.
struct Bitmap {
    int width = 0;
    int height = 0;
    qv::Bytes rows;
    size_t RowBytes() const { return (static_cast<size_t>(width) + 7) / 8; }
};
// Binary PBM (P4): 1 is black.
bool ReadPbm(const qv::Bytes& File, Bitmap& Out);
// A non-interlaced grey PNG of depth 1 or 8 as a bilevel image (dark pixels are 1, as in PBM).
bool ReadGrayPng(const qv::Bytes& File, Bitmap& Out);
// Compares two images row by row, ignoring the padding bits of each row's last byte.
// Answers the first differing row, or -1.
int FirstDifferentRow(const Bitmap& A, const Bitmap& B);
void Invert(Bitmap& B);

// The data and fax fields of a single-image TIFF file, its strips joined.
struct TiffImage {
    int width = 0;
    int height = 0;
    int compression = 1;
    int photometric = 0;
    int fillOrder = 1;
    unsigned t4Options = 0;
    qv::Bytes data;
};
bool ReadTiff(const qv::Bytes& File, TiffImage& Out);

} // namespace qvtest

namespace qvtest {

// Packs codes most significant bit first; the last byte is padded with zero bits.
class BitWriter {
public:
    void Put(unsigned Code, int Bits);
    // A string of '0' and '1'; other characters (spaces) are skipped.
    void Put(const std::string& BitText);
    void AlignToByte();
    qv::Bytes Finish();
    size_t BitCount() const { return FBits; }

private:
    qv::Bytes FOut;
    size_t FBits = 0;
};

// A minimal PDF file holding the given streams as objects 1, 2, ... (dictionary entries without
// /Length, and data); qpdf reads it after rebuilding its cross-reference table.
struct PdfStreamItem {
    std::string dictEntries;
    qv::Bytes data;
};
qv::Bytes PdfWithStreams(const std::vector<PdfStreamItem>& Streams);
// qpdf's decoded data of each stream. A stream that qpdf could not decode completely is marked
// in Failed (its data is then whatever qpdf answered).
bool QpdfDecode(const std::vector<PdfStreamItem>& Streams, std::vector<qv::Bytes>& Out, std::vector<bool>* Failed = nullptr);
// A PDF file with one page per image, each page showing its image XObject (dictionary entries
// beyond /Type /XObject /Subtype /Image and /Length, and data).
qv::Bytes PdfWithImages(const std::vector<PdfStreamItem>& Images);
// The images of a PDF file that are objects, by object number, as pdfimages writes them (P4 PBM
// for bilevel images, 1 is black). Answers false when pdfimages is missing.
bool ImagesByPdfimages(const std::string& PdfPath, std::map<int, Bitmap>& Out);
// The same through mutool extract.
bool ImagesByMutool(const std::string& PdfPath, std::map<int, Bitmap>& Out);
// qpdf --show-object=Object --filtered-stream-data: what qpdf delivers even when decoding fails.
bool QpdfFilteredStreamData(const std::string& Path, int Object, qv::Bytes& Out);

} // namespace qvtest
