#include "authoring/PDFileAttachmentAnnot.h"

#include "core/PDDictionary.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

AnsiString TqvPDFileAttachmentAnnot::GetFileName()
{
    TqvPDDictionary* dict = Dict();
    if (FFileNameRead || !dict)
        return FFileName;
    FFileNameRead = true;
    TqvPDBaseObject* fs = dict->LookUp("FS");
    if (fs && fs->IsString()) {
        FFileName = WideToAnsi(PDTextOf(fs));
    } else if (fs && fs->IsDict()) {
        auto* spec = static_cast<TqvPDDictionary*>(fs);
        TqvPDBaseObject* name = spec->LookUp("UF");
        if (!name || !name->IsString())
            name = spec->LookUp("F");
        if (name && name->IsString())
            FFileName = WideToAnsi(PDTextOf(name));
    }
    return FFileName;
}

} // namespace qv
