/*
 * Reads and writes the geometry, endings and interior colour of a line annotation, with free
 * functions for colour, endings and border effect that take a bare dictionary. Readers change the
 * caller's variable only when the dictionary holds a usable entry, so a default survives. Writers
 * do nothing on a null dictionary, and the line's setters keep the value in a member as well. Some
 * members start with a value that decides whether the dictionary is consulted at all.
 */
#include "authoring/PDLineAnnot.h"

#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDName.h"
#include "core/PDReal.h"

namespace qv {

namespace {

TqvPDArray* AsArray(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsArray() ? static_cast<TqvPDArray*>(Obj) : nullptr;
}

} // namespace

void ReadInteriorColor(TqvPDDictionary* ADict, TqvPDColorValue& AColor)
{
    TqvPDArray* ic = ADict ? AsArray(ADict->LookUp("IC")) : nullptr;
    if (!ic)
        return;
    AColor.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    // An entry that is not a number leaves its component as it was, so AColor should hold its
    // defaults before the call.
    for (int i = 0; i < 3; ++i)
        if (TqvPDBaseObject* v = ic->Get(i); v && v->IsNumber())
            AColor.Values[i] = v->GetNumberValue();
}

void WriteInteriorColor(TqvPDDictionary* ADict, const TqvPDColorValue& AColor)
{
    if (!ADict)
        return;
    // An existing array is edited, not replaced, so the dictionary keeps the same array object.
    if (TqvPDArray* ic = AsArray(ADict->LookUp("IC"))) {
        for (int i = 0; i < 3; ++i)
            PutArrayReal(ic, i, AColor.Values[i]);
        return;
    }
    auto array = std::make_unique<TqvPDArray>(ADict->GetParentDoc());
    for (int i = 0; i < 3; ++i)
        array->Add(std::make_unique<TqvPDReal>(AColor.Values[i]));
    ADict->SetKeyValue("IC", std::move(array));
}

namespace {

TqvPDDictionary* BorderEffect(TqvPDDictionary* ADict, bool AMake, bool AWithCA)
{
    TqvPDBaseObject* be = ADict->LookUp("BE");
    // A /BE that is not a dictionary counts as missing, and is replaced when AMake is true. ADict
    // must not be null. AWithCA matters only for a newly made /BE.
    if (be && be->IsDict())
        return static_cast<TqvPDDictionary*>(be);
    if (!AMake)
        return nullptr;
    auto made = std::make_unique<TqvPDDictionary>(ADict->GetParentDoc());
    if (AWithCA)
        made->Add("CA", std::make_unique<TqvPDReal>(0.0));
    ADict->SetKeyValue("BE", std::move(made));
    // Ownership has passed to ADict and made is now empty, so the pointer is fetched again. The
    // caller must not delete it.
    return static_cast<TqvPDDictionary*>(ADict->LookUp("BE"));
}

} // namespace

void ReadBorderIntensity(TqvPDDictionary* ADict, double& AIntensity)
{
    TqvPDDictionary* be = ADict ? BorderEffect(ADict, false, false) : nullptr;
    if (TqvPDBaseObject* i = be ? be->LookUp("I") : nullptr; i && i->IsNumber())
        AIntensity = i->GetNumberValue();
}

void WriteBorderIntensity(TqvPDDictionary* ADict, double AValue, bool AWithCA)
{
    if (!ADict)
        return;
    TqvPDDictionary* be = BorderEffect(ADict, true, AWithCA);
    TqvPDBaseObject* i = be->LookUp("I");
    // A direct real is changed in place. An integer cannot hold a fraction, so 1 is swapped for a
    // new real when AValue is 1.5.
    if (i && i->IsReal() && i->IsDirect())
        static_cast<TqvPDReal*>(i)->SetValue(AValue);
    else if (!i || i->IsInteger())
        be->SetKeyValue("I", std::make_unique<TqvPDReal>(AValue));
    be->SetIsChanged(true);
}

bool ReadBorderCloudy(TqvPDDictionary* ADict)
{
    TqvPDDictionary* be = ADict ? BorderEffect(ADict, false, false) : nullptr;
    TqvPDBaseObject* s = be ? be->LookUp("S") : nullptr;
    // A missing /BE, a missing /S and any name other than C all read as not cloudy.
    return s && s->IsName() && static_cast<TqvPDName*>(s)->GetValue() == "C";
}

void WriteBorderCloudy(TqvPDDictionary* ADict, bool ACloudy)
{
    if (!ADict)
        return;
    // /BE is made even when ACloudy is false, so the plain style is stated outright as S.
    TqvPDDictionary* be = BorderEffect(ADict, true, false);
    be->SetKeyValue("S", std::make_unique<TqvPDName>(ACloudy ? "C" : "S"));
    be->SetIsChanged(true);
}

TqvPDLineAnnot::TqvPDLineAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                               TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
{
    SetAnnotType(annotLine);
}

// These values replace the in-class ones and switch off reading: ReadLineEnding skips /LE while
// the member is laNone, and GetLeaderLines looks at /LL only while its member is -1.
TqvPDLineAnnot::TqvPDLineAnnot() : FLineBeginningStyle(laNone), FLineEndingStyle(laNone), FLeaderLines(0)
{
    SetAnnotType(annotLine);
    FBorderStyle = absSolid;
    FInteriorColor.Values[0] = FInteriorColor.Values[1] = FInteriorColor.Values[2] = 1;
}

double TqvPDLineAnnot::Coordinate(int Index, double& Field)
{
    TqvPDDictionary* dict = Dict();
    if (TqvPDArray* l = dict ? AsArray(dict->LookUp("L")) : nullptr)
        if (TqvPDBaseObject* v = l->Get(Index); v && v->IsNumber())
            return v->GetNumberValue();
    return Field;
}

void TqvPDLineAnnot::SetCoordinate(int Index, double Stored, double Value, double& Field)
{
    TqvPDDictionary* dict = Dict();
    // Stored goes into /L and Value into the member. With a page height of 800, SetY1(100) puts
    // 700 into /L and 100 into FY1.
    if (TqvPDArray* l = dict ? AsArray(dict->LookUp("L")) : nullptr)
        PutArrayReal(l, Index, Stored);
    Field = Value;
}

TqvLineStyle ReadLineEnding(TqvPDDictionary* ADict, int AIndex, TqvLineStyle& AField)
{
    TqvPDArray* le = ADict ? AsArray(ADict->LookUp("LE")) : nullptr;
    // laNone is final for reading: once /LE has given None, later calls return it without looking
    // again.
    if (le && AField != laNone)
        if (TqvPDBaseObject* v = le->Get(AIndex); v && v->IsName()) {
            TqvLineStyle style;
            // style has no value until LineStyleOfName succeeds, so it is copied only then; an
            // unknown name leaves AField alone.
            if (LineStyleOfName(static_cast<TqvPDName*>(v)->GetValue(), style))
                AField = style;
        }
    return AField;
}

void WriteLineEnding(TqvPDDictionary* ADict, int AIndex, TqvLineStyle AValue)
{
    if (!ADict)
        return;
    const AnsiString name = LineStyleName(AValue);
    if (TqvPDArray* le = AsArray(ADict->LookUp("LE"))) {
        // Fills the places before AIndex. An empty array with AIndex 1 gets None here, and the
        // append below then makes it None, name.
        while (le->GetLength() < AIndex)
            le->Add(std::make_unique<TqvPDName>("None"));
        if (AIndex < le->GetLength())
            le->SetValue(std::make_unique<TqvPDName>(name), AIndex);
        else
            le->Add(std::make_unique<TqvPDName>(name));
        le->SetIsChanged(true);
        return;
    }
    auto le = std::make_unique<TqvPDArray>(ADict->GetParentDoc());
    // AIndex is 0 or 1, and the other end is written as None because /LE holds both ends.
    le->Add(std::make_unique<TqvPDName>(AIndex == 0 ? name : AnsiString("None")));
    le->Add(std::make_unique<TqvPDName>(AIndex == 1 ? name : AnsiString("None")));
    ADict->SetKeyValue("LE", std::move(le));
}

TqvLineStyle TqvPDLineAnnot::Ending(int Index, TqvLineStyle& Field)
{
    return ReadLineEnding(Dict(), Index, Field);
}

void TqvPDLineAnnot::SetEnding(int Index, TqvLineStyle Value, TqvLineStyle& Field)
{
    // This also decides whether later reads look at /LE, since they do so only while the member is
    // not laNone.
    Field = Value;
    WriteLineEnding(Dict(), Index, Value);
}

TqvPDColorValue TqvPDLineAnnot::GetInteriorColor()
{
    ReadInteriorColor(Dict(), FInteriorColor);
    return FInteriorColor;
}

void TqvPDLineAnnot::SetInteriorColor(const TqvPDColorValue& Value)
{
    WriteInteriorColor(Dict(), Value);
    FInteriorColor = Value;
}

double TqvPDLineAnnot::GetLeaderLines()
{
    TqvPDDictionary* dict = Dict();
    // -1 stands for not read yet. Once /LL has given another number it is not looked up again;
    // without /LL the search is repeated on each call.
    if (FLeaderLines == -1 && dict)
        if (TqvPDBaseObject* ll = dict->LookUp("LL"); ll && ll->IsNumber())
            FLeaderLines = ll->GetNumberValue();
    return FLeaderLines;
}

} // namespace qv
