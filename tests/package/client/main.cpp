// Uses the document component as the README shows it.
//   client FILE.pdf: prints the page count, the text of page 1 and the size of page 1 drawn at 72 dpi.
// (The README's snippets themselves make the program readme of this project.)
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>

#include "components/qvPDFDoc.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: client FILE.pdf\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    try {
        qv::TqvPDFDocument doc;
        doc.LoadFromFile(argv[1], "");
        std::printf("pages %d\n", doc.GetPageCount());
        const auto lines = doc.ExtractTextFromPage(1, false);
        for (int64_t i = 0; lines && i < lines->GetCount(); ++i)
            std::printf("text %s\n", QString::fromStdU16String(lines->GetString(i)).toStdString().c_str());
        const QImage page = doc.GetBitmap(1, 72, 72, 0);
        std::printf("bitmap %dx%d\n", page.width(), page.height());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "client: %s\n", e.what());
        return 1;
    }
    return 0;
}
