// The document's /Pages tree as a flat, numbered list of page elements: the only way the rest of
// the system reaches a page by number. Edits change the list; Update writes it back as a flat
// tree whose root lists every page.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/PDElement.h"
#include "core/PDObjNumberMapping.h"
#include "core/PDTypes.h"

namespace qv {

class TqvPDDictionary;
class TqvPDIndirectRef;
class TqvPDInheritedProperty;
class TqvPDPage;
class TqvPDRect;

class TqvPDPageTree : public TqvPDElement {
public:
    // ABaseObject is the root /Pages dictionary; the list is built on first use.
    TqvPDPageTree(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDPageTree() override;

    // The number of pages the walk found (the list is built first); /Count of the file is not
    // trusted, since it may claim pages that are not there or hide some that are.
    int GetCount();
    // Page Index (1-based); nullptr out of range.
    TqvPDPage* GetPage(int Index);
    TqvPDBaseObject* GetPageBaseObject(int PageNumber);
    // The page whose dictionary has APageRef's object number (generation not compared).
    TqvPDPage* GetPageByIndRef(TqvPDBaseObject* APageRef);
    // 1-based position of the page with that dictionary object number; 0 when none.
    int IndexOfObjNumber(uint32_t ObjNumber);

    // A new empty page that becomes page AfterPage (1 puts it first, Count + 1 appends it), with
    // the media box's four sides; nullptr and no change when AfterPage is outside 1..Count + 1.
    TqvPDPage* CreatePage(int AfterPage, const TqvPDRect& MediaBox);
    // Out-of-range numbers change nothing. The page dictionaries stay in the document but no
    // longer name a parent: the tree does not list them.
    void DeletePage(int PageNumber);
    void DeletePages(int FirstPage, int LastPage);
    // Moves page PageToMove so that it follows page MoveToAfterPage of the list without it
    // (0 makes it first, Count makes it last).
    void MovePage(int MoveToAfterPage, int PageToMove);
    // Inserts a copy of Page (a page of another document, or of this one) so that it becomes
    // page AfterPage + 1; its objects are copied into this document through the mapping. The
    // copy takes Page's rotation. nullptr and no change when AfterPage is outside 0..Count or
    // Page has no dictionary.
    TqvPDPage* InsertPage(int AfterPage, TqvPDPage* Page, TqvPageInsertFlage InserFlags,
                          TqvObjNumberMapping& AOldObjNumberMappingList);
    // Copies NumOfPages pages of SourceDoc from its page SourceStartPage on so that they follow
    // page AfterPage, through the source page tree's mapping (so that successive insertions from
    // one source share what they copied). Nothing unless the ranges are valid.
    void InsertPages(int AfterPage, TqvPDElementDoc* SourceDoc, int SourceStartPage, int NumOfPages,
                     TqvPageInsertFlage InsertFlags);
    // Deletes pages StartPage .. StartPage + NumOfPages - 1 (nothing when that range is not
    // valid) and inserts that many pages of SourceDoc in their place.
    void ReplacePages(int StartPage, TqvPDElementDoc* SourceDoc, int SourceStartPage, int NumOfPages,
                      bool MergeTextAnnots);
    // Objects of this document mapped to their copies in the document its pages were last
    // inserted into.
    TqvObjNumberMapping& OldObjNumberMappingList() { return FOldObjNumberMappingList; }
    // A number no other tree of this process has, naming this tree's document in mappings.
    uint64_t GetSerial() const { return FSerial; }

    // Object numbers of the pages deleted since the last call that the tree does not list again;
    // the catalog makes destinations that lead to them lead to no page.
    std::unordered_set<uint32_t> TakeDeletedPages();
    // Where the pages went since the last call (or the read): entry i is the new 0-based index
    // of the page that was at index i, -1 when the tree no longer lists it. Empty when every page
    // kept its index. Destinations that give their page as a number follow it.
    std::vector<int> TakePageMoves();

    // Fetches the pages (which builds the list).
    void RequestPages(int StartPages, int NumOfPages);
    // For tests: how many page elements the list holds (a page's is made when it is first asked
    // for, not by the walk).
    int GetPagesMade() const;

    // Draws page AStitchFromPage's content over page AStitchToPage in the same coordinates: the
    // target takes the source's media box when it is narrower, then the source's content streams
    // and resources. Nothing happens unless both numbers lie in 1..Count.
    void StitchPages(int AStitchToPage, int AStitchFromPage);
    // Places page AStitchFromPage's content beside page AStitchToPage's: the target's boxes grow
    // by the source's, its contents become a state save, its own streams, a restore with the
    // translation or rotation the two rotations call for, then the source's streams; the source's
    // resources follow. The source page is never changed, and no box of a node above the target
    // (shared with other pages) is changed: the target receives a box of its own instead.
    void StitchPagesSideBySide(int AStitchToPage, int AStitchFromPage);
    // Lists the source page's fonts, ExtGStates, colour spaces and XObjects in the target's
    // resources under their names.
    void CopyResource(int AFromPage, int AToPage);

    // Writes the list back: each page first receives the attributes it inherited from nodes
    // other than the root, then the root's /Kids lists every page directly and /Count their
    // number.
    void Update() override;

private:
    void BuildIfNeeded();
    void CollectPages();
    TqvPDDictionary* RootDict() const;
    // Keeps each page's number equal to its position, from list index From on.
    void Renumber(size_t From);
    // Takes list entry At out of both lists and detaches its dictionary from the tree.
    void RemoveAt(size_t At);
    // Notes the order of the pages before the first edit since the last TakePageMoves.
    void KeepOrderBeforeEdit();
    // The root's /Count follows the list.
    void SyncCount();
    // Copies into the page dictionary the entries it inherits from nodes below the root.
    void CopyInherited(TqvPDPage* Page);
    // The two pages of a stitch; false unless both numbers lie in 1..Count.
    bool PagePair(int ATo, int AFrom, TqvPDPage*& Target, TqvPDPage*& Source);

    // One page of the list: the number of its dictionary, and its element, made when the page is
    // first asked for from the dictionary and the node the walk found it under (counting pages
    // makes no elements).
    struct TPageSlot {
        std::unique_ptr<TqvPDPage> Page;
        TqvPDDictionary* Dict = nullptr;
        TqvPDInheritedProperty* Node = nullptr;
        uint32_t ObjNumber = 0;
        uint32_t GenNumber = 0;
    };
    // The element of list entry Index, made when first asked for.
    TqvPDPage* PageAt(size_t Index);
    // A slot for a page element made here; its dictionary has a number.
    static TPageSlot SlotOf(std::unique_ptr<TqvPDPage> APage);

    std::vector<TPageSlot> FPageList;
    bool FBuilt = false;
    // Properties of the tree's nodes; pages own their own and point into these.
    std::vector<std::unique_ptr<TqvPDInheritedProperty>> FInheritedPropList;
    // Object number to list index, rebuilt after edits.
    std::unordered_map<uint32_t, size_t> FIndexOfNumber;
    bool FIndexValid = false;
    // /Kids arrays replaced by Update: direct nodes inside them are still viewed by the
    // properties, so they live as long as the tree.
    std::vector<std::unique_ptr<TqvPDBaseObject>> FRetired;
    TqvObjNumberMapping FOldObjNumberMappingList;
    // Object numbers of deleted pages, until TakeDeletedPages.
    std::unordered_set<uint32_t> FDeletedPages;
    // Object numbers of the pages in list order before the first edit, until TakePageMoves.
    std::vector<uint32_t> FOrderBeforeEdit;
    bool FOrderKept = false;
    uint64_t FSerial;
};

} // namespace qv
