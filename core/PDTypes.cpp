#include "core/PDTypes.h"

#include "core/PDString.h"

namespace qv {

AnsiString PDBytesOf(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    return static_cast<const TqvPDString*>(Obj)->GetBytes();
}

WideString PDTextOf(const TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    return static_cast<const TqvPDString*>(Obj)->GetText();
}

} // namespace qv
