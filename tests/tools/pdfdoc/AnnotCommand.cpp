// pdfdoc annot-add FILE OUT --page N --type TYPE --rect x1,y1,x2,y2 [--contents TEXT]
//         [--color r,g,b] [--interior r,g,b] [--opacity PCT] [--points x,y,...] [--file PATH]
//         [--uri URI] [--dest PAGE] [--password PW]
// adds one annotation to page N through the page's annotation creation and saves OUT through the
// document component. TYPE is a /Subtype name (Text, FreeText, Line, Square, Circle, Polygon,
// PolyLine, Highlight, Underline, Squiggly, StrikeOut, Stamp, Caret, Ink, FileAttachment, Link;
// any letter case). Positions are points from the top-left corner of the page as seen (crop box,
// /Rotate applied), as field-add takes them: --rect is left, top, right, bottom; --points the x,y
// pairs of ink, markup, polygon and polyline, or the two end points of a line (the rectangle's
// diagonal without it). Colours are 0..1; --interior fills a square, circle or polygon (they
// fill nothing without it); --opacity is a percentage (100 unless given). --file is the file to attach; --uri or --dest (1-based page)
// gives a link its action. Adds "page", "type" and "annots" (the page's annotation count after).
#include "tests/tools/pdfdoc/AnnotCommand.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/PDAction.h"
#include "authoring/PDCaretAnnot.h"
#include "authoring/PDCircleAnnot.h"
#include "authoring/PDDestination.h"
#include "authoring/PDFileAttachmentAnnot.h"
#include "authoring/PDFreeTextAnnot.h"
#include "authoring/PDInkAnnot.h"
#include "authoring/PDLineAnnot.h"
#include "authoring/PDLinkAnnot.h"
#include "authoring/PDMarkUpAnnot.h"
#include "authoring/PDPolyLineAnnot.h"
#include "authoring/PDPolygonAnnot.h"
#include "authoring/PDRubberStampAnnot.h"
#include "authoring/PDSquareAnnot.h"
#include "authoring/PDTextAnnot.h"
#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "core/Utils/qvMethods.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

namespace {

using namespace qv;

// Returns as many values as the list has items, with no check of the count. Callers that index the
// result must test its size first: RunAnnotAdd insists on four for the rectangle and three for a
// colour, MakeNew wants at least four for a line.
std::vector<double> Numbers(const std::string& Text)
{
    std::vector<double> out;
    for (const AnsiString& item : CommaTextItems(Text))
        out.push_back(StrToFloatDot(item));
    return out;
}

// Shifts only A to Z ('T' - 'A' + 'a' gives 't') and leaves other bytes alone, so the result
// doesn't depend on the locale. S is a copy, so the caller's text keeps its case.
std::string Lower(std::string S)
{
    for (char& c : S)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return S;
}

// The command line as read. An empty string means the option was not given, and Dest 0 means no
// target page. Number lists stay as text until the annotation is built, so a wrong count ends in a
// failed result line and not in the usage text.
struct TOptions {
    std::string File, Out, Type, Rect, Contents, Color, Interior, Points, Attach, Uri, Password;
    int Page = 1;
    int Dest = 0;
    double Opacity = 100;
};

// A new annotation object of the kind, with its kind's own properties set.
std::unique_ptr<TqvPDAnnot> MakeNew(const TOptions& O, TqvPDPage* Page, TqvPDDocument* Doc)
{
    // Only this copy is lowered. O.Type keeps its spelling for the "type" field and the error
    // message.
    const std::string type = Lower(O.Type);
    // Only the line kind reads these parsed numbers; ink, markup, polygon and polyline hand the
    // option's text to their setters as it is.
    const std::vector<double> pts = O.Points.empty() ? std::vector<double>{} : Numbers(O.Points);
    if (type == "text")
        return std::make_unique<TqvPDTextAnnot>();
    if (type == "freetext")
        return std::make_unique<TqvPDFreeTextAnnot>();
    if (type == "caret")
        return std::make_unique<TqvPDCaretAnnot>();
    if (type == "stamp")
        return std::make_unique<TqvPDRubberStampAnnot>();
    if (type == "circle")
        return std::make_unique<TqvPDCircleAnnot>();
    if (type == "square")
        return std::make_unique<TqvPDSquareAnnot>();
    if (type == "ink") {
        auto a = std::make_unique<TqvPDInkAnnot>();
        a->SetInkList(O.Points);
        return a;
    }
    // One class serves all four text markups, so the table gives the kind its constructor needs.
    // The names must be lower case, because they are compared with the lowered type.
    static const std::pair<const char*, TqvMarkUpType> kMarkups[] = {
        {"highlight", maHighlight}, {"underline", maUnderline}, {"squiggly", maSquiggly}, {"strikeout", maStrikeOut}};
    for (const auto& [name, kind] : kMarkups)
        if (type == name) {
            auto a = std::make_unique<TqvPDMarkUpAnnot>(kind);
            a->SetQuadPointsText(AnsiToWide(O.Points));
            return a;
        }
    if (type == "polygon") {
        auto a = std::make_unique<TqvPDPolygonAnnot>();
        a->SetVertices(O.Points);
        return a;
    }
    if (type == "polyline") {
        auto a = std::make_unique<TqvPDPolyLineAnnot>();
        a->SetVertices(O.Points);
        return a;
    }
    if (type == "line") {
        auto a = std::make_unique<TqvPDLineAnnot>();
        // Without --points the list is empty and the ends are left for RunAnnotAdd, which takes
        // them from the rectangle. Numbers after the fourth are ignored.
        if (pts.size() >= 4) {
            a->SetX1(pts[0]);
            a->SetY1(pts[1]);
            a->SetX2(pts[2]);
            a->SetY2(pts[3]);
        }
        return a;
    }
    if (type == "fileattachment") {
        auto a = std::make_unique<TqvPDFileAttachmentAnnot>();
        a->SetFileName(O.Attach);
        // The icon has a colour property of its own, set here in addition to the general SetColor
        // that RunAnnotAdd calls for every kind.
        if (!O.Color.empty()) {
            const std::vector<double> c = Numbers(O.Color);
            TqvPDColorValue color;
            color.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
            // The double bound keeps a short list from being read past its end. RunAnnotAdd checks
            // for exactly three numbers only after this function has returned, so "1,0" gets
            // through here and is refused there.
            for (size_t i = 0; i < 3 && i < c.size(); ++i)
                color.Values[i] = c[i];
            a->SetIconColor(color);
        }
        return a;
    }
    if (type == "link") {
        auto a = std::make_unique<TqvPDLinkAnnot>();
        // --uri wins when --dest is given as well. With neither, the link is created without an
        // action.
        if (!O.Uri.empty()) {
            a->SetAction(std::make_unique<TqvPDURIAction>(O.Uri));
        } else if (O.Dest > 0) {
            // The destination needs the page object and not its number, so a page that can't be
            // found is raised here, before anything is inserted or saved.
            auto* target = Doc->GetPage(O.Dest);
            if (!target)
                throw std::runtime_error("no page " + std::to_string(O.Dest));
            a->SetAction(std::make_unique<TqvPDGoToAction>(
                std::make_unique<TqvPDDestination>(Doc, target, TqvPageDisplayOptions::FitAll, nullptr)));
        }
        (void)Page;
        return a;
    }
    // Null tells RunAnnotAdd that no kind matched, and it raises the error with the type as typed.
    return nullptr;
}

// Returns the status for a bad command line, so that callers can write "return Usage();".
int Usage()
{
    std::fputs("usage: pdfdoc annot-add FILE OUT --page N --type TYPE --rect x1,y1,x2,y2 [--contents TEXT] "
               "[--color r,g,b] [--interior r,g,b] [--opacity PCT] [--points x,y,...] [--file PATH] [--uri URI] [--dest PAGE] "
               "[--password PW]\n",
               stderr);
    return 2;
}

} // namespace

// Works in two stages. Faults in the command line itself end in Usage and status 2; once the
// options are accepted, failures are caught and reported through the JSON result line.
int RunAnnotAdd(int argc, char** argv)
{
    TOptions o;
    std::vector<std::string> args;
    try {
        // Starts at 2 because argv[0] is the program and argv[1] the command name.
        for (int i = 2; i < argc; ++i) {
            const std::string a = argv[i];
            // An option that comes last without its value fails its own test and falls through to
            // the "--" branch, which prints the usage. A value is consumed by ++i, so it may
            // itself begin with dashes.
            const bool more = i + 1 < argc;
            if (a == "--page" && more)
                o.Page = std::stoi(argv[++i]);
            else if (a == "--type" && more)
                o.Type = argv[++i];
            else if (a == "--rect" && more)
                o.Rect = argv[++i];
            else if (a == "--contents" && more)
                o.Contents = argv[++i];
            else if (a == "--color" && more)
                o.Color = argv[++i];
            else if (a == "--interior" && more)
                o.Interior = argv[++i];
            else if (a == "--opacity" && more)
                o.Opacity = std::stod(argv[++i]);
            else if (a == "--points" && more)
                o.Points = argv[++i];
            else if (a == "--file" && more)
                o.Attach = argv[++i];
            else if (a == "--uri" && more)
                o.Uri = argv[++i];
            else if (a == "--dest" && more)
                o.Dest = std::stoi(argv[++i]);
            else if (a == "--password" && more)
                o.Password = argv[++i];
            else if (a.rfind("--", 0) == 0)
                return Usage();
            else
                args.push_back(a);
        }
    } catch (const std::exception&) {
        // std::stoi and std::stod throw when the text doesn't start with a number or the number is
        // out of range.
        return Usage();
    }
    // The type and the rectangle have no usable default, unlike the page (1) and the opacity
    // (100).
    if (args.size() != 2 || o.Type.empty() || o.Rect.empty())
        return Usage();
    o.File = args[0];
    o.Out = args[1];

    // The object is left open here; PrintResultLine gets it together with the outcome and the
    // extra fields.
    std::string line = "{\"file\":" + JsonText(o.File) + ",\"command\":\"annot-add\"";
    std::string fields;
    std::string error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(o.File, o.Password);
        TqvPDDocument* facade = doc.GetPDDocument();
        // The number is checked against the page count before GetPage is called. A missing
        // document object takes the same "no page" path.
        TqvPDPage* page = facade && o.Page >= 1 && o.Page <= doc.GetPageCount() ? facade->GetPage(o.Page) : nullptr;
        if (!page)
            throw std::runtime_error("no page " + std::to_string(o.Page));
        // This pointer keeps ownership to the end of the try block, since InsertAnnotation gets
        // only the raw pointer. The annotation therefore outlives the save, and, being declared
        // after doc, is destroyed before it.
        std::unique_ptr<TqvPDAnnot> annot = MakeNew(o, page, facade);
        if (!annot)
            throw std::runtime_error("unknown annotation type " + o.Type);
        const std::vector<double> r = Numbers(o.Rect);
        if (r.size() != 4)
            throw std::runtime_error("--rect takes four numbers");
        annot->SetRect(TqvPDRect(r[0], r[1], r[2], r[3]));
        // Gives a line without --points the diagonal of its rectangle: --rect 10,20,110,70 draws
        // from (10,20) to (110,70). The name "line" hides the JSON text of the same name only
        // inside this statement.
        if (auto* line = dynamic_cast<TqvPDLineAnnot*>(annot.get()); line && o.Points.empty()) {
            line->SetX1(r[0]);
            line->SetY1(r[1]);
            line->SetX2(r[2]);
            line->SetY2(r[3]);
        }
        annot->SetContents(o.Contents);
        annot->SetOpacity(o.Opacity);
        // Print is the one flag set; by the PDF standard an annotation without it is left out when
        // the page is printed.
        TqvPDAnnotFlags flags{afPrint};
        annot->SetFlags(flags);
        if (!o.Color.empty()) {
            const std::vector<double> c = Numbers(o.Color);
            // Must come before the loop below, which reads three entries unconditionally.
            if (c.size() != 3)
                throw std::runtime_error("--color takes three numbers");
            TqvPDColorValue color;
            color.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
            for (int i = 0; i < 3; ++i)
                color.Values[i] = c[static_cast<size_t>(i)];
            annot->SetColor(color);
        }
        // The three numbers are checked for every type, but only a square, circle or polygon uses
        // the colour.
        if (!o.Interior.empty()) {
            const std::vector<double> c = Numbers(o.Interior);
            if (c.size() != 3)
                throw std::runtime_error("--interior takes three numbers");
            TqvPDColorValue color;
            color.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
            for (int i = 0; i < 3; ++i)
                color.Values[i] = c[static_cast<size_t>(i)];
            // The three classes are tried one by one for their own setters. Each needs both calls:
            // the colour, and the transparent setting turned off.
            if (auto* s = dynamic_cast<TqvPDSquareAnnot*>(annot.get())) {
                s->SetInteriorColor(color);
                s->SetTransparantInterior(false);
            } else if (auto* c2 = dynamic_cast<TqvPDCircleAnnot*>(annot.get())) {
                c2->SetInteriorColor(color);
                c2->SetTransparantInterior(false);
            } else if (auto* p = dynamic_cast<TqvPDPolygonAnnot*>(annot.get())) {
                p->SetInteriorColor(color);
                p->SetTransparantInterior(false);
            }
        }
        // Inserted only after all properties are set, so an error in an option leaves the page
        // without the new annotation.
        page->InsertAnnotation(annot.get());
        // Read after the insertion, so the count includes the new annotation. A page without a
        // list counts as 0.
        const auto* list = page->GetAnnots();
        fields = ",\"page\":" + std::to_string(o.Page) + ",\"type\":" + JsonText(o.Type) +
                 ",\"annots\":" + std::to_string(list ? list->size() : 0);
        // Saving comes last, so no earlier failure reaches OUT.
        doc.SaveToFile(o.Out, false, false);
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
