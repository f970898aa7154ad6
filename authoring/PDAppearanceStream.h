// The normal appearance of one annotation or widget: the form XObject drawn in its place and the
// rectangle it is drawn into.
#pragma once

#include <memory>

#include "core/PDElement.h"

namespace qv {

class TqvPDForm;
class TqvPDMatrix;
class TqvPDRect;
class TqvPDXObject;

class TqvPDAppearanceStream : public TqvPDElement {
public:
    // AValue is the appearance state to pick (empty: the annotation's /AS decides).
    TqvPDAppearanceStream(TqvPDElementDoc* AParentDoc, TqvPDBaseObject* AAnnotObject, const AnsiString& AValue);
    ~TqvPDAppearanceStream() override;

    bool IsAppearanceElement() const override { return true; }

    // /Rect of the annotation, linked to the array, with Left and Right put in order (in the
    // array too); Top and Bottom stay in the array's order. nullptr without a /Rect array.
    TqvPDRect* GetDestRect();
    // The chosen appearance: /AP /N of the annotation (a stream, or the state dictionary's entry
    // for the state value, else for Off), or for a widget without /AP that of its parent field
    // unless the form asks for new appearances. A widget with none of its own that gives
    // border or background colours in /MK is drawn from those (and, when on, its /CA mark), as
    // other readers draw it. Made once; nullptr when there is none.
    TqvPDForm* GetFormXObject();
    // Where the chosen form is drawn: the matrix, in the annotation's (the page's) user space,
    // that maps the form's /BBox, transformed by its /Matrix, onto DestRect (the form's own
    // /Matrix comes on top of it when the form is drawn). False without a form or rectangle, or
    // when either box is empty.
    bool GetPlacement(TqvPDMatrix& Out);
    // The state value in use (taken from /AS when none was given).
    const AnsiString& GetValue() const { return FValue; }

private:
    TqvPDBaseObject* Choose(TqvPDBaseObject* AAP);
    // The stream of the appearance made from /MK, or nullptr.
    std::unique_ptr<TqvPDBaseObject> MakeFromCharacteristics();

    std::unique_ptr<TqvPDRect> FDestRect;
    std::unique_ptr<TqvPDXObject> FXObject;
    std::unique_ptr<TqvPDBaseObject> FMadeStream;
    AnsiString FValue;
};

} // namespace qv
