// The container write protocol: full, incremental and encrypted saves, checked as text and by qpdf.
#include <gtest/gtest.h>

#include <fstream>

#include "support/PDObjectsSupport.h"
#include "support/TestSupport.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReal.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"

using namespace qv;
using qvtest::SaveText;
using qvtest::TFakeDoc;

namespace {

std::unique_ptr<TqvPDName> Name(const std::string& V)
{
    auto n = std::make_unique<TqvPDName>("");
    n->SetName(V);
    return n;
}
std::unique_ptr<TqvPDInteger> Int(int64_t V) { return std::make_unique<TqvPDInteger>(V); }
// The generation is fixed at 0. Tests that need another one build the reference themselves.
std::unique_ptr<TqvPDIndirectRef> Ref(uint32_t N) { return std::make_unique<TqvPDIndirectRef>(TqvObjNum(N), TqvGenNum(0)); }
// With Hex set, V holds the digits and not the bytes: Str("4142", true) stands for "AB".
std::unique_ptr<TqvPDString> Str(const std::string& V, bool Hex = false) { return std::make_unique<TqvPDString>(V, Hex); }

// The document takes ownership and files the dictionary under Number, where Ref(Number) finds it.
// The returned pointer is borrowed and must not be used after Doc is gone.
TqvPDDictionary* NewDict(TFakeDoc& Doc, uint32_t Number)
{
    return Doc.Put(std::make_unique<TqvPDDictionary>(TqvObjNum(Number), TqvGenNum(0), &Doc));
}

std::unique_ptr<TqvPDArray> Numbers(TFakeDoc& Doc, std::initializer_list<double> Values)
{
    auto a = std::make_unique<TqvPDArray>(&Doc);
    for (double v : Values)
        a->Add(std::make_unique<TqvPDInteger>(static_cast<int64_t>(v)));
    return a;
}

// Catalog 10 -> page tree 20 -> pages 30 and 40, which point back at 20 and share font 50.
TqvPDDictionary* BuildPageTree(TFakeDoc& Doc)
{
    TqvPDDictionary* catalog = NewDict(Doc, 10);
    catalog->Add("Type", Name("Catalog"));
    catalog->Add("Pages", Ref(20));
    TqvPDDictionary* tree = NewDict(Doc, 20);
    tree->Add("Type", Name("Pages"));
    auto kids = std::make_unique<TqvPDArray>(&Doc);
    kids->Add(Ref(30));
    kids->Add(Ref(40));
    tree->Add("Kids", std::move(kids));
    tree->Add("Count", Int(2));
    for (uint32_t n : {30u, 40u}) {
        TqvPDDictionary* page = NewDict(Doc, n);
        page->Add("Type", Name("Page"));
        // Closes a cycle, 20 to 30 and back to 20, so a save has to recognise an object it has
        // already numbered or it would never end.
        page->Add("Parent", Ref(20));
        page->Add("MediaBox", Numbers(Doc, {0, 0, 612, 792}));
        auto fonts = std::make_unique<TqvPDDictionary>(&Doc);
        // Resources and Font are direct dictionaries, separate for each page; only the font behind
        // the reference is shared.
        fonts->Add("F1", Ref(50));
        auto resources = std::make_unique<TqvPDDictionary>(&Doc);
        resources->Add("Font", std::move(fonts));
        page->Add("Resources", std::move(resources));
    }
    TqvPDDictionary* font = NewDict(Doc, 50);
    font->Add("Type", Name("Font"));
    font->Add("Subtype", Name("Type1"));
    font->Add("BaseFont", Name("Helvetica"));
    return catalog;
}

// The directory is made on the first call and kept for later ones, so a repeated Name overwrites
// the earlier file. Binary mode keeps every byte, and so the offsets in the cross-reference table,
// as they were. The stream is a temporary that closes at the end of its statement, so the file is
// complete before a tool opens it.
std::string WriteTemp(const std::string& Name, const std::string& Bytes)
{
    static const std::string dir = qvtest::MakeTempDir();
    const std::string path = dir + "/" + Name;
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
}

size_t Count(const std::string& Text, const std::string& What)
{
    size_t n = 0;
    // Moving on by one character counts overlapping matches too: "aaa" holds "aa" twice.
    for (size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1))
        ++n;
    return n;
}

// The quotes let the path contain spaces, but a single quote inside it would end the argument
// early. Error output is merged into out, so a failed check prints what qpdf complained about.
// Both the exit status and the message must agree.
void ExpectQpdfCheckPasses(const std::string& Path)
{
    std::string out;
    EXPECT_EQ(qvtest::RunCommand("qpdf --check '" + Path + "' 2>&1", &out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
}

} // namespace

TEST(PDSave, FullSaveWritesReferencedObjectsFirstUnderNewNumbers)
{
    TFakeDoc doc;
    TqvPDDictionary* catalog = BuildPageTree(doc);
    const std::string file = qvtest::WriteTestFile(catalog);

    // Each object once, numbered 1..5 in the order numbers were taken (catalog first).
    EXPECT_EQ(Count(file, " 0 obj\r\n"), 5u);
    EXPECT_EQ(catalog->GetObjNumber(), 1u);
    // The document still finds the object under its original number 20, while the object itself
    // now reports the number it was given by the save.
    const uint32_t tree = doc.GetObject(20)->GetObjNumber();
    EXPECT_EQ(tree, 2u);
    // Referenced objects come before their referrers: font, page, page, tree, catalog.
    const size_t fontAt = file.find("4 0 obj"), page1At = file.find("3 0 obj"), page2At = file.find("5 0 obj"),
                 treeAt = file.find("2 0 obj"), catalogAt = file.find("1 0 obj");
    // Numbers are taken on the way down and bodies written on the way back. Here 10 becomes 1, 20
    // becomes 2, 30 becomes 3, 50 becomes 4 and 40 becomes 5, which puts the bodies in the order
    // 4, 3, 5, 2, 1. With five objects no number is the tail of a longer one, so a plain find
    // cannot hit the wrong header.
    EXPECT_LT(fontAt, page1At);
    EXPECT_LT(page1At, page2At);
    EXPECT_LT(page2At, treeAt);
    EXPECT_LT(treeAt, catalogAt);
    EXPECT_NE(file.find("1 0 obj\r\n<</Type /Catalog /Pages 2 0 R >>\r\nendobj\r\n"), std::string::npos);

    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    const std::string path = WriteTemp("pagetree.pdf", file);
    ExpectQpdfCheckPasses(path);
    std::string shown;
    qvtest::RunCommand("qpdf --show-object=2 '" + path + "'", &shown);
    // qpdf prints keys sorted and with its own spacing, so this text differs from the saved bytes,
    // where Type comes first.
    EXPECT_EQ(shown, "<< /Count 2 /Kids [ 3 0 R 5 0 R ] /Type /Pages >>\n");
    qvtest::RunCommand("qpdf --show-object=3 '" + path + "'", &shown);
    EXPECT_EQ(shown, "<< /MediaBox [ 0 0 612 792 ] /Parent 2 0 R /Resources << /Font << /F1 4 0 R >> >> /Type /Page >>\n");
    std::string pages;
    qvtest::RunCommand("qpdf --show-npages '" + path + "'", &pages);
    EXPECT_EQ(pages, "2\n");
}

TEST(PDSave, EveryValueReadsBackExactlyInQpdf)
{
    ASSERT_TRUE(qvtest::RequireTool("qpdf"));
    TFakeDoc doc;
    TqvPDDictionary* catalog = BuildPageTree(doc);
    // The save starts at the catalog, so this reference is what brings object 60 and everything
    // below it into the file.
    catalog->Add("Values", Ref(60));
    TqvPDDictionary* values = NewDict(doc, 60);

    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    // Covers every byte, characters that need escapes, parentheses in the wrong order, and the
    // empty string. The lone zero byte needs the count constructor, because a plain "\0" would
    // convert to an empty string. Each entry is stored twice, as a literal and as hex digits.
    const std::vector<std::string> strings = {allBytes, "a(b)c\\\n", ")(", "", std::string(1, '\0'), "plain text"};
    auto literal = std::make_unique<TqvPDArray>(&doc);
    auto hex = std::make_unique<TqvPDArray>(&doc);
    for (const auto& s : strings) {
        literal->Add(Str(s));
        std::string digits;
        // The unsigned type matters: as a negative char, a byte such as 0xE9 would give a negative
        // index after the shift. Here it gives 14 and 9, so "e9".
        for (unsigned char c : s) {
            const char* h = "0123456789abcdef";
            digits += h[c >> 4];
            digits += h[c & 15];
        }
        hex->Add(Str(digits, true));
    }
    values->Add("Literal", std::move(literal));
    values->Add("Hex", std::move(hex));

    // Names of every byte but 0, which no name may hold.
    std::vector<std::string> names;
    auto nameArray = std::make_unique<TqvPDArray>(&doc);
    for (int b = 1; b < 256; ++b) {
        // The leading "n" keeps a blank byte from forming an all-blank name, which is written
        // without escapes. The closing "#" shows that a hash right after any byte is still read as
        // data.
        names.push_back("n" + std::string(1, static_cast<char>(b)) + "#");
        nameArray->Add(Name(names.back()));
    }
    names.push_back(allBytes.substr(1));
    nameArray->Add(Name(names.back()));
    values->Add("Names", std::move(nameArray));
    // Keys need the same escapes as names. qpdf gives them back decoded, so the lookups below use
    // the plain spelling.
    values->Add("A B", Int(1));
    values->Add("x#y", Int(2));
    values->Add("(p)", Int(3));

    // 4294967296 is 2 to the power 32; cut to 32 bits anywhere on the way it would read back as 0.
    const std::vector<int64_t> ints = {0, -1, INT64_MAX, INT64_MIN + 1, 4294967296};
    auto intArray = std::make_unique<TqvPDArray>(&doc);
    for (int64_t v : ints)
        intArray->Add(Int(v));
    values->Add("Ints", std::move(intArray));
    auto reals = std::make_unique<TqvPDArray>(&doc);
    for (double v : {0.5, -3.25, 0.0000001, 123456.789, 0.1234567})
        reals->Add(std::make_unique<TqvPDReal>(v));
    values->Add("Reals", std::move(reals));
    values->Add("True", std::make_unique<TqvPDBoolean>(true));
    values->Add("False", std::make_unique<TqvPDBoolean>(false));
    values->Add("Null", std::make_unique<TqvPDNull>());

    // Shared and cyclic references, an indirect string reached through an array, a dangling one.
    doc.Put(std::make_unique<TqvPDInteger>(4242, TqvObjNum(70), TqvGenNum(0)));
    doc.Put(std::make_unique<TqvPDString>("indirect", TqvObjNum(71), TqvGenNum(0), false));
    // 80 and 81 refer to each other, so neither can be written after everything it refers to. The
    // one reached second must name the first by a number already taken, before its body exists.
    TqvPDDictionary* ring1 = NewDict(doc, 80);
    TqvPDDictionary* ring2 = NewDict(doc, 81);
    ring1->Add("Next", Ref(81));
    ring1->Add("Shared", Ref(70));
    ring2->Add("Next", Ref(80));
    auto shared = std::make_unique<TqvPDArray>(&doc);
    shared->Add(Ref(70));
    shared->Add(Ref(71));
    shared->Add(Ref(80));
    // No object 999 is ever put into the document.
    shared->Add(Ref(999));
    values->Add("Refs", std::move(shared));

    const std::string path = WriteTemp("values.pdf", qvtest::WriteTestFile(catalog));
    ExpectQpdfCheckPasses(path);
    auto objects = qvtest::QpdfObjects(path);
    // The number is read after the save, because saving replaced the original 60.
    const qvtest::JsonValue& v = objects["obj:" + std::to_string(values->GetObjNumber()) + " 0 R"];
    ASSERT_EQ(v.kind, qvtest::JsonValue::Object);

    for (size_t i = 0; i < strings.size(); ++i) {
        EXPECT_EQ(qvtest::QpdfStringBytes(v["/Literal"][i].text), strings[i]) << "literal " << i;
        EXPECT_EQ(qvtest::QpdfStringBytes(v["/Hex"][i].text), strings[i]) << "hex " << i;
    }
    // A hard stop, since the loop below indexes both lists by the same position.
    ASSERT_EQ(v["/Names"].items.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(qvtest::QpdfNameBytes(v["/Names"][i].text), names[i]) << "name " << i;
    EXPECT_EQ(v["/A B"].number, 1);
    EXPECT_EQ(v["/x#y"].number, 2);
    EXPECT_EQ(v["/(p)"].number, 3);
    // Compared as text, because a double cannot hold values such as INT64_MAX exactly.
    for (size_t i = 0; i < ints.size(); ++i)
        EXPECT_EQ(v["/Ints"][i].text, std::to_string(ints[i]));
    // Two values lose digits when written: 0.0000001 becomes 0, and 0.1234567 is rounded to
    // 0.123457. The other three come back unchanged.
    const double realsSeen[] = {0.5, -3.25, 0, 123456.789, 0.123457};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(v["/Reals"][i].number, realsSeen[i]);
    EXPECT_TRUE(v["/True"].boolean);
    EXPECT_EQ(v["/False"].kind, qvtest::JsonValue::Bool);
    EXPECT_FALSE(v["/False"].boolean);
    EXPECT_EQ(v["/Null"].kind, qvtest::JsonValue::Null);

    const qvtest::JsonValue& refs = v["/Refs"];
    // The text of a reference, number and generation followed by R, is also the tail of its
    // object's key, so a reference can be followed by prefixing "obj:".
    const std::string sharedRef = refs[0].text;
    EXPECT_EQ(objects["obj:" + sharedRef].number, 4242);
    EXPECT_EQ(qvtest::QpdfStringBytes(objects["obj:" + refs[1].text].text), "indirect");
    const qvtest::JsonValue& r1 = objects["obj:" + refs[2].text];
    EXPECT_EQ(r1["/Shared"].text, sharedRef); // written once, referenced twice
    // Follows the ring once round: from 80 by Next to 81, whose Next must lead back to 80.
    EXPECT_EQ(objects["obj:" + r1["/Next"].text]["/Next"].text, refs[2].text);
    EXPECT_EQ(refs[3].kind, qvtest::JsonValue::Null); // dangling: null, never a stale number
}

TEST(PDSave, IncrementalSaveWritesOnlyChangedObjects)
{
    TFakeDoc doc;
    TqvPDXRef xref(nullptr, nullptr);
    // A number taken by mistake would be 11, so the checks for 10 below show that incremental
    // saves take none.
    xref.SetLastObjectNumber(10);

    // An unchanged page keeps its number, writes nothing and leaves no entry.
    TqvPDDictionary* page = NewDict(doc, 5);
    page->Add("Type", Name("Page"));
    // A dictionary that was just built and filled counts as changed, so the flag has to be cleared
    // to stand for an untouched page.
    page->SetIsChanged(false);
    EXPECT_EQ(SaveText(page, true, &xref), "");
    EXPECT_EQ(page->GetObjNumber(), 5u);
    EXPECT_EQ(xref.GetLastObjectNumber(), 10u);
    EXPECT_EQ(xref.GetSize(), 0u);
    // A changed page keeps its number and is written.
    page->SetIsChanged(true);
    EXPECT_EQ(SaveText(page, true, &xref), "5 0 obj\r\n<</Type /Page >>\r\nendobj\r\n");
    EXPECT_EQ(xref.GetLastObjectNumber(), 10u);
    EXPECT_EQ(xref.GetEntry(5).GetEntryType(), xeUnCompressed);

    // Unchanged dictionaries and arrays write nothing and take no number.
    TqvPDDictionary* dict = NewDict(doc, 6);
    dict->SetIsChanged(false);
    EXPECT_EQ(SaveText(dict, true, &xref), "");
    EXPECT_EQ(dict->GetObjNumber(), 6u);
    TqvPDArray* array = doc.Put(std::make_unique<TqvPDArray>(&doc, TqvObjNum(7), TqvGenNum(0)));
    // The flag is not cleared here: a new, empty array already counts as unchanged.
    EXPECT_EQ(SaveText(array, true, &xref), "");
    EXPECT_EQ(array->GetObjNumber(), 7u);
    EXPECT_EQ(xref.GetLastObjectNumber(), 10u);

    // A changed object is written under its own number, so every earlier revision's reference
    // to it reads the change; its unchanged sibling is left alone.
    TqvPDDictionary* parent = NewDict(doc, 1);
    parent->Add("Child", Ref(2));
    parent->Add("Sibling", Ref(3));
    TqvPDDictionary* child = NewDict(doc, 2);
    child->Add("V", Int(1));
    TqvPDDictionary* sibling = NewDict(doc, 3);
    parent->SetIsChanged(false);
    sibling->SetIsChanged(false);
    // The parent is unchanged but still walked, and that is how the save reaches object 2 below
    // it.
    const std::string text = SaveText(parent, true, &xref);
    EXPECT_EQ(child->GetObjNumber(), 2u);
    EXPECT_EQ(sibling->GetObjNumber(), 3u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test of the prefix.
    EXPECT_EQ(text.rfind("2 0 obj\r\n<</V 1 >>\r\nendobj\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("3 0 obj"), std::string::npos) << text;
    EXPECT_EQ(xref.GetLastObjectNumber(), 10u);

    // Generations stay too, in the header, the table and the references of the update; a full
    // save numbers afresh with generation 0.
    for (const bool incremental : {true, false}) {
        SCOPED_TRACE(incremental ? "incremental" : "full");
        TFakeDoc gens;
        TqvPDXRef table(nullptr, nullptr);
        // The counter stands above the numbers in use, 30 to 32, so new numbers, which start at
        // 41, cannot be confused with kept ones.
        table.SetLastObjectNumber(40);
        TqvPDDictionary* holder = gens.Put(std::make_unique<TqvPDDictionary>(TqvObjNum(30), TqvGenNum(2), &gens));
        holder->Add("Font", std::make_unique<TqvPDIndirectRef>(TqvObjNum(31), TqvGenNum(3)));
        holder->Add("Kept", std::make_unique<TqvPDIndirectRef>(TqvObjNum(32), TqvGenNum(1)));
        gens.Put(std::make_unique<TqvPDDictionary>(TqvObjNum(31), TqvGenNum(3), &gens))->Add("N", Int(5));
        TqvPDDictionary* kept = gens.Put(std::make_unique<TqvPDDictionary>(TqvObjNum(32), TqvGenNum(1), &gens));
        // The incremental save must skip this object and still write the reference to it, with its
        // generation 1. The full save must write it despite the flag, or the new file would lack
        // it.
        kept->SetIsChanged(false);
        const std::string saved = SaveText(holder, incremental, &table);
        if (incremental) {
            // The font comes before its holder here too. Object 32 appears only as a reference.
            EXPECT_EQ(saved, "31 3 obj\r\n<</N 5 >>\r\nendobj\r\n"
                             "30 2 obj\r\n<</Font 31 3 R /Kept 32 1 R >>\r\nendobj\r\n");
            EXPECT_EQ(table.GetEntry(31).GetGenNum(), 3u);
            EXPECT_EQ(table.GetEntry(30).GetGenNum(), 2u);
        } else {
            // The holder takes 41 first, Font 42 and Kept 43, but the holder's body comes last,
            // once both numbers are known.
            EXPECT_EQ(saved, "42 0 obj\r\n<</N 5 >>\r\nendobj\r\n43 0 obj\r\n<<>>\r\nendobj\r\n"
                             "41 0 obj\r\n<</Font 42 0 R /Kept 43 0 R >>\r\nendobj\r\n");
        }
    }

    // References nobody can resolve: kept by incremental saves, null in full saves.
    TqvPDDictionary* dangling = NewDict(doc, 90);
    dangling->Add("Gone", Ref(999));
    EXPECT_EQ(SaveText(dangling, true, &xref), "90 0 obj\r\n<</Gone 999 0 R >>\r\nendobj\r\n");
    TqvPDDictionary* dangling2 = NewDict(doc, 91);
    dangling2->Add("Gone", Ref(999));
    // 11 is the first number taken from this table, because the incremental saves before it left
    // the counter at 10.
    EXPECT_EQ(SaveText(dangling2, false, &xref), "11 0 obj\r\n<</Gone null >>\r\nendobj\r\n");
}

TEST(PDSave, DirectContainersAndValuelessEntries)
{
    TFakeDoc doc;
    // Built without an object number, the array is direct: it is written as a bare value with no
    // object header around it.
    TqvPDArray a(&doc);
    a.Add(Int(1));
    a.Add(Int(2));
    EXPECT_EQ(SaveText(&a), "[ 1 2 ]");
    a.Add(nullptr);
    EXPECT_EQ(SaveText(&a), "[ 1 2 null ]"); // positions survive
    TqvPDDictionary d(&doc);
    d.Add("A B", Int(1));
    d.Add("   ", nullptr); // a blank key reserves room and stays as it is
    // An ordinary key without a value is left out of the output altogether, unlike the blank key
    // before it.
    d.Add("Missing", nullptr);
    auto inner = std::make_unique<TqvPDDictionary>(&doc);
    inner->Add("K", Name("V"));
    d.Add("Inner", std::move(inner));
    // Five spaces follow the lone slash: three are the key itself, and the other two are the
    // separators that would stand on either side of a value.
    EXPECT_EQ(SaveText(&d), "<</A#20B 1 /     /Inner <</K /V >> >>");

    // A clone of an indirect object keeps its numbers; stored as a value it is written in place,
    // and the objects it refers to are written first.
    TqvPDDictionary* font = NewDict(doc, 50);
    font->Add("Descendant", Ref(51));
    doc.Put(std::make_unique<TqvPDInteger>(7, TqvObjNum(51), TqvGenNum(0)));
    TqvPDDictionary* holder = NewDict(doc, 52);
    holder->Add("Font", font->Clone());
    TqvPDXRef xref(nullptr, nullptr);
    // The holder takes 1 and the integer 2. The clone uses no number although it still carries 50,
    // and the original font is not written because nothing refers to it.
    EXPECT_EQ(SaveText(holder, false, &xref),
              "2 0 obj\r\n7\r\nendobj\r\n1 0 obj\r\n<</Font <</Descendant 2 0 R >> >>\r\nendobj\r\n");
}

TEST(PDSave, EncryptedSaveEncryptsEveryStringAsItIs)
{
    TFakeDoc doc;
    doc.Encrypted = true;
    TqvPDDictionary* catalog = NewDict(doc, 10);
    catalog->Add("Secret", Str("abc"));
    catalog->Add("Empty", Str(""));
    catalog->Add("HexText", Str("4142", true));
    // These keys sit in an ordinary catalog, so what keeps their values plain in this save is the
    // key and not the kind of dictionary.
    catalog->Add("U", Str("user"));
    catalog->Add("O", Str("owner"));
    auto id = std::make_unique<TqvPDArray>(&doc);
    id->Add(Str("0102", true));
    id->Add(Str("0102", true));
    catalog->Add("ID", std::move(id));
    auto arr = std::make_unique<TqvPDArray>(&doc);
    arr->Add(Ref(20));
    arr->Add(Str(""));
    auto direct = std::make_unique<TqvPDDictionary>(&doc);
    direct->Add("S", Str("deep"));
    arr->Add(std::move(direct));
    catalog->Add("Arr", std::move(arr));
    // Stored as 20 with generation 3, yet encryption must use the pair it gets in the file, 2 and
    // 0: a reader has only the file's numbers to go by.
    doc.Put(std::make_unique<TqvPDString>("indirect", TqvObjNum(20), TqvGenNum(3), false));

    TqvPDXRef xref(nullptr, nullptr);
    const std::string text = SaveText(catalog, false, &xref);

    // catalog takes 1, the indirect string (reached through the array) 2.
    std::map<std::string, std::pair<uint32_t, uint32_t>> calls;
    for (const auto& c : doc.Calls)
        calls[c.Plain] = {c.ObjNum, c.GenNum};
    // Six calls: abc, AB, deep, indirect, and the empty string twice. The map is keyed by plain
    // text, so the two empty ones fall together and it holds five entries.
    ASSERT_EQ(doc.Calls.size(), 6u);
    EXPECT_EQ(calls["indirect"], std::make_pair(2u, 0u));
    EXPECT_EQ(calls["abc"], std::make_pair(1u, 0u));
    EXPECT_EQ(calls["AB"], std::make_pair(1u, 0u)); // hex strings are encrypted as their bytes
    EXPECT_EQ(calls["deep"], std::make_pair(1u, 0u));
    EXPECT_EQ(calls.count(""), 1u);
    EXPECT_EQ(calls.count("user") + calls.count("owner"), 0u);

    auto enc = [](const std::string& Plain, uint32_t Number) {
        return "<" + BytesToHex(TFakeDoc().EncryptForSave(Plain, TqvObjNum(Number), TqvGenNum(0))) + ">";
    };
    // /U, /O and /ID stay plain; empty strings are encrypted as they are, never as a zero byte.
    EXPECT_EQ(text, "2 0 obj\r\n" + enc("indirect", 2) + "\r\nendobj\r\n1 0 obj\r\n<</Secret " + enc("abc", 1) +
                        " /Empty " + enc("", 1) + " /HexText " + enc("AB", 1) +
                        " /U (user) /O (owner) /ID [ <0102> <0102> ] /Arr [ 2 0 R " + enc("", 1) + " <</S " +
                        enc("deep", 1) + " >> ] >>\r\nendobj\r\n");
    // The save encrypts a copy; the string in memory keeps its plain value and can be saved again.
    EXPECT_EQ(static_cast<TqvPDString*>(catalog->LookUp("Empty"))->GetString(), "");
}

TEST(PDSave, LongReferenceChainsDoNotExhaustTheStack)
{
    // Outline siblings and the like chain thousands of objects through /Next.
    TFakeDoc doc;
    const uint32_t count = 50000;
    for (uint32_t i = 1; i <= count; ++i) {
        TqvPDDictionary* d = NewDict(doc, i);
        if (i < count)
            d->Add("Next", Ref(i + 1));
        // Next goes in before Prev, so the walk follows Next and object i gets the new number i.
        // Object 1 points back at the last one, which closes the chain into a ring. A save that
        // recursed once per object would go 50000 levels deep here.
        d->Add("Prev", Ref(i > 1 ? i - 1 : count));
    }
    TqvPDXRef xref(nullptr, nullptr);
    const std::string text = SaveText(doc.GetObject(1), false, &xref);
    EXPECT_EQ(xref.GetLastObjectNumber(), count);
    // "endobj" has no space before "obj", so only the headers are counted.
    EXPECT_EQ(Count(text, " obj\r\n"), count);
    // The tail was written first and refers back to its predecessor's new number.
    EXPECT_EQ(text.rfind(std::to_string(count) + " 0 obj\r\n<</Prev " + std::to_string(count - 1) + " 0 R >>", 0), 0u);
}
