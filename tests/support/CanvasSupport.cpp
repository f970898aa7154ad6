#include "support/CanvasSupport.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "core/PDStream.h"
#include "graphics/PDContentStream.h"
#include "platform/base/RtlStreams.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace qvtest {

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

// A render goes into the program's own folder, never beside its input: that may be a corpus file.
std::string PeerRenderPath()
{
    static const std::string dir = MakeTempDir();
    static std::atomic<int> count{0};
    return dir + "/render" + std::to_string(++count);
}

TRaster ReadPnmOnce(const std::string& Path)
{
    TRaster r = ReadPnm(Path);
    std::remove(Path.c_str());
    return r;
}

} // namespace

TDrawPage::TDrawPage(const std::string& PageEntries, const std::vector<std::string>& Streams)
    : Doc(std::make_unique<qv::TqvPDDocument>())
{
    const std::string pdf = OnePagePdf(Streams, PageEntries);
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

TRaster RenderWithPdftoppm(const std::string& Pdf, int Page, std::string* Messages)
{
    const std::string n = std::to_string(Page), out = PeerRenderPath();
    const std::string said =
        Run("pdftoppm -cropbox -r 72 -f " + n + " -l " + n + " -singlefile '" + Pdf + "' '" + out + "'");
    if (Messages)
        *Messages = said;
    return ReadPnmOnce(out + ".ppm");
}

TRaster RenderWithMutool(const std::string& Pdf, int Page, std::string* Messages)
{
    const std::string out = PeerRenderPath() + ".ppm";
    const std::string said = Run("mutool draw -q -r 72 -c rgb -o '" + out + "' '" + Pdf + "' " + std::to_string(Page));
    if (Messages)
        *Messages = said;
    return ReadPnmOnce(out);
}

namespace {

std::vector<TWord> WordsOf(const std::string& Options, const std::string& Pdf)
{
    std::string xml;
    RunCommand("pdftotext -bbox " + Options + " '" + Pdf + "' - 2>/dev/null", &xml);
    static const std::regex word(
        "<word xMin=\"([-0-9.]+)\" yMin=\"([-0-9.]+)\" xMax=\"([-0-9.]+)\" yMax=\"([-0-9.]+)\">([^<]*)</word>");
    std::vector<TWord> out;
    for (std::sregex_iterator it(xml.begin(), xml.end(), word), end; it != end; ++it)
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

} // namespace

std::vector<TWord> Words(const std::string& Pdf, int Page)
{
    return WordsOf("-f " + std::to_string(Page) + " -l " + std::to_string(Page), Pdf);
}

std::vector<TWord> CropBoxWords(const std::string& Pdf, int Page)
{
    const std::string n = std::to_string(Page);
    return WordsOf(Page > 0 ? "-cropbox -f " + n + " -l " + n : std::string("-cropbox"), Pdf);
}

const TWord* Find(const std::vector<TWord>& Words, const std::string& Text)
{
    for (const TWord& w : Words)
        if (w.Text == Text)
            return &w;
    return nullptr;
}

} // namespace qvtest
