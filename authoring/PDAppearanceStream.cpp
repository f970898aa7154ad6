/*
 * Finds or builds the form XObject that shows an annotation, and works out the matrix that places
 * it on the page. GetFormXObject tries the annotation's /AP, then for some widgets the parent's,
 * with Choose settling the state, and falls back on a stream composed from /MK. GetPlacement joins
 * that form's box and matrix with the rectangle from GetDestRect. The form and the rectangle are
 * kept once found, while a failed search is repeated on the next call. FValue may be filled from
 * /AS on the way, so GetValue can answer differently after a form was asked for.
 */
#include "authoring/PDAppearanceStream.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDReal.h"
#include "core/PDStream.h"
#include "core/PDString.h"
#include "filters/PDFilterManager.h"
#include "platform/base/RtlStreams.h"
#include "core/PDRect.h"
#include "graphics/PDMatrix.h"
#include "graphics/PDForm.h"
#include "graphics/PDXObject.h"

namespace qv {

namespace {

// Null and an object of another type both give nullptr, so lookups can be chained and tested once.
TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

} // namespace

TqvPDAppearanceStream::TqvPDAppearanceStream(TqvPDElementDoc* AParentDoc, TqvPDBaseObject* AAnnotObject,
                                             const AnsiString& AValue)
    : TqvPDElement(AParentDoc, nullptr, AAnnotObject), FValue(AValue)
{
}

TqvPDAppearanceStream::~TqvPDAppearanceStream() = default;

// The wrapper is made on the first call that finds an array. A /Rect of [300 10 100 50] comes back
// with Left 100 and Right 300, its other two sides as they were.
TqvPDRect* TqvPDAppearanceStream::GetDestRect()
{
    if (!FDestRect) {
        TqvPDDictionary* annot = AsDict(FBaseObject);
        TqvPDBaseObject* rect = annot ? annot->LookUp("Rect") : nullptr;
        if (!rect || !rect->IsArray())
            return nullptr;
        FDestRect = std::make_unique<TqvPDRect>(static_cast<TqvPDArray*>(rect));
    }
    // Checked on each call, not just when the wrapper is made, so sides that were changed in
    // between are put in order again.
    if (FDestRect->GetLeft() > FDestRect->GetRight()) {
        const double left = FDestRect->GetLeft();
        FDestRect->SetLeft(FDestRect->GetRight());
        FDestRect->SetRight(left);
    }
    return FDestRect.get();
}

// An /N that is no dictionary is returned whatever its type; GetFormXObject tests for a stream
// afterwards.
TqvPDBaseObject* TqvPDAppearanceStream::Choose(TqvPDBaseObject* AAP)
{
    TqvPDDictionary* ap = AsDict(AAP);
    TqvPDBaseObject* n = ap ? ap->LookUp("N") : nullptr;
    if (!n)
        return nullptr;
    TqvPDDictionary* states = AsDict(n);
    if (!states)
        return n;
    // FBaseObject is used here without a test, so callers must have established that it is a
    // dictionary, as GetFormXObject does. The state found is stored, and MakeFromCharacteristics
    // later reads it to decide on the mark.
    if (FValue.empty())
        if (TqvPDBaseObject* as = AsDict(FBaseObject)->LookUp("AS"); as && as->IsName())
            FValue = static_cast<TqvPDName*>(as)->GetValue();
    if (TqvPDBaseObject* chosen = FValue.empty() ? nullptr : states->LookUp(FValue))
        return chosen;
    return states->LookUp("Off");
}

namespace {

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

AnsiString Num(double V)
{
    // std::clamp lets NaN through, and the text "nan" is no PDF number.
    if (!std::isfinite(V))
        V = 0;
    // The clamp bounds the length: "-10000000.000" is the longest result at 13 characters, so the
    // conversion cannot run out of room and its error code needs no test.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::clamp(V, -1e7, 1e7), std::chars_format::fixed, 3);
    return AnsiString(buf, r.ptr);
}

// The colour operator for an /MK colour array (none, gray, RGB or CMYK); empty when the array
// gives no colour.
AnsiString ColorOp(TqvPDBaseObject* Obj, bool Stroke)
{
    // The entry count picks the operator: [1 0 0] gives "1.000 0.000 0.000 rg", or RG for a
    // stroke. One entry that is no number discards the whole colour, since an operator short of
    // operands would be invalid.
    TqvPDArray* a = AsArray(Obj);
    const int n = a ? a->GetLength() : 0;
    if (n != 1 && n != 3 && n != 4)
        return {};
    AnsiString out;
    for (int i = 0; i < n; ++i) {
        TqvPDBaseObject* v = a->Get(i);
        if (!v || !v->IsNumber())
            return {};
        out += Num(std::clamp(v->GetNumberValue(), 0.0, 1.0)) + " ";
    }
    const char* op = n == 1 ? "g" : n == 3 ? "rg" : "k";
    out += Stroke ? (n == 1 ? "G" : n == 3 ? "RG" : "K") : op;
    return out + "\n";
}

} // namespace

// Draws in a box that starts at 0, 0 and has the size of /Rect, so GetPlacement has only to move
// it. Background, border and mark are painted in that order, each over the one before. When none
// of them would show, nullptr is returned before any object is made.
std::unique_ptr<TqvPDBaseObject> TqvPDAppearanceStream::MakeFromCharacteristics()
{
    TqvPDDictionary* annot = AsDict(FBaseObject);
    TqvPDBaseObject* subtype = annot ? annot->LookUp("Subtype") : nullptr;
    if (!subtype || !subtype->IsName() || static_cast<TqvPDName*>(subtype)->GetValue() != "Widget")
        return nullptr;
    TqvPDDictionary* mk = AsDict(annot->LookUp("MK"));
    TqvPDArray* rect = AsArray(annot->LookUp("Rect"));
    if (!mk || !rect || rect->GetLength() < 4)
        return nullptr;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        TqvPDBaseObject* v = rect->Get(i);
        r[i] = v && v->IsNumber() ? v->GetNumberValue() : 0;
    }
    // The absolute differences accept corners in either order. A box without area is refused.
    const double w = std::abs(r[2] - r[0]), h = std::abs(r[3] - r[1]);
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0)
        return nullptr;
    const AnsiString fill = ColorOp(mk->LookUp("BG"), false), stroke = ColorOp(mk->LookUp("BC"), true);

    // Border width and style: /BS, else the third entry of /Border, else 1 point solid.
    double bw = 1;
    AnsiString style = "S";
    TqvPDArray* dash = nullptr;
    // A /BS dictionary shuts out /Border even when it has no /W; the width then stays 1.
    if (TqvPDDictionary* bs = AsDict(annot->LookUp("BS"))) {
        if (TqvPDBaseObject* v = bs->LookUp("W"); v && v->IsNumber())
            bw = v->GetNumberValue();
        if (TqvPDBaseObject* v = bs->LookUp("S"); v && v->IsName())
            style = static_cast<TqvPDName*>(v)->GetValue();
        dash = AsArray(bs->LookUp("D"));
    } else if (TqvPDArray* border = AsArray(annot->LookUp("Border")); border && border->GetLength() >= 3) {
        if (TqvPDBaseObject* v = border->Get(2); v && v->IsNumber())
            bw = v->GetNumberValue();
    }
    if (!std::isfinite(bw) || bw < 0)
        bw = 1;
    // With at most half the shorter side, the inner edges of the border can meet but not cross: a
    // 20 by 6 box asking for 10 gets 3.
    bw = std::min({bw, w / 2, h / 2});

    // A check box or radio button that is on shows its /CA mark in ZapfDingbats.
    AnsiString mark;
    TqvPDBaseObject* ca = mk->LookUp("CA");
    TqvPDBaseObject* ft = annot->LookUp("FT");
    // The field type is looked for one level up only.
    if (!ft)
        if (TqvPDDictionary* parent = AsDict(annot->LookUp("Parent")))
            ft = parent->LookUp("FT");
    const bool button = ft && ft->IsName() && static_cast<TqvPDName*>(ft)->GetValue() == "Btn";
    if (button && ca && ca->IsString() && !FValue.empty() && FValue != "Off") {
        AnsiString text = static_cast<TqvPDString*>(ca)->GetBytes();
        if (!text.empty()) {
            // Only the first byte is shown. Parentheses and the backslash need an escape inside a
            // PDF string.
            text = text.substr(0, 1);
            if (text == "(" || text == ")" || text == "\\")
                text = "\\" + text;
            // The mark takes 80% of the space inside the border: a 20 by 20 box with a border of 1
            // gives size 14.4, starting at 4.24, 4.96.
            const double size = std::max(1.0, (std::min(w, h) - 2 * bw) * 0.8);
            mark = "q BT 0 g /ZaDb " + Num(size) + " Tf " + Num(w / 2 - size * 0.4) + " " + Num(h / 2 - size * 0.35) +
                   " Td (" + text + ") Tj ET Q\n";
        }
    }
    if (fill.empty() && stroke.empty() && mark.empty())
        return nullptr;

    AnsiString content;
    if (!fill.empty())
        content += fill + "0 0 " + Num(w) + " " + Num(h) + " re f\n";
    if (!stroke.empty() && bw > 0) {
        content += stroke + Num(bw) + " w\n";
        if (style == "U") {
            // A stroke is centred on its path, so half the width up keeps the whole line inside
            // the box.
            content += "0 " + Num(bw / 2) + " m " + Num(w) + " " + Num(bw / 2) + " l S\n";
        } else {
            if (style == "D") {
                AnsiString pattern;
                for (int i = 0; dash && i < dash->GetLength() && i < 8; ++i)
                    if (TqvPDBaseObject* v = dash->Get(i); v && v->IsNumber() && v->GetNumberValue() >= 0)
                        pattern += Num(v->GetNumberValue()) + " ";
                content += "[" + (pattern.empty() ? AnsiString("3") : pattern) + "] 0 d\n";
            }
            // Inset by half the width for the same reason: 100 by 20 with a border of 1 gives
            // "0.500 0.500 99.000 19.000 re".
            content += Num(bw / 2) + " " + Num(bw / 2) + " " + Num(w - bw) + " " + Num(h - bw) + " re S\n";
        }
    }
    content += mark;

    TqvPDObjectDoc* doc = annot->GetParentDoc();
    auto dict = std::make_unique<TqvPDDictionary>(doc);
    dict->Add("Subtype", std::make_unique<TqvPDName>("Form"));
    auto bbox = std::make_unique<TqvPDArray>(doc);
    for (double v : {0.0, 0.0, w, h})
        bbox->Add(std::make_unique<TqvPDReal>(v));
    dict->Add("BBox", std::move(bbox));
    // Only the mark selects a font, so the other drawings need no /Resources.
    if (!mark.empty()) {
        auto font = std::make_unique<TqvPDDictionary>(doc);
        font->Add("Type", std::make_unique<TqvPDName>("Font"));
        font->Add("Subtype", std::make_unique<TqvPDName>("Type1"));
        font->Add("BaseFont", std::make_unique<TqvPDName>("ZapfDingbats"));
        auto fonts = std::make_unique<TqvPDDictionary>(doc);
        fonts->Add("ZaDb", std::move(font));
        auto resources = std::make_unique<TqvPDDictionary>(doc);
        resources->Add("Font", std::move(fonts));
        dict->Add("Resources", std::move(resources));
    }
    dict->Add("Length", std::make_unique<TqvPDInteger>(static_cast<int64_t>(content.size())));
    auto* store = new TMemoryStream(Bytes(content.begin(), content.end()));
    auto* data = new TqvMemoryStream(store, 0, content.size(), true, true);
    return TqvPDFilterManager::GetFilter(std::move(dict), data);
}

TqvPDForm* TqvPDAppearanceStream::GetFormXObject()
{
    // The cast holds because FXObject is stored only after the form tests at the end of this
    // method.
    if (FXObject)
        return static_cast<TqvPDForm*>(FXObject.get());
    TqvPDDictionary* annot = AsDict(FBaseObject);
    if (!annot)
        return nullptr;
    TqvPDBaseObject* appearance = nullptr;
    // An /AP of the annotation's own rules out the parent's, even when Choose finds nothing in it;
    // the /MK drawing is then the only fallback.
    if (TqvPDDictionary* ap = AsDict(annot->LookUp("AP"))) {
        appearance = Choose(ap);
    } else {
        TqvPDBaseDoc* core = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr;
        TqvPDDictionary* parent = AsDict(annot->LookUp("Parent"));
        TqvPDBaseObject* subtype = annot->LookUp("Subtype");
        const bool widget = !subtype || (subtype->IsName() && static_cast<TqvPDName*>(subtype)->GetValue() == "Widget");
        // A field that names itself as parent would only lead back to the same dictionary.
        if (parent && parent != annot && widget && !(core && core->GetNeedAppearance()))
            appearance = Choose(parent->LookUp("AP"));
    }
    // Only a stream can be drawn as a form.
    if (!appearance || !appearance->IsStream()) {
        FMadeStream = MakeFromCharacteristics();
        appearance = FMadeStream.get();
        if (!appearance)
            return nullptr;
    }
    std::unique_ptr<TqvPDXObject> xobject = TqvPDXObject::MakeXObject(FParentDoc, this, appearance, "");
    if (!xobject || xobject->GetSubType() != xtForm || !xobject->IsForm())
        return nullptr;
    FXObject = std::move(xobject);
    return static_cast<TqvPDForm*>(FXObject.get());
}

bool TqvPDAppearanceStream::GetPlacement(TqvPDMatrix& Out)
{
    TqvPDForm* form = GetFormXObject();
    TqvPDRect* rect = GetDestRect();
    TqvPDRect* bbox = form ? form->GetBBox() : nullptr;
    if (!rect || !bbox)
        return false;
    const TqvPDMatrix identity;
    const TqvPDMatrix* m = form->GetMatrix() ? form->GetMatrix() : &identity;
    double xs[4], ys[4];
    // A matrix that turns or skews can carry any corner to the outside, so all four are mapped
    // before the extremes are taken.
    m->Transform(bbox->GetLeft(), bbox->GetTop(), xs[0], ys[0]);
    m->Transform(bbox->GetRight(), bbox->GetTop(), xs[1], ys[1]);
    m->Transform(bbox->GetRight(), bbox->GetBottom(), xs[2], ys[2]);
    m->Transform(bbox->GetLeft(), bbox->GetBottom(), xs[3], ys[3]);
    const double bx0 = *std::min_element(xs, xs + 4), bx1 = *std::max_element(xs, xs + 4);
    const double by0 = *std::min_element(ys, ys + 4), by1 = *std::max_element(ys, ys + 4);
    const double rx0 = std::min(rect->GetLeft(), rect->GetRight()), rx1 = std::max(rect->GetLeft(), rect->GetRight());
    const double ry0 = std::min(rect->GetTop(), rect->GetBottom()), ry1 = std::max(rect->GetTop(), rect->GetBottom());
    const double bw = bx1 - bx0, bh = by1 - by0;
    // Written as !(bw > 0) so that NaN is refused too; past this point the divisions are by
    // positive, finite numbers.
    if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh) || !std::isfinite(rx1 - rx0) ||
        !std::isfinite(ry1 - ry0))
        return false;
    const double sx = (rx1 - rx0) / bw, sy = (ry1 - ry0) / bh;
    // The offsets send the box's lower-left corner to the rectangle's. A box 0 0 100 50 placed in
    // 200 300 400 400 gives scales of 2 and offsets of 200 and 300.
    Out.SetValues(sx, 0, 0, sy, rx0 - bx0 * sx, ry0 - by0 * sy);
    return true;
}

} // namespace qv
