#include "support/CanvasSupport.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/PDStream.h"
#include "graphics/PDContentStream.h"
#include "platform/base/RtlStreams.h"
#include "support/WriterSupport.h"

namespace qvtest {

std::string PdfFileOf(const std::vector<std::string>& Objects)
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
    return pdf + "trailer\n<< /Size " + std::to_string(Objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
}

namespace {

TRaster ReadPnm(const std::string& Path)
{
    TRaster r;
    std::ifstream in(Path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> r.Width >> r.Height >> maxval;
    in.get();
    if (!in || magic != "P6" || maxval != 255)
        return {};
    r.Pixels.resize(size_t(r.Width) * size_t(r.Height) * 3);
    in.read(reinterpret_cast<char*>(r.Pixels.data()), std::streamsize(r.Pixels.size()));
    if (!in)
        return {};
    return r;
}

} // namespace

std::string DrawTestPdf(const std::vector<std::string>& Streams, const std::string& PageEntries)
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
    return PdfFileOf(objects);
}

TDrawPage::TDrawPage(const std::string& PageEntries, const std::vector<std::string>& Streams)
    : Doc(std::make_unique<qv::TqvPDDocument>())
{
    const std::string pdf = DrawTestPdf(Streams, PageEntries);
    auto* stream = new qv::TMemoryStream(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    Doc->LoadDocument(stream, false, true);
    Page = Doc->GetPage(1);
}

std::string TDrawPage::DataOf(qv::TqvPDBaseObject* Stream)
{
    if (!Stream || !Stream->IsStream())
        return {};
    const qv::Bytes data = static_cast<qv::TqvPDStream*>(Stream)->ReadAll();
    return std::string(data.begin(), data.end());
}

std::string TDrawPage::Drawn() const
{
    qv::TqvPDContentStream* cs = Page ? Page->GetCurrentCS() : nullptr;
    const std::string data = cs ? DataOf(cs->GetBaseObject()) : std::string();
    return data.size() >= 4 ? data.substr(4) : data;
}

std::string TDrawPage::SaveTo(const std::string& Name)
{
    qv::TMemoryStream out;
    qv::TqvPDSaveFlags flags;
    flags.Full = true;
    Doc->SaveDocument(&out, flags);
    const auto& bytes = out.Data();
    return TempFile(Name, std::string(bytes.begin(), bytes.end()));
}

std::vector<int> TRaster::At(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= Width || Y >= Height)
        return {-1, -1, -1};
    const size_t i = (size_t(Y) * size_t(Width) + size_t(X)) * 3;
    return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
}

TRaster RenderWithPdftoppm(const std::string& Pdf, int Page)
{
    const std::string n = std::to_string(Page);
    Run("pdftoppm -cropbox -r 72 -f " + n + " -l " + n + " -singlefile '" + Pdf + "' '" + Pdf + "'");
    return ReadPnm(Pdf + ".ppm");
}

TRaster RenderWithMutool(const std::string& Pdf, int Page)
{
    const std::string out = Pdf + ".mu.ppm";
    Run("mutool draw -q -r 72 -c rgb -o '" + out + "' '" + Pdf + "' " + std::to_string(Page));
    return ReadPnm(out);
}

} // namespace qvtest
