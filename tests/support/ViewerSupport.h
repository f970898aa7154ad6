// Viewer tests: documents of given page sizes built in memory, loaded into a document component,
// and a viewer showing them offscreen. Header only (needs qv_gui).
#pragma once

#include <QTest>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "components/qvPDFDoc.h"
#include "support/RenderSupport.h"
#include "support/TestSupport.h"
#include "viewer/qvPDFViewer.h"

namespace qvtest {

// A PDF whose pages have the given media boxes (width, height in points) and each the same
// content stream (a page of no content when empty). Extra is added to every page dictionary.
inline std::string PagesPdf(const std::vector<std::pair<double, double>>& Sizes, const std::string& Content = {},
                            const std::string& Extra = {})
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const size_t n = Sizes.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t pageObj = 3 + i;
        kids += std::to_string(pageObj) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(Sizes[i].first) + " " +
                          std::to_string(Sizes[i].second) + "] " + Extra +
                          " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>" +
                          (Content.empty() ? "" : " /Contents " + std::to_string(3 + n) + " 0 R") + " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>";
    if (!Content.empty())
        objects.push_back("<< /Length " + std::to_string(Content.size()) + " >>\nstream\n" + Content + "\nendstream");
    return PdfOfObjects(objects);
}

inline std::vector<std::pair<double, double>> SamePages(size_t Count, double Width, double Height)
{
    return std::vector<std::pair<double, double>>(Count, {Width, Height});
}

inline bool LoadPdf(qv::TqvCustomPDFDocument& Doc, const std::string& Pdf)
{
    qv::TMemoryStream stream(std::vector<uint8_t>(Pdf.begin(), Pdf.end()));
    return Doc.LoadFromStream(stream);
}

// A viewer of a given client size linked to its own document component, shown offscreen.
struct TViewerRig {
    qv::TqvPDFDocument Doc;
    std::unique_ptr<qv::TqvPDFViewer> Viewer = std::make_unique<qv::TqvPDFViewer>();

    // Sizes the viewer so that its client area (inside the always-shown vertical bar) is W × H.
    void SetClientSize(int W, int H)
    {
        // Hidden widgets hear of their size only when shown.
        if (!Viewer->isVisible())
            Viewer->show();
        Viewer->resize(W, H);
        const int dw = W - Viewer->PageManager().ClientWidth();
        Viewer->resize(W + dw, H);
        const int dh = H - Viewer->PageManager().ClientHeight();
        Viewer->resize(W + dw, H + dh);
    }
    void Show()
    {
        Viewer->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
    }
    bool Open(const std::string& Pdf, bool Activate = true)
    {
        if (!LoadPdf(Doc, Pdf))
            return false;
        Viewer->SetPDFDocument(&Doc);
        if (Activate)
            Viewer->SetActive(true);
        return true;
    }
    bool OpenFile(const std::string& Path)
    {
        if (!Doc.LoadFromFile(Path))
            return false;
        Viewer->SetPDFDocument(&Doc);
        Viewer->SetActive(true);
        return true;
    }
    std::vector<int> WindowPages()
    {
        std::vector<int> pages;
        for (qv::TqvPageSurface* s : Viewer->PageManager().VisiblePages().Items())
            pages.push_back(s->ConnectedPage());
        return pages;
    }
};

} // namespace qvtest
