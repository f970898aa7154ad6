// Merging whole documents into the component, copying their bookmarks with shifted pages, and
// the component's direct access to its bookmark tree.
#include <QTreeWidget>

#include <filesystem>

#include "authoring/PDAction.h"
#include "authoring/PDDestination.h"
#include "components/qvCstPDFDoc.h"
#include "core/PDArray.h"
#include "core/PDBookmark.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDName.h"
#include "core/PDPageTree.h"
#include "core/PDRect.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

namespace {

// Puts Text in place of the first "%s" without reading it as a pattern itself, so a percent sign
// in a file name stays as it is. A pattern without the mark comes back unchanged.
AnsiString WithText(const char* Pattern, const AnsiString& Text)
{
    AnsiString out = Pattern;
    const size_t at = out.find("%s");
    if (at != AnsiString::npos)
        out.replace(at, 2, Text);
    return out;
}

// The counterpart of WithText for numbers: the first "%d" gives way to the decimal digits, so "%d
// files" with 3 becomes "3 files".
AnsiString WithNumber(const char* Pattern, int Value)
{
    AnsiString out = Pattern;
    const size_t at = out.find("%d");
    if (at != AnsiString::npos)
        out.replace(at, 2, std::to_string(Value));
    return out;
}

// Drops the directories, so that a status line shows "a.pdf" for "in/a.pdf". A name ending in a
// separator gives an empty string.
AnsiString FilePart(const AnsiString& Name)
{
    return std::filesystem::path(Name).filename().string();
}

// The source page an outline item of Doc leads to, through /Dest or a GoTo action; 0 when none.
int SourcePageOf(TqvPDFOutline* Item, TqvPDDocument* Doc)
{
    TqvPDBookmark* bm = Item->GetPDBookmark();
    if (!bm)
        return 0;
    // A destination that resolves to no page does not end the search: the item's action is tried
    // next. A GoTo action, by contrast, settles the answer even when it yields 0.
    if (TqvPDDestination* d = bm->GetDestination())
        if (const int page = PageOfDestination(d, Doc); page > 0)
            return page;
    TqvPDAction* a = bm->GetAction();
    if (a && a->GetActionType() == actionGoTo)
        return PageOfGoTo(a, Doc);
    // An action some producers write without /S, which the model does not make into an action.
    auto* item = dynamic_cast<TqvPDDictionary*>(bm->GetBaseObject());
    TqvPDBaseObject* value = item ? item->LookUp("A") : nullptr;
    auto* action = value && value->IsDict() ? static_cast<TqvPDDictionary*>(value) : nullptr;
    if (!action)
        return 0;
    // A missing /S is let through and read as a GoTo. Any other kind gives 0, because the /D of a
    // remote go-to, for instance, names a page of another file and must not be taken for one of
    // Doc.
    TqvPDBaseObject* kind = action->LookUp("S");
    if (kind && !(kind->IsName() && static_cast<TqvPDName*>(kind)->GetValue() == "GoTo"))
        return 0;
    return PageOfDestinationValue(Doc, action->LookUp("D"));
}

// Empties the object number mapping list held by the source's page tree. Both merges call it right
// after InsertPages, so that the entries do not stay behind in the source document. A missing
// document, catalog or page tree is passed over.
void ClearCopyRecord(TqvPDDocument* Doc)
{
    if (Doc && Doc->GetCatalog())
        if (TqvPDPageTree* tree = Doc->GetCatalog()->GetPageTree())
            tree->OldObjNumberMappingList().Clear();
}

} // namespace

// Makes this component use the very document model that Source uses. The model is shared and not
// copied, so pages or bookmarks added here afterwards are also seen through Source.
void TqvCustomPDFDocument::TakeOverFacade(TqvCustomPDFDocument& Source)
{
    // The outline wrappers hold raw pointers to bookmarks of the old model, so they go before
    // FPDDoc is replaced, which may destroy that model.
    FOutlines.reset();
    FPDFInfo.reset();
    FViewerPref.reset();
    // A stream that Source itself loaded from takes precedence over one it already shared. Both
    // components then hold a reference, so the bytes live as long as either needs them.
    std::shared_ptr<TMemoryStream> bytes = Source.FStream ? Source.FStream : Source.FSharedStream;
    FPDDoc = Source.FPDDoc;
    FSharedStream = bytes;
    // Neither side loads into the facade again: a load makes a fresh one.
    Source.FSharedStream = bytes;
    FIsLoaded = true;
    FModified = true;
}

// Appends the files in list order behind the pages already present. With 3 pages loaded and files
// of 2 and 4 pages, the offsets are 3 and 5, so page 1 of the second file becomes page 6.
void TqvCustomPDFDocument::MergeDocs(const std::vector<AnsiString>& DocList)
{
    const auto lock = LockDocument();
    TqvPDDocument& facade = Facade();
    if (!FIsLoaded) {
        facade.NewDocument(TqvPDRect(0, 0, 1, 1));
        FIsLoaded = true;
        // The starting page of the new document is removed again, so that the first file is
        // inserted at offset 0 and the result holds merged pages alone.
        facade.DeletePage(1);
    }
    const int total = static_cast<int>(DocList.size());
    if (total > 0) {
        FireStatus(WithText(kMergingFile, FilePart(DocList.front())));
        FireProgress(opMerge, 1, total);
    }
    FMergeObjectList.clear();
    // FMergeOptions is a bit set indexed by the option's enumeration value, hence the shift before
    // the test.
    const bool outlines = (FMergeOptions & (1u << moIncludeOutlines)) != 0;
    for (int i = 0; i < total; ++i) {
        const AnsiString& entry = DocList[static_cast<size_t>(i)];
        FireStatus(WithText(kMergingFile, FilePart(entry)));
        auto temporary = std::make_shared<TqvCustomPDFDocument>();
        temporary->OnPassword = OnPassword;
        // Kept whatever happens, so that pages copied from it keep their source.
        FMergeObjectList.push_back(temporary);
        // Whatever happens, the file goes back once this entry is done: a merge of many files
        // holds one descriptor at a time.
        struct TMergeFileRelease {
            // A reference is enough here: release is declared after temporary and so is destroyed
            // before it, also when LoadFromFile throws, and FMergeObjectList holds the component
            // as well.
            TqvCustomPDFDocument& Source;
            ~TMergeFileRelease() { Source.ReleaseLoadedFile(); }
        } release{*temporary};
        temporary->LoadFromFile(entry, AnsiString());
        // Read before InsertPages, since the page count grows there. The same number serves as the
        // insertion point and as the shift for the copied bookmarks.
        const int offset = FPDDoc->GetPageCount();
        if (temporary->FIsLoaded && temporary->FPDDoc) {
            FPDDoc->InsertPages(offset, temporary->FPDDoc.get(), 1, temporary->GetPageCount(), InsertAll);
            ClearCopyRecord(temporary->FPDDoc.get());
            FModified = true;
        }
        if (outlines) {
            auto action = std::make_unique<TqvPDFGoToAction>();
            action->SetPageNo(1);
            auto attribute = std::make_unique<TqvBookmarkAttribute>();
            AnsiString fileName = temporary->GetFileName();
            AnsiString title;
            // The handler works on plain pointers while the two unique_ptr objects keep owning the
            // defaults. If pdfAttribute is null afterwards, plain attributes are used; if title
            // stays empty, the bookmarks go directly under the root.
            TqvPDFAction* pdfAction = action.get();
            TqvBookmarkAttribute* pdfAttribute = attribute.get();
            if (OnBookmarkMerge)
                OnBookmarkMerge(this, fileName, title, pdfAction, pdfAttribute);
            const TqvBookmarkAttribute plain;
            MergeBookmarks(*temporary, offset, title, pdfAction, pdfAttribute ? *pdfAttribute : plain);
        }
        FireProgress(opMerge, i + 1, total);
    }
    FireStatus(WithNumber(kDocumentsMerged, total));
}

// Works from the back of the list to the front and inserts each entry before page 1, which keeps
// list order. For A, B, C in an empty component, C becomes the base, then B goes in front of it,
// then A. Pages loaded earlier end up behind them all.
void TqvCustomPDFDocument::MergeDocs(const std::vector<TqvMergeSource>& DocList)
{
    const auto lock = LockDocument();
    Facade();
    const int total = static_cast<int>(DocList.size());
    int last = total - 1;
    if (!FIsLoaded && total > 0) {
        const TqvMergeSource& entry = DocList.back();
        if (entry.Stream) {
            LoadFromStream(*entry.Stream, AnsiString());
            // The last entry has become the base document, so the loop must start one entry
            // earlier or its pages would come in twice.
            --last;
        } else if (entry.Document && entry.Document != this && entry.Document->FPDDoc) {
            TakeOverFacade(*entry.Document);
            --last;
        }
    }
    FireStatus(WithText(kMergingFile, AnsiString()));
    if (total > 0)
        FireProgress(opMerge, 1, total);
    FMergeObjectList.clear();
    const bool outlines = (FMergeOptions & (1u << moIncludeOutlines)) != 0;
    for (int i = last; i >= 0; --i) {
        const TqvMergeSource& entry = DocList[static_cast<size_t>(i)];
        FireStatus(WithText(kMergingFile, AnsiString()));
        auto temporary = std::make_shared<TqvCustomPDFDocument>();
        temporary->OnPassword = OnPassword;
        FMergeObjectList.push_back(temporary);
        // The document whose pages go in front, and whose bookmarks come along.
        TqvCustomPDFDocument* source = temporary.get();
        if (entry.Stream) {
            temporary->LoadFromStream(*entry.Stream, AnsiString());
        } else if (entry.Document && entry.Document != this) {
            // Reached while no base document exists yet. The first entry that has a model becomes
            // the base instead of being inserted, and its bookmarks come with the model, so the
            // rest of the round is skipped.
            if (!FIsLoaded) {
                if (entry.Document->FPDDoc)
                    TakeOverFacade(*entry.Document);
                continue;
            }
            source = entry.Document;
        } else {
            continue;
        }
        const bool holds = source->FIsLoaded && source->FPDDoc;
        if (!holds || FIsLoaded) {
            if (holds) {
                // The source's pages now occupy 1 to n, so its bookmarks keep their page numbers
                // and MergeBookmarks gets offset 0.
                FPDDoc->InsertPages(0, source->FPDDoc.get(), 1, source->GetPageCount(), InsertAll);
                ClearCopyRecord(source->FPDDoc.get());
                FModified = true;
            }
            if (outlines && holds) {
                auto action = std::make_unique<TqvPDFGoToAction>();
                action->SetPageNo(1);
                auto attribute = std::make_unique<TqvBookmarkAttribute>();
                AnsiString fileName;
                AnsiString title;
                TqvPDFAction* pdfAction = action.get();
                TqvBookmarkAttribute* pdfAttribute = attribute.get();
                if (OnBookmarkMerge)
                    OnBookmarkMerge(this, fileName, title, pdfAction, pdfAttribute);
                const TqvBookmarkAttribute plain;
                MergeBookmarks(*source, 0, title, pdfAction, pdfAttribute ? *pdfAttribute : plain);
            }
            FireProgress(opMerge, i + 1, total);
        } else {
            // Only a stream entry gets here, loaded while this component is still empty: document
            // entries in that state have already left the round above.
            TakeOverFacade(*temporary);
        }
    }
    FireStatus(WithNumber(kDocumentsMerged, total));
}

// Adds the source's bookmarks below this component's root, or below a new item named Title when
// one is given. The check for a first child comes earlier, so a source without bookmarks does not
// leave an empty title item.
void TqvCustomPDFDocument::MergeBookmarks(TqvCustomPDFDocument& Doc, int Offset, const AnsiString& Title,
                                          TqvPDFAction* Action, const TqvBookmarkAttribute& Attribute)
{
    TqvPDFOutline* root = GetBookmarkRoot();
    TqvPDFOutline* sourceRoot = Doc.GetBookmarkRoot();
    TqvPDFOutline* first = sourceRoot ? sourceRoot->GetChild() : nullptr;
    if (!root || !first)
        return;
    if (!Title.empty())
        root = root->AddChild(AnsiToWide(Title), Action, Attribute);
    CopyOutlines(first, root, Offset);
}

// Walks siblings in a loop and children by recursion. Title and page are carried over, while the
// view becomes dtFitH and colour and style the defaults. With Offset 10, a target on page 3
// becomes 13 and an unreadable one 11.
void TqvCustomPDFDocument::CopyOutlines(TqvPDFOutline* Source, TqvPDFOutline* Parent, int Offset)
{
    if (!Parent)
        return;
    for (TqvPDFOutline* item = Source; item; item = item->GetNext()) {
        TqvPDBookmark* bm = item->GetPDBookmark();
        // The page is looked up in the document that owns the bookmark, because its number has to
        // be the source's own before Offset is added.
        const int page = SourcePageOf(item, bm ? dynamic_cast<TqvPDDocument*>(bm->GetParentDoc()) : nullptr);
        // A bookmark whose target cannot be read leads to the source's first page.
        TqvPDFDestination dest(Offset + (page > 0 ? page : 1), dtFitH);
        const TqvBookmarkAttribute attribute;
        TqvPDFOutline* copy = Parent->AddChild(item->GetTitle(), &dest, attribute);
        if (TqvPDFOutline* child = item->GetChild(); copy && child)
            CopyOutlines(child, copy, Offset);
    }
}

// ---- Bookmarks ----

TqvPDFOutline* TqvCustomPDFDocument::GetBookmarkRoot()
{
    // Taken again by callers that already hold it, such as MergeDocs and GetBookMarkAsString, so
    // the lock has to allow nested locking by one thread.
    const auto lock = LockDocument();
    if (!FPDDoc || !FIsLoaded)
        return nullptr;
    if (!FOutlines) {
        TqvPDBookmark* root = FPDDoc->GetBookmarkRoot();
        if (!root)
            return nullptr;
        // Made once and kept, so repeated calls return the same wrapper tree until FOutlines is
        // reset. The root has no parent and therefore no siblings to step to.
        FOutlines = std::make_unique<TqvPDFOutline>(this, nullptr);
        FOutlines->SetPDBookmark(root);
    }
    return FOutlines.get();
}

TqvPDFOutline* TqvCustomPDFDocument::GetBookmark(const AnsiString& ATitle, TqvBookmarkTraversalDepth ADepth)
{
    TqvPDFOutline* root = GetBookmarkRoot();
    return root ? root->GetByTitle(ATitle, bttDepthFirst, ADepth) : nullptr;
}

namespace {

// Depth first: an item, its children, then its next sibling.
void CollectTitles(TqvPDFOutline* First, TqvStrings& Lines)
{
    for (TqvPDFOutline* item = First; item; item = item->GetNext()) {
        Lines.push_back(item->GetTitle());
        CollectTitles(item->GetChild(), Lines);
    }
}

void FillTree(TqvPDFOutline* First, QTreeWidget* Tree, QTreeWidgetItem* Parent)
{
    for (TqvPDFOutline* item = First; item; item = item->GetNext()) {
        const WideString title = item->GetTitle();
        const QString text = QString::fromUtf16(title.data(), static_cast<qsizetype>(title.size()));
        auto* node = Parent ? new QTreeWidgetItem(Parent, QStringList{text}) : new QTreeWidgetItem(Tree, QStringList{text});
        TqvPDFDestination* dest = item->GetDestination();
        // Column 0 carries the target page under Qt::UserRole, so the number can be read back from
        // a node; 0 stands for an item without a destination.
        node->setData(0, Qt::UserRole, dest ? dest->GetPageNo() : 0);
        FillTree(item->GetChild(), Tree, node);
    }
}

} // namespace

// The result is never empty: a document without bookmarks, or none loaded, gives one line holding
// a single space.
TqvStrings TqvCustomPDFDocument::GetBookMarkAsString()
{
    const auto lock = LockDocument();
    TqvStrings lines;
    if (TqvPDFOutline* root = GetBookmarkRoot())
        CollectTitles(root->GetChild(), lines);
    if (lines.empty())
        lines.push_back(u" ");
    return lines;
}

// Adds to what the widget already shows, since nothing is cleared first. Without bookmarks one
// blank node is added. The nodes belong to the widget through their Qt parent.
void TqvCustomPDFDocument::GetBookMarks(QTreeWidget* TreeView1)
{
    const auto lock = LockDocument();
    if (!TreeView1)
        return;
    TqvPDFOutline* root = GetBookmarkRoot();
    TqvPDFOutline* first = root ? root->GetChild() : nullptr;
    if (!first) {
        new QTreeWidgetItem(TreeView1, QStringList{QStringLiteral(" ")});
        return;
    }
    FillTree(first, TreeView1, nullptr);
}

} // namespace qv
