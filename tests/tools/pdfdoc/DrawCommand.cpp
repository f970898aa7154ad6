// pdfdoc draw FILE OUT --page N [--opacity PCT] [--dash] [--color r,g,b] [--under] OP...
// draws onto one page through its canvas and saves OUT; coordinates in points from the page's
// top-left corner as the canvas takes them:
//   line:x1,y1,x2,y2            a line
//   rect:x,y,w,h                a filled and stroked rectangle
//   ellipse:x,y,w,h             the ellipse inside that rectangle
//   polygon:x1,y1,x2,y2,...     a closed, filled polygon
//   text:x,y,SIZE,FONTNAME,TEXT UTF-8 text in any script, shaped, top-left at (x, y)
//   image:x,y,w,h,PICTURE       a picture (BMP as it is; other formats through QImage)
// --opacity applies to strokes and fills, --dash dashes the pen, --color is the pen, brush and
// text colour (default 255,0,0), --under draws under the page's content. Adds "drawn": N and
// "unshown": one {"operation": K, "characters"} per text operation (K counts the OPs from 1) that
// left characters out because no installed font has them.
#include "tests/tools/pdfdoc/DrawCommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "components/qvPDFDoc.h"
#include "core/PDDocument.h"
#include "core/PDModelException.h"
#include "fonts/qvFont.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "tests/tools/JsonText.h"
#include "tests/tools/pdfdoc/Unshown.h"

namespace qvtool {

namespace {

using namespace qv;

struct TDrawOptions {
    int Page = 1;
    int Opacity = 100;
    bool Dash = false;
    bool Under = false;
    TColor Color = RGBToColor(255, 0, 0);
};

std::vector<double> Numbers(const std::string& Text, size_t AtLeast)
{
    std::vector<double> values;
    size_t from = 0;
    while (from <= Text.size()) {
        const size_t at = Text.find(',', from);
        const std::string part = Text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        size_t used = 0;
        values.push_back(std::stod(part, &used));
        if (used != part.size())
            throw std::invalid_argument("not a number: " + part);
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    if (values.size() < AtLeast)
        throw std::invalid_argument("too few numbers: " + Text);
    return values;
}

// The first Count comma-separated fields, then the rest as one field.
std::vector<std::string> Fields(const std::string& Text, size_t Count)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t i = 0; i < Count; ++i) {
        const size_t at = Text.find(',', from);
        if (at == std::string::npos)
            throw std::invalid_argument("too few fields: " + Text);
        parts.push_back(Text.substr(from, at - from));
        from = at + 1;
    }
    parts.push_back(Text.substr(from));
    return parts;
}

Bytes PictureAsBmp(const std::string& File)
{
    std::ifstream in(File, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + File);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return data;
    QImage image;
    if (!image.loadFromData(data.data(), static_cast<int>(data.size())))
        throw std::runtime_error("not a picture: " + File);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
    return Bytes(bmp.begin(), bmp.end());
}

// Draws one operation; a text's characters that no installed font has go into Unshown.
void Draw(TqvPDPage& Page, const TDrawOptions& O, const std::string& Op, WideString& Unshown)
{
    const size_t colon = Op.find(':');
    if (colon == std::string::npos)
        throw std::invalid_argument("bad operation: " + Op);
    const std::string name = Op.substr(0, colon);
    const std::string rest = Op.substr(colon + 1);
    const TPen pen{O.Color, 2, O.Dash ? psDash : psSolid};
    const TBrush brush{O.Color, bsSolid};
    if (name == "line") {
        const auto v = Numbers(rest, 4);
        Page.DrawLine(v[0], v[1], v[2], v[3], &pen, O.Opacity, O.Opacity);
    } else if (name == "rect") {
        const auto v = Numbers(rest, 4);
        Page.DrawRectangle(v[0], v[1], v[0] + v[2], v[1] + v[3], &pen, &brush, O.Opacity, O.Opacity);
    } else if (name == "ellipse") {
        const auto v = Numbers(rest, 4);
        Page.DrawEllipse(v[0] + v[2] / 2, v[1] + v[3] / 2, v[2] / 2, v[3] / 2, &pen, &brush, O.Opacity, O.Opacity);
    } else if (name == "polygon") {
        const auto v = Numbers(rest, 6);
        TPDPoints points;
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            points.push_back({v[i], v[i + 1]});
        Page.DrawPolygon(points, static_cast<int>(points.size()), &pen, &brush, O.Opacity, O.Opacity);
    } else if (name == "text") {
        const auto f = Fields(rest, 4);
        const auto v = Numbers(f[0] + "," + f[1] + "," + f[2], 3);
        TqvFont font(f[3], static_cast<int>(v[2]), {}, O.Color);
        if (O.Opacity != 100)
            Page.SetOpacity(O.Opacity, O.Opacity);
        Page.UniCodeTextOut(Utf8ToWide(f[4]), font, v[0], v[1], wmHorizontal, 0, &Unshown);
    } else if (name == "image") {
        const auto f = Fields(rest, 4);
        const auto v = Numbers(f[0] + "," + f[1] + "," + f[2] + "," + f[3], 4);
        TMemoryStream stream(PictureAsBmp(f[4]));
        if (!Page.InsertImage(v[0], v[1], stream, ofBMP, false, v[2], v[3], 0, iofBMP))
            throw std::runtime_error("the picture could not be read: " + f[4]);
    } else {
        throw std::invalid_argument("unknown operation: " + Op);
    }
}

} // namespace

int RunDrawCommand(const std::string& Password, const std::vector<std::string>& Argv)
{
    TDrawOptions options;
    std::vector<std::string> args;
    for (size_t i = 0; i < Argv.size(); ++i) {
        const std::string& a = Argv[i];
        if (a == "--page" && i + 1 < Argv.size())
            options.Page = std::atoi(Argv[++i].c_str());
        else if (a == "--opacity" && i + 1 < Argv.size())
            options.Opacity = std::atoi(Argv[++i].c_str());
        else if (a == "--dash")
            options.Dash = true;
        else if (a == "--under")
            options.Under = true;
        else if (a == "--color" && i + 1 < Argv.size()) {
            try {
                const auto v = Numbers(Argv[++i], 3);
                options.Color = RGBToColor(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
            } catch (const std::exception&) {
                return 2;
            }
        } else if (a.size() > 2 && a.rfind("--", 0) == 0)
            return 2;
        else
            args.push_back(a);
    }
    if (args.size() < 2 || options.Opacity < 0 || options.Opacity > 100)
        return 2;
    std::string line = "{\"file\":" + JsonText(args[0]) + ",\"command\":\"draw\"";
    std::string fields, error;
    bool ok = true;
    try {
        TqvPDFDocument doc;
        doc.LoadFromFile(args[0], Password);
        TqvPDDocument* facade = doc.GetPDDocument();
        TqvPDPage* page = facade && options.Page >= 1 && options.Page <= doc.GetPageCount()
                              ? facade->GetPage(options.Page)
                              : nullptr;
        if (!page)
            throw EInvalidPageError::Number(options.Page);
        if (options.Under)
            page->SetRenderMode(rmUnderLay);
        std::string unshown;
        for (size_t i = 2; i < args.size(); ++i) {
            WideString left, chars;
            Draw(*page, options, args[i], left);
            AddDistinctCharacters(chars, left);
            if (!chars.empty())
                unshown += std::string(unshown.empty() ? "" : ",") + "{\"operation\":" + std::to_string(i - 1) +
                           ",\"characters\":" + JsonText(WideToUtf8(chars)) + "}";
        }
        fields = ",\"drawn\":" + std::to_string(args.size() - 2) + ",\"unshown\":[" + unshown + "]";
        doc.SaveToFile(args[1], false, false);
        fields += ",\"saved\":true";
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
