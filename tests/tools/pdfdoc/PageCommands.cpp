// pdfdoc pages FILE OUT OP...   applies the page operations in order and saves OUT:
//   delete:RANGE                 deletes the named pages
//   move:FROM:TO                 page FROM becomes page TO (both pages of the document)
//   rotate:RANGE:DEG             sets the rotation (0, 90, 180, 270)
//   blank:AT                     a blank page (the size of page AT, else Letter) after page AT
//   insert:AT:OTHER.pdf[:RANGE]  pages of another file after page AT (0: in front)
//   extract:RANGE                the document becomes copies of the named pages
//   crop:RANGE:x1,y1,x2,y2       crop box in points, as the box array holds it
// pdfdoc merge OUT IN...         the files one after another, bookmarks too
// Both add "pages" (the result's page count); merge adds "bookmarks" (titles depth first).
#include "tests/tools/pdfdoc/PageCommands.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

namespace {

using namespace qv;

std::vector<std::string> Split(const std::string& Text, char Sep)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t at = Text.find(Sep, from);
        parts.push_back(Text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

int ToInt(const std::string& Text)
{
    size_t used = 0;
    const int value = std::stoi(Text, &used);
    if (used != Text.size())
        throw std::invalid_argument("not a number: " + Text);
    return value;
}

TqvRotationAngle AngleOf(int Degrees)
{
    switch (((Degrees % 360) + 360) % 360) {
    case 90: return raCW90;
    case 180: return raCW180;
    case 270: return raCW270;
    case 0: return ra0;
    }
    throw std::invalid_argument("rotation must be a multiple of 90");
}

void AddBlank(TqvCustomPDFDocument& Doc, int At)
{
    TqvPDDocument* facade = Doc.GetPDDocument();
    if (!facade || At < 0 || At > Doc.GetPageCount())
        throw EInvalidPageError::Number(At);
    TqvPDRect box(0, 0, 612, 792);
    const int model = At >= 1 ? At : 1;
    if (model <= Doc.GetPageCount())
        if (const TqvPDRect* media = facade->GetPage(model)->GetMediabox())
            box.SetValues(media->GetLeft(), media->GetTop(), media->GetRight(), media->GetBottom());
    // The model's number is the place the new page takes.
    facade->CreatePage(At + 1, box);
}

void Apply(std::unique_ptr<TqvPDFDocument>& Doc, const std::string& Op)
{
    const size_t colon = Op.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("bad operation: " + Op);
    const std::string name = Op.substr(0, colon);
    const std::string rest = Op.substr(colon + 1);
    if (name == "delete") {
        Doc->DeletePages(rest);
    } else if (name == "move") {
        const auto p = Split(rest, ':');
        if (p.size() != 2)
            throw std::invalid_argument("bad operation: " + Op);
        // The component moves nothing for a page it does not have; the caller hears of it.
        const int from = ToInt(p[0]), to = ToInt(p[1]);
        for (const int page : {from, to})
            if (page < 1 || page > Doc->GetPageCount())
                throw EInvalidPageError::Number(page);
        Doc->MovePage(from, to);
    } else if (name == "rotate") {
        const size_t at = rest.rfind(':');
        if (at == std::string::npos)
            throw std::invalid_argument("bad operation: " + Op);
        Doc->RotatePages(rest.substr(0, at), AngleOf(ToInt(rest.substr(at + 1))));
    } else if (name == "blank") {
        AddBlank(*Doc, ToInt(rest));
    } else if (name == "insert") {
        const size_t at = rest.find(':');
        if (at == std::string::npos)
            throw std::invalid_argument("bad operation: " + Op);
        const int after = ToInt(rest.substr(0, at));
        std::string file = rest.substr(at + 1);
        std::string range;
        // A range follows the file name's ".pdf" after a colon.
        const size_t last = file.rfind(':');
        if (last != std::string::npos && last >= 4) {
            std::string ext = file.substr(last - 4, 4);
            for (char& c : ext)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ext == ".pdf") {
                range = file.substr(last + 1);
                file.resize(last);
            }
        }
        if (after < 0 || after > Doc->GetPageCount())
            throw EInvalidPageError::Number(after);
        Doc->InsertPagesFrom(file, range, after);
    } else if (name == "extract") {
        auto extracted = std::make_unique<TqvPDFDocument>();
        Doc->ExtractPagesTo(*extracted, rest);
        Doc = std::move(extracted);
    } else if (name == "crop") {
        const size_t at = rest.rfind(':');
        const auto v = Split(at == std::string::npos ? std::string() : rest.substr(at + 1), ',');
        if (v.size() != 4)
            throw std::invalid_argument("bad operation: " + Op);
        Doc->SetMeasurementUnit(muPoints);
        TqvRect box;
        box.Left = std::stod(v[0]);
        box.Top = std::stod(v[1]);
        box.Right = std::stod(v[2]);
        box.Bottom = std::stod(v[3]);
        Doc->SetPageCropBox(rest.substr(0, at), box);
    } else {
        throw std::invalid_argument("unknown operation: " + Op);
    }
}

std::string Titles(TqvCustomPDFDocument& Doc)
{
    std::string out = "[";
    const TqvStrings lines = Doc.GetBookMarkAsString();
    // The lone blank entry means there are none.
    if (!(lines.size() == 1 && lines.front() == u" "))
        for (size_t i = 0; i < lines.size(); ++i)
            out += (i ? "," : "") + JsonText(WideToUtf8(lines[i]));
    return out + "]";
}

} // namespace

int RunPageCommand(const std::string& Command, const std::string& Password, const std::vector<std::string>& Args)
{
    const bool pages = Command == "pages";
    if (Args.size() < (pages ? 2u : 1u))
        return 2;
    const std::string& file = pages ? Args[0] : Args[0];
    std::string line = "{\"file\":" + JsonText(file) + ",\"command\":" + JsonText(Command);
    std::string fields;
    std::string error;
    bool ok = true;
    try {
        auto doc = std::make_unique<TqvPDFDocument>();
        if (pages) {
            doc->LoadFromFile(Args[0], Password);
            for (size_t i = 2; i < Args.size(); ++i)
                Apply(doc, Args[i]);
        } else {
            doc->SetMergeOptions(static_cast<uint8_t>(1u << moIncludeOutlines));
            doc->MergeDocs(std::vector<AnsiString>(Args.begin() + 1, Args.end()));
            fields += ",\"bookmarks\":" + Titles(*doc);
        }
        fields += ",\"pages\":" + std::to_string(doc->GetPageCount());
        doc->SaveToFile(pages ? Args[1] : Args[0], false, false);
        fields += ",\"saved\":true";
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
