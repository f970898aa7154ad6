/*
 * Gives access to the font, intent and alignment of a free text annotation. Intent and alignment
 * are looked up in the dictionary on each read, and the member stands in when there is no
 * dictionary or no usable entry. The font is an object of the annotation's own and is not written
 * to the dictionary here.
 */
#include "authoring/PDFreeTextAnnot.h"

#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "fonts/qvFont.h"

namespace qv {

TqvPDFreeTextAnnot::TqvPDFreeTextAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                       TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject), FFont(std::make_unique<TqvFont>())
{
    SetAnnotType(annotFreeText);
}

TqvPDFreeTextAnnot::TqvPDFreeTextAnnot() : FFont(std::make_unique<TqvFont>())
{
    SetAnnotType(annotFreeText);
}

TqvPDFreeTextAnnot::~TqvPDFreeTextAnnot() = default;

TqvFont* TqvPDFreeTextAnnot::GetFont()
{
    if (!FFont)
        FFont = std::make_unique<TqvFont>();
    return FFont.get();
}

TqvFreeTextIntent TqvPDFreeTextAnnot::GetIntent()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* it = dict->LookUp("IT"); it && it->IsName()) {
            // An unknown name falls through both tests, so the last known intent is returned.
            const AnsiString& name = static_cast<TqvPDName*>(it)->GetValue();
            if (name == "FreeTextCallout")
                FIntent = ftCallout;
            else if (name == "FreeTextTypeWriter")
                FIntent = ftTypeWriter;
        }
    return FIntent;
}

void TqvPDFreeTextAnnot::SetIntent(TqvFreeTextIntent Value)
{
    if (TqvPDDictionary* dict = Dict()) {
        TqvPDBaseObject* it = dict->LookUp("IT");
        const char* name = Value == ftCallout ? "FreeTextCallout" : Value == ftTypeWriter ? "FreeTextTypeWriter" : "";
        // An /IT that is not a name stays as it is, yet FIntent still takes Value, and GetIntent
        // then answers that.
        if (!it || it->IsName())
            dict->SetKeyValue("IT", std::make_unique<TqvPDName>(name));
    }
    FIntent = Value;
}

TqvFreeTextAllign TqvPDFreeTextAnnot::GetTextAllign()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* q = dict->LookUp("Q"); q && q->IsInteger()) {
            // Compared at full 64-bit width: narrowed to 32 bits, 4294967297 would pass for 1.
            const int64_t v = static_cast<TqvPDInteger*>(q)->GetValue();
            if (v == 1)
                FTextAllign = ftCentered;
            else if (v == 2)
                FTextAllign = ftRightJustified;
        }
    return FTextAllign;
}

void TqvPDFreeTextAnnot::SetTextAllign(TqvFreeTextAllign Value)
{
    if (TqvPDDictionary* dict = Dict()) {
        TqvPDBaseObject* q = dict->LookUp("Q");
        // As with /IT, an entry of another kind is kept and only the member changes; centred is
        // written as 1, right as 2 and left as 0.
        if (!q || q->IsInteger())
            dict->SetKeyValue("Q", std::make_unique<TqvPDInteger>(Value == ftCentered ? 1 : Value == ftRightJustified ? 2 : 0));
    }
    FTextAllign = Value;
}

} // namespace qv
