// pdfdoc COMMAND [--password PW] [options] FILE ...: the document component driven from the
// command line, one JSON line per run.
//
//   info FILE...                    pages, page_info (boxes media/crop in points, rotate),
//                                   encryption (encrypted, level, owner, permissions), hash;
//                                   a file that fails to load gives encryption (encrypted) alone
//   save [--incremental] FILE OUT   loads and saves through the component (saved: true)
//   text [--formatted] FILE...      pages: the text of each page, lines ending in a line feed
//   search [--case] [--whole] FILE TEXT
//                                   hits: page, rects [[x, y, w, h]] in points from the top-left
//                                   corner, index (in the line), line
//   render [--dpi N] [--page N] [--rotate N] FILE OUT.(png|bmp|jpg)
//                                   the page through GetBitmap (width, height)
//   pages FILE OUT OP...            page operations, then a save (see PageCommands.cpp)
//   watermark FILE OUT (--text TEXT | --image PICTURE | --rect x1,y1,x2,y2) [--pages RANGE]
//         [--under] ...             one watermark, then a save (see WatermarkCommand.cpp)
//   merge OUT IN...                 the files merged with their bookmarks
//   draw FILE OUT --page N [--opacity PCT] [--dash] [--color r,g,b] [--under] OP...
//                                   drawing on a page, then a save (see DrawCommand.cpp)
//   export [--dpi N] [--pages RANGE] --format tiff|tiff-pages|jpeg|bmp|svg [--quality N] [--grey]
//          [--scale 1|2|4|8] [--depth N] [--mono] [--prefix P] [--stream] [--skip RANGE]
//          [--stop-after N] FILE OUTDIR
//                                   pages as images through SaveAsImage (tiff: one multi-page
//                                   file; 96 dpi unless told): files; with --stream through
//                                   SaveImageAsStream, each stream written as OUTDIR/stream_N
//                                   (svg streams are recorded pages, played back into PNG):
//                                   streams, files. --skip and --stop-after drive OnSaving.
//   elements [--page N] [--images DIR] FILE
//                                   elements of the page (every page without --page) in points
//                                   from the top-left corner: images (x, y, scaled_width,
//                                   scaled_height, width, height, jpeg, bytes, file) then text
//                                   (text, rect [left, top, right, bottom], x, y)
//   annot-add FILE OUT --page N --type TYPE --rect x1,y1,x2,y2 [--contents TEXT] [--color r,g,b]
//         [--interior r,g,b] [--opacity PCT] [--points x,y,...] [--file PATH] [--uri URI] [--dest PAGE]
//                                   one new annotation, then a save (see AnnotCommand.cpp)
//   textout, replace, attachments, xmp, blank, embed-fonts
//                                   the extended operations (see OpsCommands.cpp)
//   field-add FILE OUT --page N --kind KIND --name NAME --rect x1,y1,x2,y2 [--value V] [--items a,b,c]
//                                   one new form field, then a save (see FieldCommands.cpp)
//   fill [--incremental] FILE OUT NAME=VALUE...  field values set, appearances made again, then a save
//   flatten [--field NAME]... [--field-number N]... FILE OUT
//                                   every field drawn into its page and removed, then a save
//                                   (flattened: the number of field widgets gone); with --field
//                                   or --field-number only those fields (FlattenFormFields by
//                                   name, UTF-8, then by number, in the order given)
//   sign FILE OUT (--store NAME --cert "SUBJECT [SERIAL]" | --pfx FILE --pfx-password PW)
//         [--detached] [--visible PAGE,x1,y1,x2,y2] [--reason R] [--location L]
//                                   one new signature, then a signing save (see SignCommand.cpp)
//   print [--pages RANGE] [--fit] [--auto-rotate] [--paper A3|A4|A5|Letter|Legal] [--landscape]
//         [--margin MM] [--dpi N] FILE OUT.pdf
//                                   the printer component on a file printer (PDF, A4, no margins,
//                                   150 dpi unless told): printed (pages printed), paper [w, h]
//                                   in points
//
// info and text take several files, one line each. Exit 0 when the command succeeded (for every
// file), 1 with "ok": false and the error text when it failed, 2 for a bad command line.
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "components/qvPDFDoc.h"
#include "components/qvPDFPrinter.h"
#include "platform/qt/BmpWriter.h"
#include "tests/tools/pdfdoc/WatermarkCommand.h"
#include "core/PDModelException.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/FileEncryption.h"
#include "tests/tools/FormsJson.h"
#include "tests/tools/JsonText.h"
#include "tests/tools/pdfdoc/DrawCommand.h"
#include "tests/tools/pdfdoc/ExportCommands.h"
#include "tests/tools/pdfdoc/AnnotCommand.h"
#include "tests/tools/pdfdoc/OpsCommands.h"
#include "tests/tools/pdfdoc/FieldCommands.h"
#include "tests/tools/pdfdoc/PageCommands.h"
#include "tests/tools/pdfdoc/SignCommand.h"

namespace {

using namespace qv;

using qvtool::JsonText;

std::string Number(double V)
{
    return qvtool::JsonNumber(V, 10);
}

std::string Box(const TqvRect& R)
{
    return "[" + Number(R.Left) + "," + Number(R.Top) + "," + Number(R.Right) + "," + Number(R.Bottom) + "]";
}

const char* LevelName(qvCrypt::TqvPDFEncryptionLevel Level)
{
    switch (Level) {
    case qvCrypt::el40bit: return "RC4-40";
    case qvCrypt::el128bit: return "RC4-128";
    case qvCrypt::elAES128bit: return "AES-128";
    }
    return "unknown";
}

std::string Info(TqvPDFDocument& Doc)
{
    std::string out = ",\"pages\":" + std::to_string(Doc.GetPageCount()) + ",\"page_info\":[";
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        out += p > 1 ? "," : "";
        try {
            out += "{\"boxes\":{\"media\":" + Box(Doc.GetPageMediaBox(muPoints, p)) +
                   ",\"crop\":" + Box(Doc.GetPageCropBox(p, muPoints)) + "},\"rotate\":" +
                   std::to_string(Doc.GetPageRotate(p)) + "}";
        } catch (const std::exception& e) {
            out += "{\"error\":" + JsonText(e.what()) + "}";
        }
    }
    out += "]";
    TqvPDFEncryptionSettings& enc = Doc.GetEncryption();
    static const char* const kNames[] = {"copy", "modify", "print", "annotation",
                                         "form_fill", "accessibility", "assembly", "high_res_print"};
    std::string perms = "[";
    for (int i = 0; i < 8; ++i)
        if (enc.GetUserPermissions().Contains(static_cast<qvCrypt::TqvUserPermissionsType>(i)))
            perms += std::string(perms.size() > 1 ? "," : "") + "\"" + kNames[i] + "\"";
    perms += "]";
    out += ",\"encryption\":{\"encrypted\":" + std::string(Doc.GetIsEncrypted() ? "true" : "false");
    if (Doc.GetIsEncrypted())
        out += ",\"level\":\"" + std::string(LevelName(enc.GetLevel())) + "\"";
    out += ",\"owner\":" + std::string(Doc.GetIsOwner() ? "true" : "false") + ",\"permissions\":" + perms + "}";
    out += ",\"hash\":" + std::to_string(Doc.GetDocumentHash());
    return out;
}

std::string Text(TqvPDFDocument& Doc, bool Formatted)
{
    std::string out = ",\"pages\":[";
    for (int p = 1; p <= Doc.GetPageCount(); ++p) {
        WideString text;
        std::string error;
        try {
            const auto lines = Doc.ExtractTextFromPage(p, Formatted);
            for (int64_t i = 0; lines && i < lines->GetCount(); ++i)
                text += lines->GetString(i) + u'\n';
        } catch (const std::exception& e) {
            error = e.what();
        }
        out += (p > 1 ? "," : "") + JsonText(WideToUtf8(text));
    }
    return out + "]";
}

std::string Search(TqvPDFDocument& Doc, const std::string& What, bool Case, bool Whole)
{
    TqvSearchTypes options;
    if (Case && Whole)
        options = {stCaseSensitive, stWholeWord};
    else if (Case)
        options = {stCaseSensitive};
    else if (Whole)
        options = {stWholeWord};
    TqvStringList hits;
    Doc.SearchAll(Utf8ToWide(What), options, hits, 1);
    std::string out = ",\"hits\":[";
    for (int64_t i = 0; i < hits.GetCount(); ++i) {
        const TqvSearchElement* hit = hits.GetObject(i);
        const TRect& r = hit->GetBoundingRect();
        // Pixels at 96 dpi back to points.
        out += std::string(i ? "," : "") + "{\"page\":" + std::to_string(hit->GetPageNum()) + ",\"rects\":[[" +
               Number(r.Left * 0.75) + "," + Number(r.Top * 0.75) + "," + Number((r.Right - r.Left) * 0.75) + "," +
               Number((r.Bottom - r.Top) * 0.75) + "]],\"index\":" + std::to_string(hit->GetIndexToSearchStr()) +
               ",\"line\":" + JsonText(WideToUtf8(hit->GetLine())) + "}";
    }
    return out + "]";
}

std::string Render(TqvPDFDocument& Doc, int Page, int Dpi, int Rotate, const std::string& Out)
{
    if (Page < 1 || Page > Doc.GetPageCount())
        throw EInvalidPageError::Number(Page);
    const QImage image = Doc.GetBitmap(Page, Dpi, Dpi, Rotate);
    if (image.isNull())
        throw std::runtime_error("no picture of page " + std::to_string(Page));
    const bool bmp = Out.size() > 4 && (Out.substr(Out.size() - 4) == ".bmp" || Out.substr(Out.size() - 4) == ".BMP");
    if (bmp ? !SaveBmp(image, Out) : !image.save(QString::fromStdString(Out)))
        throw std::runtime_error("cannot write " + Out);
    return ",\"width\":" + std::to_string(image.width()) + ",\"height\":" + std::to_string(image.height());
}

struct TPrintOptions {
    std::string Pages;
    bool Fit = false;
    bool AutoRotate = false;
    std::string Paper = "A4";
    bool Landscape = false;
    double MarginMM = 0;
    int Dpi = 150;
};

std::string PrintToFile(TqvPDFDocument& Doc, const TPrintOptions& O, const std::string& Out)
{
    static const std::pair<const char*, QPageSize::PageSizeId> kPapers[] = {
        {"A3", QPageSize::A3}, {"A4", QPageSize::A4}, {"A5", QPageSize::A5},
        {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};
    QPageSize::PageSizeId paper = QPageSize::Custom;
    for (const auto& [name, id] : kPapers)
        if (O.Paper == name)
            paper = id;
    if (paper == QPageSize::Custom)
        throw std::runtime_error("unknown paper " + O.Paper);
    auto file = std::make_unique<TQtPrinter>(QString::fromStdString(Out), O.Dpi);
    const QPageLayout layout(QPageSize(paper), O.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                             QMarginsF(O.MarginMM, O.MarginMM, O.MarginMM, O.MarginMM), QPageLayout::Millimeter);
    if (!file->GetQPrinter()->setPageLayout(layout))
        throw std::runtime_error("the file printer refuses the paper or margins");
    std::unique_ptr<TPrinter> previous = SetPrinter(std::move(file));
    struct TRestore {
        std::unique_ptr<TPrinter>& Previous;
        ~TRestore() { SetPrinter(std::move(Previous)); }
    } restore{previous};
    TqvPDFPrinter printer;
    printer.SetShowSetupDialog(false);
    printer.SetPDFDocument(&Doc);
    printer.SetScaling(O.Fit ? psFitPage : psNone);
    printer.SetAutoRotate(O.AutoRotate);
    int count = Doc.GetPageCount();
    if (!O.Pages.empty()) {
        printer.SetPages(O.Pages);
        printer.PrintRange = prSelection;
        count = static_cast<int>(printer.GetPageList().size());
    }
    printer.PrintDoc();
    if (!printer.Printed)
        throw std::runtime_error("nothing was printed");
    const QSizeF size = layout.fullRect(QPageLayout::Point).size();
    return ",\"printed\":" + std::to_string(count) + ",\"paper\":[" + Number(size.width()) + "," +
           Number(size.height()) + "]";
}

int Usage()
{
    std::fputs("usage: pdfdoc info|save|text|search|render|verify [--password PW] [--incremental] [--formatted] [--case] "
               "[--whole] [--dpi N] [--page N] [--rotate N] FILE [OUT|TEXT]\n"
               "       pdfdoc pages [--password PW] FILE OUT OP...   (OP: delete:RANGE, move:FROM:TO, "
               "rotate:RANGE:DEG, blank:AT, insert:AT:OTHER.pdf[:RANGE], extract:RANGE, crop:RANGE:x1,y1,x2,y2)\n"
               "       pdfdoc merge OUT IN...\n"
               "       pdfdoc draw FILE OUT --page N [--opacity PCT] [--dash] [--color r,g,b] [--under] OP...\n"
               "         OP: line:x1,y1,x2,y2 rect:x,y,w,h ellipse:x,y,w,h polygon:x1,y1,x2,y2,...\n"
               "             text:x,y,SIZE,FONTNAME,TEXT image:x,y,w,h,PICTURE\n"
               "       pdfdoc annot-add FILE OUT --page N --type TYPE --rect x1,y1,x2,y2 [--contents TEXT] "
               "[--color r,g,b] [--interior r,g,b] [--opacity PCT] [--points x,y,...] [--file PATH] [--uri URI] "
               "[--dest PAGE]\n"
               "       pdfdoc field-add FILE OUT --page N --kind text|check|radio|push|combo|list|signature "
               "--name NAME --rect x1,y1,x2,y2 [--value V] [--items a,b,c] [--caption TEXT] [--size PT] "
               "[--multiline] [--sorted]\n"
               "       pdfdoc fill [--incremental] FILE OUT NAME=VALUE...\n"
               "       pdfdoc flatten FILE OUT\n"
               "       pdfdoc watermark [--password PW] FILE OUT (--text TEXT | --image PICTURE | --rect x1,y1,x2,y2) "
               "[--pages RANGE] [--under] [--at X,Y] [--angle DEG] [--opacity N] [--font NAME] [--size PT] "
               "[--color RRGGBB] [--embed none|full|subset] [--width PT] [--height PT] [--stroke RRGGBB|none] "
               "[--fill RRGGBB|none] [--pen PT]\n"
               "       pdfdoc print [--pages RANGE] [--fit] [--auto-rotate] [--paper NAME] [--landscape] "
               "[--margin MM] [--dpi N] FILE OUT.pdf\n"
               "       pdfdoc export [--dpi N] [--pages RANGE] --format tiff|tiff-pages|jpeg|bmp|svg [--quality N] "
               "[--grey] [--scale N] [--depth N] [--mono] [--prefix P] [--stream] [--skip RANGE] [--stop-after N] "
               "FILE OUTDIR\n"
               "       pdfdoc elements [--page N] [--images DIR] FILE\n"
               "       pdfdoc sign FILE OUT (--store NAME --cert \"SUBJECT [SERIAL]\" | --pfx FILE --pfx-password PW) "
               "[--detached] [--visible PAGE,x1,y1,x2,y2] [--reason R] [--location L]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "draw") {
        std::string password;
        std::vector<std::string> rest;
        for (int i = 2; i < argc; ++i) {
            if (std::string(argv[i]) == "--password" && i + 1 < argc)
                password = argv[++i];
            else
                rest.push_back(argv[i]);
        }
        const int rc = qvtool::RunDrawCommand(password, rest);
        return rc == 2 ? Usage() : rc;
    }
    if (command == "annot-add")
        return qvtool::RunAnnotAdd(argc, argv);
    if (qvtool::IsOpsCommand(command)) {
        const int rc = qvtool::RunOpsCommand(argc, argv);
        return rc == 2 ? Usage() : rc;
    }
    if (command == "field-add") {
        const int rc = qvtool::RunFieldAdd(argc, argv);
        return rc == 2 ? Usage() : rc;
    }
    if (command == "fill") {
        const int rc = qvtool::RunFill(argc, argv);
        return rc == 2 ? Usage() : rc;
    }
    if (command == "sign")
        return qvtool::RunSign(argc, argv);
    if (command == "watermark") {
        std::string pw;
        std::vector<std::string> rest;
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--password" && i + 1 < argc)
                pw = argv[++i];
            else
                rest.push_back(a);
        }
        // Pictures and installed fonts are read through Qt.
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(argc, argv);
        const int rc = qvtool::RunWatermarkCommand(pw, rest);
        return rc == 2 ? Usage() : rc;
    }
    std::string password;
    bool incremental = false, formatted = false, matchCase = false, whole = false;
    int dpi = 72, page = 1, rotate = 0;
    bool dpiGiven = false;
    TPrintOptions print;
    qvtool::TExportOptions exportOptions;
    bool pageGiven = false;
    std::string imageDir;
    std::vector<std::string> flattenNames;
    std::vector<int> flattenNumbers;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--password" && i + 1 < argc)
            password = argv[++i];
        else if (a == "--incremental")
            incremental = true;
        else if (a == "--formatted")
            formatted = true;
        else if (a == "--case")
            matchCase = true;
        else if (a == "--whole")
            whole = true;
        else if (a == "--dpi" && i + 1 < argc) {
            dpi = std::atoi(argv[++i]);
            dpiGiven = true;
        } else if (a == "--pages" && i + 1 < argc)
            print.Pages = argv[++i];
        else if (a == "--fit")
            print.Fit = true;
        else if (a == "--auto-rotate")
            print.AutoRotate = true;
        else if (a == "--paper" && i + 1 < argc)
            print.Paper = argv[++i];
        else if (a == "--landscape")
            print.Landscape = true;
        else if (a == "--margin" && i + 1 < argc)
            print.MarginMM = std::atof(argv[++i]);
        else if (a == "--page" && i + 1 < argc) {
            page = std::atoi(argv[++i]);
            pageGiven = true;
        } else if (a == "--format" && i + 1 < argc)
            exportOptions.Format = argv[++i];
        else if (a == "--quality" && i + 1 < argc)
            exportOptions.Quality = std::atoi(argv[++i]);
        else if (a == "--grey")
            exportOptions.Grey = true;
        else if (a == "--scale" && i + 1 < argc)
            exportOptions.Scale = std::atoi(argv[++i]);
        else if (a == "--depth" && i + 1 < argc)
            exportOptions.Depth = std::atoi(argv[++i]);
        else if (a == "--mono")
            exportOptions.Mono = true;
        else if (a == "--prefix" && i + 1 < argc)
            exportOptions.Prefix = argv[++i];
        else if (a == "--stream")
            exportOptions.Stream = true;
        else if (a == "--skip" && i + 1 < argc)
            exportOptions.Skip = argv[++i];
        else if (a == "--stop-after" && i + 1 < argc)
            exportOptions.StopAfter = std::atoi(argv[++i]);
        else if (a == "--images" && i + 1 < argc)
            imageDir = argv[++i];
        else if (a == "--field" && i + 1 < argc)
            flattenNames.push_back(argv[++i]);
        else if (a == "--field-number" && i + 1 < argc)
            flattenNumbers.push_back(std::atoi(argv[++i]));
        else if (a == "--rotate" && i + 1 < argc)
            rotate = std::atoi(argv[++i]);
        else if (a.size() > 2 && a.rfind("--", 0) == 0)
            return Usage();
        else
            args.push_back(a);
    }
    if (command == "pages" || command == "merge") {
        const int rc = qvtool::RunPageCommand(command, password, args);
        return rc == 2 ? Usage() : rc;
    }
    const bool many = command == "info" || command == "text" || command == "verify";
    const size_t wanted =
        many                                                                                     ? 1
        : command == "elements"                                                                  ? 1
        : command == "save" || command == "search" || command == "render" || command == "print" ||
                command == "export" || command == "flatten"
            ? 2
            : 0;
    if (wanted == 0 || args.size() < wanted || (!many && args.size() != wanted) || dpi < 1 || dpi > 2400)
        return Usage();
    // Only drawing needs a GUI application; without one a run starts much faster.
    std::unique_ptr<QGuiApplication> app;
    if (dpiGiven)
        print.Dpi = dpi;
    if (print.MarginMM < 0 || print.MarginMM > 100)
        return Usage();
    if (command == "export") {
        exportOptions.Pages = print.Pages;
        exportOptions.Dpi = dpiGiven ? dpi : 96;
        if (exportOptions.Format.empty())
            return Usage();
    }
    if (command == "render" || command == "print" || command == "export" || command == "elements") {
        if (!std::getenv("QT_QPA_PLATFORM"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app = std::make_unique<QGuiApplication>(argc, argv);
    }

    bool allOk = true;
    for (size_t f = 0; f < (many ? args.size() : 1); ++f) {
        const std::string& file = args[f];
        std::string line = "{\"file\":" + JsonText(file) + ",\"command\":" + JsonText(command);
        std::string fields;
        bool ok = true;
        std::string error;
        try {
            TqvPDFDocument doc;
            doc.LoadFromFile(file, password);
            if (command == "info") {
                fields = Info(doc);
            } else if (command == "save") {
                doc.SaveToFile(args[1], incremental, false);
                fields = ",\"saved\":true";
            } else if (command == "flatten") {
                const int count = doc.GetFormFieldCount();
                if (flattenNames.empty() && flattenNumbers.empty())
                    doc.FlattenFormFieldsOnPage("");
                for (const std::string& name : flattenNames)
                    doc.FlattenFormFields(AnsiString(name));
                for (int number : flattenNumbers)
                    doc.FlattenFormFields(number);
                const int left = doc.GetFormFieldCount();
                doc.SaveToFile(args[1], false, false);
                fields = ",\"flattened\":" + std::to_string(count - left);
            } else if (command == "text") {
                fields = Text(doc, formatted);
            } else if (command == "verify") {
                fields = doc.GetPDDocument() ? qvtool::SignaturesJson(*doc.GetPDDocument()) : ",\"signatures\":[]";
            } else if (command == "render") {
                fields = Render(doc, page, dpi, rotate, args[1]);
            } else if (command == "print") {
                fields = PrintToFile(doc, print, args[1]);
            } else if (command == "export") {
                fields = qvtool::ExportPages(doc, exportOptions, args[1]);
            } else if (command == "elements") {
                fields = qvtool::ListElements(doc, pageGiven ? page : 0, imageDir);
            } else {
                fields = Search(doc, args[1], matchCase, whole);
            }
        } catch (const std::exception& e) {
            ok = false;
            error = e.what();
            // A file refused for its password or its handler still tells that it is encrypted.
            if (command == "info")
                fields = ",\"encryption\":{\"encrypted\":" +
                         std::string(qvtool::FileIsEncrypted(file, password) ? "true" : "false") + "}";
        }
        qvtool::PrintResultLine(line, ok, error, fields);
        allOk = allOk && ok;
    }
    return allOk ? 0 : 1;
}
