/*
 * Builds small outlines in memory over a fake document and checks how TqvPDBookmark reads,
 * searches, edits and writes them. A test usually lays out the dictionaries first, through
 * BuildOutline or by hand, then wraps the root in a TqvPDBookmark and works through that. Results
 * are checked on two sides: the tree of bookmark objects, flattened into lines, and the raw keys
 * such as /First, /Last and /Dest, since an edit has to keep both in step. Several tests also
 * write the whole document to disk and compare what qpdf reads there with the same expected lines.
 */
#include <gtest/gtest.h>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "core/PDArray.h"
#include "core/PDBookmark.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDString.h"
#include "core/Utils/qvMethods.h"
#include "support/OutlineSupport.h"
#include "support/TestSupport.h"

using namespace qv;
using namespace qvtest;

namespace {

// Null means an absent key as well as a value of another type, so the loops over /First and /Next
// end at either. LookUp follows indirect references, which is why results can be compared by
// pointer with the document's own dictionaries. D is not checked: in a nested call the inner key
// has to exist.
TqvPDDictionary* DictAt(TqvPDDictionary* D, const char* Key)
{
    TqvPDBaseObject* v = D->LookUp(Key);
    return v && v->IsDict() ? static_cast<TqvPDDictionary*>(v) : nullptr;
}

// The reference carries just the object number with generation 0, so Obj must already be numbered,
// as the dictionaries from NewDict are.
std::unique_ptr<TqvPDIndirectRef> RefTo(const TqvPDBaseObject* Obj)
{
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(Obj->GetObjNumber()), TqvGenNum(0));
}

// Reads through the bookmark objects, not the dictionaries, so it shows what Root has loaded or
// kept after an edit. In the expected lists page 0 stands for an item without a target.
std::vector<OutlineLine> Flat(TFakeFacade& Doc, TqvPDBookmark& Root)
{
    return FlattenOutline(&Root, [&](TqvPDElement* P) { return Doc.PageNumber(P); });
}

// The outline as qpdf reads it from the whole document written out.
std::vector<OutlineLine> WrittenOutline(TFakeFacade& Doc)
{
    const std::string path = MakeTempDir() + "/outline.pdf";
    // The writer is handed the catalog alone, so qpdf sees an outline only if the catalog refers
    // to it.
    const std::string text = WriteTestFile(Doc.Catalog);
    WriteFileBytes(path, Bytes(text.begin(), text.end()));
    return QpdfOutline(path);
}

// Turns an array into one string so that a destination or colour can be checked in a single
// comparison: a page reference, /XYZ, 50, 700 and 0 give "indirect /XYZ 50 700 0". A must be an
// array; the cast is not checked.
std::string Numbers(TqvPDBaseObject* A)
{
    std::string out;
    auto* arr = static_cast<TqvPDArray*>(A);
    for (int i = 0; i < arr->GetLength(); ++i) {
        // GetRefObj hands out the element as stored. A page reference therefore shows up as
        // "indirect" and is not resolved to the page's dictionary.
        TqvPDBaseObject* e = arr->GetRefObj(i);
        out += i ? " " : "";
        if (e->IsName())
            out += "/" + static_cast<TqvPDName*>(e)->GetValue();
        else if (e->IsNumber())
            out += FloatToPDFStr(e->GetNumberValue());
        else
            out += e->IsIndirectRef() ? "indirect" : "other";
    }
    return out;
}

const std::string kCyrillic("\xFE\xFF\x04\x1F\x04\x40\x04\x38", 8); // "При" as UTF-16BE

// Three top-level items, nested children, titles in each of the encodings a file may use.
std::vector<OutlineEntry> SampleOutline()
{
    // The fields are nesting level, title bytes, target page and whether the title is a hex
    // string. Part B goes back from level 2 to level 1 and so becomes a sibling of Part A. Five
    // entries have level 0, which makes the hex "Ärger" the root's child 2.
    return {
        {0, "Intro", 1},
        {1, "Part A", 2},
        {2, "A.1", 3},
        {1, "Part B", 0},
        {0, kCyrillic, 2},
        {0, "FEFF00C40072006700650072", 3, true},   // "Ärger", hex UTF-16
        {0, "48656C6C6F", 0, true},           // "Hello", hex bytes
        {0, "\x80 caf\xE9 \x93", 1},           // PDFDocEncoding: bullet, e acute, fi ligature
    };
}

// The sample after decoding, with all titles in UTF-8. The same list is held against the bookmarks
// and against qpdf, so both must agree on every encoding.
const std::vector<OutlineLine> kSampleLines = {
    {0, "Intro", 1},  {1, "Part A", 2},  {2, "A.1", 3}, {1, "Part B", 0},
    {0, "При", 2},    {0, "Ärger", 3},   {0, "Hello", 0}, {0, "\u2022 caf\u00e9 \ufb01", 1},
};

} // namespace

TEST(PDBookmark, ReadsTreeTitlesAndTargetsLikeQpdf)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = BuildOutline(doc, SampleOutline());
    TqvPDBookmark root(&doc, nullptr, outlines);

    // A child far down the sibling chain is reachable before any other was visited.
    TqvPDBookmark* third = root.GetChild(2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(Utf8(third->GetTitle()), "Ärger");
    EXPECT_EQ(third->GetBookmarkIndex(), 2);
    // The root has indent 0 and a top-level item 1, whereas the levels in OutlineLine start at 0
    // for top-level items.
    EXPECT_EQ(third->GetIndent(), 1);
    EXPECT_EQ(third->GetParent(), &root);
    EXPECT_EQ(root.GetChild(9), nullptr);
    EXPECT_EQ(Utf8(root.GetLastChild()->GetTitle()), "\u2022 caf\u00e9 \ufb01");
    // Compares pointers: walking forward and back must end at the very object GetChild returned,
    // so loaded items are kept and not made anew.
    EXPECT_EQ(root.GetChild(0)->GetNext()->GetPrev(), root.GetChild(0));
    EXPECT_EQ(root.GetChild(0)->GetPrev(), nullptr);
    EXPECT_EQ(root.GetNext(), nullptr);
    EXPECT_TRUE(root.GetChild(0)->HasChildren());
    EXPECT_FALSE(third->HasChildren());
    // Intro has three descendants; the expected 2 is Part A and Part B, its direct children,
    // without A.1.
    EXPECT_EQ(root.GetChild(0)->GetCount(), 2);

    EXPECT_EQ(Flat(doc, root), kSampleLines);
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(WrittenOutline(doc), kSampleLines);
}

TEST(PDBookmark, CyclesAndSharedNodesEndTheWalk)
{
    // One way of breaking the links, with the lines a walk must still deliver.
    struct Case {
        const char* name;
        // Runs before the TqvPDBookmark is made, so the broken links are met while loading. As a
        // plain function pointer it accepts only lambdas without captures; whatever they need
        // comes in as arguments.
        void (*damage)(TFakeFacade&, TqvPDDictionary* Root, std::vector<TqvPDDictionary*>& Items);
        std::vector<OutlineLine> expected;
    };
    // Items: 0 "a" (child 1 "a1"), 2 "b", 3 "c".
    const std::vector<Case> cases = {
        {"next loops to first",
         [](TFakeFacade&, TqvPDDictionary*, std::vector<TqvPDDictionary*>& I) { I[3]->Add("Next", RefTo(I[0])); },
         {{0, "a", 0}, {1, "a1", 0}, {0, "b", 0}, {0, "c", 0}}},
        {"next is itself",
         [](TFakeFacade&, TqvPDDictionary*, std::vector<TqvPDDictionary*>& I) { I[2]->SetKeyValue("Next", RefTo(I[2])); },
         {{0, "a", 0}, {1, "a1", 0}, {0, "b", 0}}},
        {"first leads back to the root",
         [](TFakeFacade&, TqvPDDictionary* R, std::vector<TqvPDDictionary*>& I) { I[1]->Add("First", RefTo(R)); },
         {{0, "a", 0}, {1, "a1", 0}, {0, "b", 0}, {0, "c", 0}}},
        {"first leads back to an ancestor",
         [](TFakeFacade&, TqvPDDictionary*, std::vector<TqvPDDictionary*>& I) { I[1]->Add("First", RefTo(I[0])); },
         {{0, "a", 0}, {1, "a1", 0}, {0, "b", 0}, {0, "c", 0}}},
        {"two items share a child",
         [](TFakeFacade&, TqvPDDictionary*, std::vector<TqvPDDictionary*>& I) { I[2]->Add("First", RefTo(I[1])); },
         {{0, "a", 0}, {1, "a1", 0}, {0, "b", 0}, {0, "c", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFakeFacade doc;
        TqvPDDictionary* outlines = BuildOutline(doc, {{0, "a"}, {1, "a1"}, {0, "b"}, {0, "c"}});
        std::vector<TqvPDDictionary*> items;
        // Collects each top-level item followed by its first child, which gives the order a, a1,
        // b, c that the damage functions index into.
        for (TqvPDDictionary* d = DictAt(outlines, "First"); d; d = DictAt(d, "Next")) {
            items.push_back(d);
            if (TqvPDDictionary* kid = DictAt(d, "First"))
                items.push_back(kid);
        }
        // Must stop the test on failure, since the damage functions go up to index 3 unchecked.
        ASSERT_EQ(items.size(), 4u);
        c.damage(doc, outlines, items);
        TqvPDBookmark root(&doc, nullptr, outlines);
        EXPECT_EQ(Flat(doc, root), c.expected);
        // These three calls each follow the sibling or child chain on their own, so each has to
        // come to an end over the damaged links, not just the flattening.
        EXPECT_NE(root.GetLastChild(), nullptr);
        EXPECT_EQ(root.GetChild(100), nullptr);
        EXPECT_EQ(root.GetChild(0)->GetByTitle(u"missing", ottDepthFirst, otdFullSubtree), nullptr);
    }
}

TEST(PDBookmark, DictionaryWrittenInPlaceIsNoItemAndEditsAroundItAreSafe)
{
    for (const bool asSibling : {true, false}) {
        SCOPED_TRACE(asSibling ? "new next" : "new child");
        TFakeFacade doc;
        TqvPDDictionary* outlines = BuildOutline(doc, {{0, "a"}, {0, "b"}});
        TqvPDDictionary* b = DictAt(DictAt(outlines, "First"), "Next");
        ASSERT_NE(b, nullptr);
        // This dictionary gets no object number and is stored without RefTo, so b's /Next owns it
        // outright. Overwriting /Next destroys it.
        auto inPlace = std::make_unique<TqvPDDictionary>(nullptr);
        inPlace->Add("Title", std::make_unique<TqvPDString>("direct", false));
        b->Add("Next", std::move(inPlace));

        TqvPDBookmark root(&doc, nullptr, outlines);
        // Flattening before the edit matters: the chain has then been walked past the in-place
        // dictionary, and a pointer kept to it would dangle once the edit replaces /Next.
        EXPECT_EQ(Flat(doc, root), (std::vector<OutlineLine>{{0, "a", 0}, {0, "b", 0}}));
        TqvPDOutlineFlag flags;
        // AddNewNext and AddNewChild take either a destination or an action, so a typed null is
        // needed to choose the overload.
        TqvPDDestination* none = nullptr;
        // Either edit rewrites b's /Next, which held the dictionary.
        TqvPDBookmark* last = root.GetLastChild();
        ASSERT_NE(last, nullptr);
        // b is the last top-level item, so a new sibling after it and a new last child of the root
        // land in the same place and share one expected result.
        ASSERT_NE(asSibling ? last->AddNewNext(u"n", none, flags) : root.AddNewChild(u"n", none, flags), nullptr);
        EXPECT_EQ(Flat(doc, root), (std::vector<OutlineLine>{{0, "a", 0}, {0, "b", 0}, {0, "n", 0}}));
        EXPECT_EQ(Utf8(root.GetLastChild()->GetTitle()), "n");
    }
}

TEST(PDBookmark, NestingDeeperThanTheLimitIsNotLoaded)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = doc.NewDict();
    TqvPDDictionary* parent = outlines;
    // Each item becomes the /First of the one before, a single chain 20000 levels deep with one
    // item per level.
    for (int i = 0; i < 20000; ++i) {
        TqvPDDictionary* item = doc.NewDict();
        item->Add("Title", std::make_unique<TqvPDString>("t" + std::to_string(i), false));
        parent->Add("First", RefTo(item));
        parent = item;
    }
    TqvPDBookmark root(&doc, nullptr, outlines);
    // With one item per level, the number of lines equals the number of levels loaded. The check
    // works only while kMaxOutlineDepth stays below 20000.
    EXPECT_EQ(Flat(doc, root).size(), static_cast<size_t>(kMaxOutlineDepth));
    // t19999 is the deepest item, beyond the limit. The search must return null without running
    // down the whole chain.
    EXPECT_EQ(root.GetByTitle(u"t19999", ottDepthFirst, otdFullSubtree), nullptr);
    EXPECT_FALSE(root.GetTitleFound());
}

TEST(PDBookmark, TitleSearchByDepthIgnoresLetterCase)
{
    TFakeFacade doc;
    // The tree is One > Child > Ärger, followed by Two > Deep. The byte C4 is Ä in PDFDocEncoding,
    // so the search below also has to fold a letter outside ASCII.
    TqvPDBookmark root(&doc, nullptr,
                       BuildOutline(doc, {{0, "One"}, {1, "Child"}, {2, "\xC4rger"}, {0, "Two"}, {1, "Deep"}}));
    TqvPDBookmark* one = root.GetChild(0);

    TqvPDBookmark* found = one->GetByTitle(u"ÄRGER", ottDepthFirst, otdFullSubtree);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetIndent(), 3);
    // The flag is set on the item the search started from, not on the one found.
    EXPECT_TRUE(one->GetTitleFound());
    // Deep lies under Two, so a full search from One also covers One's later siblings and their
    // children.
    EXPECT_EQ(one->GetByTitle(u"deep", ottDepthFirst, otdFullSubtree)->GetIndent(), 2);
    EXPECT_EQ(one->GetByTitle(u"two", ottDepthFirst, otdSiblingsOnly), root.GetChild(1));
    // Child sits below One, not beside it. This failing search also has to clear the flag that the
    // earlier hits had set, as the next line checks.
    EXPECT_EQ(one->GetByTitle(u"child", ottDepthFirst, otdSiblingsOnly), nullptr);
    EXPECT_FALSE(one->GetTitleFound());
    EXPECT_NE(one->GetByTitle(u"child", ottDepthFirst, otdChildrenOnly), nullptr);
}

TEST(PDBookmark, ColourFlagsAndCount)
{
    TFakeFacade doc;
    TqvPDBookmark root(&doc, nullptr, BuildOutline(doc, {{0, "a"}, {0, "b"}}));
    TqvPDBookmark* a = root.GetChild(0);
    auto* dict = static_cast<TqvPDDictionary*>(a->GetBaseObject());
    // The keys are added after the item was loaded, so GetColor and GetFlags have to read the
    // dictionary when called. The array mixes integers and a real because both are valid colour
    // components.
    auto c = std::make_unique<TqvPDArray>(&doc.Objects);
    c->Add(std::make_unique<TqvPDInteger>(1));
    c->Add(std::make_unique<TqvPDInteger>(0));
    c->Add(std::make_unique<TqvPDReal>(0.5));
    dict->Add("C", std::move(c));
    dict->Add("F", std::make_unique<TqvPDInteger>(3));

    TqvPDColorValue colour;
    EXPECT_TRUE(a->GetColor(colour));
    EXPECT_EQ(colour.ColorSpace, TqvPDColorSpaceType::DeviceRGB);
    EXPECT_EQ(colour.Values[0], 1);
    EXPECT_EQ(colour.Values[2], 0.5);
    // The variable still holds the colour of a. An item without /C must answer false and also
    // overwrite it with Transparent, so no old value is left for the caller.
    EXPECT_FALSE(root.GetChild(1)->GetColor(colour));
    EXPECT_EQ(colour.ColorSpace, TqvPDColorSpaceType::Transparent);

    TqvPDOutlineFlag flags = a->GetFlags();
    EXPECT_TRUE(flags.Italic && flags.Bold);
    flags.Italic = false;
    a->SetFlags(flags);
    // In /F, 1 is italic and 2 is bold. The 3 stored above means both, and clearing italic leaves
    // 2.
    EXPECT_EQ(static_cast<TqvPDInteger*>(dict->LookUp("F"))->GetValue(), 2);
    EXPECT_EQ(root.GetCount(), 2);
    EXPECT_EQ(a->GetCount(), 0);
}

TEST(PDBookmark, DestinationsFromArraysNamesStringsAndActions)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = BuildOutline(doc, {{0, "xyz"}, {0, "name"}, {0, "named"}, {0, "unknown"},
                                                   {0, "goto"}, {0, "uri"}, {0, "import"}, {0, "bad s"}});
    // All entries are top-level, so items[i] is the dictionary behind root.GetChild(i).
    std::vector<TqvPDDictionary*> items;
    for (TqvPDDictionary* d = DictAt(outlines, "First"); d; d = DictAt(d, "Next"))
        items.push_back(d);
    // Builds an explicit destination: page reference, fit name, then the operands. They are stored
    // as integers, so a fraction in Values would be cut off.
    auto array = [&](int Page, const char* Fit, std::initializer_list<double> Values) {
        auto a = std::make_unique<TqvPDArray>(&doc.Objects);
        a->Add(RefTo(doc.Page(Page)->GetBaseObject()));
        a->Add(std::make_unique<TqvPDName>(Fit));
        for (double v : Values)
            a->Add(std::make_unique<TqvPDInteger>(static_cast<int64_t>(v)));
        return a;
    };
    // With a null D the action gets no /D at all, as for URI and ImportData below.
    auto action = [&](const char* S, std::unique_ptr<TqvPDBaseObject> D) {
        auto a = std::make_unique<TqvPDDictionary>(&doc.Objects);
        a->Add("S", std::make_unique<TqvPDName>(S));
        if (D)
            a->Add("D", std::move(D));
        return a;
    };
    items[0]->Add("Dest", array(2, "XYZ", {100, 700, 0}));
    // A bare fit name in place of a destination: it yields a view mode but no page, hence the null
    // page and zero top expected below.
    items[1]->Add("Dest", std::make_unique<TqvPDName>("FitH"));
    items[2]->Add("Dest", std::make_unique<TqvPDString>("chap1", false));
    TqvPDDictionary* named = doc.NewDict();
    named->Add("D", array(3, "Fit", {}));
    // The map receives the array behind /D, not the dictionary around it. It holds a plain
    // pointer, and the array stays owned by that dictionary.
    doc.Named["chap1"] = named->LookUp("D");
    items[3]->Add("Dest", std::make_unique<TqvPDString>("nowhere", false));
    items[4]->Add("A", action("GoTo", array(1, "FitR", {10, 20, 300, 400})));
    items[5]->Add("A", action("URI", nullptr));
    items[6]->Add("A", action("ImportData", nullptr));
    auto badS = std::make_unique<TqvPDDictionary>(&doc.Objects);
    badS->Add("S", std::make_unique<TqvPDInteger>(5));
    items[7]->Add("A", std::move(badS));

    TqvPDBookmark root(&doc, nullptr, outlines);
    TqvPDDestination* xyz = root.GetChild(0)->GetDestination();
    ASSERT_NE(xyz, nullptr);
    EXPECT_EQ(doc.PageNumber(xyz->GetPage()), 2);
    EXPECT_EQ(xyz->GetDisplayOptions(), TqvPageDisplayOptions::FitZoom);
    EXPECT_EQ(xyz->GetRect()->GetLeft(), 100);
    EXPECT_EQ(xyz->GetRect()->GetTop(), 700);

    TqvPDDestination* fitH = root.GetChild(1)->GetDestination();
    // /FitH pairs with FitHeight, and a later test writes FitWidth as /FitV. Go by these pairs,
    // not by the sound of the names.
    EXPECT_EQ(fitH->GetDisplayOptions(), TqvPageDisplayOptions::FitHeight);
    EXPECT_EQ(fitH->GetPage(), nullptr);
    EXPECT_EQ(fitH->GetRect()->GetTop(), 0);

    EXPECT_EQ(doc.PageNumber(root.GetChild(2)->GetDestination()->GetPage()), 3);
    // A name the catalog does not hold is no destination, not an error.
    EXPECT_EQ(root.GetChild(3)->GetDestination(), nullptr);

    TqvPDAction* go = root.GetChild(4)->GetAction();
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->GetActionType(), actionGoTo);
    TqvPDRect* r = go->GetDestination()->GetRect();
    EXPECT_EQ(doc.PageNumber(go->GetDestination()->GetPage()), 1);
    // Same order as the /FitR operands: left, bottom, right, top.
    EXPECT_EQ((std::vector<double>{r->GetLeft(), r->GetBottom(), r->GetRight(), r->GetTop()}),
              (std::vector<double>{10, 20, 300, 400}));
    EXPECT_EQ(root.GetChild(5)->GetAction()->GetActionType(), actionURI);
    EXPECT_EQ(root.GetChild(5)->GetAction()->GetDestination(), nullptr);
    // An action type can also be well formed and still give no action object; callers must expect
    // null even though /A is present.
    EXPECT_EQ(root.GetChild(6)->GetAction(), nullptr);
    // The factory makes nothing of a /S that is not a name; an action over it refuses its type.
    EXPECT_EQ(root.GetChild(7)->GetAction(), nullptr);
    // Built directly, past the factory. The constructor stands outside the try block because it
    // has to accept the dictionary; the exception comes when the type is asked for.
    TqvPDAction bad(&doc, nullptr, items[7]->LookUp("A"));
    // A try block is used so that the message can be checked as well as the type. ADD_FAILURE
    // covers the case that nothing is thrown.
    try {
        bad.GetActionType();
        ADD_FAILURE() << "no exception";
    } catch (const PDModelException::ExBadAction& e) {
        EXPECT_STREQ(e.what(), "Bad Action object");
    }
}

TEST(PDBookmark, NewChildOfAnItemWithoutChildren)
{
    TFakeFacade doc(3, 800);
    TqvPDBookmark root(&doc, nullptr, BuildOutline(doc, {{0, "a"}}));
    TqvPDBookmark* a = root.GetChild(0);
    auto* aDict = static_cast<TqvPDDictionary*>(a->GetBaseObject());
    // Remembers the highest object number, to show that adding an item uses up exactly one new
    // object: title, colour and destination are written inside the item itself.
    const uint32_t last = doc.Last;

    TqvPDRect topDown(50, 100, 0, 0);
    TqvPDDestination dest(&doc, doc.Page(2), TqvPageDisplayOptions::FitZoom, &topDown);
    TqvPDOutlineFlag flags;
    TqvPDBookmark* child = a->AddNewChild(u"Ωmega", &dest, flags);
    ASSERT_NE(child, nullptr);
    auto* d = static_cast<TqvPDDictionary*>(child->GetBaseObject());
    EXPECT_EQ(d->GetObjNumber(), last + 1);
    EXPECT_EQ(doc.Last, last + 1);
    // An only child is both /First and /Last of its parent, which had neither key before.
    EXPECT_EQ(DictAt(aDict, "First"), d);
    EXPECT_EQ(DictAt(aDict, "Last"), d);
    EXPECT_EQ(DictAt(d, "Parent"), aDict);
    auto* title = static_cast<TqvPDString*>(d->LookUp("Title"));
    EXPECT_TRUE(title->IsHexString());
    // FEFF marks UTF-16BE, 03A9 is Ω, and each of the letters m, e, g, a takes four more digits.
    EXPECT_EQ(title->GetString(), "FEFF03A9006D006500670061");
    EXPECT_EQ(Numbers(d->LookUp("C")), "0 0 0");
    EXPECT_EQ(static_cast<TqvPDInteger*>(d->LookUp("F"))->GetValue(), 0);
    // Top-down positions are turned into page space with the page's height.
    EXPECT_EQ(Numbers(d->LookUp("Dest")), "indirect /XYZ 50 700 0");
    EXPECT_EQ(static_cast<TqvPDArray*>(d->LookUp("Dest"))->GetRefObj(0)->GetObjNumber(),
              doc.Page(2)->GetBaseObject()->GetObjNumber());

    EXPECT_EQ(child->GetIndent(), 2);
    EXPECT_EQ(child->GetBookmarkIndex(), 0);
    // The new bookmark has to be hooked into the loaded tree too, not just into the dictionaries.
    EXPECT_EQ(a->GetFirstChild(), child);
    EXPECT_EQ(Utf8(child->GetTitle()), "Ωmega");
    EXPECT_EQ(doc.PageNumber(child->GetDestination()->GetPage()), 2);
}

TEST(PDBookmark, EditingKeepsLinksIndexesAndTheWrittenOutline)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = BuildOutline(doc, {{0, "A", 1}, {1, "A1", 2}, {0, "B", 2}, {0, "C", 3}});
    TqvPDBookmark root(&doc, nullptr, outlines);
    TqvPDOutlineFlag bold;
    bold.Bold = true;
    TqvPDDestination toPage3(&doc, doc.Page(3), TqvPageDisplayOptions::FitAll, nullptr);

    // A new first item: the root's /First and every later index move.
    TqvPDBookmark* zero = root.GetChild(0)->AddNewPrev(u"Zero", &toPage3, bold);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(DictAt(outlines, "First"), zero->GetBaseObject());
    EXPECT_EQ(DictAt(static_cast<TqvPDDictionary*>(zero->GetBaseObject()), "Parent"), outlines);
    EXPECT_EQ(root.GetChild(1)->GetBookmarkIndex(), 1);
    EXPECT_EQ(Utf8(root.GetChild(1)->GetTitle()), "A");
    EXPECT_EQ(static_cast<TqvPDInteger*>(static_cast<TqvPDDictionary*>(zero->GetBaseObject())->LookUp("F"))->GetValue(), 2);

    // A new last item: the root's /Last.
    TqvPDAction go(actionGoTo);
    // The action owns its destination, while the action itself stays on the stack and is passed by
    // plain pointer.
    go.SetDestination(std::make_unique<TqvPDDestination>(&doc, doc.Page(1), TqvPageDisplayOptions::FitAll, nullptr));
    // After the insertion of Zero the order is Zero, A, B, C, so child 3 is C and the new item
    // gets index 4.
    TqvPDBookmark* end = root.GetChild(3)->AddNewNext(u"End", &go, bold);
    EXPECT_EQ(DictAt(outlines, "Last"), end->GetBaseObject());
    EXPECT_EQ(end->GetBookmarkIndex(), 4);

    // Between two loaded items.
    TqvPDBookmark* mid = root.GetChild(2)->AddNewNext(u"B½", &toPage3, bold);
    EXPECT_EQ(mid->GetBookmarkIndex(), 3);
    EXPECT_EQ(Utf8(root.GetChild(4)->GetTitle()), "C");
    EXPECT_EQ(root.GetChild(4)->GetPrev(), mid);

    root.GetChild(2)->AddNewChild(u"B1 Ωmega", &toPage3, bold);
    // A already has A1; a new child goes to the end, so A2 is expected after it.
    root.GetChild(1)->AddNewChild(u"A2", &toPage3, bold);

    // End shows page 1, which it reaches through its GoTo action; the other new items show page 3
    // from their destination.
    const std::vector<OutlineLine> afterAdding = {
        {0, "Zero", 3}, {0, "A", 1}, {1, "A1", 2}, {1, "A2", 3}, {0, "B", 2}, {1, "B1 Ωmega", 3},
        {0, "B½", 3},   {0, "C", 3}, {0, "End", 1}};
    EXPECT_EQ(Flat(doc, root), afterAdding);
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(WrittenOutline(doc), afterAdding);
}

TEST(PDBookmark, DeletingUnlinksAndRenumbers)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = BuildOutline(doc, {{0, "a", 1}, {0, "b", 2}, {0, "c", 3}, {0, "d", 1}});
    TqvPDBookmark root(&doc, nullptr, outlines);

    // The first has no previous item: nothing changes.
    EXPECT_FALSE(root.GetChild(0)->DeletePrev());
    EXPECT_EQ(Flat(doc, root).size(), 4u);

    // Last of four: /Last moves to the third, which loses /Next.
    EXPECT_TRUE(root.DeleteChild(3));
    // Wraps the /Last dictionary in a temporary bookmark just to decode its title, independently
    // of the loaded tree.
    EXPECT_EQ(Utf8(TqvPDBookmark(&doc, nullptr, DictAt(outlines, "Last")).GetTitle()), "c");
    EXPECT_EQ(static_cast<TqvPDDictionary*>(root.GetChild(2)->GetBaseObject())->LookUp("Next"), nullptr);
    // Three items are left, so index 3 is now past the end and the call must answer false without
    // changing anything.
    EXPECT_FALSE(root.DeleteChild(3));

    // The first: /First moves on and the new first loses /Prev.
    EXPECT_TRUE(root.DeleteChild(0));
    auto* first = DictAt(outlines, "First");
    EXPECT_EQ(first, root.GetChild(0)->GetBaseObject());
    EXPECT_EQ(first->LookUp("Prev"), nullptr);
    EXPECT_EQ(root.GetChild(0)->GetBookmarkIndex(), 0);

    // b c: deleting c as the next of b makes b the last; deleting b as the previous of nothing fails.
    EXPECT_TRUE(root.GetChild(0)->DeleteNext());
    EXPECT_EQ(DictAt(outlines, "Last"), root.GetChild(0)->GetBaseObject());
    EXPECT_FALSE(root.GetChild(0)->DeleteNext());

    const std::vector<OutlineLine> left = {{0, "b", 2}};
    EXPECT_EQ(Flat(doc, root), left);
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(WrittenOutline(doc), left);

    // Middle item through DeletePrev: a b c -> a c.
    TFakeFacade doc2;
    TqvPDDictionary* o2 = BuildOutline(doc2, {{0, "a"}, {0, "b"}, {0, "c"}});
    TqvPDBookmark root2(&doc2, nullptr, o2);
    EXPECT_TRUE(root2.GetChild(2)->DeletePrev());
    EXPECT_EQ(Flat(doc2, root2), (std::vector<OutlineLine>{{0, "a", 0}, {0, "c", 0}}));
    // The gap has to be closed in the dictionaries as well: /Next of a now leads to c.
    EXPECT_EQ(DictAt(static_cast<TqvPDDictionary*>(root2.GetChild(0)->GetBaseObject()), "Next"),
              root2.GetChild(1)->GetBaseObject());
}

TEST(PDBookmark, ReplacingTargetsDropsWhatTheyViewed)
{
    TFakeFacade doc(3, 600);
    TqvPDBookmark root(&doc, nullptr, BuildOutline(doc, {{0, "a", 1}}));
    TqvPDBookmark* a = root.GetChild(0);
    auto* d = static_cast<TqvPDDictionary*>(a->GetBaseObject());
    // Loads the destination first, so the later null check also proves that the loaded object is
    // dropped along with the key.
    ASSERT_NE(a->GetDestination(), nullptr);

    auto go = std::make_unique<TqvPDAction>(actionGoTo);
    TqvPDRect topDown(10, 100, 300, 200);
    go->SetDestination(std::make_unique<TqvPDDestination>(&doc, doc.Page(3), TqvPageDisplayOptions::FitRect, &topDown));
    a->SetAction(std::move(go));
    // /Dest and /A exclude each other in an outline item, so setting one has to remove the other,
    // in both directions.
    EXPECT_EQ(d->LookUp("Dest"), nullptr);
    EXPECT_EQ(a->GetDestination(), nullptr);
    TqvPDDictionary* written = DictAt(d, "A");
    ASSERT_NE(written, nullptr);
    // The action becomes an object of its own that the item refers to, unlike a destination, which
    // is written into the item.
    EXPECT_FALSE(written->IsDirect());
    EXPECT_TRUE(written->LookUp("Type")->IsName("Action"));
    EXPECT_TRUE(written->LookUp("S")->IsName("GoTo"));
    // FitR written Left, Bottom, Right, Top after turning 100 and 200 down from the top of 600.
    EXPECT_EQ(Numbers(written->LookUp("D")), "indirect /FitR 10 400 300 500");

    a->SetDestination(std::make_unique<TqvPDDestination>(&doc, doc.Page(2), TqvPageDisplayOptions::FitWidth, &topDown));
    EXPECT_EQ(d->LookUp("A"), nullptr);
    EXPECT_EQ(a->GetAction(), nullptr);
    // /FitV has a single operand, the left edge, so of the rectangle only the 10 is written.
    EXPECT_EQ(Numbers(d->LookUp("Dest")), "indirect /FitV 10");

    d->Add("A", std::make_unique<TqvPDString>("not an action", false));
    // The order inside RemoveAction matters: it throws on a value that is no action, yet the key
    // must be gone by then, so that a second call finds nothing and passes quietly.
    EXPECT_THROW(a->RemoveAction(), PDModelException::ExBadAction);
    EXPECT_EQ(d->LookUp("A"), nullptr);
    EXPECT_NO_THROW(a->RemoveAction());
}

TEST(PDBookmark, LinkingExistingItemsAndUnlinking)
{
    TFakeFacade doc;
    TqvPDDictionary* outlines = BuildOutline(doc, {{0, "a"}, {0, "c"}});
    TqvPDBookmark root(&doc, nullptr, outlines);
    // The dictionary belongs to the document, the bookmark to the test. The linking calls below
    // get plain pointers, so b, z and kid must outlive them.
    auto make = [&](const char* Title) {
        TqvPDDictionary* d = doc.NewDict();
        d->Add("Title", std::make_unique<TqvPDString>(Title, false));
        return std::make_unique<TqvPDBookmark>(&doc, nullptr, d);
    };
    auto b = make("b");
    auto z = make("z");
    auto kid = make("kid");
    root.GetChild(0)->AddNext(b.get());
    root.GetChild(0)->AddPrev(z.get());
    root.GetChild(0)->AddChild(kid.get());
    // Linking writes the dictionaries only; the root's /First still names a, so z is not reached.
    TqvPDBookmark fresh(&doc, nullptr, outlines);
    EXPECT_EQ(Flat(doc, fresh), (std::vector<OutlineLine>{{0, "a", 0}, {1, "kid", 0}, {0, "b", 0}, {0, "c", 0}}));
    // The key is present and holds a null object; LookUp gives a null pointer for an absent key,
    // as other tests here rely on.
    EXPECT_TRUE(static_cast<TqvPDDictionary*>(z->GetBaseObject())->LookUp("Prev")->IsNull());

    // Child 1 of the fresh tree is b, seen through another bookmark object over the same
    // dictionary. That is why the result can be read from b's own dictionary.
    fresh.GetChild(1)->UnLink();
    auto* bDict = static_cast<TqvPDDictionary*>(b->GetBaseObject());
    EXPECT_TRUE(bDict->LookUp("Next")->IsNull());
    EXPECT_TRUE(bDict->LookUp("Prev")->IsNull());
}

TEST(PDBookmark, OutlineRootOfACatalog)
{
    TFakeFacade doc;
    TqvPDCatalog cat(&doc, nullptr, doc.Catalog);
    // Without /Outlines the root is a new empty indirect dictionary the catalog refers to.
    TqvPDBookmark* root = cat.GetBookmarkRoot();
    TqvPDDictionary* outlines = DictAt(doc.Catalog, "Outlines");
    ASSERT_NE(outlines, nullptr);
    EXPECT_EQ(root->GetBaseObject(), outlines);
    EXPECT_EQ(outlines->GetLength(), 0);
    EXPECT_EQ(cat.GetBookmarkRoot(), root);
    EXPECT_EQ(TqvPDBookmark::MakeOutlineRoot(&doc, doc.Catalog)->GetBaseObject(), outlines);
    // With /Outlines present, creating a first bookmark makes nothing and answers the root.
    const uint32_t last = doc.Last;
    TqvPDOutlineFlag none;
    // The cast chooses the destination overload. The unchanged last object number below shows that
    // nothing was created on the side.
    EXPECT_EQ(cat.CreateNewBookmark(u"Ignored", static_cast<TqvPDDestination*>(nullptr), none), root);
    EXPECT_EQ(doc.Last, last);

    // The first outline of a catalog without /Outlines becomes the catalog's root.
    TFakeFacade doc2;
    TqvPDCatalog cat2(&doc2, nullptr, doc2.Catalog);
    TqvPDOutlineFlag flags;
    flags.Bold = flags.Italic = true;
    TqvPDDestination dest(&doc2, doc2.Page(2), TqvPageDisplayOptions::FitAll, nullptr);
    TqvPDBookmark* first = cat2.CreateNewBookmark(u"Глава", &dest, flags);
    ASSERT_NE(first, nullptr);
    // Here the root is the first item itself, whereas above it was a bookmark over the /Outlines
    // dictionary. The item's parent element is accordingly the catalog.
    EXPECT_EQ(cat2.GetBookmarkRoot(), first);
    TqvPDDictionary* o = DictAt(doc2.Catalog, "Outlines");
    auto* item = static_cast<TqvPDDictionary*>(first->GetBaseObject());
    EXPECT_EQ(DictAt(o, "First"), item);
    EXPECT_EQ(DictAt(o, "Last"), item);
    EXPECT_EQ(static_cast<TqvPDInteger*>(o->LookUp("Count"))->GetValue(), 1);
    // Italic 1 plus bold 2.
    EXPECT_EQ(static_cast<TqvPDInteger*>(item->LookUp("F"))->GetValue(), 3);
    // Text PDFDocEncoding cannot hold keeps its characters as UTF-16.
    EXPECT_EQ(static_cast<TqvPDString*>(item->LookUp("Title"))->GetBytes().substr(0, 2), "\xFE\xFF");
    EXPECT_EQ(Utf8(first->GetTitle()), "Глава");
    EXPECT_EQ(first->GetParentElement(), &cat2);
    if (qvtest::NeedTool("qpdf"))
        EXPECT_EQ(WrittenOutline(doc2), (std::vector<OutlineLine>{{0, "Глава", 2}}));
}
