#include "authoring/PDFileAttachmentAnnot.h"

#include "core/PDDictionary.h"
#include "core/PDFileSpec.h"
#include "platform/base/AnsiCodePage.h"

namespace qv {

AnsiString TqvPDFileAttachmentAnnot::GetFileName()
{
    TqvPDDictionary* dict = Dict();
    if (FFileNameRead || !dict)
        return FFileName;
    FFileNameRead = true;
    if (TqvPDBaseObject* fs = dict->LookUp("FS"); fs && (fs->IsString() || fs->IsDict()))
        FFileName = WideToAnsi(TqvPDFileSpec(fs).GetUnicodeFileName());
    return FFileName;
}

} // namespace qv
