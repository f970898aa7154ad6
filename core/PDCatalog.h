// The element over the document catalog: page tree, page layout and mode, viewer preferences,
// named destinations, document-level JavaScript triggers, the interactive form's fields with
// their default-appearance fonts, and the removal of /XFA and /Perms. Everything is read on
// first use and kept.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/PDElement.h"
#include "core/PDTypes.h"

namespace qv {

class TMemoryStream;
class TqvFont;
class TqvPDAction;
class TqvPDBookmark;
class TqvPDDestination;
class TqvPDDictionary;
class TqvPDFormField;
class TqvPDXFADocument;
class TqvPDPageTree;
class TqvPDViewerPref;

// One named destination: the name and its destination array (belongs to the document).
struct TqvPDNamedDestination {
    WideString Name;
    TqvPDBaseObject* Destination = nullptr;
};

class TqvPDCatalog : public TqvPDElement {
public:
    TqvPDCatalog(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDCatalog() override;

    // Made on first use over /Pages.
    TqvPDPageTree* GetPageTree();

    // Read while unknown; a missing or unknown name leaves lmNone / pmNone.
    TqvPDLayoutMode GetPageLayout();
    TqvPDPageMode GetPageMode();
    // Store the value and write the name (an empty name for lmNone / pmNone).
    void SetPageLayout(TqvPDLayoutMode Value);
    void SetPageMode(TqvPDPageMode Value);

    // The outline root, made on first use; adds an empty indirect /Outlines dictionary when there
    // is none.
    TqvPDBookmark* GetBookmarkRoot();
    // Without /Outlines: writes a first item (title, flags, /Dest when ADestination has a display
    // option, else /A from AAction) under a new /Outlines and keeps that item as the root. With
    // /Outlines nothing is made. Answers the root either way.
    TqvPDBookmark* CreateNewBookmark(const WideString& Title, TqvPDDestination* ADestination,
                                     const TqvPDOutlineFlag& AOutlineFlag);
    TqvPDBookmark* CreateNewBookmark(const WideString& Title, TqvPDAction* AAction,
                                     const TqvPDOutlineFlag& AOutlineFlag);

    // Made on first use; adds an empty /ViewerPreferences dictionary when there is none.
    TqvPDViewerPref* GetViewerPref();

    // The whole decoded /Metadata stream, read once; nullptr without /Metadata. The catalog
    // keeps it for its lifetime: callers read it and leave it alone.
    TMemoryStream* GetMetadata();
    // A new /Metadata stream object (/Type /Metadata /Subtype /XML) holding the packet; the kept
    // metadata stream takes the new bytes too.
    void SetXMPMetadata(const AnsiString& Metadata);

    // The XFA packets of /AcroForm /XFA given as an array: the whole decoded template and
    // datasets packets, each wrapped in the preamble's root element so that it is a complete XML
    // document. False (nothing made) without a form, without an /XFA array, or with neither
    // packet.
    bool GetXFAPackets(Bytes& Template, Bytes& DataSets);
    // The XFA form data of a hybrid form, made once from those packets; nullptr without an /XFA
    // array. Owned by the catalog; its Update runs with the catalog's.
    TqvPDXFADocument* GetPDXFADoc();

    // Destinations of the /Names /Dests name tree (kids first, then the node's pairs) and of
    // the older /Dests dictionary, each a destination array given directly or as a dictionary's
    // /D. Made on first use.
    const std::vector<TqvPDNamedDestination>& GetNamedDestinations();
    // The destination array of a name; nullptr when there is none.
    TqvPDBaseObject* FindNamedDestination(const WideString& Name);
    // The 1-based page number a destination array points at (a page reference, or a 0-based
    // page index); 0 when it points at no page of the tree.
    int DestinationPageNumber(TqvPDBaseObject* Destination);

    // The /AcroForm dictionary, looked up once (its /DR stays: saving keeps the form's
    // default resources).
    TqvPDBaseObject* GetAcroFormField();
    // The field element of a field or widget dictionary (Algorithms of the field tree); the
    // catalog owns it. nullptr when the dictionary belongs to no known field.
    TqvPDFormField* GetAcroFormField(TqvPDBaseObject* AFormFieldObj);
    // A field dictionary just written into /Fields: its field elements join the list when the
    // list has been read (else they are found when it is).
    void AddNewField(TqvPDBaseObject* AFieldDict);
    // Every field element found, in the order found.
    int GetFormFieldCount();
    TqvPDFormField* GetFormField(int Index);

    // The font a /DA text asks for; font names are looked up in FontDict (a /DR /Font
    // dictionary, may be nullptr) for their /BaseFont. A missing or non-numeric size leaves the
    // default; size 0 means automatic size.
    static std::unique_ptr<TqvFont> ParseDefaultAppearance(const WideString& DA, TqvPDBaseObject* FontDict);

    // Removes /XFA from the form and /Perms from the catalog.
    void RemoveXFA();
    void RemovePerms();
    // atBeforeDocOpen: /OpenAction := the action's dictionary (MakeActionDictionary). Any other
    // trigger takes only a JavaScript action, else ExJavaScriptActionRequired and no change:
    // << /S /JavaScript /JS script >> goes into /AA under the trigger's key (the script is the /JS
    // of the action's own dictionary; a new action without dictionary gives its script property).
    void AddAction(TqvPDAction* AAction, TqvDocActionTrigger ATriggerType);
    // Removes the /AA entry of the trigger (nothing for atBeforeDocOpen).
    void RemoveAction(TqvDocActionTrigger ATriggerType);

    // Writes the page tree, the pages and the viewer preferences back.
    void Update() override;

private:
    TqvPDDictionary* CatalogDict() const;
    // Position of the catalog's name under Key in Names (entry 0 stands for none); 0 when absent
    // or not listed.
    int NameIndex(const char* Key, const char* const* Names, int Count);
    void LoadFormFields();
    TqvFormFieldVals BaseFieldRecord();
    TqvPDFormField* FindAcroFormField(TqvPDDictionary* Obj);
    void LoadFormFieldNode(TqvPDBaseObject* Node, TqvFormFieldVals Rec, int Depth,
                           const TqvPDDictionary* Caller = nullptr, bool CallerNamesAll = false);
    void AddField(std::unique_ptr<TqvPDFormField> Field);
    // Whether a /Parent that may not list the kid names all its own kids, answered once a parent.
    bool ParentNamesAllKids(TqvPDDictionary* Up);
    TqvPDFormField* FieldOfNumber(const TqvPDBaseObject* Obj);
    void AddDestination(const WideString& Name, TqvPDBaseObject* Value);
    // Destinations that lead to these deleted pages (by object number) are taken away: from the
    // open action, outline items, named destinations and the annotations of the pages left.
    // Those that give their page as a number follow Moves (TqvPDPageTree::TakePageMoves).
    void FollowPageEdits(const std::unordered_set<uint32_t>& Pages, const std::vector<int>& Moves);

    TqvPDBookmark* NewBookmark(const WideString& Title, TqvPDDestination* ADestination, TqvPDAction* AAction,
                               const TqvPDOutlineFlag& AOutlineFlag);

    std::unique_ptr<TqvPDPageTree> FPageTree;
    std::unique_ptr<TqvPDBookmark> FBookmarkRoot;
    std::unique_ptr<TMemoryStream> FMetadata;
    bool FMetadataRead = false;
    TqvPDLayoutMode FPageLayout = lmNone;
    TqvPDPageMode FPageMode = pmNone;
    std::unique_ptr<TqvPDViewerPref> FViewerPref;
    TqvPDBaseObject* FAcroFormFields = nullptr;
    bool FAcroFormRead = false;
    bool FNamedDestinationsRead = false;
    std::vector<TqvPDNamedDestination> FNamedDestinations;
    std::unordered_map<WideString, size_t> FDestinationIndex;
    // Field-tree nodes already walked (by object number).
    std::unordered_map<uint32_t, bool> FVisitedFields;
    // Whether a /Parent names all its kids, by object number (of the parent or its kids array).
    std::unordered_map<uint32_t, bool> FParentNamesAll;
    bool FFieldsLoaded = false;
    // The field elements in the order found; the catalog owns them.
    std::vector<std::unique_ptr<TqvPDFormField>> FFormObjectRef;
    std::unordered_map<uint32_t, TqvPDFormField*> FFieldOfNumber;
    std::unique_ptr<TqvPDXFADocument> FPDXFADoc;
    bool FXFARead = false;
    // Values taken out of the document that elements may still view.
    std::vector<std::unique_ptr<TqvPDBaseObject>> FRetired;
};

} // namespace qv
