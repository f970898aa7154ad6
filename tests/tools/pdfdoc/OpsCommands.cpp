// pdfdoc textout FILE OUT [--pages RANGE] X Y MARKUP
//   the marked-up text through TextOut at (X, Y) points from the top-left corner of every page of
//   the range (every page without --pages), then a save (saved: true)
// pdfdoc replace [--case] [--whole] [--start N] FILE OUT TEXT MARKUP
//   every hit of TEXT covered and MARKUP written in its place, then a save: replaced (hits)
// pdfdoc attachments FILE DIR
//   embedded files and attachment files saved into DIR (never over a file there): saved (the
//   names written, in order)
// pdfdoc xmp FILE OUT --schema pdf|xmp|dc|xmpBJ|xmpRights|xmpTPg NAME VALUE
//   one custom XMP property, then a save (saved: true)
// pdfdoc blank FILE OUT PAGE WIDTH HEIGHT
//   a blank page of WIDTH x HEIGHT points that becomes page PAGE, then a save: pages
// pdfdoc embed-fonts FILE OUT [--font NAME]
//   the installed programs of the TrueType fonts the document only names (or of the one named),
//   then a save: embedded (fonts embedded)
// All take --password PW. One JSON line; "ok": false with the error text when the file cannot be
// loaded or the operation fails.
#include "tests/tools/pdfdoc/OpsCommands.h"

#include <QGuiApplication>

#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

namespace {

using namespace qv;

int Usage()
{
    std::fputs("usage: pdfdoc textout FILE OUT [--pages RANGE] X Y MARKUP\n"
               "       pdfdoc replace [--case] [--whole] [--start N] FILE OUT TEXT MARKUP\n"
               "       pdfdoc attachments FILE DIR\n"
               "       pdfdoc xmp FILE OUT --schema PREFIX NAME VALUE\n"
               "       pdfdoc blank FILE OUT PAGE WIDTH HEIGHT\n"
               "       pdfdoc embed-fonts FILE OUT [--font NAME]\n",
               stderr);
    return 2;
}

const TqvXMPSchema* SchemaNamed(const std::string& Prefix)
{
    for (const TqvXMPSchema& s : kCustomInfoSchemas)
        if (Prefix == s.Prefix)
            return &s;
    return nullptr;
}

} // namespace

bool IsOpsCommand(const std::string& Command)
{
    return Command == "textout" || Command == "replace" || Command == "attachments" || Command == "xmp" ||
           Command == "blank" || Command == "embed-fonts";
}

int RunOpsCommand(int argc, char** argv)
{
    const std::string command = argv[1];
    std::string password, pages, schema, font;
    bool matchCase = false, whole = false;
    int start = 1;
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--password" && more)
            password = argv[++i];
        else if (a == "--pages" && more)
            pages = argv[++i];
        else if (a == "--schema" && more)
            schema = argv[++i];
        else if (a == "--font" && more)
            font = argv[++i];
        else if (a == "--start" && more)
            start = std::atoi(argv[++i]);
        else if (a == "--case")
            matchCase = true;
        else if (a == "--whole")
            whole = true;
        else
            args.push_back(a);
    }
    const size_t wanted = command == "textout" ? 5
                          : command == "replace" ? 4
                          : command == "attachments" ? 2
                          : command == "xmp" ? 4
                          : command == "blank" ? 5
                                               : 2;
    if (args.size() != wanted || (command == "xmp" && !SchemaNamed(schema)))
        return Usage();
    // Text is measured with installed faces and pictures go through Qt.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);

    const std::string line = "{\"file\":" + JsonText(args[0]) + ",\"command\":" + JsonText(command);
    std::string fields, error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(args[0], password);
        if (!doc.GetIsLoaded())
            throw std::runtime_error("not loaded");
        doc.SetMeasurementUnit(muPoints);
        if (command == "attachments") {
            fields = ",\"saved\":[";
            bool first = true;
            for (const AnsiString& name : doc.SaveFileAttachmentTo(args[1])) {
                fields += (first ? "" : ",") + JsonText(name);
                first = false;
            }
            fields += "]";
        } else {
            if (command == "textout") {
                const WideString markup = Utf8ToWide(args[4]);
                const double x = StrToFloatDot(args[2]), y = StrToFloatDot(args[3]);
                if (pages.empty())
                    doc.TextOut(markup, x, y);
                else
                    doc.TextOut(markup, pages, x, y);
            } else if (command == "replace") {
                TqvSearchTypes options;
                if (matchCase && whole)
                    options = {stCaseSensitive, stWholeWord};
                else if (matchCase)
                    options = {stCaseSensitive};
                else if (whole)
                    options = {stWholeWord};
                const int n = doc.SearchAndReplace(Utf8ToWide(args[2]), Utf8ToWide(args[3]), start, options);
                fields = ",\"replaced\":" + std::to_string(n);
            } else if (command == "xmp") {
                doc.AddXMPProperty(*SchemaNamed(schema), args[2], args[3]);
            } else if (command == "blank") {
                doc.InsertBlankPageAt(std::atoi(args[2].c_str()), StrToFloatDot(args[3]), StrToFloatDot(args[4]));
                fields = ",\"pages\":" + std::to_string(doc.GetPageCount());
            } else {
                const int n = font.empty() ? doc.EmbedUsedTrueTypeFonts() : doc.EmbedUsedTrueTypeFonts(font, {});
                fields = ",\"embedded\":" + std::to_string(n);
            }
            doc.SaveToFile(args[1], false, false);
            fields += ",\"saved\":true";
        }
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
