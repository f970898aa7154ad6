/*
 * Converts PDF destinations both ways: from an array of page, view name and numbers to a page, a
 * display option and a rectangle, and back. A TqvPDDestination built over an array starts empty
 * and its getters fill page, option and rectangle on first use, while one built from values has no
 * array and returns what it was given. GetRect depends on the option, so it asks GetDisplayOptions
 * before reading numbers. The free functions do the array reading and writing and resolve named
 * destinations to page numbers, and MakeDestinationArray joins the getters with the writer.
 */
#include "authoring/PDDestination.h"

#include <cmath>

#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDReal.h"
#include "core/PDRect.h"
#include "core/PDTypes.h"
#include "graphics/PDPage.h"

namespace qv {

namespace {

// One table serves both directions, so a pair added here is known to the name lookup and the
// option lookup alike.
struct TViewName {
    TqvPageDisplayOptions Option;
    const char* Name;
};

// The order in which view names are compared.
constexpr TViewName kViewNames[] = {
    {TqvPageDisplayOptions::FitZoom, "XYZ"},
    {TqvPageDisplayOptions::FitAll, "Fit"},
    {TqvPageDisplayOptions::FitHeight, "FitH"},
    {TqvPageDisplayOptions::FitWidth, "FitV"},
    {TqvPageDisplayOptions::FitRect, "FitR"},
    {TqvPageDisplayOptions::FitBoundingBox, "FitB"},
    {TqvPageDisplayOptions::FitBoundingBoxHeight, "FitBH"},
    {TqvPageDisplayOptions::FitBoundingBoxWidth, "FitBV"},
};

// A number element's value; 0 for an absent, null or other element.
double NumberAt(TqvPDArray* A, int Index)
{
    TqvPDBaseObject* e = A->Get(Index);
    return e && e->IsNumber() ? e->GetNumberValue() : 0.0;
}

// Page boxes inherit through at most this many /Parent steps (the page tree's own bound).
constexpr int kMaxInheritSteps = 64;

// Walks from the page up through Parent and returns the nearest array under AKey; a value of
// another type is passed over and the walk goes on. The step limit ends the walk when damaged
// Parent links form a loop.
TqvPDArray* InheritedBox(TqvPDDictionary* APage, const char* AKey)
{
    TqvPDDictionary* node = APage;
    for (int step = 0; node && step < kMaxInheritSteps; ++step) {
        TqvPDBaseObject* box = node->LookUp(AKey);
        if (box && box->IsArray())
            return static_cast<TqvPDArray*>(box);
        TqvPDBaseObject* parent = node->LookUp("Parent");
        node = parent && parent->IsDict() && parent != node ? static_cast<TqvPDDictionary*>(parent) : nullptr;
    }
    return nullptr;
}

} // namespace

AnsiString DisplayOptionName(TqvPageDisplayOptions AOption)
{
    for (const TViewName& v : kViewNames)
        if (v.Option == AOption)
            return v.Name;
    return {};
}

TqvPageDisplayOptions DisplayOptionFromName(const AnsiString& AName)
{
    for (const TViewName& v : kViewNames)
        if (AName == v.Name)
            return v.Option;
    return TqvPageDisplayOptions::None;
}

TqvPDArray* NamedDestinationArray(TqvPDElementDoc* ADoc, TqvPDBaseObject* AValue)
{
    // An explicit array also gives nullptr here, so a caller that accepts both forms has to test
    // for a string or name first.
    if (!ADoc || !AValue)
        return nullptr;
    AnsiString name;
    if (AValue->IsString())
        name = PDBytesOf(AValue);
    else if (AValue->IsName())
        name = static_cast<TqvPDName*>(AValue)->GetValue();
    else
        return nullptr;
    TqvPDBaseObject* found = ADoc->GetNamedDestination(name);
    return found && found->IsArray() ? static_cast<TqvPDArray*>(found) : nullptr;
}

int PageOfDestinationValue(TqvPDElementDoc* ADoc, TqvPDBaseObject* AValue)
{
    TqvPDCatalog* catalog = ADoc ? ADoc->GetCatalog() : nullptr;
    if (!catalog || !AValue)
        return 0;
    // The dictionary is unwrapped before the name test so that both steps can apply to one value:
    // a dictionary whose D is the string (chap1) becomes that string, then the array stored under
    // chap1. Only one dictionary level is opened.
    if (AValue->IsDict())
        AValue = static_cast<TqvPDDictionary*>(AValue)->LookUp("D");
    if (AValue && (AValue->IsString() || AValue->IsName()))
        AValue = NamedDestinationArray(ADoc, AValue);
    return catalog->DestinationPageNumber(AValue);
}

int PageOfDestination(TqvPDDestination* ADestination, TqvPDElementDoc* ADoc)
{
    if (!ADestination)
        return 0;
    // GetPage may resolve and store the page here. A page that is no TqvPDPage or has no positive
    // number falls through to the raw value, which also covers named destinations, since GetPage
    // reads arrays only.
    if (auto* page = dynamic_cast<TqvPDPage*>(ADestination->GetPage()); page && page->GetPageNum() > 0)
        return page->GetPageNum();
    return PageOfDestinationValue(ADoc ? ADoc : ADestination->GetParentDoc(), ADestination->GetBaseObject());
}

// The other constructors delegate here, so FRect exists from the start and GetRect has a rectangle
// to return even when nothing was read.
TqvPDDestination::TqvPDDestination() : FRect(std::make_unique<TqvPDRect>()) {}

TqvPDDestination::TqvPDDestination(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                   TqvPDBaseObject* ABaseObject)
    : TqvPDDestination()
{
    FParentDoc = AParentDoc;
    FParentElement = AParentElement;
    FBaseObject = ABaseObject;
}

// No base object is set, so the getters find no array and hand back these values.
TqvPDDestination::TqvPDDestination(TqvPDElementDoc* AParentDoc, TqvPDElement* APage,
                                   TqvPageDisplayOptions ADisplayOption, const TqvPDRect* ARect)
    : TqvPDDestination()
{
    FParentDoc = AParentDoc;
    FPage = APage;
    FDisplayOption = ADisplayOption;
    if (ARect) {
        FRect->SetValues(ARect->GetLeft(), ARect->GetTop(), ARect->GetRight(), ARect->GetBottom());
        FIsRectSet = true;
    }
}

// Defined here because the header only forward-declares TqvPDRect, and unique_ptr needs the
// complete type to delete it.
TqvPDDestination::~TqvPDDestination() = default;

// A string or name as base object gives nullptr, which leaves the lazy getters at their stored
// values.
TqvPDArray* TqvPDDestination::DestArray() const
{
    return FBaseObject && FBaseObject->IsArray() ? static_cast<TqvPDArray*>(FBaseObject) : nullptr;
}

TqvPDElement* TqvPDDestination::GetPage()
{
    TqvPDArray* a = DestArray();
    // A page already set wins over the array. A failed lookup leaves FPage null, so the next call
    // tries again.
    if (!FPage && a && FParentDoc && a->GetLength() > 0)
        FPage = FParentDoc->GetPageByIndRef(a->GetRefObj(0));
    return FPage;
}

TqvPageDisplayOptions TqvPDDestination::GetDisplayOptions()
{
    TqvPDArray* a = DestArray();
    // None doubles as "not read yet": an unknown view name leaves it in place and the array is
    // looked at again on the next call, while an option set by hand hides the array's own.
    if (a && FDisplayOption == TqvPageDisplayOptions::None) {
        TqvPDBaseObject* name = a->Get(1);
        if (name && name->IsName())
            FDisplayOption = DisplayOptionFromName(static_cast<TqvPDName*>(name)->GetValue());
    }
    return FDisplayOption;
}

TqvPDRect* TqvPDDestination::GetRect()
{
    TqvPDArray* a = DestArray();
    if (!a || FIsRectSet)
        return FRect.get();
    const TqvPageDisplayOptions option = GetDisplayOptions();
    // Returns without setting FIsRectSet, so the numbers can still be read once an option is
    // known.
    if (option == TqvPageDisplayOptions::None)
        return FRect.get();
    ReadDestinationValues(a, option, FRect.get(), TqvFitRectOrder::TopThenBottom);
    // From here on the rectangle is kept: changing the display option later does not read the
    // array again.
    FIsRectSet = true;
    return FRect.get();
}

void ReadDestinationValues(TqvPDArray* AArray, TqvPageDisplayOptions AOption, TqvPDRect* ARect,
                           TqvFitRectOrder AOrder)
{
    // Element 0 is the page and element 1 the view name, so the numbers start at 2.
    auto n = [&](int Index) { return NumberAt(AArray, Index); };
    switch (AOption) {
    case TqvPageDisplayOptions::None:
        break;
    case TqvPageDisplayOptions::FitZoom:
        // Right carries the zoom factor here, not a coordinate: [page /XYZ 50 700 2] gives Left
        // 50, Top 700, Right 2, Bottom 0.
        ARect->SetValues(n(2), n(3), n(4), 0);
        break;
    case TqvPageDisplayOptions::FitRect:
        // For [page /FitR 10 700 200 500], TopThenBottom gives Top 700 and Bottom 500; the other
        // order gives Top 500 and Bottom 700. An array must be read and written with the same
        // order, or the two sides change places.
        if (AOrder == TqvFitRectOrder::TopThenBottom)
            ARect->SetValues(n(2), n(3), n(4), n(5));
        else
            ARect->SetValues(n(2), n(5), n(4), n(3));
        break;
    case TqvPageDisplayOptions::FitHeight:
    case TqvPageDisplayOptions::FitBoundingBoxHeight:
        ARect->SetValues(0, n(2), 0, 0);
        break;
    case TqvPageDisplayOptions::FitWidth:
    case TqvPageDisplayOptions::FitBoundingBoxWidth:
        ARect->SetValues(n(2), 0, 0, 0);
        break;
    case TqvPageDisplayOptions::FitAll:
    case TqvPageDisplayOptions::FitBoundingBox:
        ARect->SetValues(0, 0, 0, 0);
        break;
    }
}

void AppendDestinationValues(TqvPDArray* AArray, TqvPageDisplayOptions AOption, const TqvPDRect* ARect,
                             TqvFitRectOrder AOrder)
{
    if (AOption == TqvPageDisplayOptions::None)
        return;
    // The page element must already be in AArray, so that the name lands at index 1, where
    // GetDisplayOptions looks for it.
    AArray->Add(std::make_unique<TqvPDName>(DisplayOptionName(AOption)));
    // A side left unset (not a finite number) is written as null: the viewer keeps its own.
    auto real = [&](double V) {
        if (std::isfinite(V))
            AArray->Add(std::make_unique<TqvPDReal>(V));
        else
            AArray->Add(std::make_unique<TqvPDNull>());
    };
    switch (AOption) {
    case TqvPageDisplayOptions::FitZoom:
        real(ARect->GetLeft());
        real(ARect->GetTop());
        // The zoom factor, which ReadDestinationValues keeps in Right.
        real(ARect->GetRight());
        break;
    case TqvPageDisplayOptions::FitRect: {
        const bool topFirst = AOrder == TqvFitRectOrder::TopThenBottom;
        real(ARect->GetLeft());
        real(topFirst ? ARect->GetTop() : ARect->GetBottom());
        real(ARect->GetRight());
        real(topFirst ? ARect->GetBottom() : ARect->GetTop());
        break;
    }
    case TqvPageDisplayOptions::FitHeight:
    case TqvPageDisplayOptions::FitBoundingBoxHeight:
        real(ARect->GetTop());
        break;
    case TqvPageDisplayOptions::FitWidth:
    case TqvPageDisplayOptions::FitBoundingBoxWidth:
        real(ARect->GetLeft());
        break;
    // FitAll and FitBoundingBox take no numbers, so the view name ends the array.
    default:
        break;
    }
}

double DestinationPageHeight(TqvPDElement* APage)
{
    TqvPDBaseObject* obj = APage ? APage->GetBaseObject() : nullptr;
    if (!obj || !obj->IsDict())
        return 792;
    auto* page = static_cast<TqvPDDictionary*>(obj);
    // The whole Parent chain is searched for a crop box before any media box, so an inherited
    // CropBox wins over a MediaBox on the page itself.
    TqvPDArray* box = InheritedBox(page, "CropBox");
    if (!box)
        box = InheritedBox(page, "MediaBox");
    if (!box)
        return 792;
    TqvPDRect r(box);
    // The absolute difference keeps the height positive whichever of the two sides is larger.
    return std::fabs(r.GetBottom() - r.GetTop());
}

std::unique_ptr<TqvPDBaseObject> MakeReferenceTo(const TqvPDBaseObject* AObject)
{
    // A direct object has no number of its own to refer to. The null object still fills its place,
    // so elements after it keep their index.
    if (!AObject || AObject->IsDirect())
        return std::make_unique<TqvPDNull>();
    return std::make_unique<TqvPDIndirectRef>(TqvObjNum(AObject->GetObjNumber()), TqvGenNum(AObject->GetGenNumber()));
}

std::unique_ptr<TqvPDArray> MakeDestinationArray(TqvPDDestination* ADestination, TqvPDObjectDoc* ADoc)
{
    auto a = std::make_unique<TqvPDArray>(ADoc);
    TqvPDElement* page = ADestination->GetPage();
    a->Add(MakeReferenceTo(page ? page->GetBaseObject() : nullptr));
    // Both getters may read lazily, and their evaluation order does not matter because GetRect
    // fetches the option itself. With None nothing is appended and the array holds just the page
    // element.
    AppendDestinationValues(a.get(), ADestination->GetDisplayOptions(), ADestination->GetRect(),
                            TqvFitRectOrder::TopThenBottom);
    return a;
}

} // namespace qv
