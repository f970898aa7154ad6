// The element over a /Resources dictionary (page, form XObject, pattern, Type 3 font). Fonts,
// XObjects, colour spaces, ExtGStates, patterns and shadings are made on first use, kept in
// lists this object owns, and found by resource name for the content interpreter.
#pragma once

#include <memory>
#include <vector>

#include "core/PDElement.h"
#include "graphics/PDPattern.h"

namespace qv {

class TqvPDColorSpace;
class TqvPDDictionary;
class TqvPDFont;
class TqvPDGState;
class TqvPDResource;
class TqvPDXObject;

enum TqvPDResourceType {
    resFont,
    resExtGState,
    resColorSpace,
    resPattern,
    resShading,
    resXObject,
    resProperties,
    resProcSet
};

// One named resource: the name and the value as the subdictionary stores it (a reference, or a
// direct value); it belongs to the document.
struct TqvPDResourceEntry {
    AnsiString Name;
    TqvPDBaseObject* Object = nullptr;
};

// One made resource object under its resource name.
template <typename T> struct TqvNamedResource {
    AnsiString Name;
    std::unique_ptr<T> Object;
};
template <typename T> using TqvResourceList = std::vector<TqvNamedResource<T>>;

using TqvResourceFontList = TqvResourceList<TqvPDFont>;

class TqvPDResource : public TqvPDElement {
public:
    TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    ~TqvPDResource() override;

    // The key of the kind's subdictionary (/Font, /ExtGState, ...).
    static const char* KeyOf(TqvPDResourceType ResType);
    // The entries of the kind's subdictionary in their order; empty when there is none.
    std::vector<TqvPDResourceEntry> GetEntries(TqvPDResourceType ResType) const;
    // The kind's subdictionary; nullptr when there is none.
    TqvPDDictionary* SubDict(TqvPDResourceType ResType) const;

    // The object made for a resource name (compared exactly), or nullptr. With a name listed
    // twice the later entry wins, as in a dictionary lookup. Objects belong to this resource.
    TqvPDFont* LookUpFont(const AnsiString& Name);
    TqvPDXObject* LookUpXObject(const AnsiString& Name);
    TqvPDColorSpace* LookUpColorSpace(const AnsiString& Name);
    TqvPDGState* LookUpGState(const AnsiString& Name);
    // Patterns of /Pattern first, then shadings of /Shading, whatever APatternType asks for.
    TqvPDPattern* LookUpPattern(const AnsiString& Name, TqvPatternType APatternType);

    // By position in the built list; nullptr out of range.
    TqvPDFont* GetFont(int Index);
    TqvPDXObject* GetXObject(int Index);
    TqvPDGState* GetGState(int Index);
    TqvPDColorSpace* GetColorSpace(int Index);
    int GetFontCount();
    int GetXObjectCount();
    int GetGStateCount();
    int GetColorSpaceCount();
    // The font list when it holds a font, else nullptr.
    TqvResourceFontList* GetFontList();
    // The first font whose own name is APostScriptName; nullptr without a dictionary.
    TqvPDFont* GetFontByName(const AnsiString& APostScriptName);

    // Append to the list (made on first use) and answer the index; the dictionary is not
    // written (the page does that). AddXObject answers the old index of an object listed already.
    int AddFont(std::unique_ptr<TqvPDFont> AFont);
    int AddColorSpace(std::unique_ptr<TqvPDColorSpace> AColorSpace);
    int AddExtGState(std::unique_ptr<TqvPDGState> AGState);
    int AddXObject(std::unique_ptr<TqvPDXObject> AXObject);
    int AddPattern(TqvPDPattern*) { return 0; }

    // Use another object's font list; it stays that object's (nullptr goes back to an own list).
    void SetFontResource(TqvResourceFontList* AFontList);
    bool GetCanFreeFont() const { return FCanFreeFont; }

    // A fresh name for a new resource of the kind: its prefix and a pseudo-random number, never
    // a key the kind's subdictionary holds already.
    AnsiString GetResourceName(TqvPDResourceType ResourceType) const;
    static const char* PrefixOf(TqvPDResourceType ResourceType);

    // Fonts and colour spaces write themselves back; both lists are dropped and made again on
    // the next look-up (a borrowed font list is only updated).
    void Update() override;

private:
    // Fonts and ExtGStates are built once their subdictionary exists (false until then).
    bool BuildFonts();
    void BuildXObjects();
    void BuildColorSpaces();
    bool BuildGStates();
    void BuildPatterns();
    TqvResourceFontList* Fonts() { return FCanFreeFont ? &FOwnFonts : FBorrowedFonts; }

    TqvResourceFontList FOwnFonts;
    TqvResourceFontList* FBorrowedFonts = nullptr;
    bool FFontsBuilt = false;
    TqvResourceList<TqvPDXObject> FXObjectList;
    bool FXObjectsBuilt = false;
    TqvResourceList<TqvPDColorSpace> FColorSpaceList;
    bool FColorSpacesBuilt = false;
    TqvResourceList<TqvPDGState> FGStateList;
    bool FGStatesBuilt = false;
    TqvResourceList<TqvPDPattern> FPatternList;
    TqvResourceList<TqvPDPattern> FShadingList;
    bool FPatternsBuilt = false;
    bool FCanFreeFont = true;
};

} // namespace qv
