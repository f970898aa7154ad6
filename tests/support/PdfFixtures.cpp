/*
 * Builds small PDF files in memory as strings, with contents a test can work out beforehand. Each
 * builder lists object bodies in a vector whose order fixes their numbers: catalog 1, page tree 2,
 * page 3, then whatever the page refers to. PdfOfObjects joins such a vector into a file with its
 * offsets. The picture builders compute raw samples, pack them with FlateStream and let
 * PicturePagePdf place them. The colour and disc functions are public, so a test's expectation and
 * the drawing come from the same formula.
 */
#include "support/PdfFixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

namespace qvtest {

std::string PdfOfObjects(const std::vector<std::string>& Objects, const std::string& TrailerExtra)
{
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < Objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number; the first is
        // 9, the length of the header line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + Objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the head of the free list, so this count and /Size are one more than the number
    // of objects.
    pdf += "xref\n0 " + std::to_string(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[24];
        // Every entry must be exactly 20 bytes, since readers find one by multiplying; the buffer
        // also has room for the terminating zero.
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
    // Streams are numbered from 4, so they must be pushed below in this same order. Two give "[4 0
    // R 5 0 R ]", one a bare reference.
    for (size_t i = 0; i < Streams.size(); ++i)
        contents += std::to_string(4 + i) + " 0 R ";
    if (Streams.size() > 1)
        contents = "[" + contents + "]";
    objects.push_back("<< /Type /Page /Parent 2 0 R " + PageEntries + " /Resources << >>" +
                      (contents.empty() ? "" : " /Contents " + contents) + " >>");
    // /Length counts the stream's own bytes, not the line breaks around them.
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
    // Times the font size this makes 14.4 points: about 9.835, or 40.98 in the smaller units of
    // the flip.
    const double a = 14.4 / size * unit;
    // The flipped page matrix would mirror the letters; a negative d mirrors them back.
    const double d = Flip ? -a : a;
    const double c = a * Shear;
    // The slanted matrix turned by Degrees.
    const double cs = std::cos(Degrees * M_PI / 180), sn = std::sin(Degrees * M_PI / 180);
    double x = 96 * unit;
    // Both cases start at the same height: 700 - 0.24 * 1000 = 460 = 792 - 332.
    double y = Flip ? 1000 : 792 - 332;
    std::string content = Flip ? "0.24 0 0 -0.24 0 700 cm\n" : "";
    for (char ch : Text) {
        const auto w = widths.find(ch);
        // Without a width the next glyph could not be placed, so an unlisted letter throws.
        if (w == widths.end())
            throw std::invalid_argument("no width for this letter");
        if (ch != ' ') {
            char buf[200];
            std::snprintf(buf, sizeof buf, "BT /F %.5f Tf %.5f %.5f %.5f %.5f %.5f %.5f Tm (%c) Tj ET\n", size,
                          a * cs, a * sn, c * cs - d * sn, c * sn + d * cs, x, y, ch);
            content += buf;
        }
        // Widths are thousandths of the font size: an M advances 0.833 * 14.4, about 12 points. A
        // space advances too, though nothing is written for it.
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

namespace {

// Dict is the entries without their brackets and must leave out /Filter and /Length, which are
// added here.
std::string FlateStream(const std::string& Dict, const std::vector<unsigned char>& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, Data.data(), uLong(Data.size()), 1) != Z_OK)
        throw std::runtime_error("zlib failed");
    // compress2 has replaced the upper bound in size by the bytes really written; the surplus is
    // cut so that /Length fits.
    packed.resize(size);
    return "<< " + Dict + " /Filter /FlateDecode /Length " + std::to_string(size) + " >>\nstream\n" + packed +
           "\nendstream";
}

std::string Number(double V)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", V);
    return text;
}

// A page of PageW x PageH pt drawing Images (named /I0, /I1, ...) as Placements say, each a cm
// matrix before its Do; the images' objects follow the content.
std::string PicturePagePdf(double PageW, double PageH, const std::vector<std::string>& Placements,
                           const std::vector<std::string>& ImageObjects)
{
    // The empty strings reserve objects 3 and 4, which can be written only once the loop has
    // gathered names and content.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
    std::string names, content;
    for (size_t i = 0; i < Placements.size(); ++i) {
        // Each image's object number: after the content, two to an image (the picture and its mask).
        names += "/I" + std::to_string(i) + " " + std::to_string(5 + 2 * i) + " 0 R ";
        content += "q " + Placements[i] + " cm /I" + std::to_string(i) + " Do Q\n";
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(PageW) + " " + Number(PageH) +
                 "] /Resources << /XObject << " + names + ">> >> /Contents 4 0 R >>";
    objects[3] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream";
    // Needs exactly two entries per placement, picture then mask, or the references 5 + 2 * i
    // would point at the wrong objects.
    objects.insert(objects.end(), ImageObjects.begin(), ImageObjects.end());
    return PdfOfObjects(objects);
}

// Mask is the object number of the soft mask; 0 leaves it out, as real objects start at 1.
std::string ImageDict(int W, int H, int Comps, int Mask)
{
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(W) + " /Height " + std::to_string(H) +
           (Comps == 3 ? " /ColorSpace /DeviceRGB" : " /ColorSpace /DeviceGray") + " /BitsPerComponent 8" +
           (Mask ? " /SMask " + std::to_string(Mask) + " 0 R" : "");
}

} // namespace

unsigned StackedLayerColour(int I)
{
    return unsigned((I * 67) % 256) << 16 | unsigned((I * 131 + 80) % 256) << 8 | unsigned((I * 29 + 160) % 256);
}

void StackedLayerCentre(int Layers, int I, double& X, double& Y, double& Radius)
{
    // Runs from 0 at the first layer to 1 at the last; a lone layer takes 0, which avoids dividing
    // by zero.
    const double t = Layers > 1 ? double(I) / (Layers - 1) : 0;
    X = 0.15 + 0.7 * t;
    Y = 0.1 + 0.8 * t;
    Radius = 0.12;
}

void StackedLayerShows(int Layers, int I, int W, int H, int& X, int& Y)
{
    double cx, cy, r;
    StackedLayerCentre(Layers, I, cx, cy, r);
    // (dx, dy) is the direction of the line of centres in pixels. A reach of 0.8 radius stays
    // inside the black ring, which begins at 0.9. On 100 x 100 pixels, layer 0 has centre (15, 10)
    // and reach 9.6, giving pixel (8, 2).
    const double dx = 0.7 * W, dy = 0.8 * H, length = std::hypot(dx, dy), reach = 0.8 * r * W;
    X = int(cx * W - reach * dx / length);
    Y = int(cy * H - reach * dy / length);
}

std::string StackedLayersPdf(int Layers, int W, int H, double PageW, double PageH)
{
    std::vector<std::string> placements, images;
    for (int i = 0; i < Layers; ++i) {
        double cx, cy, r;
        StackedLayerCentre(Layers, i, cx, cy, r);
        cx *= W, cy *= H, r *= W;
        const unsigned colour = StackedLayerColour(i);
        std::vector<unsigned char> rgb(size_t(W) * H * 3), mask(size_t(W) * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                // Squared distances need no root: 0.81 is 0.9 squared, so the outer tenth of the
                // radius is black.
                const bool ring = d2 < r * r && d2 > 0.81 * r * r;
                unsigned char* p = rgb.data() + (size_t(y) * W + x) * 3;
                p[0] = ring ? 0 : (colour >> 16) & 0xFF, p[1] = ring ? 0 : (colour >> 8) & 0xFF, p[2] = ring ? 0 : colour & 0xFF;
                mask[size_t(y) * W + x] = d2 < r * r ? 255 : 0;
            }
        // Must match the numbering in PicturePagePdf: layer 0 is object 5 with mask 6, layer 1 is
        // 7 with mask 8.
        const int self = 5 + 2 * i;
        images.push_back(FlateStream(ImageDict(W, H, 3, self + 1), rgb));
        images.push_back(FlateStream(ImageDict(W, H, 1, 0), mask));
        // An image fills the unit square, so this matrix stretches it over the whole page.
        placements.push_back(Number(PageW) + " 0 0 " + Number(PageH) + " 0 0");
    }
    return PicturePagePdf(PageW, PageH, placements, images);
}

unsigned DistinctPictureColour(int I)
{
    return StackedLayerColour(I);
}

std::string DistinctPicturesPdf(int Count, int Side, double Page)
{
    // The smallest square grid that holds Count: 5 pictures get 3 columns.
    const int cols = int(std::ceil(std::sqrt(double(Count))));
    const double cell = Page / cols;
    std::vector<std::string> placements, images;
    for (int i = 0; i < Count; ++i) {
        const unsigned colour = DistinctPictureColour(i);
        std::vector<unsigned char> rgb(size_t(Side) * Side * 3), mask(size_t(Side) * Side, 255);
        const int line = std::max(1, Side / 100), border = std::max(1, Side / 50);
        const int c0 = Side * 3 / 8, c1 = Side * 5 / 8;
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x) {
                unsigned char* p = rgb.data() + (size_t(y) * Side + x) * 3;
                unsigned v = colour;
                if (std::abs(x - y) < line || std::abs(x + y - Side) < line || x < border || y < border ||
                    x >= Side - border || y >= Side - border)
                    v = 0;
                // Comes after the cross so that the checker covers it. Squares are counted from
                // the picture's corner, so those at the checker's edge may be cut.
                if (x >= c0 && x < c1 && y >= c0 && y < c1)
                    v = (x / 8 + y / 8) % 2 == 0 ? 0xFFFFFF : 0;
                p[0] = (v >> 16) & 0xFF, p[1] = (v >> 8) & 0xFF, p[2] = v & 0xFF;
                if (x < Side / 4 && y < Side / 4)
                    mask[size_t(y) * Side + x] = 0;
            }
        const int self = 5 + 2 * i;
        images.push_back(FlateStream(ImageDict(Side, Side, 3, self + 1), rgb));
        images.push_back(FlateStream(ImageDict(Side, Side, 1, 0), mask));
        // PDF's y grows upwards, so row 0 lies one cell below the top. With 5 pictures on a 300 pt
        // page, picture 4 has its cell at (100, 100) and is drawn 96 wide at (102, 102).
        const double x0 = (i % cols) * cell, y0 = Page - (i / cols + 1) * cell;
        placements.push_back(Number(cell * 0.96) + " 0 0 " + Number(cell * 0.96) + " " + Number(x0 + cell * 0.02) + " " +
                             Number(y0 + cell * 0.02));
    }
    return PicturePagePdf(Page, Page, placements, images);
}

} // namespace qvtest
