/*
 * Exports pages of an open document as pictures and lists the text and images on its pages.
 * ExportPages lets ExportInto write straight into OUT when that is a directory; otherwise the
 * export goes to a temporary folder and PlaceExported moves each file to its final name. The two
 * share the list of paths, which ExportInto fills as it goes and ExportPages uses to place the
 * files or clear them away. Results are JSON fragments that begin with a comma, to be appended to
 * an object the caller has opened, and failures are raised as exceptions.
 */
#include "tests/tools/pdfdoc/ExportCommands.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <cstdio>
#include <stdexcept>

#include "components/qvPDFDoc.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

using namespace qv;

namespace {

// Six significant digits without trailing zeros: 612.0 gives "612", 0.1234567 gives "0.123457" and
// 1234567 gives "1.23457e+06", all valid JSON numbers.
std::string Num(double V)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6g", V);
    return buf;
}

// Depth 0 selects the device format. A depth that isn't listed raises instead of falling back to a
// near one.
TPixelFormat FormatOfDepth(int Depth)
{
    switch (Depth) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    case 32: return pf32bit;
    case 0: return pfDevice;
    default: throw std::runtime_error("unknown depth " + std::to_string(Depth));
    }
}

// The memory copy lets any TStream be saved, whatever its own class.
void WriteFile(const std::string& Path, TStream& S)
{
    TMemoryStream copy;
    copy.CopyFrom(S, 0);
    copy.SaveToFile(Path);
}

// Moves an exported file to its name as the saves write theirs: a device or pipe is written in
// place, a link is written through, a file is replaced whole or left as it was. The exported file
// goes only once it is placed; a write that fails raises with the system's reason.
bool PlaceExported(const std::string& From, const std::string& To)
{
    TqvSafeFile out;
    // On false the exported file is still in place; ExportPages turns this into an error and
    // removes it.
    if (!out.Open(To))
        return false;
    TMemoryStream data;
    data.LoadFromFile(From);
    out.Commit(data.Memory(), static_cast<size_t>(data.GetSize()));
    // Must follow Commit: if that raises, the exported file still exists.
    std::remove(From.c_str());
    return true;
}

} // namespace

// Has two modes: streams, which it writes itself, and files written by the component, which it
// follows through OnSaving. Paths belongs to the caller, so after an exception the caller still
// knows which files to remove.
static std::string ExportInto(TqvPDFDocument& Doc, const TExportOptions& O, const std::string& OutDir, std::vector<std::string>& Paths)
{
    TqvImageType type;
    const char* ext = ".tiff";
    if (O.Format == "tiff") {
        type = itMultiPageTIFF;
    } else if (O.Format == "tiff-pages") {
        type = itSinglePageTIFF;
    } else if (O.Format == "jpeg") {
        type = itJPEG;
        ext = ".jpeg";
    } else if (O.Format == "bmp") {
        type = itBitmap;
        ext = ".bmp";
    } else if (O.Format == "svg") {
        type = itEMF;
        ext = ".svg";
    } else {
        throw std::runtime_error("unknown format " + O.Format);
    }
    TqvImageProperties props;
    props.SetxDPI(O.Dpi);
    props.SetyDPI(O.Dpi);
    props.SetJPEGCompressionQuality(O.Quality);
    props.SetJPEGpixelformat(O.Grey ? jf8Bit : jf24Bit);
    // Scale is a divisor; values other than 2, 4 and 8 mean full size.
    props.SetJPEGScale(O.Scale == 8 ? jsEighth : O.Scale == 4 ? jsQuarter : O.Scale == 2 ? jsHalf : jsFullSize);
    // Evaluated for every format, so an unknown depth fails even a TIFF export, before any file is
    // written.
    props.SetBMPpixelformat(FormatOfDepth(O.Depth));
    props.SetBMPMonochrome(O.Mono);
    std::string files = "[";
    if (O.Stream) {
        std::vector<std::unique_ptr<TStream>> streams;
        Doc.SaveImageAsStream(O.Pages, type, &props, streams);
        TqvPageNumbers pages;
        // The streams carry no page number, so the range is parsed again to find the page whose
        // size belongs to stream i.
        ParsePageRange(O.Pages, Doc.GetPageCount(), pages);
        for (size_t i = 0; i < streams.size(); ++i) {
            std::string path = OutDir + "/stream_" + std::to_string(i + 1);
            if (type == itEMF) {
                // A recorded page: played back into a picture at 72 dpi.
                const TqvPageSize size = Doc.GetPageSize(i < pages.size() ? pages[i] : 1, muPoints);
                // At 72 dpi one point is one pixel. Adding 0.5 rounds to the nearest: 595.28 by
                // 841.89 points gives 595 by 842. A QImage needs at least one pixel each way,
                // hence the lower bound.
                QImage image(std::max(1, int(size.Width + 0.5)), std::max(1, int(size.Height + 0.5)),
                             QImage::Format_RGB32);
                // A new QImage has undefined content, so the paper must be painted before the page
                // is played.
                image.fill(Qt::white);
                QPainter painter(&image);
                PlayPageMetafile(&Doc, &painter, streams[i].get(), 0, 0, image.width(), image.height(), 0);
                // Ends the drawing before the image it targets is saved.
                painter.end();
                path += ".png";
                if (!image.save(QString::fromStdString(path)))
                    throw std::runtime_error("cannot write " + path);
            } else {
                path += ext;
                WriteFile(path, *streams[i]);
            }
            files += std::string(i ? "," : "") + JsonText(path);
            Paths.push_back(path);
        }
        return ",\"streams\":" + std::to_string(streams.size()) + ",\"files\":" + files + "]";
    }
    TqvPageNumbers skipped;
    if (!O.Skip.empty())
        ParsePageRange(O.Skip, Doc.GetPageCount(), skipped);
    TqvPageNumbers pages;
    ParsePageRange(O.Pages, Doc.GetPageCount(), pages);
    // The handler isn't told the page, so it counts its calls and looks the number up in the
    // parsed range. This relies on one call per page, in the order of that range.
    size_t next = 0;
    int written = 0;
    Doc.OnSaving = [&](TqvObject*, AnsiString& FileName, bool& Continue, bool& Skip) {
        const int page = next < pages.size() ? pages[next] : 0;
        // Advances before any return, so a skipped page still uses up its place in the range.
        ++next;
        // StopAfter counts written pages, not skipped ones, and 0 means no limit. With StopAfter
        // 2, pages 1 to 4 and page 2 skipped, pages 1 and 3 are written and the call for page 4
        // stops the export.
        if (O.StopAfter > 0 && written >= O.StopAfter) {
            Continue = false;
            return;
        }
        Skip = std::find(skipped.begin(), skipped.end(), page) != skipped.end();
        if (Skip)
            return;
        ++written;
        const std::string path = OutDir + "/" + FileName;
        // A name that comes up for several pages is listed once, so that ExportPages doesn't try
        // to place the same file twice.
        if (std::find(Paths.begin(), Paths.end(), path) == Paths.end()) {
            files += std::string(files.size() > 1 ? "," : "") + JsonText(path);
            Paths.push_back(path);
        }
    };
    Doc.SaveAsImage(O.Pages, type, OutDir, O.Prefix, &props);
    // The handler refers to local variables of this call, so it must not stay on the document
    // after the return.
    Doc.OnSaving = nullptr;
    return ",\"files\":" + files + "]";
}

std::string ExportPages(TqvPDFDocument& Doc, const TExportOptions& O, const std::string& Out)
{
    std::vector<std::string> paths;
    struct stat st {};
    if (::stat(Out.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ExportInto(Doc, O, Out, paths);
    // OUT names the file: a multi-page TIFF is OUT itself; other formats write one file per page,
    // OUT with the page number before its extension. The component writes into a private folder
    // beside OUT first.
    const size_t slash = Out.rfind('/');
    // The slash is kept so that a file in the root gives "/" and not an empty folder name.
    const std::string folder = slash == std::string::npos ? "." : Out.substr(0, slash + 1);
    std::string work = folder + "/.pdfdoc-export-XXXXXX";
    // mkdtemp replaces the XXXXXX inside work, so from here on it holds the real folder name.
    if (!::mkdtemp(work.data()))
        throw std::runtime_error("Cannot create file \"" + Out + "\"");
    std::string fields;
    try {
        fields = ExportInto(Doc, O, work, paths);
    } catch (...) {
        // rmdir removes only an empty folder, so the recorded files have to go first.
        for (const std::string& p : paths)
            std::remove(p.c_str());
        ::rmdir(work.c_str());
        throw;
    }
    TqvPageNumbers pages;
    ParsePageRange(O.Pages, Doc.GetPageCount(), pages);
    const size_t dot = Out.rfind('.');
    // A dot counts only after the last slash: "out.d/page" has no extension, so number 3 gives
    // "out.d/page3".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    std::string files = "[";
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string target = Out;
        // Only a multi-page TIFF written as a file takes OUT unchanged. Otherwise number 3 turns
        // "scan.jpeg" into "scan3.jpeg".
        if (O.Stream || O.Format != "tiff") {
            const std::string number = std::to_string(i < pages.size() ? pages[i] : int(i) + 1);
            target = hasExt ? Out.substr(0, dot) + number + Out.substr(dot) : Out + number;
        }
        try {
            if (!PlaceExported(paths[i], target))
                throw std::runtime_error("Cannot create file \"" + target + "\"");
        } catch (...) {
            // What is not placed goes with the private folder.
            for (size_t k = i; k < paths.size(); ++k)
                std::remove(paths[k].c_str());
            ::rmdir(work.c_str());
            throw;
        }
        files += std::string(i ? "," : "") + JsonText(target);
    }
    ::rmdir(work.c_str());
    // The fields of the export with the files where they now are.
    const size_t at = fields.find(",\"files\":");
    return (at == std::string::npos ? fields : fields.substr(0, at)) + ",\"files\":" + files + "]";
}

// A Page of 0 or less lists the whole document. Image data is written out only when ImageDir is
// given.
std::string ListElements(TqvPDFDocument& Doc, int Page, const std::string& ImageDir)
{
    std::string out = ",\"elements\":[";
    // Kept across pages, so the comma between the last element of one page and the first of the
    // next is right.
    bool first = true;
    const int from = Page > 0 ? Page : 1, to = Page > 0 ? Page : Doc.GetPageCount();
    for (int p = from; p <= to; ++p) {
        const auto list = Doc.GetPageElements(p, {etText, etImage}, muPoints);
        int images = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            const TqvPDFPageElement* e = list->GetItem(i);
            out += first ? "" : ",";
            first = false;
            out += "{\"page\":" + std::to_string(p);
            if (const auto* img = dynamic_cast<const TqvPDFImageElement*>(e)) {
                ++images;
                out += ",\"type\":\"image\",\"kind\":\"image\",\"rect\":[" + Num(img->GetX()) + "," +
                       Num(img->GetY()) + "," + Num(img->GetScaledWidth()) + "," + Num(img->GetScaledHeight()) +
                       "],\"x\":" + Num(img->GetX()) + ",\"y\":" + Num(img->GetY()) +
                       ",\"scaled_width\":" + Num(img->GetScaledWidth()) +
                       ",\"scaled_height\":" + Num(img->GetScaledHeight()) + ",\"width\":" + Num(img->GetWidth()) +
                       ",\"height\":" + Num(img->GetHeight()) + ",\"jpeg\":" + (img->GetisJPEG() ? "true" : "false") +
                       ",\"bytes\":" + std::to_string(img->GetImage()->GetSize());
                if (!ImageDir.empty()) {
                    // The image count restarts on each page: the first image of page 2, if a JPEG,
                    // becomes "p2-1.jpg".
                    const std::string path = ImageDir + "/p" + std::to_string(p) + "-" + std::to_string(images) +
                                             (img->GetisJPEG() ? ".jpg" : ".bmp");
                    WriteFile(path, *img->GetImage());
                    out += ",\"file\":" + JsonText(path);
                }
            } else if (const auto* text = dynamic_cast<const TqvPDFTextElement*>(e)) {
                // Written in two forms: "rect" is left, top, width, height and "box" is the two
                // corners. Edges 10, 20, 110, 32 give [10,20,100,12] and [10,20,110,32].
                const TRect& r = text->GetRect();
                out += ",\"type\":\"text\",\"kind\":\"text\",\"text\":" + JsonText(WideToUtf8(text->GetText())) +
                       ",\"rect\":[" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                       std::to_string(r.Right - r.Left) + "," + std::to_string(r.Bottom - r.Top) + "],\"box\":[" +
                       std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                       std::to_string(r.Bottom) + "],\"x\":" + Num(text->GetX()) + ",\"y\":" + Num(text->GetY());
            }
            out += "}";
        }
    }
    return out + "]";
}

} // namespace qvtool
