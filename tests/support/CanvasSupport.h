// Pages to draw on for the content-writing tests: a one-page document loaded from memory, the
// text its drawing stream holds, a save into a file, and pixels of pdftoppm and mutool renders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/PDDocument.h"
#include "graphics/PDPage.h"
#include "support/PdfFixtures.h"

namespace qvtest {

struct TDrawPage {
    explicit TDrawPage(const std::string& PageEntries, const std::vector<std::string>& Streams = {"0 0 m"});
    // The current drawing stream's data without the CR LF CR LF a new stream starts with.
    std::string Drawn() const;
    // The data of any content stream object.
    static std::string DataOf(qv::TqvPDBaseObject* Stream);
    // Saves into a new temporary file; the document must be loaded again afterwards.
    std::string SaveTo(const std::string& Name);

    std::unique_ptr<qv::TqvPDDocument> Doc;
    qv::TqvPDPage* Page = nullptr;
};

// An 8-bit RGB raster.
struct TRaster {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
    bool Empty() const { return Pixels.empty(); }
    // Red, green, blue at (X, Y); {-1, -1, -1} outside.
    std::vector<int> At(int X, int Y) const;
};

// The crop box at 72 dpi, page rotation applied: "pdftoppm -cropbox -r 72" or "mutool draw";
// Messages, when given, receives what the tool wrote on its standard error.
TRaster RenderWithPdftoppm(const std::string& Pdf, int Page = 1, std::string* Messages = nullptr);
TRaster RenderWithMutool(const std::string& Pdf, int Page = 1, std::string* Messages = nullptr);

// A word of "pdftotext -bbox" with its box in points from the top-left corner.
struct TWord {
    std::string Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};
std::vector<TWord> Words(const std::string& Pdf, int Page);
// The words of every page (of page Page only when it is above 0), boxes from the crop box's corner.
std::vector<TWord> CropBoxWords(const std::string& Pdf, int Page = 0);
// The first word of that text, or nullptr.
const TWord* Find(const std::vector<TWord>& Words, const std::string& Text);

} // namespace qvtest
