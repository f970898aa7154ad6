// Whether optional content shows: the document's default configuration (/OCProperties /D) sets
// each group's state, and a membership dictionary combines its groups by its visibility
// expression or policy. Content that is not optional, or marked with anything else, shows.
#pragma once

#include <set>

namespace qv {

class TqvPDBaseObject;
class TqvPDElementDoc;

class TqvOptionalContent {
public:
    // Nested /VE expressions deeper than this count as showing.
    static constexpr int kMaxExpressionDepth = 32;

    // Reads the default configuration once; a document without one shows everything.
    explicit TqvOptionalContent(TqvPDElementDoc* Doc);

    // OC: a group or membership dictionary (resolved); anything else shows.
    bool IsVisible(const TqvPDBaseObject* OC) const;

private:
    bool GroupOn(const TqvPDBaseObject* Group) const;
    bool Expression(const TqvPDBaseObject* E, int Depth) const;

    bool FBaseOn = true;
    std::set<const TqvPDBaseObject*> FOn;
    std::set<const TqvPDBaseObject*> FOff;
};

} // namespace qv
