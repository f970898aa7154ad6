// The element over a page's /Resources dictionary. The typed resource elements (fonts, colour
// spaces, XObjects, ...) come with the graphics model; until then the resources answer their
// named entries of each kind.
#pragma once

#include <vector>

#include "core/PDElement.h"

namespace qv {

class TqvPDDictionary;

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

class TqvPDResource : public TqvPDElement {
public:
    TqvPDResource(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);

    // The key of the kind's subdictionary (/Font, /ExtGState, ...).
    static const char* KeyOf(TqvPDResourceType ResType);
    // The entries of the kind's subdictionary in their order; empty when there is none.
    std::vector<TqvPDResourceEntry> GetEntries(TqvPDResourceType ResType) const;
    int GetFontCount() const { return static_cast<int>(GetEntries(resFont).size()); }
    int GetGStateCount() const { return static_cast<int>(GetEntries(resExtGState).size()); }
    int GetColorSpaceCount() const { return static_cast<int>(GetEntries(resColorSpace).size()); }
    int GetXObjectCount() const { return static_cast<int>(GetEntries(resXObject).size()); }

    // The kind's subdictionary; nullptr when there is none.
    TqvPDDictionary* SubDict(TqvPDResourceType ResType) const;
};

} // namespace qv
