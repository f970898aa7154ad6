// A caret marking where text is to be inserted.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

enum TqvCaretSymbol { csParagraph, csNone };

class TqvPDCaretAnnot : public TqvPDAnnot {
public:
    TqvPDCaretAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotCaret);
    }
    // A new caret without symbol.
    TqvPDCaretAnnot() { SetAnnotType(annotCaret); }

    // /Sy /P is a paragraph symbol; anything else, or no /Sy, none.
    TqvCaretSymbol GetCaretSymbol();
    void SetCaretSymbol(TqvCaretSymbol Value);

private:
    TqvCaretSymbol FSymbol = csNone;
};

} // namespace qv
