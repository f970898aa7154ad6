/*
 * Checks how a document's information dictionary is read and written through TqvPDDocInfo, and how
 * TqvPDDate splits and formats dates. InfoDoc builds a fake document with chosen raw entries. A
 * test constructs TqvPDDocInfo over it, which already changes the dictionary by stamping Producer,
 * then compares the getters' text with the stored bytes. Setters write into that same dictionary,
 * so a second TqvPDDocInfo over it shows what really reached storage. One test goes further and
 * writes a whole file for pdfinfo to read.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/PDDate.h"
#include "core/PDDictionary.h"
#include "core/PDDocInfo.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"
#include "support/OutlineSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// A document whose information dictionary holds Entries (key, bytes, hex).
struct InfoDoc {
    struct Entry {
        const char* key;
        // A std::string rather than a C string, because UTF-16 values can contain zero bytes.
        std::string value;
        // When true, value holds hex digits, not the bytes they stand for: "48656C6C6F" reads as
        // "Hello".
        bool hex = false;
    };
    explicit InfoDoc(const std::vector<Entry>& Entries) : catalog(&doc, doc.Catalog)
    {
        info = doc.NewDict();
        for (const Entry& e : Entries)
            info->Add(e.key, std::make_unique<TqvPDString>(e.value, e.hex));
        doc.Objects.Info = info;
    }
    // The cast is unchecked and a missing key gives null, so ask only for entries that exist and
    // are strings.
    TqvPDString* Stored(const char* Key) { return static_cast<TqvPDString*>(info->LookUp(Key)); }

    // Must stay declared before catalog, whose initializer uses both the address of doc and
    // doc.Catalog.
    TFakeFacade doc{1};
    TqvPDDictionary* info = nullptr;
    TFakePage catalog;
};

} // namespace

TEST(PDDocInfo, MakingItStampsTheProducer)
{
    InfoDoc d({InfoDoc::Entry{"Producer", "Some Writer 1.0"}});
    TqvPDDocInfo info(&d.doc, &d.catalog);
    EXPECT_EQ(Utf8(info.GetProducer()), TqvPDDocInfo::kProducer);
    EXPECT_FALSE(d.Stored("Producer")->IsHexString());
    EXPECT_EQ(d.Stored("Producer")->GetString(), TqvPDDocInfo::kProducer);
    // The object works on the document's own dictionary, not on a copy, which is why Stored() sees
    // its changes.
    EXPECT_EQ(info.GetInfoObject(), d.info);
}

TEST(PDDocInfo, EntriesReadAsTextStrings)
{
    InfoDoc d({{"Author", std::string("\xFE\xFF\x04\x10\x04\x3D\x04\x3D\x04\x30", 10)},  // UTF-16 literal
               {"Title", "FEFF00C40072006700650072", true},                                   // UTF-16 hex
               {"Subject", "\x80 caf\xE9 \x8D\x8E"},                                          // PDFDocEncoding
               {"Keywords", "48656C6C6F", true},                                              // hex bytes
               {"Creator", "Plain (creator)"}});
    TqvPDDocInfo info(&d.doc, &d.catalog);
    EXPECT_EQ(Utf8(info.GetAuthor()), "Анна");
    EXPECT_EQ(Utf8(info.GetTitle()), "Ärger");
    // Bytes 80, 8D and 8E become the bullet and the curly double quotes, while E9 is é as in
    // Latin-1.
    EXPECT_EQ(Utf8(info.GetSubject()), "\u2022 caf\u00e9 \u201c\u201d");
    EXPECT_EQ(Utf8(info.GetKeyword()), "Hello");
    EXPECT_EQ(Utf8(info.GetCreator()), "Plain (creator)");

    WideString value = u"kept";
    // An unknown key leaves the caller's variable untouched instead of clearing it.
    info.GetInfo("Unknown", value);
    EXPECT_EQ(value, u"kept");
    info.GetInfo("Author", value);
    EXPECT_EQ(Utf8(value), "Анна");
    // Setting an unknown key adds no entry.
    info.SetDocInfo("Unknown", u"FEFF0041");
    EXPECT_EQ(d.info->LookUp("Unknown"), nullptr);
}

TEST(PDDocInfo, SettersWriteHexAndLiteralStrings)
{
    InfoDoc d({InfoDoc::Entry{"Title", "Old"}});
    TqvPDDocInfo info(&d.doc, &d.catalog);
    // The title setter takes hex digits: FEFF is the byte order mark, 0041 is A and 0042 is B.
    // GetString gives the digits back, GetTitle the decoded text.
    info.SetTitle(u"FEFF00410042");
    EXPECT_TRUE(d.Stored("Title")->IsHexString());
    EXPECT_EQ(d.Stored("Title")->GetString(), "FEFF00410042");
    EXPECT_EQ(info.GetTitle(), u"AB");

    // Text given where hex digits belong is written as the hex of that text, never as broken hex.
    info.SetDocInfo("Author", u"Zoë Ωmega");
    EXPECT_EQ(d.Stored("Author")->GetString(), WideToUTF16Hex(u"Zoë Ωmega"));
    EXPECT_EQ(info.GetAuthor(), u"Zoë Ωmega");

    // Literal entries keep characters outside PDFDocEncoding as UTF-16.
    info.SetProducer(u"Writer → 2");
    // The arrow has no PDFDocEncoding byte, so the whole value switches to UTF-16 with its byte
    // order mark. "Writer café" below fits, and é is stored as the single byte E9.
    EXPECT_EQ(d.Stored("Producer")->GetBytes().substr(0, 2), "\xFE\xFF");
    EXPECT_EQ(d.Stored("Producer")->GetText(), u"Writer → 2");
    info.SetProducer(u"Writer café");
    EXPECT_EQ(d.Stored("Producer")->GetBytes(), "Writer caf\xE9");

    TqvPDDocInfo again(&d.doc, &d.catalog);
    EXPECT_EQ(again.GetAuthor(), u"Zoë Ωmega");
    EXPECT_EQ(again.GetTitle(), u"AB");
}

TEST(PDDocInfo, DatesReadByFieldsAndWrittenBack)
{
    // The second value has an explicit length of 18, two mark bytes plus eight two-byte
    // characters, since its zero bytes would otherwise end it. Its literal is split so that a hex
    // escape cannot swallow a following digit or the D.
    InfoDoc d({{"CreationDate", "D:20000809153000+02'00'"},
               {"ModDate", std::string("\xFE\xFF\x00" "D\x00:\x00" "2\x00" "0\x00" "2\x00" "4\x00" "0\x00" "1", 18)}});
    TqvPDDocInfo info(&d.doc, &d.catalog);
    // Day comes first, numbers are not padded, and the +02'00' offset does not shift the time.
    EXPECT_EQ(Utf8(info.GetCreateDate()), "9/8/2000 15:30:0");
    // A date written as a UTF-16 text string.
    EXPECT_EQ(Utf8(info.GetModeDate()), "1/1/2024 0:0:0");
    // The "D:" prefix may be left out.
    d.info->SetKeyValue("CreationDate", std::make_unique<TqvPDString>("20120219204058Z", false));
    // A fresh object is constructed because the entry was replaced behind the back of info.
    EXPECT_EQ(Utf8(TqvPDDocInfo(&d.doc, &d.catalog).GetCreateDate()), "19/2/2012 20:40:58");

    info.SetCreateDate(u"D:20240131235959Z");
    info.SetDocInfo("ModDate", u"D:19991231080910-08'00'");
    EXPECT_FALSE(d.Stored("CreationDate")->IsHexString());
    // After a set, the getter returns the string as given; only a newly constructed object shows
    // it as day/month/year.
    EXPECT_EQ(info.GetCreateDate(), u"D:20240131235959Z");

    TqvPDDocInfo again(&d.doc, &d.catalog);
    EXPECT_EQ(Utf8(again.GetCreateDate()), "31/1/2024 23:59:59");
    EXPECT_EQ(Utf8(again.GetModeDate()), "31/12/1999 8:9:10");
    // ToString leaves out the zone, both Z here and -08'00' below.
    EXPECT_EQ(TqvPDDate(d.Stored("CreationDate")->GetBytes()).ToString(), "D:20240131235959");
    EXPECT_EQ(TqvPDDate(d.Stored("ModDate")->GetBytes()).ToString(), "D:19991231080910");
}

TEST(PDDocInfo, WrittenFileReadsTheSameInPdfinfo)
{
    ASSERT_TRUE(qvtest::RequireTool("pdfinfo"));
    InfoDoc d({{"Subject", "\x80 caf\xE9"}, {"Keywords", "one, two"}});
    TqvPDDocInfo info(&d.doc, &d.catalog);
    // WideToUTF16Hex yields narrow hex digits, which AnsiToWide widens for the setter.
    info.SetTitle(AnsiToWide(WideToUTF16Hex(u"Заголовок ✓ 中文")));
    info.SetAuthor(AnsiToWide(WideToUTF16Hex(u"José")));
    info.SetCreator(u"FEFF0041");
    info.SetCreateDate(u"D:20000809153000+02'00'");
    info.SetModeDate(u"D:20240131235959Z");
    info.SetProducer(u"Writer → 2");

    const std::string path = MakeTempDir() + "/info.pdf";
    const std::string text = WriteTestFile(d.doc.Catalog, d.info);
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
    auto seen = PdfInfo(path);
    EXPECT_EQ(seen["Title"], "Заголовок ✓ 中文");
    EXPECT_EQ(seen["Author"], "José");
    EXPECT_EQ(seen["Creator"], "A");
    EXPECT_EQ(seen["Subject"], "\u2022 café");
    EXPECT_EQ(seen["Keywords"], "one, two");
    EXPECT_EQ(seen["Producer"], "Writer → 2");
    // The same date and time of day; the zone is written as given.
    EXPECT_EQ(seen["CreationDate"].substr(0, 19), "2000-08-09T15:30:00");
    EXPECT_EQ(seen["ModDate"].substr(0, 19), "2024-01-31T23:59:59");
}

TEST(PDDocInfo, XmpPacketAsText)
{
    InfoDoc d({});
    d.doc.Xmp = "<x:xmpmeta>caf\xC3\xA9</x:xmpmeta>";
    TqvPDDocInfo info(&d.doc, &d.catalog);
    // The packet's bytes are decoded as UTF-8: C3 A9 becomes one é.
    EXPECT_EQ(info.GetXMLMetaData(), u"<x:xmpmeta>café</x:xmpmeta>");
    EXPECT_EQ(info.CountXMPMetadataArrayItems(u"ns", u"path"), 0);
}

TEST(PDDate, ParsesFieldsAndFormatsThemBack)
{
    struct Case {
        const char* text;
        std::array<int, 6> fields;
        const char* formatted;
    };
    // Missing or out-of-range parts fall back to 1 for month and day and 0 for the time: in
    // D:20001345256161, month 13, day 45, hour 25, minute 61 and second 61 are all replaced.
    // Without "D:" every field stays 0, unlike in TqvPDDocInfo, which accepts such dates. The year
    // is not padded, so that row formats to eleven zeros: one for the year and two for each other
    // field.
    const Case cases[] = {
        {"D:2000", {2000, 1, 1, 0, 0, 0}, "D:20000101000000"},
        {"D:20000809153000+02'00'", {2000, 8, 9, 15, 30, 0}, "D:20000809153000"},
        // Seconds followed by Z (at position 15) or by a negative offset are read.
        {"D:20000809153012Z", {2000, 8, 9, 15, 30, 12}, "D:20000809153012"},
        {"D:19991231235959-08'00'", {1999, 12, 31, 23, 59, 59}, "D:19991231235959"},
        // A zone right after the hour: no minutes.
        {"D:2000080915+02'00'", {2000, 8, 9, 15, 0, 0}, "D:20000809150000"},
        {"D:20001345256161", {2000, 1, 1, 0, 0, 0}, "D:20000101000000"},
        {"D:20240229", {2024, 2, 29, 0, 0, 0}, "D:20240229000000"},
        {"20000809153000", {0, 0, 0, 0, 0, 0}, "D:00000000000"},
    };
    for (const Case& c : cases) {
        TqvPDDate date(c.text);
        // The order must match the fields column: year, month, day, hour, minutes, seconds.
        std::array<int, 6> got = {date.GetYear(), date.GetMonth(), date.GetDay(),
                                  date.GetHour(), date.GetMinutes(), date.GetSeconds()};
        EXPECT_EQ(got, c.fields) << c.text;
        EXPECT_EQ(date.ToString(), c.formatted) << c.text;
    }
}
