#include "support/FormSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

namespace qvtest {

std::string QpdfEntryText(const JsonValue& V)
{
    switch (V.kind) {
    case JsonValue::Null: return "<none>";
    case JsonValue::Number: return std::to_string(int(V.number));
    case JsonValue::Array: {
        std::string out;
        for (const JsonValue& item : V.items)
            out += (out.empty() ? "" : "|") + QpdfEntryText(item);
        return out;
    }
    default: return V.text.rfind("u:", 0) == 0 ? V.text.substr(2) : V.text;
    }
}

std::pair<std::string, std::string> QpdfValueAndIndex(const std::string& Pdf, const std::string& Name)
{
    JsonValue form;
    if (!qvtest::QpdfAcroForm(Pdf, form))
        return {"<no form>", "<no form>"};
    const std::map<std::string, JsonValue> objects = qvtest::QpdfObjects(Pdf);
    for (const JsonValue& field : form["fields"].items)
        if (field["fullname"].text == Name) {
            auto it = objects.find("obj:" + field["object"].text);
            if (it != objects.end())
                return {QpdfEntryText(it->second["/V"]), QpdfEntryText(it->second["/I"])};
        }
    return {"<no field>", "<no field>"};
}

bool QpdfAcroForm(const std::string& Path, JsonValue& Form)
{
    std::string json;
    RunCommand("qpdf --json --json-key=acroform '" + Path + "' 2>/dev/null", &json);
    try {
        Form = ParseJson(json)["acroform"];
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

int QpdfUnreachableWidgets(const std::string& Path)
{
    std::string warnings;
    RunCommand("qpdf --json --json-key=acroform '" + Path + "' 2>&1 >/dev/null", &warnings);
    int n = 0;
    for (size_t at = warnings.find("not reachable from /AcroForm"); at != std::string::npos;
         at = warnings.find("not reachable from /AcroForm", at + 1))
        ++n;
    return n;
}

void CopyWithoutNeedAppearances(const std::string& From, const std::string& To)
{
    qv::TqvPDDocument doc;
    doc.LoadDocument(From);
    auto* form = dynamic_cast<qv::TqvPDDictionary*>(doc.GetCatalog()->GetAcroFormField());
    ASSERT_NE(form, nullptr);
    form->Remove("NeedAppearances");
    form->SetIsChanged(true);
    qv::TqvPDSaveFlags flags;
    flags.Full = true;
    doc.SaveDocument(To, flags);
}

int InkIn(const TRaster& Page, const std::vector<double>& Rect, double Inset)
{
    if (Page.Empty() || Rect.size() != 4)
        return -1;
    const int left = int(std::min(Rect[0], Rect[2]) + Inset), right = int(std::max(Rect[0], Rect[2]) - Inset);
    const int top = Page.Height - int(std::max(Rect[1], Rect[3]) - Inset);
    const int bottom = Page.Height - int(std::min(Rect[1], Rect[3]) + Inset);
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::vector<int> p = Page.At(x, y);
            ink += p[0] >= 0 && std::min({p[0], p[1], p[2]}) < 128;
        }
    return ink;
}

namespace {

// The lines of a tool's messages that speak of an error or a font, lower-cased (mutool's
// "warning: ICC support is not available" and the like are no concern of a field's text).
std::string ErrorOrFontLines(const std::string& Messages)
{
    std::string lines, line;
    for (size_t at = 0; at <= Messages.size(); ++at) {
        if (at < Messages.size() && Messages[at] != '\n') {
            line.push_back(char(std::tolower(uint8_t(Messages[at]))));
            continue;
        }
        if (line.find("error") != std::string::npos || line.find("font") != std::string::npos)
            lines += line + "\n";
        line.clear();
    }
    return lines;
}

} // namespace

std::vector<int> ExpectPeersShow(const std::string& Pdf, int Page, const std::vector<double>& Rect,
                                 const std::string& Value)
{
    const std::string page = std::to_string(Page);
    const std::string text = Run("pdftotext -f " + page + " -l " + page + " '" + Pdf + "' -");
    EXPECT_NE(text.find(Value), std::string::npos) << "pdftotext reads\n" << text;
    std::vector<int> inks;
    for (const bool poppler : {true, false}) {
        SCOPED_TRACE(poppler ? "pdftoppm" : "mutool");
        std::string said;
        const TRaster picture = poppler ? RenderWithPdftoppm(Pdf, Page, &said) : RenderWithMutool(Pdf, Page, &said);
        EXPECT_EQ(ErrorOrFontLines(said), "");
        inks.push_back(InkIn(picture, Rect, 3));
        EXPECT_GT(inks.back(), 15);
    }
    return inks;
}

} // namespace qvtest
