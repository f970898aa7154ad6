/*
 * Tests three kinds of record: document information, viewer preferences and mail settings. The
 * first two are bound to a TqvPDDocument and work through it, so their setters take effect once a
 * document is loaded. Those tests change values, save to a temporary directory with a qpdf check,
 * then compare the result with pdfinfo or mutool and with a second load. The mail record stands
 * alone, and its test is about defaults, copying and ownership of its lists.
 */
#include <gtest/gtest.h>

#include "components/qvCstPDFDoc.h"
#include "core/PDDictionary.h"
#include "core/PDDocInfo.h"
#include "core/PDDocument.h"
#include "core/PDString.h"
#include "platform/base/ConvertError.h"
#include "support/OutlineSupport.h"
#include "support/TestSupport.h"
#include "support/WriterSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr const char* kInfoFile = "files/sample-pdflatex-4-pages.pdf";      // /Info by pdfTeX, no preferences
constexpr const char* kPrefsFile = "files/pdfjs-issue10301.pdf";            // /DisplayDocTitle true

TqvPDSaveFlags Full()
{
    TqvPDSaveFlags flags;
    flags.Full = true;
    return flags;
}

WideString W(const char16_t* Text)
{
    return WideString(Text);
}

// Writes Doc in full and returns the path for outside tools or a reload. The check uses EXPECT
// because a fatal assertion needs a function returning void; the path is thus returned even when
// qpdf complains, with its output in the failure text.
std::string Saved(TqvPDDocument& Doc, const std::string& Name)
{
    const std::string out = MakeTempDir() + "/" + Name;
    Doc.SaveDocument(out, Full());
    std::string check;
    EXPECT_TRUE(QpdfCheckClean(out, "", &check)) << check;
    return out;
}

// One "Key: value" line of pdfinfo's report, value as printed.
std::string PdfInfoField(const std::string& Report, const std::string& Key)
{
    // The leading newline ties the key to the start of a line, so it cannot match in the middle of
    // another value. The report gets one too, or its first line would be missed.
    const std::string head = "\n" + Key + ":";
    const size_t at = ("\n" + Report).find(head);
    if (at == std::string::npos)
        return "<absent>";
    // The position was found in the text with the extra newline, so it is one too high for Report.
    // For "Title: A" the match is at 0 and the head has 7 characters, giving 6, the blank after
    // the colon.
    size_t from = at + head.size() - 1;
    const size_t end = Report.find('\n', from);
    // On a last line without a newline, end is npos and substr runs to the end of the report.
    std::string value = Report.substr(from, end - from);
    // A value of blanks alone becomes empty, since erase then receives npos; that keeps an empty
    // field distinct from "<absent>".
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

} // namespace

TEST(PDFInfo, ReadsAndWritesThroughTheFacade)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"pdfinfo", "qpdf"}));
    TqvPDDocument doc;
    doc.LoadDocument(CorpusFile(kInfoFile));
    TqvPDFInfo info(&doc);
    EXPECT_EQ(Utf8(info.GetCreator()), "TeX");
    EXPECT_EQ(Utf8(info.GetTitle()), "");
    // Our producer is stamped when the information is first reached.
    EXPECT_EQ(Utf8(info.GetProducer()), TqvPDDocInfo::kProducer);
    // Local time as written (+02'00'); the zone is not applied.
    EXPECT_EQ(Utf8(info.GetCreationDate()), "3/4/2022 19:59:45");

    // The page count of the same document drives the all-pages range.
    TqvPageNumbers pages;
    ParsePageRange("", doc.GetPageCount(), pages);
    EXPECT_EQ(pages, (TqvPageNumbers{1, 2, 3, 4}));

    info.SetTitle(W(u"A"));
    // LookUp's result is cast without a type check, so this relies on Title being stored as a
    // string object.
    auto* stored = static_cast<TqvPDString*>(
        static_cast<TqvPDDictionary*>(doc.GetDocInfo()->GetInfoObject())->LookUp("Title"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->IsHexString());
    // GetString answers the hex digits themselves, not decoded text: FEFF is the UTF-16 byte order
    // mark and 0041 the letter A. Even an ASCII title is stored this way, unlike the producer
    // below, which is kept as plain text.
    EXPECT_EQ(stored->GetString(), "FEFF0041");
    EXPECT_EQ(Utf8(info.GetTitle()), "A");

    // The values cover what string encoding can break: letters outside Latin-1, parentheses, which
    // delimit literal strings in PDF, and an emoji that takes two UTF-16 units.
    info.SetAuthor(W(u"Анна Żółć"));
    info.SetSubject(W(u"Units (and) ranges"));
    info.SetKeywords(W(u"pages, 😀"));
    info.SetCreator(W(u"velquor tests"));
    // This comes after the information was first reached, so it replaces the stamped producer and
    // must be what the saved file holds.
    info.SetProducer(W(u"Plain Producer"));
    auto* producer = static_cast<TqvPDString*>(
        static_cast<TqvPDDictionary*>(doc.GetDocInfo()->GetInfoObject())->LookUp("Producer"));
    ASSERT_NE(producer, nullptr);
    EXPECT_FALSE(producer->IsHexString());
    EXPECT_EQ(producer->GetString(), "Plain Producer");
    // Dates are passed in as PDF date strings, while the getters answer them reformatted.
    info.SetCreationDate(W(u"D:20240102030405Z"));
    info.SetModDate(W(u"D:20250607080910Z"));
    const std::string out = Saved(doc, "info.pdf");

    // UTF-8 output lets the accented and Cyrillic text be compared directly with the literals
    // here.
    const std::string report = qvtest::Run("pdfinfo -enc UTF-8 '" + out + "'");
    EXPECT_EQ(PdfInfoField(report, "Title"), "A");
    EXPECT_EQ(PdfInfoField(report, "Author"), "Анна Żółć");
    EXPECT_EQ(PdfInfoField(report, "Subject"), "Units (and) ranges");
    EXPECT_EQ(PdfInfoField(report, "Keywords"), "pages, 😀");
    EXPECT_EQ(PdfInfoField(report, "Creator"), "velquor tests");
    EXPECT_EQ(PdfInfoField(report, "Producer"), "Plain Producer");
    EXPECT_EQ(PdfInfoField(report, "Pages"), "4");
    // ISO output keeps the Z of the stored string, so the expected text does not depend on the
    // machine's time zone.
    const std::string raw = qvtest::Run("pdfinfo -isodates '" + out + "'");
    EXPECT_EQ(PdfInfoField(raw, "CreationDate"), "2024-01-02T03:04:05Z");
    EXPECT_EQ(PdfInfoField(raw, "ModDate"), "2025-06-07T08:09:10Z");

    // Our own reader agrees (its loading stamps the producer again).
    TqvPDDocument back;
    back.LoadDocument(out);
    TqvPDFInfo again(&back);
    EXPECT_EQ(Utf8(again.GetTitle()), "A");
    EXPECT_EQ(Utf8(again.GetAuthor()), "Анна Żółć");
    EXPECT_EQ(Utf8(again.GetKeywords()), "pages, 😀");
    // The stored date is 2 January 2024, 03:04:05, which shows the format: day/month/year, with no
    // zero padding.
    EXPECT_EQ(Utf8(again.GetCreationDate()), "2/1/2024 3:4:5");
}

// The record stays usable when its facade loads another document (or the saved one) again.
TEST(PDFInfo, FollowsTheFacadeAcrossReloads)
{
    QV_REQUIRE_CORPUS();
    TqvPDDocument doc;
    // The record is created before anything is loaded and then used across three loads, so it has
    // to find the information anew through the facade; a pointer kept from an earlier load would
    // not show the later values.
    TqvPDFInfo info(&doc);
    EXPECT_EQ(Utf8(info.GetTitle()), "");  // no document yet
    // With no document the setter has nothing to write to and must return quietly.
    info.SetTitle(W(u"ignored"));
    EXPECT_EQ(Utf8(info.GetXMLMetaData()), "");
    doc.LoadDocument(CorpusFile(kInfoFile));
    info.SetTitle(W(u"First"));
    const std::string out = Saved(doc, "reload.pdf");
    doc.LoadDocument(out);
    EXPECT_EQ(Utf8(info.GetTitle()), "First");
    doc.LoadDocument(CorpusFile(kPrefsFile));
    EXPECT_EQ(Utf8(info.GetAuthor()), "Roey");
    // A record without any facade reads as empty text too.
    TqvPDFInfo unbound;
    EXPECT_EQ(Utf8(unbound.GetProducer()), "");
}

TEST(PDFInfo, XmpPacketAsText)
{
    QV_REQUIRE_CORPUS();
    TqvPDDocument doc;
    doc.LoadDocument(CorpusFile("files/sample-crazyones-pdfa.pdf"));
    TqvPDFInfo info(&doc);
    const std::string xmp = Utf8(info.GetXMLMetaData());
    // Looking for both the opening and the closing tag catches a packet cut short; a failure
    // prints at most its first 200 characters.
    EXPECT_NE(xmp.find("<x:xmpmeta"), std::string::npos) << xmp.substr(0, 200);
    EXPECT_NE(xmp.find("</x:xmpmeta>"), std::string::npos);
}

// The six preferences as letters, upper case when set: Toolbar, Menubar, Window UI, Fit, Center,
// Doc title.
std::string PrefLetters(TqvPDFViewerPreferences& Prefs)
{
    // The order must match the letters below, as the two are paired by index. With just the menu
    // bar and fit window set, the result is "tMwFcd".
    const bool values[] = {Prefs.GetHideToolbar(), Prefs.GetHideMenubar(), Prefs.GetHideWindowUI(),
                           Prefs.GetFitWindow(),   Prefs.GetCenterWindow(), Prefs.GetDisplayDocTitle()};
    std::string letters = "tmwfcd";
    for (size_t i = 0; i < letters.size(); ++i)
        if (values[i])
            letters[i] = static_cast<char>(letters[i] - 'a' + 'A');
    return letters;
}

TEST(PDFViewerPreferences, ReadsAndWritesThroughTheFacade)
{
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(qvtest::RequireTools({"mutool", "qpdf"}));
    // The before and after fields use the PrefLetters form. The change field is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    struct Case {
        const char* file;
        std::string before;
        void (*change)(TqvPDFViewerPreferences&);
        std::vector<std::string> written;  // entries mutool shows in the saved file
        std::string after;
    };
    // In the first case "tmwfcD" becomes "TmWfCd": toolbar, window UI and centering go on and the
    // title goes off. A preference set to false is expected as an explicit false entry in the
    // file, not as a removed key.
    const Case cases[] = {
        {kPrefsFile, "tmwfcD",
         [](TqvPDFViewerPreferences& p) {
             // A clone is bound to the same preferences.
             p.Clone()->SetHideToolbar(true);
             p.SetCenterWindow(true);
             p.SetDisplayDocTitle(false);
             p.SetHideWindowUI(true);
         },
         {"/HideToolbar true", "/CenterWindow true", "/DisplayDocTitle false", "/HideWindowUI true"}, "TmWfCd"},
        // No /ViewerPreferences in the file: the dictionary is made.
        {kInfoFile, "tmwfcd",
         [](TqvPDFViewerPreferences& p) {
             p.SetFitWindow(true);
             p.SetHideMenubar(true);
         },
         {"/FitWindow true", "/HideMenubar true"}, "tMwFcd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TqvPDDocument doc;
        doc.LoadDocument(CorpusFile(c.file));
        TqvPDFViewerPreferences prefs(&doc);
        EXPECT_EQ(PrefLetters(prefs), c.before);
        c.change(prefs);
        // The new state is read through the same record before saving, which separates a setter
        // that fails from a save that loses the value.
        EXPECT_EQ(PrefLetters(prefs), c.after);
        const std::string out = Saved(doc, "prefs.pdf");
        // mutool follows the path from the trailer to the catalog's dictionary, so the entries
        // must be reachable there, not merely present somewhere in the file.
        const std::string shown = qvtest::Run("mutool show '" + out + "' trailer/Root/ViewerPreferences");
        for (const std::string& entry : c.written)
            EXPECT_NE(shown.find(entry), std::string::npos) << entry << "\n" << shown;
        TqvPDDocument back;
        back.LoadDocument(out);
        TqvPDFViewerPreferences again(&back);
        EXPECT_EQ(PrefLetters(again), c.after);
    }
}

TEST(PDFViewerPreferences, UnboundRecordReadsFalse)
{
    TqvPDFViewerPreferences prefs;
    // Setting a preference without a facade is ignored, and so is setting one on a facade with no
    // document; the clone taken below must behave alike.
    prefs.SetFitWindow(true);
    EXPECT_FALSE(prefs.GetFitWindow());
    TqvPDDocument empty;
    TqvPDFViewerPreferences noDocument(&empty);
    noDocument.SetCenterWindow(true);
    EXPECT_FALSE(noDocument.Clone()->GetCenterWindow());
}

TEST(EMailInfo, DefaultsCloneAndAssign)
{
    TqvEMailInfo mail;
    // 25 is the standard SMTP port.
    EXPECT_EQ(mail.GetPort(), 25);
    EXPECT_TRUE(mail.GetAttachments().empty());
    EXPECT_TRUE(mail.GetBody().empty());
    EXPECT_TRUE(mail.GetRecipientList().empty());
    EXPECT_TRUE(mail.GetCCList().empty());
    EXPECT_TRUE(mail.GetBCCList().empty());
    EXPECT_FALSE(mail.GetAuthenticationRequired());
    EXPECT_EQ(mail.GetDate(), 0.0);

    // The text values all differ, so a copy that mixes up two fields shows in the comparisons
    // below.
    mail.SetHost(W(u"smtp.example.org"));
    mail.SetUserID(W(u"me"));
    mail.SetPassword(W(u"secret"));
    mail.SetFromAddress(W(u"me@example.org"));
    mail.SetFromName(W(u"Me"));
    mail.SetReplyTo(W(u"reply@example.org"));
    mail.SetSubject(W(u"Report"));
    mail.SetReceiptRecipient(W(u"receipt@example.org"));
    mail.SetAuthenticationRequired(true);
    mail.SetDate(45000.5);
    mail.SetPort(587);
    TqvStrings given{W(u"a.pdf"), W(u"b.pdf")};
    mail.SetAttachments(given);
    given.push_back(W(u"c.pdf"));  // the caller's list stays the caller's
    // Still two after the caller's vector grew to three, so the setter has to copy.
    EXPECT_EQ(mail.GetAttachments().size(), 2u);
    // GetBody gives access to the record's own list, so appending here changes the mail without a
    // setter.
    mail.GetBody().push_back(W(u"Hello"));
    mail.SetRecipientList({W(u"you@example.org")});
    mail.SetCCList({W(u"cc@example.org")});
    mail.SetBCCList({W(u"bcc@example.org")});

    auto clone = mail.Clone();
    EXPECT_EQ(clone->GetHost(), mail.GetHost());
    EXPECT_EQ(clone->GetUserID(), mail.GetUserID());
    EXPECT_EQ(clone->GetPassword(), mail.GetPassword());
    EXPECT_EQ(clone->GetFromAddress(), mail.GetFromAddress());
    EXPECT_EQ(clone->GetFromName(), mail.GetFromName());
    EXPECT_EQ(clone->GetReplyTo(), mail.GetReplyTo());
    EXPECT_EQ(clone->GetSubject(), mail.GetSubject());
    EXPECT_EQ(clone->GetReceiptRecipient(), mail.GetReceiptRecipient());
    EXPECT_TRUE(clone->GetAuthenticationRequired());
    EXPECT_EQ(clone->GetDate(), 45000.5);
    EXPECT_EQ(clone->GetPort(), 587);
    EXPECT_EQ(clone->GetAttachments(), mail.GetAttachments());
    EXPECT_EQ(clone->GetBody(), mail.GetBody());
    EXPECT_EQ(clone->GetRecipientList(), mail.GetRecipientList());
    EXPECT_EQ(clone->GetCCList(), mail.GetCCList());
    EXPECT_EQ(clone->GetBCCList(), mail.GetBCCList());
    // It owns its own lists.
    clone->GetBody().push_back(W(u"More"));
    // The clone now has two body lines and the original one; shared lists would give two here.
    EXPECT_EQ(mail.GetBody().size(), 1u);

    // Assign replaces the receiving lists rather than appending to them.
    TqvEMailInfo other;
    // Starting with three entries makes appending visible: it would leave five, where two are
    // expected.
    other.SetAttachments({W(u"old.pdf"), W(u"older.pdf"), W(u"oldest.pdf")});
    other.Assign(&mail);
    EXPECT_EQ(other.GetAttachments(), mail.GetAttachments());
    EXPECT_EQ(other.GetPort(), 587);
    // Assigning a record to itself must keep its lists; clearing the target before copying would
    // empty the source as well.
    other.Assign(&other);
    EXPECT_EQ(other.GetAttachments(), mail.GetAttachments());

    // Another class is refused and nothing changes.
    TqvPDFViewerPreferences stranger;
    // Assign accepts pointers to other record classes, so the mismatch is found at run time. Null
    // is refused with the same exception.
    EXPECT_THROW(other.Assign(&stranger), EConvertError);
    EXPECT_THROW(other.Assign(nullptr), EConvertError);
    // Host and attachments still hold the values taken from mail, so the refusal has to come
    // before anything is overwritten.
    EXPECT_EQ(other.GetHost(), W(u"smtp.example.org"));
    EXPECT_EQ(other.GetAttachments().size(), 2u);
}
