// One graphics-state parameter dictionary (an ExtGState resource): stroke and fill opacity and
// the soft mask, each read on first use and kept once found, and the line and font entries gs
// sets as w, J, j, M, d and Tf would.
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

class TqvPDArray;
class TqvPDFont;

class TqvPDGState : public TqvPDElement {
public:
    // Nothing is read yet.
    TqvPDGState(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                const AnsiString& ATag);
    ~TqvPDGState() override;

    // /CA and /ca; -1 when the dictionary gives no such number (looked up again next time).
    double GetStrokeAlpha();
    double GetNonStrokeAlpha();
    // /BM as a separable blend mode (0 normal, 1 multiply, ... 11 exclusion, the order of
    // TGPBlendMode): a name, or the first name of an array that is one; other modes are normal.
    // -1 when the dictionary has no /BM.
    int GetBlendMode();
    // The /SMask dictionary; nullptr for a name such as /None or when absent.
    TqvPDBaseObject* GetSMask();
    // /SMask is the name /None: what the state paints from here is not masked.
    bool IsSMaskNone() const;
    // /LW: a finite number not below 0; -1 when absent or unusable.
    double GetLineWidth() const;
    // /LC and /LJ: the integers 0, 1 or 2; -1 otherwise.
    int GetLineCapStyle() const;
    int GetLineJoinStyle() const;
    // /ML: a finite number not below 0; -1 when absent or unusable.
    double GetMiterLimit() const;
    // /D [dash-array phase]: the dash array, Phase set; nullptr when /D is not of that form.
    TqvPDArray* GetDash(double& Phase) const;
    // /Font [font size]: the font its first element describes (made on first use from the first
    // dictionary found, owned by this object) with Size set; nullptr when /Font is not of that
    // form or names no font.
    TqvPDFont* GetFont(double& Size);
    const AnsiString& GetTag() const { return FTag; }

private:
    // The entry under exactly Key.
    TqvPDBaseObject* LookUp(const char* Key) const;

    AnsiString FTag;
    double FStrokeAlpha = -1;
    double FNonStrokeAlpha = -1;
    TqvPDBaseObject* FSMask = nullptr;
    // The font of /Font and the dictionary it was made from (or that made none).
    std::unique_ptr<TqvPDFont> FFont;
    const TqvPDBaseObject* FFontDict = nullptr;
};

} // namespace qv
