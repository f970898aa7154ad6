// One graphics-state parameter dictionary (an ExtGState resource): stroke and fill opacity and
// the soft mask, each read on first use and kept once found.
#pragma once

#include "core/PDElement.h"

namespace qv {

class TqvPDGState : public TqvPDElement {
public:
    // Nothing is read yet.
    TqvPDGState(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                const AnsiString& ATag);

    // /CA and /ca; -1 when the dictionary gives no such number (looked up again next time).
    double GetStrokeAlpha();
    double GetNonStrokeAlpha();
    // /BM as a separable blend mode (0 normal, 1 multiply, ... 11 exclusion, the order of
    // TGPBlendMode): a name, or the first name of an array that is one; other modes are normal.
    // -1 when the dictionary has no /BM.
    int GetBlendMode();
    // The /SMask dictionary; nullptr for a name such as /None or when absent.
    TqvPDBaseObject* GetSMask();
    // Not read from the dictionary.
    double GetLineWidth() const { return 0; }
    int GetLineCapStyle() const { return 0; }
    const AnsiString& GetTag() const { return FTag; }

private:
    // The entry under exactly Key.
    TqvPDBaseObject* LookUp(const char* Key) const;

    AnsiString FTag;
    double FStrokeAlpha = -1;
    double FNonStrokeAlpha = -1;
    TqvPDBaseObject* FSMask = nullptr;
};

} // namespace qv
