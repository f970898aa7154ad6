// Reads a PDF with the Qt-free toolkit alone and prints its page count and the text of page 1.
#include <cstdio>
#include <exception>

#include "core/PDDocument.h"
#include "core/qvWidestrings.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"

// Loads the PDF named by its one argument, draws page 1 into a text export that fills a list of
// lines, then prints the page count and those lines; it returns 2 for wrong usage and 1 for an
// exception.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: base-client FILE.pdf\n", stderr);
        return 2;
    }
    try {
        qv::TqvPDDocument doc;
        doc.LoadDocument(argv[1]);
        std::printf("pages %d\n", doc.GetPageCount());
        qv::TqvWideStringList lines;
        // Without a page the list stays empty, and the program still ends with 0 after printing
        // the count.
        if (qv::TqvPDPage* page = doc.GetPage(1)) {
            qv::TqvTextExport text(&lines, false);
            page->Display(&text, 72, 72, 0, true, false, false, false);
        }
        for (int64_t i = 0; i < lines.GetCount(); ++i)
            std::printf("text %s\n", qv::WideToUtf8(lines.GetString(i)).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "base-client: %s\n", e.what());
        return 1;
    }
    return 0;
}
