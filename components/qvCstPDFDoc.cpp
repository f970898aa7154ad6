#include "components/qvCstPDFDoc.h"

#include <string_view>

#include "core/PDDocInfo.h"
#include "core/PDDocument.h"
#include "core/PDViewerPreference.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/ConvertError.h"

namespace qv {

// ---- Measurement units ----

namespace {

// Millimetres to points as the components have always used it (not 72 / 25.4).
constexpr double kPointsPerMM = 2.83464;

} // namespace

double ConvertToPoints(TqvMeasurementUnit Unit, double Value)
{
    switch (Unit) {
    case muPixels: return Value / 96.0 * 72.0;
    case muPoints: return Value;
    case muInches: return Value * 72.0;
    case muMM: return Value * kPointsPerMM;
    case muTwips: return Value * 0.05;
    }
    return Value;
}

double ConvertFromPoints(TqvMeasurementUnit Unit, double Value)
{
    switch (Unit) {
    case muPixels: return PointsToPixels(Value);
    case muPoints: return Value;
    case muInches: return Value / 72.0;
    case muMM: return Value / kPointsPerMM;
    case muTwips: return Value / 0.05;
    }
    return Value;
}

// ---- Page ranges ----

EInvalidPageError EInvalidPageError::Range(const AnsiString& Text)
{
    return EInvalidPageError("Invalid page range (" + Text + ")");
}

EInvalidPageError EInvalidPageError::Number(int Page)
{
    return EInvalidPageError("Invalid page number (" + std::to_string(Page) + ")");
}

namespace {

bool IsBlank(char C)
{
    return C >= 1 && C <= ' ';
}

// Splits like a comma-text string list: commas and runs of blanks separate entries, a double
// quote starts an entry running to the matching quote ("" inside is one quote), a comma ending
// the text adds an empty entry. A NUL byte ends the text.
std::vector<AnsiString> SplitCommaText(std::string_view Text)
{
    if (const size_t nul = Text.find('\0'); nul != std::string_view::npos)
        Text = Text.substr(0, nul);
    std::vector<AnsiString> entries;
    size_t p = 0;
    const size_t n = Text.size();
    while (p < n && IsBlank(Text[p]))
        ++p;
    while (p < n) {
        AnsiString entry;
        if (Text[p] == '"') {
            ++p;
            while (p < n) {
                if (Text[p] == '"') {
                    if (p + 1 < n && Text[p + 1] == '"') {
                        entry += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                entry += Text[p++];
            }
        } else {
            const size_t start = p;
            while (p < n && !IsBlank(Text[p]) && Text[p] != ',')
                ++p;
            entry.assign(Text.substr(start, p - start));
        }
        entries.push_back(std::move(entry));
        while (p < n && IsBlank(Text[p]))
            ++p;
        if (p < n && Text[p] == ',') {
            if (p + 1 == n)
                entries.emplace_back();
            do
                ++p;
            while (p < n && IsBlank(Text[p]));
        }
    }
    return entries;
}

AnsiString TrimControls(const AnsiString& Text)
{
    size_t first = 0;
    size_t last = Text.size();
    while (first < last && static_cast<unsigned char>(Text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ')
        --last;
    return Text.substr(first, last - first);
}

} // namespace

void ParsePageRange(const AnsiString& PageRange, int PageCount, TqvPageNumbers& Pages)
{
    const AnsiString range = PageRange.empty() ? "1-" + std::to_string(PageCount) : PageRange;
    TqvPageNumbers result;
    for (const AnsiString& entry : SplitCommaText(range)) {
        const size_t dash = entry.find('-');
        if (dash == AnsiString::npos) {
            int page = 0;
            if (!TryParseInteger(entry, page))
                throw EInvalidPageError::Range(range);
            if (page < 1 || page > PageCount)
                throw EInvalidPageError::Number(page);
            if (result.size() >= kMaxPageRangeNumbers)
                throw EInvalidPageError::Range(entry);
            result.push_back(page);
            continue;
        }
        AnsiString firstText = TrimControls(entry.substr(0, dash));
        AnsiString lastText = TrimControls(entry.substr(dash + 1));
        if (firstText.empty())
            firstText = "1";
        if (lastText.empty())
            lastText = std::to_string(PageCount);
        int first = 0;
        int last = 0;
        if (!TryParseInteger(firstText, first) || !TryParseInteger(lastText, last))
            throw EInvalidPageError::Range(range);
        if (first < 1 || last < first || last > PageCount)
            throw EInvalidPageError::Range(entry);
        // Checked before growing, so a range of billions of pages costs nothing.
        const size_t count = static_cast<size_t>(last - first) + 1;
        if (count > kMaxPageRangeNumbers - result.size())
            throw EInvalidPageError::Range(entry);
        for (int page = first;; ++page) {
            result.push_back(page);
            if (page == last)
                break;
        }
    }
    if (!result.empty())
        Pages = std::move(result);
}

// ---- Document information ----

TqvPDDocInfo* TqvPDFInfo::Info() const
{
    return FDocument ? FDocument->GetDocInfo() : nullptr;
}

namespace {

WideString Widen(const AnsiString& Ascii)
{
    return WideString(Ascii.begin(), Ascii.end());
}

} // namespace

#define QV_INFO_TEXT(Name, Getter, Setter, Convert)                 \
    WideString TqvPDFInfo::Get##Name()                              \
    {                                                               \
        TqvPDDocInfo* info = Info();                                \
        return info ? info->Getter() : WideString();                \
    }                                                               \
    void TqvPDFInfo::Set##Name(const WideString& Value)             \
    {                                                               \
        if (TqvPDDocInfo* info = Info())                            \
            info->Setter(Convert(Value));                           \
    }

namespace {

WideString AsUTF16Hex(const WideString& Value)
{
    return Widen(WideToUTF16Hex(Value));
}

const WideString& Unchanged(const WideString& Value)
{
    return Value;
}

} // namespace

QV_INFO_TEXT(Title, GetTitle, SetTitle, AsUTF16Hex)
QV_INFO_TEXT(Author, GetAuthor, SetAuthor, AsUTF16Hex)
QV_INFO_TEXT(Subject, GetSubject, SetSubject, AsUTF16Hex)
QV_INFO_TEXT(Keywords, GetKeyword, SetKeyword, AsUTF16Hex)
QV_INFO_TEXT(Creator, GetCreator, SetCreator, AsUTF16Hex)
QV_INFO_TEXT(Producer, GetProducer, SetProducer, Unchanged)
QV_INFO_TEXT(CreationDate, GetCreateDate, SetCreateDate, Unchanged)
QV_INFO_TEXT(ModDate, GetModeDate, SetModeDate, Unchanged)

#undef QV_INFO_TEXT

WideString TqvPDFInfo::GetXMLMetaData()
{
    TqvPDDocInfo* info = Info();
    return info ? info->GetXMLMetaData() : WideString();
}

// ---- E-mail settings ----

void TqvEMailInfo::Assign(const TqvObject* Source)
{
    const auto* other = dynamic_cast<const TqvEMailInfo*>(Source);
    if (other == nullptr)
        throw EConvertError(Source ? "Cannot assign an object of another class to a TqvEMailInfo"
                                   : "Cannot assign a nil to a TqvEMailInfo");
    if (other == this)
        return;
    FHost = other->FHost;
    FUserID = other->FUserID;
    FPassword = other->FPassword;
    FAttachments = other->FAttachments;
    FBody = other->FBody;
    FDate = other->FDate;
    FFromAddress = other->FFromAddress;
    FFromName = other->FFromName;
    FReplyTo = other->FReplyTo;
    FSubject = other->FSubject;
    FRecipientList = other->FRecipientList;
    FReceiptRecipient = other->FReceiptRecipient;
    FCCList = other->FCCList;
    FBCCList = other->FBCCList;
    FAuthenticationRequired = other->FAuthenticationRequired;
    FPort = other->FPort;
}

std::unique_ptr<TqvEMailInfo> TqvEMailInfo::Clone() const
{
    auto copy = std::make_unique<TqvEMailInfo>();
    copy->Assign(this);
    return copy;
}

// ---- Viewer preferences ----

std::unique_ptr<TqvPDFViewerPreferences> TqvPDFViewerPreferences::Clone() const
{
    return std::make_unique<TqvPDFViewerPreferences>(FDocument);
}

TqvPDViewerPref* TqvPDFViewerPreferences::Prefs() const
{
    return FDocument ? FDocument->GetViewerPref() : nullptr;
}

#define QV_VIEWER_PREF(Name, Getter, Setter)                 \
    bool TqvPDFViewerPreferences::Get##Name()                \
    {                                                        \
        TqvPDViewerPref* prefs = Prefs();                    \
        return prefs != nullptr && prefs->Getter();          \
    }                                                        \
    void TqvPDFViewerPreferences::Set##Name(bool Value)      \
    {                                                        \
        if (TqvPDViewerPref* prefs = Prefs())                \
            prefs->Setter(Value);                            \
    }

QV_VIEWER_PREF(HideToolbar, GetHideToolBar, SetHideToolBar)
QV_VIEWER_PREF(HideMenubar, GetHideMenuBar, SetHideMenuBar)
QV_VIEWER_PREF(HideWindowUI, GetHideWindowUI, SetHideWindowUI)
QV_VIEWER_PREF(FitWindow, GetFitWindow, SetFitWindow)
QV_VIEWER_PREF(CenterWindow, GetCenterWindow, SetCenterWindow)
QV_VIEWER_PREF(DisplayDocTitle, GetDisplayDocTitle, SetDisplayDocTitle)

#undef QV_VIEWER_PREF

} // namespace qv
