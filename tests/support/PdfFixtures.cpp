#include "support/PdfFixtures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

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

std::string TextPagePdf(const std::string& Text)
{
    const std::string content = "BT /F1 24 Tf 72 300 Td (" + Text + ") Tj ET";
    return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Resources << /Font << /F1 5 0 R >> "
                         ">> /Contents 4 0 R >>",
                         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

std::string SlantedGlyphsPdf(const std::string& Text, double Shear, bool Flip, double Degrees)
{
    // Helvetica's advances.
    static const std::map<char, int> widths = {{'M', 833}, {'a', 556}, {'s', 500}, {'h', 556},
                                               {'t', 278}, {'b', 556}, {' ', 278}};
    // Under the flip a point is 1 / 0.24 units; the font size is the odd one such files carry.
    const double unit = Flip ? 1 / 0.24 : 1;
    const double size = 1.46413;
    const double a = 14.4 / size * unit;
    const double d = Flip ? -a : a;
    const double c = a * Shear;
    // The slanted matrix turned by Degrees.
    const double cs = std::cos(Degrees * M_PI / 180), sn = std::sin(Degrees * M_PI / 180);
    double x = 96 * unit;
    double y = Flip ? 1000 : 792 - 332;
    std::string content = Flip ? "0.24 0 0 -0.24 0 700 cm\n" : "";
    for (char ch : Text) {
        const auto w = widths.find(ch);
        if (w == widths.end())
            throw std::invalid_argument("no width for this letter");
        if (ch != ' ') {
            char buf[200];
            std::snprintf(buf, sizeof buf, "BT /F %.5f Tf %.5f %.5f %.5f %.5f %.5f %.5f Tm (%c) Tj ET\n", size,
                          a * cs, a * sn, c * cs - d * sn, c * sn + d * cs, x, y, ch);
            content += buf;
        }
        const double advance = w->second / 1000.0 * size * a;
        x += advance * cs;
        y += advance * sn;
    }
    return PdfOfObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F 5 0 R >> >> "
                         "/Contents 4 0 R >>",
                         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
}

} // namespace qvtest
