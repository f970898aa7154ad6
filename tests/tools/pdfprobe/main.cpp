// Test driver for the corpus tests: opens each file through the document facade, resolves every
// object its cross-reference table lists and prints one JSON object per file on its own line.
//
//   pdfprobe [--password PW] [--streams] [--list] [--pages] [--text] FILE...
//   pdfprobe [--password PW] [--touch N]... (--save OUT | --save-incremental OUT) FILE
//
// Fields: file, ok, error (when not ok), encrypted, objects (objects resolved), missing (numbers
// listed by the table that gave no object), pages (the page tree's count, when ok), own_error
// (when not ok: true when the failure is one of the toolkit's own exceptions). --list adds numbers (every object resolved);
// --streams adds streams: per stream object obj, gen, length and md5 of the decoded data, or error.
// --pages adds page_info: per page mediabox and cropbox (four numbers as the file gives them
// after inheritance, null when the page has none) and rotate.
// --text adds text: the exported text of every page (lines ending in a line feed, pages separated
// by a form feed), UTF-8.
// --save writes the document in full to OUT through the facade, --save-incremental appends an
// update to a copy of FILE (after --touch has marked objects N changed); both add saved (true, or the error text).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/PDBaseDoc.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "core/PDRect.h"
#include "core/PDStream.h"
#include "core/PDXRef.h"
#include "filters/CryptStream.h"
#include "graphics/PDPage.h"
#include "graphics/PDTextExportDev.h"
#include "platform/base/AnsiCodePage.h"

namespace {

using namespace qv;

std::string JsonText(const std::string& S)
{
    std::string out = "\"";
    for (unsigned char c : S) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    return out + "\"";
}

std::string NumberList(const std::vector<uint32_t>& Numbers)
{
    std::string out = "[";
    for (size_t i = 0; i < Numbers.size(); ++i)
        out += (i ? "," : "") + std::to_string(Numbers[i]);
    return out + "]";
}

struct Options {
    std::string password;
    bool streams = false;
    bool list = false;
    std::string saveTo;
    bool incremental = false;
    std::vector<uint32_t> touch;
    bool pages = false;
    bool text = false;
};

std::string Number(double V)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", V);
    return buf;
}

std::string BoxJson(TqvPDRect* Box)
{
    if (!Box)
        return "null";
    return "[" + Number(Box->GetLeft()) + "," + Number(Box->GetTop()) + "," + Number(Box->GetRight()) + "," +
           Number(Box->GetBottom()) + "]";
}

// "page_info" of a loaded document.
std::string PageInfoJson(TqvPDDocument& Doc)
{
    std::string out = ",\"page_info\":[";
    for (int i = 1; i <= Doc.GetPageCount(); ++i) {
        TqvPDPage* page = Doc.GetPage(i);
        out += i > 1 ? "," : "";
        // Built apart, so that a page failing half-way still gives one whole entry.
        std::string entry;
        try {
            entry = "{\"mediabox\":" + BoxJson(page->GetMediabox());
            entry += ",\"cropbox\":" + BoxJson(page->GetCropbox());
            entry += ",\"rotate\":" + std::to_string(page->GetRotate()) + "}";
        } catch (const std::exception& e) {
            entry = "{\"error\":" + JsonText(e.what()) + "}";
        }
        out += entry;
    }
    return out + "]";
}

// Pages whose display fails give no text of their own.
std::string DocumentText(TqvPDDocument& Doc)
{
    WideString text;
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        if (p > 1)
            text += u'\f';
        TqvWideStringList lines;
        try {
            if (TqvPDPage* page = Doc.GetPage(p)) {
                TqvTextExport dev(&lines, false);
                page->Display(&dev, 72, 72, 0, true, false, false, false);
            }
        } catch (const std::exception&) {
        }
        for (int64_t i = 0; i < lines.GetCount(); ++i)
            text += lines.GetString(i) + u'\n';
    }
    return WideToUtf8(text);
}

std::string StreamEntry(TqvPDStream* Stream, uint32_t Number)
{
    std::string out = "{\"obj\":" + std::to_string(Number) + ",\"gen\":" + std::to_string(Stream->GetGenNumber());
    try {
        const Bytes data = Stream->ReadAll();
        const MD5Digest digest = TqvCryptStream::MD5(data.data(), data.size());
        static const char hex[] = "0123456789abcdef";
        std::string md5;
        for (uint8_t b : digest) {
            md5.push_back(hex[b >> 4]);
            md5.push_back(hex[b & 15]);
        }
        out += ",\"length\":" + std::to_string(data.size()) + ",\"md5\":\"" + md5 + "\"";
    } catch (const std::exception& e) {
        out += ",\"error\":" + JsonText(e.what());
    }
    return out + "}";
}

void Probe(const std::string& File, const Options& Opt)
{
    std::string line = "{\"file\":" + JsonText(File);
    bool ok = true;
    std::string error;
    bool ownError = false;
    int objects = 0;
    std::vector<uint32_t> resolved, missing;
    std::vector<std::string> streams;
    bool encrypted = false;
    std::string saved;
    if (!Opt.saveTo.empty())
        saved = "false";
    std::string pages;
    try {
        TqvPDDocument doc;
        doc.SetPassword(Opt.password);
        doc.LoadDocument(File);
        TqvPDBaseDoc& core = *doc.GetBaseDoc();
        encrypted = core.GetIsEncrypted();
        for (uint32_t n : core.GetXRef()->GetObjectNumbers()) {
            TqvPDBaseObject* obj = core.GetObject(n);
            if (!obj) {
                missing.push_back(n);
                continue;
            }
            ++objects;
            resolved.push_back(n);
            if (Opt.streams && obj->IsStream())
                streams.push_back(StreamEntry(static_cast<TqvPDStream*>(obj), n));
        }
        pages = ",\"pages\":" + std::to_string(doc.GetPageCount());
        if (Opt.pages)
            pages += PageInfoJson(doc);
        if (Opt.text)
            pages += ",\"text\":" + JsonText(DocumentText(doc));
        if (!Opt.saveTo.empty()) {
            try {
                for (uint32_t n : Opt.touch)
                    if (TqvPDBaseObject* obj = core.GetObject(n))
                        obj->SetIsChanged(true);
                TqvPDSaveFlags flags;
                flags.Incremental = Opt.incremental;
                flags.Full = !Opt.incremental;
                doc.SaveDocument(Opt.saveTo, flags);
                saved = "true";
            } catch (const std::exception& e) {
                saved = JsonText(e.what());
            }
        }
    } catch (const EDolvrin& e) {
        ok = false;
        ownError = true;
        error = e.what();
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    if (!saved.empty())
        line += ",\"saved\":" + saved;
    line += std::string(",\"ok\":") + (ok ? "true" : "false");
    if (!ok)
        line += ",\"error\":" + JsonText(error) + ",\"own_error\":" + (ownError ? "true" : "false");
    line += std::string(",\"encrypted\":") + (encrypted ? "true" : "false");
    line += ",\"objects\":" + std::to_string(objects);
    line += ",\"missing\":" + NumberList(missing);
    if (Opt.list)
        line += ",\"numbers\":" + NumberList(resolved);
    line += pages;
    if (Opt.streams) {
        line += ",\"streams\":[";
        for (size_t i = 0; i < streams.size(); ++i)
            line += (i ? "," : "") + streams[i];
        line += "]";
    }
    line += "}\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    Options opt;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            opt.password = argv[++i];
        } else if (arg == "--streams") {
            opt.streams = true;
        } else if (arg == "--list") {
            opt.list = true;
        } else if ((arg == "--save" || arg == "--save-incremental") && i + 1 < argc) {
            opt.saveTo = argv[++i];
            opt.incremental = arg == "--save-incremental";
        } else if (arg == "--touch" && i + 1 < argc) {
            opt.touch.push_back(static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10)));
        } else if (arg == "--pages") {
            opt.pages = true;
        } else if (arg == "--text") {
            opt.text = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs("usage: pdfprobe [--password PW] [--streams] [--list] [--pages] [--text] [--touch N]... [--save OUT | --save-incremental OUT] FILE...\n", stdout);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            std::fprintf(stderr, "pdfprobe: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (!opt.saveTo.empty() && files.size() != 1) {
        std::fputs("pdfprobe: --save and --save-incremental take one input file\n", stderr);
        return 2;
    }
    if (files.empty()) {
        std::fputs("usage: pdfprobe [--password PW] [--streams] [--list] [--pages] [--text] [--touch N]... [--save OUT | --save-incremental OUT] FILE...\n", stderr);
        return 2;
    }
    for (const std::string& file : files)
        Probe(file, opt);
    return 0;
}
