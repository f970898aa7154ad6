// A file attachment: an icon on the page standing for a file embedded through /FS.
#pragma once

#include "authoring/PDAnnot.h"

namespace qv {

class TqvPDFileAttachmentAnnot : public TqvPDAnnot {
public:
    TqvPDFileAttachmentAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject)
        : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
    {
        SetAnnotType(annotFileAttachment);
    }
    TqvPDFileAttachmentAnnot() { SetAnnotType(annotFileAttachment); }

    // The file name of /FS: the string itself, or the file entry's /UF, else /F; read once.
    AnsiString GetFileName();

private:
    AnsiString FFileName;
    bool FFileNameRead = false;
};

} // namespace qv
