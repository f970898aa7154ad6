// A view of a document: a page, how the page is fitted and a rectangle of positions. Read lazily
// from an explicit destination array [page view-name numbers...], or built from values.
#pragma once

#include <memory>

#include "core/PDElement.h"
#include "core/PDTypes.h"

namespace qv {

class TqvPDArray;
class TqvPDRect;

class TqvPDDestination : public TqvPDElement {
public:
    // A new empty destination: no page, no array, None, an empty rectangle.
    TqvPDDestination();
    // Over a destination array; reads nothing yet.
    TqvPDDestination(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // From values; ARect's sides are copied when given.
    TqvPDDestination(TqvPDElementDoc* AParentDoc, TqvPDElement* APage, TqvPageDisplayOptions ADisplayOption,
                     const TqvPDRect* ARect);
    ~TqvPDDestination() override;

    // With an array and no page yet, the page element 0 refers to (through the facade).
    TqvPDElement* GetPage();
    void SetPage(TqvPDElement* Value) { FPage = Value; }
    // With an array and while None, element 1 by view name.
    TqvPageDisplayOptions GetDisplayOptions();
    void SetDisplayOptions(TqvPageDisplayOptions Value) { FDisplayOption = Value; }
    // The positions, read once from the array by display option; owned by the destination.
    TqvPDRect* GetRect();

private:
    TqvPDArray* DestArray() const;

    // Owned by the page tree.
    TqvPDElement* FPage = nullptr;
    TqvPageDisplayOptions FDisplayOption = TqvPageDisplayOptions::None;
    std::unique_ptr<TqvPDRect> FRect;
    bool FIsRectSet = false;
};

// The view name of a display option ("XYZ", "Fit", ...); empty for None.
AnsiString DisplayOptionName(TqvPageDisplayOptions AOption);
// The display option of a view name; None for any other name.
TqvPageDisplayOptions DisplayOptionFromName(const AnsiString& AName);

// The destination array ADoc's catalog holds under a named destination: AValue a string (the
// /Names /Dests tree) or a name (the older /Dests dictionary). nullptr for anything else, for a
// name the catalog does not hold, or without a document.
TqvPDArray* NamedDestinationArray(TqvPDElementDoc* ADoc, TqvPDBaseObject* AValue);

// The 1-based page of ADoc a destination value leads to: an array whose first element refers to a
// page or gives its index (from 0, as some writers do), a string or name through the named
// destinations, or a dictionary holding one of these as /D. 0 when it leads to no page of ADoc.
int PageOfDestinationValue(TqvPDElementDoc* ADoc, TqvPDBaseObject* AValue);
// The page of a destination: the page it is bound to, else its array read as above against ADoc
// (the destination's own document when ADoc is nullptr).
int PageOfDestination(TqvPDDestination* ADestination, TqvPDElementDoc* ADoc = nullptr);

// Where a FitR destination keeps its second and fourth number: the destination's own reading
// puts them into Top and Bottom, the go-to actions' into Bottom and Top.
enum class TqvFitRectOrder { TopThenBottom, BottomThenTop };

// Sets ARect from the numbers after the view name (absent or null numbers are 0; None leaves the
// rectangle as it is).
void ReadDestinationValues(TqvPDArray* AArray, TqvPageDisplayOptions AOption, TqvPDRect* ARect,
                           TqvFitRectOrder AOrder);
// Appends the view name and the numbers the option uses, as reals (nothing for None).
void AppendDestinationValues(TqvPDArray* AArray, TqvPageDisplayOptions AOption, const TqvPDRect* ARect,
                             TqvFitRectOrder AOrder);

// Height of a page in points for top-down conversions: crop box, else media box (each also
// inherited from the page tree), else 792.
double DestinationPageHeight(TqvPDElement* APage);

// A new destination array for ADoc: a reference to the page's dictionary (null without a page
// or when the dictionary is direct), the view name and the sides the option uses, as reals
// (FitRect: Left, Top, Right, Bottom).
std::unique_ptr<TqvPDArray> MakeDestinationArray(TqvPDDestination* ADestination, TqvPDObjectDoc* ADoc);

// A reference to an indirect object; a null object for a direct one or for nothing.
std::unique_ptr<TqvPDBaseObject> MakeReferenceTo(const TqvPDBaseObject* AObject);

} // namespace qv
