#include "graphics/PDGState.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "fonts/PDFont.h"

namespace qv {

TqvPDGState::TqvPDGState(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject,
                         const AnsiString& ATag)
    : TqvPDElement(AParentDoc, AParentElement, ABaseObject), FTag(ATag)
{
}

TqvPDGState::~TqvPDGState() = default;

TqvPDBaseObject* TqvPDGState::LookUp(const char* Key) const
{
    if (!FBaseObject || !FBaseObject->IsDict())
        return nullptr;
    // /CA and /ca are different entries: the dictionary's second, case-blind search must not
    // give the stroke opacity for the fill opacity.
    auto* dict = static_cast<TqvPDDictionary*>(FBaseObject);
    for (int i = dict->GetLength() - 1; i >= 0; --i)
        if (dict->GetKey(i) == Key)
            return dict->GetValue(i);
    return nullptr;
}

double TqvPDGState::GetStrokeAlpha()
{
    if (FStrokeAlpha == -1)
        if (TqvPDBaseObject* value = LookUp("CA"); value && value->IsNumber())
            FStrokeAlpha = value->GetNumberValue();
    return FStrokeAlpha;
}

double TqvPDGState::GetNonStrokeAlpha()
{
    if (FNonStrokeAlpha == -1)
        if (TqvPDBaseObject* value = LookUp("ca"); value && value->IsNumber())
            FNonStrokeAlpha = value->GetNumberValue();
    return FNonStrokeAlpha;
}

int TqvPDGState::GetBlendMode()
{
    static const char* const kNames[] = {"Normal",   "Multiply",   "Screen",    "Overlay",
                                         "Darken",   "Lighten",    "ColorDodge", "ColorBurn",
                                         "HardLight", "SoftLight", "Difference", "Exclusion"};
    auto modeOf = [](const TqvPDBaseObject* V) {
        if (V && V->IsName())
            for (int i = 0; i < int(std::size(kNames)); ++i)
                if (static_cast<const TqvPDName*>(V)->GetValue() == kNames[i])
                    return i;
        return -1;
    };
    TqvPDBaseObject* value = LookUp("BM");
    if (!value)
        return -1;
    if (value->IsArray()) {
        auto* array = static_cast<TqvPDArray*>(value);
        for (int i = 0; i < array->GetLength(); ++i)
            if (const int mode = modeOf(array->Get(i)); mode >= 0)
                return mode;
        return 0;
    }
    return std::max(modeOf(value), 0);
}

namespace {

// A finite number not below 0, else -1.
double LengthOf(const TqvPDBaseObject* Value)
{
    if (!Value || !Value->IsNumber())
        return -1;
    const double v = Value->GetNumberValue();
    return std::isfinite(v) && v >= 0 ? v : -1;
}

// The integers 0, 1 and 2 (cap and join styles), else -1.
int StyleOf(const TqvPDBaseObject* Value)
{
    if (!Value || !Value->IsInteger())
        return -1;
    const int64_t v = static_cast<const TqvPDInteger*>(Value)->GetValue();
    return v >= 0 && v <= 2 ? static_cast<int>(v) : -1;
}

// An array of at least two elements whose second is a number: the first element, Second set.
TqvPDBaseObject* PairOf(TqvPDBaseObject* Value, double& Second)
{
    if (!Value || !Value->IsArray())
        return nullptr;
    auto* pair = static_cast<TqvPDArray*>(Value);
    if (pair->GetLength() < 2)
        return nullptr;
    TqvPDBaseObject* second = pair->Get(1);
    if (!second || !second->IsNumber())
        return nullptr;
    Second = second->GetNumberValue();
    return pair->Get(0);
}

// A dictionary of a font kind the font classes read (its /Type, when given, /Font): a form or an
// image named by mistake is no font.
bool IsFontDict(TqvPDBaseObject* Value)
{
    if (!Value || !Value->IsDict())
        return false;
    auto* dict = static_cast<TqvPDDictionary*>(Value);
    if (TqvPDBaseObject* type = dict->LookUp("Type"); type && !type->IsName("Font"))
        return false;
    TqvPDBaseObject* subtype = dict->LookUp("Subtype");
    for (const char* kind : {"Type0", "Type1", "MMType1", "Type1C", "Type3", "TrueType"})
        if (subtype && subtype->IsName(kind))
            return true;
    return false;
}

} // namespace

double TqvPDGState::GetLineWidth() const
{
    return LengthOf(LookUp("LW"));
}

int TqvPDGState::GetLineCapStyle() const
{
    return StyleOf(LookUp("LC"));
}

int TqvPDGState::GetLineJoinStyle() const
{
    return StyleOf(LookUp("LJ"));
}

double TqvPDGState::GetMiterLimit() const
{
    return LengthOf(LookUp("ML"));
}

TqvPDArray* TqvPDGState::GetDash(double& Phase) const
{
    double phase = 0;
    TqvPDBaseObject* dash = PairOf(LookUp("D"), phase);
    if (!dash || !dash->IsArray())
        return nullptr;
    Phase = phase;
    return static_cast<TqvPDArray*>(dash);
}

TqvPDFont* TqvPDGState::GetFont(double& Size)
{
    double size = 0;
    TqvPDBaseObject* dict = PairOf(LookUp("Font"), size);
    if (!IsFontDict(dict))
        return nullptr;
    // Made once: states may still point at it. A dictionary that makes no font is not tried again.
    if (!FFontDict) {
        FFont = TqvPDFont::MakeFont(FParentDoc, FParentElement, FTag, dict);
        FFontDict = dict;
    }
    if (dict != FFontDict || !FFont)
        return nullptr;
    Size = size;
    return FFont.get();
}

TqvPDBaseObject* TqvPDGState::GetSMask()
{
    if (!FSMask)
        if (TqvPDBaseObject* value = LookUp("SMask"); value && value->IsDict())
            FSMask = value;
    return FSMask;
}

bool TqvPDGState::IsSMaskNone() const
{
    const TqvPDBaseObject* value = LookUp("SMask");
    return value && value->IsName("None");
}

} // namespace qv
