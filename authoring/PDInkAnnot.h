// Freehand strokes (/InkList).
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDInkAnnot : public TqvPDAnnot {
public:
    TqvPDInkAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotInk);
    }
    // A new annotation without dictionary.
    TqvPDInkAnnot() { SetAnnotType(annotInk); }

    // The points of a new ink annotation as comma text, x and y alternately, top-left based;
    // never read from the dictionary.
    const AnsiString& GetInkList() const { return FInkList; }
    void SetInkList(const AnsiString& Value) { FInkList = Value; }

private:
    AnsiString FInkList;
};

} // namespace qv
