// Copying pages and object graphs from one document into another: renumbering, sharing through
// the mapping, what is left behind (page tree, owners, destinations), inherited attributes,
// annotations and form fields, stream data outliving the source, cycles and deep nesting.
#include <gtest/gtest.h>

#include "support/PagesSupport.h"
#include "support/TestSupport.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDObjNumberMapping.h"
#include "core/PDPageTree.h"
#include "core/PDStream.h"
#include "core/PDTypes.h"
#include "graphics/PDPage.h"

using namespace qv;
using namespace qvtest;

namespace {

// A document with a catalog (1), a root node (2) and its page tree.
struct TDoc {
    TPagesDoc Doc;
    std::unique_ptr<TqvPDCatalog> Catalog;
    TqvPDPageTree* Tree = nullptr;

    void Open()
    {
        Catalog = std::make_unique<TqvPDCatalog>(&Doc, nullptr, Doc.Dict(1));
        Tree = Catalog->GetPageTree();
        Doc.Tree = Tree;
    }
};

// Two pages under a root holding direct resources (fonts only) and attributes; page 1 carries
// a widget of a field, a markup annotation with its popup and a link, page 2 its own
// resources that share the font and hold an image.
void BuildSource(TDoc& S)
{
    TPagesDoc& d = S.Doc;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    d.Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 700] /Rotate 90 "
             "/Resources << /Font << /F1 10 0 R >> >> >>");
    d.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 20 0 R /Annots [30 0 R 31 0 R 32 0 R 33 0 R] "
             "/B [50 0 R] /Empty << >> >>");
    d.Obj(4, "<< /Type /Page /Parent 2 0 R /Resources 11 0 R /Contents 21 0 R /CropBox [10 10 400 600] >>");
    d.Obj(10, "<< /Type /Font /Subtype /TrueType /BaseFont /F /FontDescriptor 12 0 R >>");
    d.Obj(11, "<< /Font << /F1 10 0 R >> /XObject << /Im 13 0 R >> >>");
    d.Obj(12, "<< /Type /FontDescriptor /FontFile2 14 0 R >>");
    d.StreamObj(13, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                    "/ColorSpace /DeviceGray /Filter /ASCIIHexDecode >>",
                "7F>");
    d.StreamObj(14, "<< /Filter /ASCIIHexDecode >>", "666F6E7464617461>");
    d.StreamObj(20, "<< >>", "BT /F1 12 Tf (one) Tj ET");
    d.StreamObj(21, "<< >>", "BT /F1 12 Tf (two) Tj ET /Im Do");
    d.Obj(30, "<< /Type /Annot /Subtype /Widget /Parent 40 0 R /P 3 0 R /T (name) /Rect [0 0 10 10] >>");
    d.Obj(31, "<< /Type /Annot /Subtype /Text /P 3 0 R /Popup 32 0 R /Rect [0 0 10 10] >>");
    d.Obj(32, "<< /Type /Annot /Subtype /Popup /Parent 31 0 R /Rect [0 0 10 10] >>");
    d.Obj(33, "<< /Type /Annot /Subtype /Link /Dest [4 0 R /Fit] /A << /S /URI /URI (http://x) >> "
              "/Rect [0 0 10 10] >>");
    d.Obj(40, "<< /T (form) /FT /Tx /V (hello) /Kids [30 0 R] >>");
    d.Obj(50, "<< /Type /Bead /P 3 0 R >>");
    S.Open();
}

void BuildTarget(TDoc& T)
{
    T.Doc.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    T.Doc.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    T.Doc.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    T.Open();
}

TqvPDDictionary* D(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

TqvPDArray* A(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

TqvPDBaseObject* Path(TqvPDBaseObject* Obj, std::initializer_list<const char*> Keys)
{
    for (const char* key : Keys)
        Obj = D(Obj) ? D(Obj)->LookUp(key) : nullptr;
    return Obj;
}

} // namespace

TEST(PageCopy, InsertedPagesCarryTheirGraphWithoutTheSourceTree)
{
    TDoc target;
    BuildTarget(target);
    auto source = std::make_unique<TDoc>();
    BuildSource(*source);
    const uint32_t lastBefore = target.Doc.GetLastObjectNumber();

    target.Tree->InsertPages(1, &source->Doc, 1, 2, InsertAll);
    ASSERT_EQ(target.Tree->GetCount(), 3);
    TqvPDPage* p1 = target.Tree->GetPage(2);
    TqvPDPage* p2 = target.Tree->GetPage(3);
    EXPECT_EQ(InfoOf(p1), (TPageInfo{{0, 0, 500, 700}, {0, 0, 500, 700}, 90}));
    EXPECT_EQ(InfoOf(p2), (TPageInfo{{0, 0, 500, 700}, {10, 10, 400, 600}, 90}));
    EXPECT_EQ(p1->GetPageNum(), 2);
    EXPECT_EQ(p2->GetPageNum(), 3);

    // Every copy is a new object of the target, none is a page-tree node, and the pages hang
    // on the target's root.
    for (uint32_t n = lastBefore + 1; n <= target.Doc.GetLastObjectNumber(); ++n) {
        TqvPDBaseObject* obj = target.Doc.Objects.GetObject(n);
        ASSERT_NE(obj, nullptr) << n;
        EXPECT_FALSE(obj->IsDict("Pages")) << n;
        EXPECT_FALSE(obj->IsDict("Bead")) << n;
    }
    for (TqvPDPage* p : {p1, p2}) {
        TqvPDBaseObject* parent = p->PageDict()->LookupRefObj("Parent");
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(parent->GetObjNumber(), 2u);
        EXPECT_EQ(p->PageDict()->LookUp("B"), nullptr);
        EXPECT_EQ(p->PageDict()->LookUp("Empty"), nullptr);
    }

    // The font reached from both pages (from the inherited resources and page 2's own) is one
    // copy, its font file one stream; the source keeps its entries.
    TqvPDBaseObject* font1 = Path(p1->PageDict(), {"Resources", "Font", "F1"});
    TqvPDBaseObject* font2 = Path(p2->PageDict(), {"Resources", "Font", "F1"});
    ASSERT_NE(font1, nullptr);
    EXPECT_EQ(font1, font2);
    EXPECT_GT(font1->GetObjNumber(), lastBefore);
    EXPECT_NE(Path(p2->PageDict(), {"Resources", "XObject", "Im"}), nullptr);
    EXPECT_NE(source->Doc.Dict(3)->LookUp("B"), nullptr);
    EXPECT_NE(source->Doc.Dict(30)->LookUp("Parent"), nullptr);

    // Annotations: the widget becomes a field of its own, listed in the new /AcroForm; the
    // popup keeps its markup annotation; the link loses its destination into the source.
    TqvPDArray* annots = A(p1->PageDict()->LookUp("Annots"));
    ASSERT_NE(annots, nullptr);
    ASSERT_EQ(annots->GetLength(), 4);
    TqvPDDictionary* widget = D(annots->Get(0));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->LookUp("Parent"), nullptr);
    EXPECT_EQ(PDTextOf(widget->LookUp("T")), u"form.name");
    EXPECT_TRUE(widget->LookUp("FT")->IsName("Tx"));
    EXPECT_EQ(PDTextOf(widget->LookUp("V")), u"hello");
    EXPECT_EQ(widget->LookupRefObj("P")->GetObjNumber(), p1->GetBaseObject()->GetObjNumber());
    EXPECT_EQ(D(annots->Get(1))->LookupRefObj("P")->GetObjNumber(), p1->GetBaseObject()->GetObjNumber());
    EXPECT_EQ(D(annots->Get(2))->LookupRefObj("Parent")->GetObjNumber(), annots->GetRefObj(1)->GetObjNumber());
    EXPECT_EQ(D(annots->Get(3))->LookUp("Dest"), nullptr);
    EXPECT_NE(Path(annots->Get(3), {"A", "URI"}), nullptr);

    TqvPDDictionary* form = D(target.Doc.Dict(1)->LookUp("AcroForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(SaveText(form->LookUp("NeedAppearances")), "false");
    TqvPDArray* fields = A(form->LookUp("Fields"));
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->GetLength(), 1);
    EXPECT_EQ(fields->GetRefObj(0)->GetObjNumber(), annots->GetRefObj(0)->GetObjNumber());

    // Stream data belongs to the copy: it stays readable once the source is gone.
    TqvPDStream* fontFile = nullptr;
    if (auto* s = Path(font1, {"FontDescriptor", "FontFile2"}); s && s->IsStream())
        fontFile = static_cast<TqvPDStream*>(s);
    ASSERT_NE(fontFile, nullptr);
    source.reset();
    const Bytes data = fontFile->ReadAll();
    EXPECT_EQ(std::string(data.begin(), data.end()), "fontdata");
    TqvPDBaseObject* contents = p2->PageDict()->LookUp("Contents");
    ASSERT_TRUE(contents && contents->IsStream());
    const Bytes content = static_cast<TqvPDStream*>(contents)->ReadAll();
    EXPECT_EQ(std::string(content.begin(), content.end()), "BT /F1 12 Tf (two) Tj ET /Im Do");

    target.Tree->Update();
    const std::string file = WriteTestFile(target.Doc.Dict(1));
    if (qvtest::NeedTool("qpdf")) {
        const std::string path = MakeTempDir() + "/inserted.pdf";
        WriteFileBytes(path, Bytes(file.begin(), file.end()));
        std::string out;
        EXPECT_EQ(RunCommand("qpdf --check '" + path + "' 2>&1", &out), 0) << out;
        EXPECT_EQ(RunCommand("qpdf --show-npages '" + path + "'", &out), 0);
        EXPECT_EQ(out, "3\n");
    }
}

TEST(PageCopy, InsertAtStartMiddleEndAndReplace)
{
    TDoc source;
    BuildSource(source);
    struct Case {
        const char* Name;
        int After;
        std::vector<int> Expected; // 0 = the target's page, else the source page copied
    };
    const Case cases[] = {
        {"start", 0, {1, 2, 0}},
        {"end", 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        TDoc target;
        BuildTarget(target);
        target.Tree->InsertPages(c.After, &source.Doc, 1, 2, InsertAll);
        ASSERT_EQ(target.Tree->GetCount(), 3) << c.Name;
        for (int i = 0; i < 3; ++i) {
            TqvPDPage* page = target.Tree->GetPage(i + 1);
            EXPECT_EQ(page->GetPageNum(), i + 1) << c.Name;
            if (c.Expected[i] == 0)
                EXPECT_EQ(page->GetBaseObject()->GetObjNumber(), 3u) << c.Name;
            else
                EXPECT_EQ(page->PageDict()->LookUp("Annots") != nullptr, c.Expected[i] == 1) << c.Name;
        }
    }

    // Middle of a three-page document, then a replacement of the pages inserted.
    TDoc target;
    BuildTarget(target);
    target.Tree->InsertPages(1, &source.Doc, 2, 1, InsertAll);
    target.Tree->InsertPages(1, &source.Doc, 2, 1, InsertAll);
    ASSERT_EQ(target.Tree->GetCount(), 3);
    target.Tree->InsertPages(2, &source.Doc, 1, 1, InsertAll);
    ASSERT_EQ(target.Tree->GetCount(), 4);
    EXPECT_NE(target.Tree->GetPage(3)->PageDict()->LookUp("Annots"), nullptr);
    // The same source page inserted twice gives two page dictionaries sharing the resources.
    TqvPDPage* a = target.Tree->GetPage(2);
    TqvPDPage* b = target.Tree->GetPage(4);
    EXPECT_NE(a->GetBaseObject(), b->GetBaseObject());
    EXPECT_EQ(a->PageDict()->LookUp("Resources"), b->PageDict()->LookUp("Resources"));

    target.Tree->ReplacePages(2, &source.Doc, 1, 2, false);
    ASSERT_EQ(target.Tree->GetCount(), 4);
    EXPECT_EQ(target.Tree->GetPage(1)->GetBaseObject()->GetObjNumber(), 3u);
    EXPECT_NE(target.Tree->GetPage(2)->PageDict()->LookUp("Annots"), nullptr);
    EXPECT_EQ(InfoOf(target.Tree->GetPage(3)), (TPageInfo{{0, 0, 500, 700}, {10, 10, 400, 600}, 90}));
    EXPECT_EQ(target.Tree->GetPage(4), b);

    // Ranges outside the documents change nothing.
    for (auto [after, start, n] : {std::tuple{-1, 1, 1}, {5, 1, 1}, {0, 0, 1}, {0, 2, 2}, {0, 1, 0}})
        target.Tree->InsertPages(after, &source.Doc, start, n, InsertAll);
    EXPECT_EQ(target.Tree->GetCount(), 4);
}

TEST(PageCopy, AttributesInheritedFromEveryAncestorAreWrittenIntoTheCopy)
{
    // A page reached without a page tree: everything comes up its /Parent chain.
    TPagesDoc source;
    source.Obj(5, "<< /Type /Pages /Kids [6 0 R] /Resources << /Font << /F 9 0 R >> >> /MediaBox [0 0 300 300] "
                  "/CropBox [5 5 295 295] /Rotate 270 >>");
    source.Obj(6, "<< /Type /Pages /Parent 5 0 R /Kids [7 0 R] >>");
    source.Obj(7, "<< /Type /Page /Parent 6 0 R >>");
    source.Obj(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    TqvPDPage page(&source, nullptr, source.Dict(7));

    TDoc target;
    BuildTarget(target);
    TqvPDPage* copy = target.Tree->InsertPage(0, &page, InsertAll, target.Tree->OldObjNumberMappingList());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(InfoOf(copy), (TPageInfo{{0, 0, 300, 300}, {5, 5, 295, 295}, 270}));
    TqvPDBaseObject* font = Path(copy->PageDict(), {"Resources", "Font", "F"});
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font, source.Dict(9));
    EXPECT_TRUE(D(font)->LookUp("BaseFont")->IsName("Helvetica"));

    // A page without any box gets the default one.
    source.Obj(8, "<< /Type /Page >>");
    TqvPDPage bare(&source, nullptr, source.Dict(8));
    copy = target.Tree->InsertPage(0, &bare, InsertAll, target.Tree->OldObjNumberMappingList());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(InfoOf(copy), (TPageInfo{{0, 0, 612, 792}, {0, 0, 612, 792}, 0}));

    // A media box that is no array is copied as it is; the crop box falls back on the default.
    source.Obj(10, "<< /Type /Page /MediaBox 5 >>");
    TqvPDPage bad(&source, nullptr, source.Dict(10));
    copy = target.Tree->InsertPage(0, &bad, InsertAll, target.Tree->OldObjNumberMappingList());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(SaveText(copy->PageDict()->LookUp("MediaBox")), "5");
    EXPECT_EQ(Sides(copy->GetCropbox()), (std::vector<double>{0, 0, 612, 792}));
}

TEST(PageCopy, DuplicateObjectEndsCyclesAndDeepNesting)
{
    TPagesDoc source;
    // Cycles through indirect arrays, dictionaries and a stream's own dictionary; a long chain.
    source.Obj(50, "[50 0 R 51 0 R]");
    source.Obj(51, "<< /Next 50 0 R /Me 51 0 R /Tree 2 0 R /None 99 0 R /Nothing << >> >>");
    source.Obj(2, "<< /Type /Pages /Kids [] >>");
    source.StreamObj(52, "<< /Self 52 0 R /Length 53 0 R >>", "abc");
    source.Obj(53, "3");
    constexpr uint32_t kChain = 5000;
    for (uint32_t i = 0; i < kChain; ++i)
        source.Obj(100 + i, "<< /Next " + std::to_string(101 + i) + " 0 R >>");

    TDoc target;
    BuildTarget(target);
    TqvPDPage* page = target.Tree->GetPage(1);
    TqvObjNumberMapping map;

    auto ref = page->DuplicateObject(source.Objects.GetObject(50), map);
    ASSERT_NE(ref, nullptr);
    ASSERT_TRUE(ref->IsIndirectRef());
    TqvPDArray* array = A(target.Doc.Objects.GetObject(ref->GetObjNumber()));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->GetRefObj(0)->GetObjNumber(), array->GetObjNumber());
    TqvPDDictionary* dict = D(array->Get(1));
    ASSERT_NE(dict, nullptr);
    EXPECT_EQ(dict->LookupRefObj("Me")->GetObjNumber(), dict->GetObjNumber());
    EXPECT_EQ(dict->LookupRefObj("Next")->GetObjNumber(), array->GetObjNumber());
    for (const char* gone : {"Tree", "None", "Nothing"})
        EXPECT_EQ(dict->LookupRefObj(gone), nullptr) << gone;
    uint32_t mapped = 0;
    ASSERT_TRUE(map.Find(51, mapped));
    EXPECT_EQ(mapped, dict->GetObjNumber());

    auto stream = page->DuplicateObject(source.Objects.GetObject(52), map);
    ASSERT_NE(stream, nullptr);
    auto* s = static_cast<TqvPDStream*>(target.Doc.Objects.GetObject(stream->GetObjNumber()));
    ASSERT_TRUE(s->IsStream());
    EXPECT_EQ(s->Dict()->LookupRefObj("Self")->GetObjNumber(), s->GetObjNumber());
    const Bytes data = s->ReadAll();
    EXPECT_EQ(std::string(data.begin(), data.end()), "abc");

    auto chain = page->DuplicateObject(source.Objects.GetObject(100), map);
    ASSERT_NE(chain, nullptr);
    uint32_t last = 0;
    ASSERT_TRUE(map.Find(100 + kChain - 1, last));
    EXPECT_EQ(D(target.Doc.Objects.GetObject(last))->LookUp("Next"), nullptr);

    // Direct nesting beyond the guard, and a direct array holding a clone of itself.
    auto deep = std::make_unique<TqvPDArray>(&source.Objects);
    TqvPDArray* inner = deep.get();
    for (int i = 0; i < 2 * kMaxObjectNesting; ++i) {
        auto next = std::make_unique<TqvPDArray>(&source.Objects);
        TqvPDArray* raw = next.get();
        inner->Add(std::move(next));
        inner = raw;
    }
    EXPECT_NE(page->DuplicateObject(deep.get(), map), nullptr);
    auto loop = std::make_unique<TqvPDArray>(&source.Objects);
    loop->Add(loop->Clone());
    EXPECT_NE(page->DuplicateObject(loop.get(), map), nullptr);
    loop->Remove(0);

    // The mapping belongs to one target: another target copies afresh.
    TDoc other;
    BuildTarget(other);
    other.Doc.SetLastObjectNumber(500);
    auto again = other.Tree->GetPage(1)->DuplicateObject(source.Objects.GetObject(51), map);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(again->GetObjNumber(), 500u);
    EXPECT_NE(other.Doc.Objects.GetObject(again->GetObjNumber()), nullptr);
}
