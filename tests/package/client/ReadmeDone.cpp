// What the README says beside its snippets, checked on the document they leave (readme, the
// program tests/package/client/CMakeLists.txt makes of the snippets): pages out of range and a
// document closed by its save. Printed for ReadmeCheck.cmake.
#include <QImage>

#include <cstdio>
#include <exception>

#include "components/qvPDFDoc.h"

using namespace qv;

void ReadmeDone(TqvPDFDocument& doc, int pages)
{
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
