// The page image export and page element commands of pdfdoc.
#pragma once

#include <string>

namespace qv {
class TqvPDFDocument;
}

namespace qvtool {

struct TExportOptions {
    std::string Format;      // tiff (one multi-page file), tiff-pages, jpeg, bmp, svg
    std::string Pages;       // empty: all
    int Dpi = 96;
    int Quality = 0;         // JPEG; 0 keeps the writer's default
    bool Grey = false;       // JPEG greyscale
    int Scale = 1;           // JPEG shrink: 1, 2, 4, 8
    int Depth = 0;           // BMP/TIFF bits per pixel: 1, 4, 8, 15, 16, 24, 32 (0: device)
    bool Mono = false;       // BMP/TIFF monochrome
    std::string Prefix;
    bool Stream = false;     // through SaveImageAsStream, each stream written as OUT/stream_N.EXT
    std::string Skip;        // pages whose file OnSaving skips, as a range
    int StopAfter = 0;       // OnSaving stops the export after this many files (0: never)
};

// The JSON fields of the command (leading comma); raises on failure. Out an existing folder: the
// component's own file names inside it; else the file itself for a multi-page TIFF and, for other
// formats, Out with each page number inserted before its extension.
std::string ExportPages(qv::TqvPDFDocument& Doc, const TExportOptions& Options, const std::string& Out);
// Page 0: every page. Each element has kind and rect [x, y, w, h] in points from the top-left corner
// (text also box [left, top, right, bottom]). ImageDir non-empty: each image element's data written there as
// p<page>-<n>.jpg or .bmp.
std::string ListElements(qv::TqvPDFDocument& Doc, int Page, const std::string& ImageDir);

} // namespace qvtool
