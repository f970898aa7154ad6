// pdfrender [--password PW] [--dpi N] [--page N] [--rotate N] [--record] FILE OUT.png
// Renders one page (1-based, default 1) through the raster device and writes it as an image
// (PNG, or the format the file name's suffix names, such as .ppm); with --record it writes the
// recorded page itself.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include "core/PDDocument.h"
#include "support/RenderSupport.h"

int main(int argc, char** argv)
{
    std::string password, file, outFile;
    double dpi = 72;
    int pageNum = 1, rotate = 0;
    bool recordOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--dpi" && i + 1 < argc)
            dpi = std::atof(argv[++i]);
        else if (a == "--page" && i + 1 < argc)
            pageNum = std::atoi(argv[++i]);
        else if (a == "--rotate" && i + 1 < argc)
            rotate = std::atoi(argv[++i]);
        else if (a == "--record")
            recordOnly = true;
        else if (file.empty())
            file = a;
        else
            outFile = a;
    }
    if (file.empty() || outFile.empty() || !(dpi > 0 && dpi <= 1200)) {
        std::fprintf(stderr, "usage: pdfrender [--password PW] [--dpi N] [--page N] [--rotate N] [--record] FILE OUT.png\n");
        return 2;
    }
    try {
        qv::TqvPDDocument doc;
        doc.SetPassword(password);
        doc.LoadDocument(file);
        if (pageNum < 1 || pageNum > doc.GetPageCount()) {
            std::fprintf(stderr, "pdfrender: no page %d\n", pageNum);
            return 1;
        }
        const std::vector<uint8_t> record = qvtest::RecordPage(doc.GetPage(pageNum), dpi, rotate);
        if (recordOnly) {
            std::ofstream(outFile, std::ios::binary).write(reinterpret_cast<const char*>(record.data()),
                                                           static_cast<std::streamsize>(record.size()));
            return 0;
        }
        const QImage image = qvtest::PlayRecord(record);
        if (image.isNull() || !image.save(QString::fromStdString(outFile))) {
            std::fprintf(stderr, "pdfrender: page %d gave no picture\n", pageNum);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdfrender: %s\n", e.what());
        return 1;
    }
    return 0;
}
