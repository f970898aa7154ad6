// pdfdoc watermark FILE OUT (--text TEXT | --image PICTURE | --rect x1,y1,x2,y2) [options]
// draws one watermark onto pages of FILE through the document component and saves OUT.
//   --pages RANGE          the pages ("1,3,5-12"; all when absent)
//   --under                under the page content (text and pictures; shapes always lie over it)
//   --text TEXT            text with the component's variables (<%PageNo%>, <%TotPage%>, ...);
//                          "\n" in TEXT breaks the line
//     --font NAME          face name (Arial), --size PT (48), --color RRGGBB (000000),
//     --embed none|full|subset (full), --angle DEG (0), --opacity N (100)
//   --image PICTURE        a JPEG picture as it is, any other kind Qt reads as a bitmap
//     --width PT, --height PT (0: the picture's pixels at 96 per inch), --angle, --opacity
//   --rect x1,y1,x2,y2     a rectangle in points from the top-left corner
//     --stroke RRGGBB|none (000000), --fill RRGGBB|none (none), --pen PT (1)
//   --at X,Y               top-left corner in points; text and pictures are centred otherwise
// Adds "pages" (the document's page count), "watermarked" (pages drawn on) and "saved".
#include "tests/tools/pdfdoc/WatermarkCommand.h"

#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/qvCstPDFDocWatermarks.h"
#include "components/qvPDFDoc.h"
#include "platform/base/AnsiCodePage.h"
#include "tests/tools/JsonText.h"

namespace qvtool {

namespace {

using namespace qv;

// Splits Text at its commas and converts each part with stod; a malformed part or a wrong number
// of parts throws, so callers may index the result up to Count - 1. "10,20.5" with Count 2 gives
// 10 and 20.5, while "10,20pt" throws because only two characters of "20pt" are used.
std::vector<double> Numbers(const std::string& Text, size_t Count)
{
    std::vector<double> values;
    size_t from = 0;
    // The test is <= so that a comma at the very end still yields a last, empty part, which stod
    // rejects. With < the text "1,2," would pass as two numbers.
    while (from <= Text.size()) {
        const size_t comma = Text.find(',', from);
        const std::string part = Text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        size_t used = 0;
        values.push_back(std::stod(part, &used));
        // stod stops quietly at the first character it cannot use, so the used length must cover
        // the whole part.
        if (used != part.size())
            throw std::invalid_argument("not a number: " + part);
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (values.size() != Count)
        throw std::invalid_argument("expected " + std::to_string(Count) + " numbers: " + Text);
    return values;
}

// "none" becomes clNone; other text is read as base 16 and split into bytes, so "FF8000" gives red
// 255, green 128, blue 0.
TColor ColorOf(const std::string& Text)
{
    if (Text == "none")
        return clNone;
    size_t used = 0;
    const unsigned long rgb = std::stoul(Text, &used, 16);
    // The length is tested as well because a short form such as "FFF" parses completely but would
    // land in the low bytes only.
    if (used != Text.size() || Text.size() != 6)
        throw std::invalid_argument("colour must be RRGGBB or none: " + Text);
    return RGBToColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

// Goes through QString to get UTF-16, so a character beyond U+FFFF takes two units of the result.
WideString Utf8ToWide(const std::string& Text)
{
    const QString s = QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
    return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

// At, Rect and the colours stay text until MakeTemplate parses them, so a malformed one ends as a
// failed run with a JSON line. The numeric fields are converted while the arguments are read,
// where a failed conversion is a bad command line.
struct TOptions {
    std::string File, Out, Pages, Text, Image, Rect, At;
    bool HasPages = false, Under = false;
    std::string Font = "Arial", Embed = "full", Color = "000000", Stroke = "000000", Fill = "none";
    double Size = 48, Width = 0, Height = 0, Pen = 1;
    int Angle = 0, Opacity = 100;
};

// Expects exactly one of Text, Image and Rect to be filled; the caller checks this, and the
// rectangle is what remains when the other two are empty. Throws on values it cannot use.
std::unique_ptr<TqvWatermarkTemplate> MakeTemplate(const TOptions& O)
{
    std::vector<double> at;
    if (!O.At.empty())
        at = Numbers(O.At, 2);
    // Shared by text and pictures. The rectangle does not use it, since its two corners already
    // fix its place.
    auto place = [&](TqvCustomWatermarkTemplate& T) {
        T.SetOverlay(!O.Under);
        T.SetAngle(O.Angle);
        if (at.empty()) {
            T.SetHorizPos(qvCstPDFDoc::hpCenter);
            T.SetVertPos(qvCstPDFDoc::vpMiddle);
        } else {
            T.SetX(at[0]);
            T.SetY(at[1]);
        }
    };
    if (!O.Text.empty()) {
        auto t = std::make_unique<TqvTextWatermarkTemplate>();
        place(*t);
        WideString text = Utf8ToWide(O.Text);
        // Each backslash and n typed in TEXT shrink to one line feed, so the size is read again on
        // every pass. Testing i + 1 keeps the look at the second character inside the string.
        for (size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == u'\\' && text[i + 1] == u'n')
                text.replace(i, 2, u"\n");
        t->SetText(text);
        t->GetFont().Name = O.Font;
        t->GetFont().Size = O.Size;
        t->GetFont().Color = ColorOf(O.Color);
        t->SetOpacityStroke(O.Opacity);
        // "none" makes no call and leaves the template's initial embedding setting; an unknown
        // word throws.
        if (O.Embed == "full")
            t->SetEmbedTrueTypeFonts(qvCstPDFDoc::tfeFull);
        else if (O.Embed == "subset")
            t->SetEmbedTrueTypeFonts(qvCstPDFDoc::tfeSubset);
        else if (O.Embed != "none")
            throw std::invalid_argument("--embed takes none, full or subset");
        return t;
    }
    if (!O.Image.empty()) {
        QImageReader reader(QString::fromStdString(O.Image));
        // Asked before read(), while the reader still stands at the start of the picture.
        const QByteArray format = reader.format();
        TqvPicture picture;
        picture.Image = reader.read();
        // QImageReader reports failure by a null image, not by an exception, so it is turned into
        // one here.
        if (picture.Image.isNull())
            throw std::runtime_error("cannot read the picture " + O.Image);
        picture.Kind = format == "jpeg" || format == "jpg" ? TqvPicture::pkJPEG : TqvPicture::pkBitmap;
        auto t = std::make_unique<TqvImageWatermarkTemplate>();
        place(*t);
        t->SetImage(picture);
        t->SetWidth(O.Width);
        t->SetHeight(O.Height);
        t->SetOpacityFill(O.Opacity);
        return t;
    }
    const std::vector<double> r = Numbers(O.Rect, 4);
    auto t = std::make_unique<TqvRectangleWatermarkTemplate>();
    t->SetInitialPoint(TqvPoint{r[0], r[1]});
    t->SetEndPoint(TqvPoint{r[2], r[3]});
    t->SetStrokeColor(ColorOf(O.Stroke));
    t->SetFillcolor(ColorOf(O.Fill));
    t->SetPenWidth(O.Pen);
    t->SetOpacityStroke(O.Opacity);
    t->SetOpacityFill(O.Opacity);
    return t;
}

} // namespace

// Runs in two stages: argument errors return 2 before anything is printed, and later failures are
// caught and reported through PrintResultLine. The caller has already taken --password out of
// Args.
int RunWatermarkCommand(const std::string& Password, const std::vector<std::string>& Args)
{
    TOptions o;
    std::vector<std::string> files;
    try {
        for (size_t i = 0; i < Args.size(); ++i) {
            const std::string& a = Args[i];
            // An option in last place has no value and is refused below, which keeps every ++i in
            // the chain within Args. The value itself is taken as it comes, even if it begins with
            // dashes.
            const bool more = i + 1 < Args.size();
            if (a == "--under")
                o.Under = true;
            else if (!more && a.rfind("--", 0) == 0)
                return 2;
            else if (a == "--pages") {
                o.Pages = Args[++i];
                // Kept apart from the text so that an empty RANGE still counts as given.
                o.HasPages = true;
            } else if (a == "--text")
                o.Text = Args[++i];
            else if (a == "--image")
                o.Image = Args[++i];
            else if (a == "--rect")
                o.Rect = Args[++i];
            else if (a == "--at")
                o.At = Args[++i];
            else if (a == "--font")
                o.Font = Args[++i];
            else if (a == "--embed")
                o.Embed = Args[++i];
            else if (a == "--color")
                o.Color = Args[++i];
            else if (a == "--stroke")
                o.Stroke = Args[++i];
            else if (a == "--fill")
                o.Fill = Args[++i];
            else if (a == "--size")
                o.Size = std::stod(Args[++i]);
            else if (a == "--width")
                o.Width = std::stod(Args[++i]);
            else if (a == "--height")
                o.Height = std::stod(Args[++i]);
            else if (a == "--pen")
                o.Pen = std::stod(Args[++i]);
            else if (a == "--angle")
                o.Angle = std::stoi(Args[++i]);
            else if (a == "--opacity")
                o.Opacity = std::stoi(Args[++i]);
            else if (a.size() > 2 && a.rfind("--", 0) == 0)
                return 2;
            else
                files.push_back(a);
        }
    } catch (const std::exception&) {
        // stod and stoi throw for text that is no number and for values out of range.
        return 2;
    }
    // Only non-empty values count, so --text with an empty string chooses no kind and is refused.
    const int kinds = int(!o.Text.empty()) + int(!o.Image.empty()) + int(!o.Rect.empty());
    if (files.size() != 2 || kinds != 1)
        return 2;
    o.File = files[0];
    o.Out = files[1];

    std::string line = "{\"file\":" + JsonText(o.File) + ",\"command\":\"watermark\"";
    // Filled step by step: if the save throws, the page counts are already here but "saved" is
    // not.
    std::string fields;
    std::string error;
    bool ok = true;
    try {
        // Built before the document is loaded, so a bad colour, rectangle or picture fails without
        // touching FILE or OUT.
        const std::unique_ptr<TqvWatermarkTemplate> wm = MakeTemplate(o);
        TqvPDFDocument doc;
        doc.SetMeasurementUnit(muPoints);
        doc.LoadFromFile(o.File, Password);
        TqvPageNumbers list;
        // The list serves only the "watermarked" count; the drawing gets the range text itself.
        // "1,3,5-12" in a document of 12 pages counts 10.
        ParsePageRange(o.Pages, doc.GetPageCount(), list);
        if (o.HasPages)
            doc.InsertWatermark(*wm, o.Pages);
        else
            doc.InsertWatermark(*wm);
        fields += ",\"pages\":" + std::to_string(doc.GetPageCount()) +
                  ",\"watermarked\":" + std::to_string(list.size());
        // Saving comes last, so an exception in an earlier step leaves OUT unwritten. The first
        // false asks for a full save, not an incremental one.
        doc.SaveToFile(o.Out, false, false);
        fields += ",\"saved\":true";
    } catch (const std::exception& e) {
        ok = false;
        error = e.what();
    }
    return PrintResultLine(line, ok, error, fields);
}

} // namespace qvtool
