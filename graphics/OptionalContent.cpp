#include "graphics/OptionalContent.h"

#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDDictionary.h"
#include "core/PDElementDoc.h"
#include "core/PDName.h"

namespace qv {

namespace {

const TqvPDDictionary* AsDict(const TqvPDBaseObject* O)
{
    return O && O->IsDict() ? static_cast<const TqvPDDictionary*>(O) : nullptr;
}

const TqvPDArray* AsArray(const TqvPDBaseObject* O)
{
    return O && O->IsArray() ? static_cast<const TqvPDArray*>(O) : nullptr;
}

bool NameIs(const TqvPDBaseObject* O, const char* Name)
{
    return O && O->IsName() && static_cast<const TqvPDName*>(O)->GetValue() == Name;
}

void Collect(const TqvPDBaseObject* List, std::set<const TqvPDBaseObject*>& Into)
{
    if (const TqvPDArray* a = AsArray(List))
        for (int i = 0; i < a->GetLength(); ++i)
            if (const TqvPDBaseObject* g = a->Get(i); AsDict(g))
                Into.insert(g);
}

} // namespace

TqvOptionalContent::TqvOptionalContent(TqvPDElementDoc* Doc)
{
    const TqvPDDictionary* config = nullptr;
    try {
        TqvPDBaseDoc* base = Doc ? Doc->GetBaseDoc() : nullptr;
        const TqvPDDictionary* root = base ? AsDict(base->GetDocRoot()) : nullptr;
        const TqvPDDictionary* props = root ? AsDict(root->LookUp("OCProperties")) : nullptr;
        config = props ? AsDict(props->LookUp("D")) : nullptr;
    } catch (...) {
        // A damaged catalog leaves everything showing.
    }
    if (!config)
        return;
    FBaseOn = !NameIs(config->LookUp("BaseState"), "OFF");
    Collect(config->LookUp("ON"), FOn);
    Collect(config->LookUp("OFF"), FOff);
}

bool TqvOptionalContent::GroupOn(const TqvPDBaseObject* Group) const
{
    // The base state, then the groups turned on, then those turned off.
    if (FOff.count(Group))
        return false;
    return FBaseOn || FOn.count(Group) > 0;
}

bool TqvOptionalContent::Expression(const TqvPDBaseObject* E, int Depth) const
{
    if (AsDict(E))
        return GroupOn(E);
    const TqvPDArray* a = AsArray(E);
    if (!a || a->GetLength() < 2 || Depth >= kMaxExpressionDepth)
        return true;
    const TqvPDBaseObject* op = a->Get(0);
    if (NameIs(op, "Not"))
        return !Expression(a->Get(1), Depth + 1);
    const bool all = NameIs(op, "And");
    if (!all && !NameIs(op, "Or"))
        return true;
    for (int i = 1; i < a->GetLength(); ++i)
        if (Expression(a->Get(i), Depth + 1) != all)
            return !all;
    return all;
}

bool TqvOptionalContent::IsVisible(const TqvPDBaseObject* OC) const
{
    const TqvPDDictionary* d = AsDict(OC);
    if (!d)
        return true;
    const TqvPDBaseObject* type = d->LookUp("Type");
    const TqvPDBaseObject* groups = d->LookUp("OCGs");
    const TqvPDBaseObject* ve = d->LookUp("VE");
    if (!NameIs(type, "OCMD") && !groups && !ve)
        return GroupOn(OC);
    if (AsArray(ve))
        return Expression(ve, 0);
    // The policy over the groups listed; without any group the content shows.
    std::set<const TqvPDBaseObject*> listed;
    if (AsDict(groups))
        listed.insert(groups);
    else
        Collect(groups, listed);
    if (listed.empty())
        return true;
    const TqvPDBaseObject* policy = d->LookUp("P");
    const bool wantOn = !(NameIs(policy, "AnyOff") || NameIs(policy, "AllOff"));
    const bool every = NameIs(policy, "AllOn") || NameIs(policy, "AllOff");
    for (const TqvPDBaseObject* g : listed)
        if ((GroupOn(g) == wantOn) != every)
            return !every;
    return every;
}

} // namespace qv
