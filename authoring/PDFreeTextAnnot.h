// Text shown directly on the page.
#pragma once

#include <memory>

#include "authoring/PDAnnot.h"

namespace qv {

class TqvFont;

enum TqvFreeTextIntent { ftCallout, ftTypeWriter, ftNone };
enum TqvFreeTextAllign { ftLeftJustified, ftCentered, ftRightJustified };

class TqvPDFreeTextAnnot : public TqvPDAnnot {
public:
    TqvPDFreeTextAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new annotation: default font, no intent, left aligned.
    TqvPDFreeTextAnnot();
    ~TqvPDFreeTextAnnot() override;

    // The annotation's own font (never nullptr); callers change it in place.
    TqvFont* GetFont();
    // /IT: FreeTextCallout or FreeTextTypeWriter; anything else leaves the value. Writing adds
    // /IT when absent and sets a name; an entry of another kind is left alone.
    TqvFreeTextIntent GetIntent();
    void SetIntent(TqvFreeTextIntent Value);
    // /Q: 1 centred, 2 right; other values leave the field. Written as 0, 1 or 2.
    TqvFreeTextAllign GetTextAllign();
    void SetTextAllign(TqvFreeTextAllign Value);

private:
    std::unique_ptr<TqvFont> FFont;
    TqvFreeTextIntent FIntent = ftNone;
    TqvFreeTextAllign FTextAllign = ftLeftJustified;
};

} // namespace qv
