// Reading, fetching and repairing cross-reference tables, on files built in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDReader.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "support/TestSupport.h"
#include "support/XRefSupport.h"

using namespace qv;
using qvtest::LoadPdf;
using qvtest::ObjStmBody;
using qvtest::CatalogAndPages;
using qvtest::PdfBuilder;

namespace {

// A table over bytes without a document (the search for the last section needs nothing else).
struct BareTable {
    explicit BareTable(const std::string& Bytes)
        : Memory(qv::Bytes(Bytes.begin(), Bytes.end())),
          Stream(new TqvMemoryStream(&Memory, 0, Bytes.size(), false, false)), XRef(nullptr, Stream)
    {
    }
    ~BareTable() { ReleaseStream(Stream); }
    TMemoryStream Memory;
    TqvMemoryStream* Stream;
    TqvPDXRef XRef;
};

// The text of a string object; "<none>" for anything else.
std::string StringValue(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsString() ? static_cast<TqvPDString*>(Obj)->GetString() : "<none>";
}

int64_t IntAt(TqvPDBaseObject* Dict, const char* Key)
{
    auto* v = Dict && Dict->IsDict() ? static_cast<TqvPDDictionary*>(Dict)->LookUp(Key) : nullptr;
    return v && v->IsInteger() ? static_cast<TqvPDInteger*>(v)->GetValue() : -1;
}

// Object 4, a cross-reference stream of /Size 4 with the field widths and entry bytes given, and
// the "startxref" that points at it.
void RawXRefStream(PdfBuilder& B, const std::string& Widths, const std::string& Entries)
{
    const size_t at = B.Size();
    B.Raw("4 0 obj\n<< /Type /XRef /Size 4 /W " + Widths + " /Root 1 0 R /Length " + std::to_string(Entries.size()) +
          " >>\nstream\n" + Entries + "\nendstream\nendobj\n");
    B.StartXref(at);
}

TEST(PDXRefStartXref, FindsTheLastSectionLikeTheFileSays)
{
    const std::string pad(1500, ' ');
    struct Case {
        const char* Name;
        std::string Bytes;
        uint64_t Expected;
    } cases[] = {
        // Two sections in the last 1024 bytes (a small update): the later "startxref" counts.
        {"later of two", "%PDF-1.4\nxref\ntrailer<<>>\nstartxref\n9\n%%EOF\nstartxref\n77\n%%EOF\n", 77},
        {"capitals", "%PDF-1.4\nSTARTXREF\n123\n%%EOF\n", 123},
        {"whitespace and spaces before the number", "%PDF-1.4\nstartxref \r\n  4567  \r\n%%EOF", 4567},
        // Followed by a letter it is another word: the fallback takes the first "xref".
        {"not a whole word", "%PDF-1.4\nxref\nstartxrefs\n55\n", 9},
        // More than 1024 bytes of garbage after it: the windows further back find it.
        {"trailing garbage", "%PDF-1.4\n" + pad + "startxref\n42\n%%EOF\n" + std::string(3000, 'g'), 42},
        {"zero falls back to the first xref of the tail", "%PDF-1.4\n1 0 obj\nnull\nendobj\nxref\n0 1\nstartxref\n0\n", 29},
        {"text falls back too", "%PDF-1.4\nxref\nstartxref\nabc\n", 9},
        {"nothing at all", "%PDF-1.4\n1 0 obj\nnull\nendobj\n", 0},
    };
    for (const Case& c : cases) {
        BareTable t(c.Bytes);
        EXPECT_EQ(t.XRef.GetStartXref(), c.Expected) << c.Name;
    }
    BareTable empty("");
    EXPECT_THROW(empty.XRef.GetStartXref(), PDModelException::ExInvalidPDFFile);
}

TEST(PDXRefRead, ClassicTableResolvesEveryObject)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    b.Object(4, "<< /Length 3 >>\nstream\nabc\nendstream");
    b.ClassicTable("/Root 1 0 R");
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_TRUE(doc.GetXRef()->GetOk());
    EXPECT_FALSE(doc.GetXRef()->IsReconstructed());
    EXPECT_EQ(doc.GetXRef()->GetLastObjectNumber(), 4u);
    ASSERT_NE(doc.GetDocRoot(), nullptr);
    auto* three = doc.GetObject(3);
    ASSERT_TRUE(three && three->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(three)->GetString(), "three");
    EXPECT_EQ(three->GetObjNumber(), 3u);
    EXPECT_EQ(three->GetGenNumber(), 0u);
    EXPECT_FALSE(three->GetIsChanged());
    auto* four = doc.GetObject(4);
    ASSERT_TRUE(four && four->IsStream());
    EXPECT_EQ(qvtest::Text(four), "stream <</Length 3 >>");
    EXPECT_EQ(doc.GetObject(5), nullptr) << "beyond the table";
    EXPECT_EQ(doc.GetObject(0), nullptr) << "free entry";
}

TEST(PDXRefRead, TableNumberedFromOneHoldsObjectZeroFirst)
{
    // The only subsection says it starts at 1, but its first line is object 0's.
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    std::string data = b.Data();
    const size_t at = data.size();
    char line[32];
    data += "xref\n1 4\n0000000000 65535 f\r\n";
    for (int n = 1; n <= 3; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", b.Offset(n));
        data += line;
    }
    data += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    auto loaded = LoadPdf(data);
    ASSERT_NE(loaded.Doc->GetDocRoot(), nullptr);
    auto* three = loaded.Doc->GetObject(3);
    ASSERT_TRUE(three && three->IsString());
    EXPECT_FALSE(loaded.Doc->GetXRef()->IsReconstructed());
}

TEST(PDXRefRead, UpdatesAndHybridSectionsGiveTheNewestObjects)
{
    // Base file with a classic table; an update that replaces object 3 with a table whose
    // /XRefStm stream lists an older place for 3 and the only place of 5 (in an object stream).
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(old)");
    const size_t base = b.ClassicTable("/Root 1 0 R /Marker 1");
    b.Object(3, "(new)");
    b.Object(4, ObjStmBody({{5, "(five)"}}));
    const size_t newThree = b.Offset(3);
    // The stream lists object 3 at its old place: the classic table of the same update wins.
    std::string entries;
    auto put = [&](int Type, uint32_t A, int Bv) {
        entries.push_back(static_cast<char>(Type));
        for (int s = 24; s >= 0; s -= 8)
            entries.push_back(static_cast<char>((A >> s) & 0xFF));
        entries.push_back(static_cast<char>(Bv));
    };
    put(1, 0, 0); // placeholder for an old object 3 at offset 0
    put(1, static_cast<uint32_t>(b.Offset(4)), 0);
    put(2, 4, 0);
    const size_t stm = b.Size();
    b.Raw("6 0 obj\n<< /Type /XRef /Size 7 /W [1 4 1] /Index [3 3] /Length " + std::to_string(entries.size()) +
          " >>\nstream\n" + entries + "\nendstream\nendobj\n");
    const size_t table = b.Size();
    char line[64];
    std::string t = "xref\n3 1\n";
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", newThree);
    t += line;
    t += "trailer\n<< /Size 7 /Root 1 0 R /Marker 2 /Prev " + std::to_string(base) + " /XRefStm " +
         std::to_string(stm) + " >>\n";
    b.Raw(t);
    b.StartXref(table);

    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_TRUE(doc.GetXRef()->GetOk());
    EXPECT_EQ(IntAt(doc.GetTrailer(), "Marker"), 2) << "only the newest trailer is kept";
    doc.GetDocRoot();
    auto* three = doc.GetObject(3);
    ASSERT_TRUE(three && three->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(three)->GetString(), "new");
    auto* five = doc.GetObject(5);
    ASSERT_TRUE(five && five->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(five)->GetString(), "five");
    EXPECT_EQ(five->GetGenNumber(), 0u);
    EXPECT_FALSE(doc.GetXRef()->IsReconstructed());
}

TEST(PDXRefRead, ChainsThatLeadBackAreRebuilt)
{
    struct Case {
        const char* Name;
        std::string Trailer; // %SELF% is the section's own offset
    } cases[] = {
        {"/Prev to itself", "/Root 1 0 R /Prev %SELF%"},
        {"/XRefStm to itself", "/Root 1 0 R /XRefStm %SELF%"},
        {"both", "/Root 1 0 R /Prev %SELF% /XRefStm %SELF%"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        CatalogAndPages(b);
        // The table goes where the builder puts it: its offset is the current size.
        std::string trailer = c.Trailer;
        const std::string self = std::to_string(b.Size());
        for (size_t at; (at = trailer.find("%SELF%")) != std::string::npos;)
            trailer.replace(at, 6, self);
        b.ClassicTable(trailer);
        auto loaded = LoadPdf(b.Data());
        EXPECT_NE(loaded.Doc->GetDocRoot(), nullptr) << c.Name;
    }
    // Two sections whose /Prev name each other.
    PdfBuilder b;
    CatalogAndPages(b);
    const size_t first = b.Size();
    const std::string firstTable = "xref\n0 3\n0000000000 65535 f\r\n";
    char line[64];
    std::string t1 = firstTable;
    for (int n = 1; n <= 2; ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", b.Offset(n));
        t1 += line;
    }
    // The second section's offset is first + size of the first one.
    std::string tail1 = "trailer\n<< /Size 3 /Root 1 0 R /Prev ";
    const size_t firstLength = t1.size() + tail1.size() + 12 + 4;
    const size_t second = first + firstLength;
    char prev[16];
    std::snprintf(prev, sizeof prev, "%012zu", second);
    t1 += tail1 + prev + " >>\n";
    ASSERT_EQ(t1.size(), firstLength);
    b.Raw(t1);
    b.Raw("xref\n0 0\ntrailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(first) + " >>\n");
    b.StartXref(second);
    auto loaded = LoadPdf(b.Data());
    EXPECT_NE(loaded.Doc->GetDocRoot(), nullptr);
    // A loop never reaches the sections before it: the objects are found by scanning.
    EXPECT_TRUE(loaded.Doc->GetXRef()->IsReconstructed());
}

// Two updates whose trailers name one /XRefStm stream: a valid hybrid file, not a loop. The
// page tree comes from the table (200 x 300), not from a stray older copy a scan would find.
TEST(PDXRefRead, OneXRefStmNamedByTwoUpdatesIsNoLoop)
{
    const Bytes bytes = qvtest::ReadFileBytes(qvtest::DataFile("hybrid-xrefstm-twice.pdf"));
    ASSERT_FALSE(bytes.empty());
    auto loaded = LoadPdf(std::string(bytes.begin(), bytes.end()));
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_TRUE(doc.GetXRef()->GetOk());
    EXPECT_FALSE(doc.GetXRef()->IsReconstructed());
    auto* pages = doc.GetObject(2);
    ASSERT_TRUE(pages && pages->IsDict());
    auto* box = static_cast<TqvPDDictionary*>(pages)->LookUp("MediaBox");
    ASSERT_TRUE(box && box->IsArray());
    ASSERT_EQ(static_cast<TqvPDArray*>(box)->GetLength(), 4);
    auto* height = static_cast<TqvPDArray*>(box)->Get(3);
    ASSERT_TRUE(height && height->IsInteger());
    EXPECT_EQ(static_cast<TqvPDInteger*>(height)->GetValue(), 300);
    // The object only the stream lists.
    auto* six = doc.GetObject(6);
    ASSERT_TRUE(six && six->IsDict());
}

// An offset past the end of the file, or one no position can hold, reads no object there: the
// object is found where its header is, never read from the start of the file.
TEST(PDXRefRead, OffsetsPastTheEndFindTheObjectByItsHeader)
{
    for (uint64_t bad : {uint64_t(1) << 40, ~uint64_t(0) - 5, uint64_t(1) << 63}) {
        PdfBuilder b;
        b.Object(3, "(three)");
        CatalogAndPages(b);
        // 8-byte offsets; object 3 is listed far past the end.
        std::string entries;
        for (int n = 0; n <= 3; ++n) {
            const uint64_t off = n == 0 ? 0 : n == 3 ? bad : b.Offset(n);
            entries.push_back(n == 0 ? 0 : 1);
            for (int k = 7; k >= 0; --k)
                entries.push_back(static_cast<char>((off >> (8 * k)) & 0xFF));
            entries.push_back(0);
        }
        RawXRefStream(b, "[1 8 1]", entries);
        auto loaded = LoadPdf(b.Data());
        auto* three = loaded.Doc->GetObject(3);
        ASSERT_TRUE(three && three->IsString()) << bad;
        EXPECT_EQ(static_cast<TqvPDString*>(three)->GetString(), "three");
        EXPECT_TRUE(loaded.Doc->GetXRef()->IsReconstructed()) << bad;
    }
}

TEST(PDXRefRead, StreamWithoutTypeFieldTakesEveryEntryAsInUse)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    std::string entries;
    for (int n = 0; n <= 3; ++n) {
        const size_t off = n == 0 ? 0 : b.Offset(n);
        entries.push_back(static_cast<char>((off >> 8) & 0xFF));
        entries.push_back(static_cast<char>(off & 0xFF));
        entries.push_back(0);
    }
    RawXRefStream(b, "[0 2 1]", entries);
    auto loaded = LoadPdf(b.Data());
    TqvPDXRef* xref = loaded.Doc->GetXRef();
    EXPECT_TRUE(xref->GetWriteAsStream());
    for (uint64_t n = 1; n <= 3; ++n)
        EXPECT_EQ(xref->GetEntry(n).GetEntryType(), xeUnCompressed) << n;
    auto* three = loaded.Doc->GetObject(3);
    ASSERT_TRUE(three && three->IsString());
}

TEST(PDXRefRead, ObjectStreamsAreReadFromFirstPlusOffset)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, ObjStmBody({{4, "<< /A 1 >>"}, {5, "[1 2 3]"}, {6, "42"}}, "%padding before the first object\n"));
    b.XRefStream(7, "/Root 1 0 R", {{4, {3, 0}}, {5, {3, 1}}, {6, {3, 2}}});
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    doc.GetDocRoot();
    EXPECT_EQ(IntAt(doc.GetObject(4), "A"), 1);
    auto* five = doc.GetObject(5);
    ASSERT_TRUE(five && five->IsArray());
    EXPECT_EQ(static_cast<TqvPDArray*>(five)->GetLength(), 3);
    auto* six = doc.GetObject(6);
    ASSERT_TRUE(six && six->IsInteger());
    EXPECT_EQ(static_cast<TqvPDInteger*>(six)->GetValue(), 42);
    EXPECT_EQ(six->GetObjNumber(), 6u);
    EXPECT_FALSE(doc.GetXRef()->IsReconstructed());
}

TEST(PDXRefRead, AlternatingObjectStreamsAreParsedOnce)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, ObjStmBody({{5, "(a5)"}, {6, "(a6)"}}));
    b.Object(4, ObjStmBody({{7, "(b7)"}, {8, "(b8)"}}));
    b.XRefStream(9, "/Root 1 0 R", {{5, {3, 0}}, {6, {3, 1}}, {7, {4, 0}}, {8, {4, 1}}});
    auto data = qv::Bytes(b.Data().begin(), b.Data().end());
    TMemoryStream memory(data);
    TqvPDReader reader(nullptr);
    reader.LoadFromStream(&memory);
    for (int round = 0; round < 5; ++round)
        for (uint32_t n : {5u, 7u, 6u, 8u})
            ASSERT_NE(reader.Fetch(n), nullptr) << n;
    EXPECT_EQ(reader.GetXRef()->GetObjectStreamsParsed(), 2);
}

// Each slot reads its own bytes only, however the header points: an object cut short by the next
// offset, an empty slot, an offset past the data, a slot found by number when the index lies; and
// every fetch is an object of its own.
TEST(PDXRefRead, ObjectStreamSlotsReadTheirOwnBytes)
{
    // 4 at 0 (cut short by 5 at 9), 5 at 9, 6 empty (at 7's offset), 7 at 17, 8 past the data.
    const std::string body = "<</A (5) [1 2]\n  /C 3 >>";
    const std::string header = "4 0 5 9 6 17 7 17 8 500\n";
    const std::string data = header + body;
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "<< /Type /ObjStm /N 5 /First " + std::to_string(header.size()) + " /Length " +
                    std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    // Object 9 is listed at index 0 of the stream, but no slot holds it; 7 at index 0 is found
    // by its number.
    b.XRefStream(10, "/Root 1 0 R", {{4, {3, 0}}, {5, {3, 1}}, {6, {3, 2}}, {7, {3, 0}}, {8, {3, 4}}, {9, {3, 0}}});
    auto loaded = LoadPdf(b.Data());
    TqvPDXRef& xref = *loaded.Doc->GetXRef();
    struct Case {
        uint32_t Num;
        const char* Text; // nullptr: an error object
    } cases[] = {{4, "<</A (5) >>"}, {5, "[ 1 2 ]"}, {6, "null"}, {7, "/C"}, {8, nullptr}, {9, nullptr}};
    // Written as a direct object.
    auto text = [](TqvPDBaseObject* Obj) {
        Obj->SetObjNumber(TqvPDBaseObject::kDirect);
        return qvtest::Text(Obj);
    };
    for (const Case& c : cases) {
        std::unique_ptr<TqvPDBaseObject> first = xref.Fetch(c.Num);
        ASSERT_NE(first, nullptr) << c.Num;
        if (!c.Text) {
            EXPECT_TRUE(first->IsError()) << c.Num;
            continue;
        }
        EXPECT_EQ(text(first.get()), c.Text) << c.Num;
        // A change to one fetch shows in no later one.
        if (first->IsArray())
            static_cast<TqvPDArray*>(first.get())->Add(std::make_unique<TqvPDInteger>(9));
        std::unique_ptr<TqvPDBaseObject> second = xref.Fetch(c.Num);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second.get(), first.get());
        EXPECT_EQ(text(second.get()), c.Text) << c.Num;
    }
    EXPECT_EQ(xref.GetObjectStreamsParsed(), 1);
}

// Headers and references whose generation is glued to `obj` or `R` (as some writers leave out the
// blank) read as the objects and references they are.
TEST(PDXRefRead, GenerationsGluedToObjAndRRead)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
    b.ClassicTable("/Root 1 0 R");
    std::string data = b.Data();
    // Same lengths, so the table's offsets still hold.
    for (const auto& [from, to] : {std::pair{" 0 obj", "  0obj"}, {" 0 R", "  0R"}})
        for (size_t at = data.find(from); at != std::string::npos; at = data.find(from, at + 1))
            data.replace(at, std::string(from).size(), to);
    ASSERT_EQ(data.find(" 0 obj"), std::string::npos);
    auto loaded = LoadPdf(data);
    TqvPDXRef& xref = *loaded.Doc->GetXRef();
    std::unique_ptr<TqvPDBaseObject> page = xref.Fetch(3);
    ASSERT_TRUE(page && page->IsDict());
    const TqvPDBaseObject* parent = static_cast<TqvPDDictionary*>(page.get())->LookupRefObj("Parent");
    ASSERT_TRUE(parent && parent->IsIndirectRef());
    EXPECT_EQ(parent->GetObjNumber(), 2u);
}

// A slot that ends in a number glued to `endobj` (as stored files write it) is that number, and
// the slot right after it is read from its own start.
TEST(PDXRefRead, NumberGluedToEndobjStaysInItsSlot)
{
    const std::string header = "4 0 5 7\n", data = header + "5endobj7";
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "<< /Type /ObjStm /N 2 /First " + std::to_string(header.size()) + " /Length " +
                    std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    b.XRefStream(6, "/Root 1 0 R", {{4, {3, 0}}, {5, {3, 1}}});
    auto loaded = LoadPdf(b.Data());
    TqvPDXRef& xref = *loaded.Doc->GetXRef();
    for (const auto& [num, value] : {std::pair{4u, 5}, {5u, 7}, {4u, 5}}) {
        std::unique_ptr<TqvPDBaseObject> obj = xref.Fetch(num);
        ASSERT_TRUE(obj && obj->IsInteger()) << num;
        EXPECT_EQ(static_cast<TqvPDInteger*>(obj.get())->GetValue(), value) << num;
    }
}

TEST(PDXRefRepair, DamagedOffsetRebuildsFromTheLastTrailerWithRoot)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    b.ClassicTable("/Root 1 0 R /Marker 1");
    b.Object(3, "(newer three)");
    b.Raw("trailer\n<< /Marker 9 >>\n"); // no /Root: not a trailer for the repair
    b.Raw("trailer\n<< /Size 4 /Root 1 0 R /Marker 2 >>\n");
    std::string data = b.Data();
    // Shift every offset of the table by two bytes.
    const size_t table = data.find("xref\n0 4\n");
    for (size_t line = table + 9 + 20; line < table + 9 + 80; line += 20)
        data[line + 9] = static_cast<char>('0' + (data[line + 9] - '0' + 2) % 10);
    auto loaded = LoadPdf(data);
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_FALSE(doc.GetXRef()->IsReconstructed()) << "the table itself reads well";
    auto* three = doc.GetObject(3);
    ASSERT_TRUE(three && three->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(three)->GetString(), "newer three") << "a later header wins";
    EXPECT_TRUE(doc.GetXRef()->IsReconstructed());
    EXPECT_EQ(IntAt(doc.GetXRef()->GetTrailorDict(), "Marker"), 2);
}

// An update section listing the objects given at their latest offsets, with the trailer
// "<< /Size 5 /Root 1 0 R <TrailerBody> >>" and the startxref that points at it.
void UpdateSection(PdfBuilder& B, const std::vector<int>& ANumbers, const std::string& ATrailerBody)
{
    const size_t at = B.Size();
    std::string section = "xref\n0 1\n0000000000 65535 f\r\n";
    char entry[32];
    for (int n : ANumbers) {
        std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", B.Offset(n));
        section += std::to_string(n) + " 1\n" + entry;
    }
    B.Raw(section + "trailer\n<< /Size 5 /Root 1 0 R " + ATrailerBody + " >>\n");
    B.StartXref(at);
}

// An update whose /Prev or /XRefStm leads to no section (zero bytes, the middle of a word, past
// the end) loses nothing: the objects only the older table lists are found by scanning, the
// update's still win.
TEST(PDXRefRepair, UpdateLinkThatLeadsNowhereRebuilds)
{
    using TLinks = std::function<std::string(size_t ABase, size_t AZeros)>;
    auto prev = [](int64_t ADelta) {
        return [ADelta](size_t ABase, size_t) { return "/Prev " + std::to_string(int64_t(ABase) + ADelta); };
    };
    const struct Case {
        const char* Name;
        // The update trailer's links, given the older table's offset and where the zero bytes at
        // the end of the file begin.
        TLinks Links;
        bool Rebuilt;
    } cases[] = {
        {"/Prev to the older table", prev(0), false},
        {"/Prev into zero bytes", [](size_t, size_t AZeros) { return "/Prev " + std::to_string(AZeros + 8); }, true},
        {"/Prev three bytes short", prev(-3), true},
        {"/Prev inside the keyword", prev(2), true},
        {"/Prev past the end", [](size_t, size_t) { return std::string("/Prev 99999999"); }, true},
        {"/XRefStm into zero bytes",
         [](size_t ABase, size_t AZeros) {
             return "/Prev " + std::to_string(ABase) + " /XRefStm " + std::to_string(AZeros + 8);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        PdfBuilder b;
        CatalogAndPages(b);
        b.Object(3, "(old three)");
        b.Object(4, "(four)");
        const size_t base = b.ClassicTable("/Root 1 0 R /Marker 1");
        // The update lists the catalog and the page tree again: only object 4 depends on the
        // older table.
        CatalogAndPages(b);
        b.Object(3, "(new three)");
        const size_t zeros = b.Size() + 512;
        UpdateSection(b, {1, 2, 3}, "/Marker 2 " + c.Links(base, zeros));
        std::string data = b.Data();
        ASSERT_LT(data.size(), zeros);
        // The zero bytes a padded download ends with.
        data.resize(zeros + 256, '\0');
        auto loaded = LoadPdf(data);
        TqvPDBaseDoc& doc = *loaded.Doc;
        ASSERT_NE(doc.GetDocRoot(), nullptr);
        EXPECT_EQ(StringValue(doc.GetObject(3)), "new three");
        EXPECT_EQ(StringValue(doc.GetObject(4)), "four");
        EXPECT_EQ(doc.GetXRef()->IsReconstructed(), c.Rebuilt);
        EXPECT_EQ(IntAt(doc.GetXRef()->GetTrailorDict(), "Marker"), 2) << "the update's trailer";
    }
}

// A table that reads yet lists no place for the page tree's root (the older section, cut short
// by a damaged entry before it) is rebuilt before the tree is walked.
TEST(PDXRefRepair, PageTreeRootNoSectionListsRebuilds)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    const size_t base = b.ClassicTable("/Root 1 0 R");
    b.Object(1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>");
    UpdateSection(b, {1}, "/Prev " + std::to_string(base));
    std::string data = b.Data();
    // Object 2's entry in the older table becomes a negative offset: that table ends there.
    const size_t line2 = base + 9 + 2 * 20;
    ASSERT_EQ(data.substr(line2 + 10, 7), " 00000 ");
    data.replace(line2, 10, "-" + data.substr(line2 + 1, 9));
    auto loaded = LoadPdf(data);
    TqvPDBaseDoc& doc = *loaded.Doc;
    ASSERT_NE(doc.GetDocRoot(), nullptr);
    EXPECT_TRUE(doc.GetXRef()->IsReconstructed());
    auto* pages = doc.GetObject(2);
    EXPECT_TRUE(pages && pages->IsDict("Pages"));
    EXPECT_EQ(StringValue(doc.GetObject(3)), "three");
}

TEST(PDXRefRepair, StreamOnlyFileKeepsCompressedObjectsAndItsTrailer)
{
    // Cross-reference stream damaged (wrong /W), no "trailer" keyword anywhere.
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, ObjStmBody({{4, "(four)"}, {9, "<< /Deep true >>"}}));
    b.XRefStream(5, "/Root 1 0 R /Info 4 0 R", {{4, {3, 0}}, {9, {3, 1}}});
    std::string data = b.Data();
    data.replace(data.find("/W [1 4 2]"), 10, "/W [1 9 9]");
    auto loaded = LoadPdf(data);
    TqvPDBaseDoc& doc = *loaded.Doc;
    TqvPDXRef* xref = doc.GetXRef();
    EXPECT_TRUE(xref->IsReconstructed());
    EXPECT_FALSE(xref->GetOk());
    ASSERT_NE(doc.GetDocRoot(), nullptr);
    auto* four = doc.GetObject(4);
    ASSERT_TRUE(four && four->IsString());
    EXPECT_EQ(static_cast<TqvPDString*>(four)->GetString(), "four");
    ASSERT_NE(doc.GetObject(9), nullptr);
    // New objects take numbers above everything found, object-stream members included.
    EXPECT_EQ(xref->GetLastObjectNumber(), 9u);
}

TEST(PDXRefRepair, ScanPassesDamagedObjectsAndStreamData)
{
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "[1 2 (unclosed");                     // eats everything for a parser
    b.Object(4, "<< /Length 99999 >>\nstream\n7 0 obj (inside data) endobj\nendstream");
    b.Object(5, "(five)");
    b.Raw("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n999999\n%%EOF\n");
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    EXPECT_TRUE(doc.GetXRef()->IsReconstructed());
    ASSERT_NE(doc.GetDocRoot(), nullptr);
    auto* five = doc.GetObject(5);
    ASSERT_TRUE(five && five->IsString());
    EXPECT_EQ(doc.GetObject(7), nullptr) << "a header inside stream data is no object";
}

TEST(PDXRefRepair, ScanThatFindsNoTrailerKeepsTheSectionsOne)
{
    // The stream has no /Type, so the scan does not take it for a trailer; object 3's offset is
    // wrong, so the first fetch rebuilds.
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "(three)");
    b.XRefStream(4, "/Root 1 0 R");
    std::string data = b.Data();
    data.replace(data.find("/Type /XRef"), 11, "           ");
    const size_t entry3 = data.find("stream\n", data.find("4 0 obj")) + 7 + 3 * 7;
    data[entry3 + 4] = static_cast<char>(data[entry3 + 4] + 1);
    auto loaded = LoadPdf(data);
    TqvPDBaseDoc& doc = *loaded.Doc;
    auto* three = doc.GetObject(3);
    ASSERT_TRUE(three && three->IsString());
    EXPECT_TRUE(doc.GetXRef()->IsReconstructed());
    EXPECT_NE(doc.GetDocRoot(), nullptr);
}

// Object 10: a stream of ADataBytes bytes of filler (stream data is passed over by readers and by
// the scan alike, where a comment or blanks would be read through byte by byte).
std::string FillerObject(size_t ADataBytes)
{
    return "10 0 obj\n<< /Length " + std::to_string(ADataBytes) + " >>\nstream\n" + std::string(ADataBytes, 'x') +
           "\nendstream\nendobj\n";
}

// The end of a file whose last section lies past its end: the file is scanned.
const std::string kNoSection = "startxref\n999999999\n%%EOF\n";

// Bytes whose character ACut of AElement lands on the first block boundary of the repair scan: the
// head, a filler object that pads it, the element and the tail.
std::string AtBlockBoundary(const std::string& AHead, const std::string& AElement, size_t ACut, const std::string& ATail)
{
    const size_t at = TqvPDFFaultTolerance::kScanBlock - ACut;
    const size_t frame = FillerObject(0).size();
    return AHead + FillerObject(at - AHead.size() - frame - 7) + std::string(7, '\n') + AElement + ATail + kNoSection;
}

// Reads Bytes from a file (the scan reads blocks) and from memory (the scan reads the bytes in
// place): both find the same objects and trailer. Answers the table read from the file.
struct ScannedBothWays {
    explicit ScannedBothWays(const std::string& Bytes) : Memory(qv::Bytes(Bytes.begin(), Bytes.end()))
    {
        static const std::string dir = qvtest::MakeTempDir();
        const std::string path = dir + "/scanned.pdf";
        qvtest::WriteFileBytes(path, Memory.Data());
        FromFile.LoadFromFile(path);
        FromMemory.LoadFromStream(&Memory);
    }
    // Where the two readings differ; empty when they agree.
    std::string Difference()
    {
        TqvPDXRef* file = FromFile.GetXRef();
        TqvPDXRef* memory = FromMemory.GetXRef();
        if (!file->IsReconstructed() || !memory->IsReconstructed())
            return "not rebuilt";
        if (qvtest::Text(file->GetTrailorDict()) != qvtest::Text(memory->GetTrailorDict()))
            return "trailers " + qvtest::Text(file->GetTrailorDict()) + " and " + qvtest::Text(memory->GetTrailorDict());
        // Members of object streams are listed once a fetch has indexed them.
        FromFile.Fetch(1);
        FromMemory.Fetch(1);
        if (file->GetObjectNumbers() != memory->GetObjectNumbers())
            return "object numbers";
        for (uint32_t n : file->GetObjectNumbers()) {
            const std::string a = qvtest::Text(FromFile.Fetch(n).get()), b = qvtest::Text(FromMemory.Fetch(n).get());
            if (a != b)
                return "object " + std::to_string(n) + ": " + a + " and " + b;
        }
        return "";
    }
    TMemoryStream Memory;
    TqvPDReader FromFile{nullptr};
    TqvPDReader FromMemory{nullptr};
};

// Every byte position of each piece the scan looks for, cut by the boundary of the blocks it
// reads: object headers, "trailer", "stream" after its dictionary, "endstream", "/ObjStm" and
// "/XRef", and blanks longer than what a block keeps of the one before it.
TEST(PDXRefRepair, BlocksOfTheScanSplitNothingItFinds)
{
    const std::string head = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                             "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::string trailer = "trailer\n<< /Root 1 0 R /Marker 1 >>\n";
    const std::string blanks(6000, ' ');
    struct Case {
        const char* Name;
        std::string Element;
        // Where in the element the cuts go: every position from the first to the last.
        size_t First, Last;
        std::string Tail;
        std::function<void(TqvPDReader&, std::string&)> Check;
    };
    auto isString = [](TqvPDReader& R, uint32_t N, const std::string& Value) {
        auto obj = R.Fetch(N);
        return obj && obj->IsString() && static_cast<TqvPDString*>(obj.get())->GetString() == Value;
    };
    const std::string stream =
        "3 0 obj\n<< /Length 99 >>\nstream\n88 0 obj (inside) endobj\nendstream\nendobj\n4 0 obj (after) endobj\n";
    auto streamPassed = [&](TqvPDReader& R, std::string& Why) {
        auto three = R.Fetch(3);
        if (!three || !three->IsStream() || R.Fetch(88) || !isString(R, 4, "after"))
            Why = "stream data read, or the objects around it missed";
    };
    const Case cases[] = {
        {"header", "\n1234 0 obj\n(far)\nendobj\n", 0, 12, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (!isString(R, 1234, "far"))
                 Why = "object 1234 missing";
         }},
        {"header with blanks", "\n77\n\n\n\n0\n\n\nobj (far) endobj\n", 0, 14, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (!isString(R, 77, "far"))
                 Why = "object 77 missing";
         }},
        {"header glued to obj", "\n1234 0obj\n(far)\nendobj\n1235 0objx (no) endobj\n", 0, 10, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (!isString(R, 1234, "far"))
                 Why = "object 1234 missing";
             else if (R.Fetch(1235))
                 Why = "object 1235 read from a word that only begins with obj";
         }},
        {"number that continues a word", "x1234 0 obj (no) endobj\n", 0, 2, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (R.Fetch(1234))
                 Why = "object 1234 read inside a word";
         }},
        {"trailer", "trailer\n<< /Root 1 0 R /Marker 7 >>\n", 0, 8, "",
         [&](TqvPDReader& R, std::string& Why) {
             if (IntAt(R.GetXRef()->GetTrailorDict(), "Marker") != 7)
                 Why = "trailer missing";
         }},
        {"stream after its dictionary", stream, 20, 33, trailer, streamPassed},
        {"endstream", stream, 55, 68, trailer, streamPassed},
        {"blanks before stream", "3 0 obj\n<< /Length 99 >>" + blanks + "stream\n88 0 obj (inside) endobj\nendstream\nendobj\n",
         5000, 5000, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (R.Fetch(88))
                 Why = "stream data read";
         }},
        {"object stream", "5 0 obj\n" + ObjStmBody({{9, "(nine)"}}) + "\nendobj\n", 17, 25, trailer,
         [&](TqvPDReader& R, std::string& Why) {
             if (!isString(R, 9, "nine"))
                 Why = "member of the object stream missing";
         }},
        {"cross-reference stream", "6 0 obj\n<< /Type /XRef /Size 7 /W [1 1 1] /Root 1 0 R /Marker 5 /Length 0 >>\nstream\n\nendstream\nendobj\n",
         16, 22, "",
         [&](TqvPDReader& R, std::string& Why) {
             if (IntAt(R.GetXRef()->GetTrailorDict(), "Marker") != 5)
                 Why = "its dictionary is not the trailer";
         }},
    };
    for (const Case& c : cases) {
        for (size_t cut = c.First; cut <= c.Last; ++cut) {
            ScannedBothWays scanned(AtBlockBoundary(head, c.Element, cut, c.Tail));
            std::string why = scanned.Difference();
            if (why.empty())
                c.Check(scanned.FromFile, why);
            EXPECT_EQ(why, "") << c.Name << ", cut before byte " << cut;
        }
    }
}

TEST(PDXRefRepair, LargeFileIsScannedABlockAtATime)
{
    std::string data = "%PDF-1.5\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                       "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    for (int n = 3; n < 8; ++n)
        data += std::to_string(n) + " 0 obj (" + std::to_string(n) + ") endobj\n" +
                FillerObject(TqvPDFFaultTolerance::kScanBlock * 3 / 4).replace(0, 2, std::to_string(n + 10));
    data += "trailer\n<< /Root 1 0 R >>\n" + kNoSection;
    ScannedBothWays scanned(data);
    EXPECT_EQ(scanned.Difference(), "");
    EXPECT_EQ(scanned.FromFile.GetXRef()->GetObjectNumbers(),
              (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16, 17}));
    EXPECT_GT(data.size(), 3 * TqvPDFFaultTolerance::kScanBlock);
    EXPECT_GT(scanned.FromFile.GetXRef()->GetScanHeldBytes(), 0u);
    EXPECT_LE(scanned.FromFile.GetXRef()->GetScanHeldBytes(), TqvPDFFaultTolerance::kScanBlock + 4096);
    EXPECT_EQ(scanned.FromMemory.GetXRef()->GetScanHeldBytes(), 0u) << "bytes in memory are read in place";
}

TEST(PDXRefBounds, HugeNumbersCostNoMemory)
{
    struct Case {
        const char* Name;
        bool Stream;
        std::string Far; // what follows the entries of objects 0 to 2
    } cases[] = {
        {"classic subsection far out", false, "2000000000 1\n0000000009 00000 n\r\n"},
        {"count that overflows", false, "2147483000 2147483000\n"},
        {"cross-reference stream far out", true, "2147483600 2"},
    };
    for (const Case& c : cases) {
        PdfBuilder b;
        CatalogAndPages(b);
        const size_t at = b.Size();
        char line[32];
        if (!c.Stream) {
            std::string t = "xref\n0 3\n0000000000 65535 f\r\n";
            for (int n = 1; n <= 2; ++n) {
                std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", b.Offset(n));
                t += line;
            }
            b.Raw(t + c.Far + "trailer\n<< /Size 2147483647 /Root 1 0 R >>\n");
        } else {
            std::string entries = std::string("\x00\x00\x00", 3);
            for (int n = 1; n <= 2; ++n)
                entries += std::string(1, '\x01') + static_cast<char>(b.Offset(n)) + '\x00';
            entries += std::string("\x01\x09\x00\x01\x09\x00", 6);
            b.Raw("9 0 obj\n<< /Type /XRef /Size 2147483647 /Index [0 3 " + c.Far + "] /W [1 1 1] /Root 1 0 R /Length " +
                  std::to_string(entries.size()) + " >>\nstream\n" + entries + "\nendstream\nendobj\n");
        }
        b.StartXref(at);
        const auto start = std::chrono::steady_clock::now();
        auto loaded = LoadPdf(b.Data());
        TqvPDXRef* xref = loaded.Doc->GetXRef();
        EXPECT_LE(xref->GetFlatSize(), TqvPDXRef::kDenseSlack * 2) << c.Name;
        EXPECT_NE(loaded.Doc->GetDocRoot(), nullptr) << c.Name;
        for (uint32_t n : xref->GetObjectNumbers())
            loaded.Doc->GetObject(n);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.Name;
    }

    // Entries of no bytes: /Size alone would fill the table (with two billion entries), so the
    // section is damaged and the file is scanned at once.
    {
        PdfBuilder b;
        CatalogAndPages(b);
        const size_t at = b.Size();
        b.Raw("9 0 obj\n<< /Type /XRef /Size 64 /W [0 0 0] /Root 1 0 R /Length 0 >>\nstream\n\nendstream\nendobj\n");
        b.StartXref(at);
        auto loaded = LoadPdf(b.Data());
        EXPECT_FALSE(loaded.Doc->GetXRef()->GetOk());
        EXPECT_TRUE(loaded.Doc->GetXRef()->IsReconstructed());
        EXPECT_NE(loaded.Doc->GetDocRoot(), nullptr);
    }

    // An object stream that claims two billion objects holds the pairs it has.
    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(3, "<< /Type /ObjStm /N 2147483647 /First 4 /Length 10 >>\nstream\n4 0 (x)\nendstream");
    b.XRefStream(5, "/Root 1 0 R", {{4, {3, 0}}});
    auto loaded = LoadPdf(b.Data());
    auto* four = loaded.Doc->GetObject(4);
    ASSERT_TRUE(four && four->IsString());
}

TEST(PDXRefBounds, FetchesThatNeedThemselvesGiveNothing)
{
    PdfBuilder b;
    CatalogAndPages(b);
    // A stream whose /Length is itself, and an object stream listed as compressed in itself.
    b.Object(3, "<< /Length 3 0 R >>\nstream\nabc\nendstream");
    b.Object(4, ObjStmBody({{6, "(six)"}}));
    b.XRefStream(5, "/Root 1 0 R", {{4, {4, 0}}, {6, {4, 0}}});
    auto loaded = LoadPdf(b.Data());
    TqvPDBaseDoc& doc = *loaded.Doc;
    auto* three = doc.GetObject(3);
    ASSERT_TRUE(three && three->IsStream());
    EXPECT_EQ(static_cast<TqvPDStream*>(three)->ReadAll().size(), 3u) << "the data ends at endstream";
    EXPECT_EQ(doc.GetObject(4), nullptr);
    EXPECT_EQ(doc.GetObject(6), nullptr);
}

TEST(PDReader, AnswersOnlyRealObjects)
{
    TqvPDReader empty(nullptr);
    EXPECT_EQ(empty.GetTrailer(), nullptr);
    EXPECT_EQ(empty.Fetch(1), nullptr);

    PdfBuilder b;
    CatalogAndPages(b);
    b.Object(4, "(four)");
    b.ClassicTable("/Root 1 0 R");
    auto data = qv::Bytes(b.Data().begin(), b.Data().end());
    TMemoryStream memory(data);
    TqvPDReader reader(nullptr);
    reader.LoadFromStream(&memory);
    ASSERT_NE(reader.GetTrailer(), nullptr);
    EXPECT_NE(reader.GetTrailer().get(), reader.GetXRef()->GetTrailorDict()) << "a copy";
    EXPECT_EQ(reader.Fetch(3), nullptr) << "free entry";
    EXPECT_EQ(reader.Fetch(99), nullptr) << "beyond the table";
    auto four = reader.Fetch(4);
    ASSERT_NE(four, nullptr);
    EXPECT_FALSE(four->GetIsWritten());

    TqvPDReader missing(nullptr);
    EXPECT_THROW(missing.LoadFromFile("/nonexistent/file.pdf"), PDModelException::ExFileNotFound);
}

} // namespace
