// Uses the document component as the README shows it.
//   client FILE.pdf: prints the page count, the text of page 1 and the size of page 1 drawn at 72 dpi.
//   client --readme DIR: runs the README's snippets of the library, as written there and in order, in
//   DIR (which holds their inputs, in.pdf and signer.pfx), then prints what the README says of
//   pages out of range and of a document closed by its save.
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "components/qvPDFDoc.h"
#include "core/qvWidestrings.h"

namespace {

void RunReadmeSnippets()
{
#include "ReadmeSnippets.inc"

    // What the README says besides its snippets.
    std::printf("pages %d\n", pages);
    std::printf("bitmap out of range null %d\n", doc.GetBitmap(pages + 1, 72, 72, 0).isNull() ? 1 : 0);
    try {
        doc.ExtractTextFromPage(pages + 1, false);
        std::printf("text out of range: no error\n");
    } catch (const EInvalidPageError& e) {
        std::printf("text out of range: %s\n", e.what());
    }
    try {
        doc.GetFormField("No such field");
    } catch (const EFieldNotFound& e) {
        std::printf("unknown field: %s\n", e.what());
    }
    doc.SaveToFile("closed.pdf", false, false);
    std::printf("pages after a save without reload %d\n", doc.GetPageCount());
    try {
        doc.AddSignature("signer.pfx", "pfx-password", "", "", "", 1, "Signature2");
        std::printf("after a save without reload: no error\n");
    } catch (const std::exception& e) {
        std::printf("after a save without reload: %s\n", e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool readme = argc == 3 && std::string(argv[1]) == "--readme";
    if (argc != 2 && !readme) {
        std::fputs("usage: client FILE.pdf | client --readme DIR\n", stderr);
        return 2;
    }
    QGuiApplication app(argc, argv);
    try {
        if (readme) {
            if (chdir(argv[2]) != 0) {
                std::fprintf(stderr, "client: cannot enter %s\n", argv[2]);
                return 1;
            }
            RunReadmeSnippets();
            return 0;
        }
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
