#include "support/PdfFixtures.h"

#include <cstdio>

namespace qvtest {

std::string PdfOfObjects(const std::vector<std::string>& Objects, const std::string& TrailerExtra)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + Objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    return pdf + "trailer\n<< /Size " + std::to_string(Objects.size() + 1) + " /Root 1 0 R " + TrailerExtra +
           ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
}

std::string OnePagePdf(const std::vector<std::string>& Streams, const std::string& PageEntries)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
    std::string contents;
    for (size_t i = 0; i < Streams.size(); ++i)
        contents += std::to_string(4 + i) + " 0 R ";
    if (Streams.size() > 1)
        contents = "[" + contents + "]";
    objects.push_back("<< /Type /Page /Parent 2 0 R " + PageEntries + " /Resources << >>" +
                      (contents.empty() ? "" : " /Contents " + contents) + " >>");
    for (const std::string& s : Streams)
        objects.push_back("<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream");
    return PdfOfObjects(objects);
}

} // namespace qvtest
