/*
 * Turns a markup kind into its annotation type and keeps one quadrilateral twice: as comma text in
 * top-left coordinates and, where the dictionary has an array for it, as numbers with y up.
 */
#include "authoring/PDMarkUpAnnot.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/Utils/qvMethods.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

TqvPDMarkUpAnnot::TqvPDMarkUpAnnot(TqvMarkUpType AMarkupType)
{
    // In the order of TqvMarkUpType; the mask keeps the index within the four entries.
    static constexpr TqvPDAnnotType kTypes[] = {annotHighlight, annotUnderline, annotSquiggly, annotStrikeOut};
    SetAnnotType(kTypes[static_cast<int>(AMarkupType) & 3]);
}

void TqvPDMarkUpAnnot::SetQuadPoints(double AFX1, double AFY1, double AFX2, double AFY2, double AFX3, double AFY3,
                                     double AFX4, double AFY4)
{
    const double values[8] = {AFX1, AFY1, AFX2, AFY2, AFX3, AFY3, AFX4, AFY4};
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* qp = dict->LookUp("QuadPoints"); qp && qp->IsArray()) {
            // Odd positions are y values: on a page 792 high, y 100 goes into the array as 692,
            // while the text keeps 100.
            const double h = PageHeight();
            for (int i = 0; i < 8; ++i)
                PutArrayReal(static_cast<TqvPDArray*>(qp), i, i % 2 ? h - values[i] : values[i]);
        }
    AnsiString text;
    for (int i = 0; i < 8; ++i)
        text += (i ? "," : "") + FloatToPDFStr(values[i]);
    FQuadPoints = AnsiToWide(text);
}

} // namespace qv
