// A name tree of the document (/Names entries of the catalog, /Dests, embedded files, ...): the
// element carries the kind of the tree and walks its leaves.
#pragma once

#include <functional>
#include <vector>

#include "core/PDElement.h"

namespace qv {

class TqvPDDictionary;

enum TqvPDNameTreeType {
    nttDests,
    nttAppearence,
    nttJavaScript,
    nttPages,
    nttTemplates,
    nttIds,
    nttUrls,
    nttEmbeddedFiles,
    nttAlternatePresentations,
    nttRenditions
};

// One leaf of a name tree: the key's bytes and its value (which belongs to the document).
struct TqvPDNameTreeEntry {
    AnsiString Name;
    TqvPDBaseObject* Value = nullptr;
};

class TqvPDNameTree : public TqvPDElement {
public:
    // ABaseObject is the root node of the tree (may be nullptr).
    TqvPDNameTree(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                  TqvPDNameTreeType ATreeType);
    ~TqvPDNameTree() override;

    TqvPDNameTreeType GetTreeType() const { return FTreeType; }
    void SetTreeType(TqvPDNameTreeType Value) { FTreeType = Value; }

    // The key under which the catalog's /Names dictionary holds a tree of this kind.
    static const char* NamesKey(TqvPDNameTreeType ATreeType);

    // Calls Visit for every leaf pair of the tree under Root: kids before the node's own /Names,
    // in array order. Nodes are walked at most once and no deeper than kMaxNameTreeDepth; a pair
    // whose key is not a string is skipped; at most kMaxNameTreeEntries pairs are visited.
    static void Walk(TqvPDBaseObject* Root,
                     const std::function<void(const AnsiString& Name, TqvPDBaseObject* Value)>& Visit);
    // The same walk, also naming the node whose /Names holds the pair.
    static void Walk(TqvPDBaseObject* Root,
                     const std::function<void(const AnsiString& Name, TqvPDBaseObject* Value, TqvPDDictionary* Node)>& Visit);
    // The leaves of this tree, in walk order.
    std::vector<TqvPDNameTreeEntry> GetEntries();

    static constexpr int kMaxNameTreeDepth = 64;
    static constexpr size_t kMaxNameTreeEntries = 1u << 20;

private:
    TqvPDNameTreeType FTreeType;
};

} // namespace qv
