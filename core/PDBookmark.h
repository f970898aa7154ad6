// Outline items (bookmarks): the element over the /Outlines root or one outline item, giving the
// outline tree as a navigable structure that loads children lazily through /First and the /Next
// chain, reading and writing titles, style, colour, action and destination, creating new items
// and unlinking items.
#pragma once

#include <memory>
#include <unordered_set>
#include <vector>

#include "core/PDElement.h"
#include "core/PDTypes.h"

namespace qv {

class TqvPDAction;
class TqvPDDestination;
class TqvPDDictionary;
class TqvPDBookmark;

enum TqvOutlineTaversalType { ottDepthFirst };
enum TqvOutlineTraversalDepth { otdSiblingsOnly, otdChildrenOnly, otdFullSubtree };

// Outline levels deeper than this are not loaded: hostile files nest /First without end.
constexpr int kMaxOutlineDepth = 256;

// The loaded children of an item, in order; the list owns them.
class TqvBookmarkList : public TqvObject {
public:
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // nullptr out of range.
    TqvPDBookmark* GetItem(int Index) const;
    void Add(std::unique_ptr<TqvPDBookmark> Item);
    // Index clamped to 0..Count.
    void Insert(int Index, std::unique_ptr<TqvPDBookmark> Item);
    // Frees the item; out of range: nothing.
    void Delete(int Index);

private:
    std::vector<std::unique_ptr<TqvPDBookmark>> FItems;
};

class TqvPDBookmark : public TqvPDElement {
public:
    // An item with no object.
    TqvPDBookmark();
    // Over an outline dictionary; the level is the parent's + 1 when AParentElement is an
    // outline item, else 0.
    TqvPDBookmark(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDBookmark() override;

    // ---- Outline root of a catalog (the catalog owns the result) ----

    // The item over the catalog's /Outlines; without one, a new empty indirect dictionary is
    // made, referenced from /Outlines, and the item made over it.
    static std::unique_ptr<TqvPDBookmark> MakeOutlineRoot(TqvPDElementDoc* ADoc, TqvPDDictionary* ACatalogDict);
    // For a catalog without /Outlines: a new item dictionary (title, flags, /Dest or /A) and a
    // new /Outlines dictionary holding it as /First and /Last with /Count 1; answers the item
    // over the new item dictionary, whose parent element is the catalog.
    static std::unique_ptr<TqvPDBookmark> CreateFirstOutline(TqvPDElementDoc* ADoc, TqvPDElement* ACatalog,
                                                              const WideString& Title, TqvPDDestination* ADestination,
                                                              TqvPDAction* AAction, const TqvPDOutlineFlag& AOutlineFlag);

    // ---- Navigation (builds the needed part of the tree) ----

    TqvPDBookmark* GetFirstChild();
    bool HasChildren() { return GetFirstChild() != nullptr; }
    TqvPDBookmark* GetNext();
    TqvPDBookmark* GetPrev();
    TqvPDBookmark* GetParent();
    TqvPDBookmark* GetLastChild();
    TqvPDBookmark* GetChild(int AIndex);
    int GetIndent() const { return FLevel; }
    // Same object and generation number.
    bool IsSame(const TqvPDBookmark* ABookmark) const;
    // Depth-first search from this item for a title equal to Name ignoring letter case;
    // nullptr when none (or for another traversal type).
    TqvPDBookmark* GetByTitle(const WideString& Name, TqvOutlineTaversalType TraversalType,
                              TqvOutlineTraversalDepth MaxDepth);
    bool GetTitleFound() const { return FTitleFound; }

    // ---- Attributes ----

    // /Title as text: FE FF strings as UTF-16BE, other strings as PDFDocEncoding.
    WideString GetTitle();
    // /Title := a hex string of the text as UTF-16BE with byte-order mark.
    void SetTitle(const WideString& Value);
    TqvPDOutlineFlag GetFlags();
    void SetFlags(const TqvPDOutlineFlag& Value);
    // True when /C is an array (its numbers become the DeviceRGB components); Color receives the
    // stored colour either way.
    bool GetColor(TqvPDColorValue& Color);
    void SetColor(const TqvPDColorValue& Color);
    int GetCount();
    // Made from /A on first use; owned by the item.
    TqvPDAction* GetAction();
    // Holds AAction and writes it as /A (an indirect action dictionary) instead of /A and /Dest.
    void SetAction(std::unique_ptr<TqvPDAction> AAction);
    // Removes /A; ExBadAction afterwards when it was not a dictionary.
    void RemoveAction();
    // Made from /Dest on first use (an array, or a string or name the catalog holds as a named
    // destination; any other name is a view name); nullptr for a string the catalog does not
    // hold. Owned by the item.
    TqvPDDestination* GetDestination();
    // Holds ADestination and writes it as /Dest instead of /A.
    void SetDestination(std::unique_ptr<TqvPDDestination> ADestination);

    // ---- Editing ----

    // Link existing item dictionaries.
    void AddChild(TqvPDBookmark* NewChild);
    void AddNext(TqvPDBookmark* NewNext);
    void AddPrev(TqvPDBookmark* NewPrev);
    // Create a new item as last child, next or previous sibling (nullptr for the sibling forms
    // on an item without a parent item). ADestination's rectangle is turned in place from
    // top-down into page space; the caller keeps the destination or action.
    TqvPDBookmark* AddNewChild(const WideString& Title, TqvPDDestination* ADestination, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewChild(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewNext(const WideString& Title, TqvPDDestination* ADestination, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewNext(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewPrev(const WideString& Title, TqvPDDestination* ADestination, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewPrev(const WideString& Title, TqvPDAction* Action, TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* AddNewSibling(const WideString&) { return nullptr; }
    void AddSubTree(TqvPDBookmark*, const WideString&) {}
    // Unlink and free a loaded item; the dictionaries stay in the document.
    bool DeleteChild(int AIndex);
    bool DeleteNext();
    bool DeletePrev();
    // An existing /Next and /Prev become null; neighbours are not changed.
    void UnLink();

    int GetLevel() const { return FLevel; }
    void SetLevel(int Value) { FLevel = Value; }
    int GetBookmarkIndex() const { return FIndex; }
    void SetBookmarkIndex(int Value) { FIndex = Value; }

private:
    enum class TPlace { Child, Next, Prev };
    // Dictionaries loaded as items of one tree: a dictionary reached a second time (a cycle
    // or a shared node) ends the chain there.
    using TLoadedSet = std::unordered_set<const TqvPDBaseObject*>;

    TqvPDDictionary* Dict() const;
    TqvPDDictionary* ParentDict();
    TqvPDObjectDoc* ObjectDoc() const;
    // The dictionary under Key when it may become a new item of this tree.
    TqvPDDictionary* Loadable(TqvPDDictionary* ADict, const char* Key) const;
    // A loaded item over ADict below AParent.
    std::unique_ptr<TqvPDBookmark> MakeLoaded(TqvPDDictionary* ADict, int AIndex);
    TqvBookmarkList* ParentList();
    // The shared steps of the next/previous mirrors.
    void LinkSibling(TqvPDBookmark* ANew, bool AAfter);
    bool DeleteSibling(bool AAfter);
    void Renumber(TqvBookmarkList* AList, int AFrom);
    TqvPDBookmark* AddNewItem(TPlace APlace, const WideString& Title, TqvPDDestination* ADestination,
                              TqvPDAction* AAction, const TqvPDOutlineFlag& AOutlineFlag);
    // Writes ADestination (/Dest, turned into page space) or AAction (/A) into ADict.
    static void WriteTarget(TqvPDElementDoc* ADoc, TqvPDDictionary* ADict, TqvPDDestination* ADestination,
                            TqvPDAction* AAction);
    static void WriteAction(TqvPDElementDoc* ADoc, TqvPDDictionary* ADict, TqvPDAction* AAction);
    static int FlagValue(const TqvPDOutlineFlag& AFlag);

    TqvPDBookmark* FParent = nullptr;
    TqvPDBookmark* FPrev = nullptr;
    TqvPDBookmark* FNext = nullptr;
    std::unique_ptr<TqvPDAction> FAction;
    int FCount = 0;
    TqvPDOutlineFlag FOutlineFlags;
    TqvPDColorValue FColor;
    WideString FTitle;
    std::unique_ptr<TqvPDDestination> FDestination;
    int FLevel = 0;
    int FIndex = 0;
    std::unique_ptr<TqvBookmarkList> FBookmarkList;
    bool FTitleFound = false;
    // This item's dictionary is in the loaded set on its behalf.
    bool FRegistered = false;
    std::shared_ptr<TLoadedSet> FLoaded;
};

} // namespace qv
