// A file attachment: an icon on the page standing for a file embedded through /FS.
#pragma once

#include <memory>

#include "authoring/PDAnnot.h"

namespace qv {

class TStream;
class TqvPDFileSpec;

enum TqvFileAttachmentIcon { faGraph, faPaperclip, faPushPin, faTag };

class TqvPDFileAttachmentAnnot : public TqvPDAnnot {
public:
    TqvPDFileAttachmentAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement, TqvPDBaseObject* ABaseObject);
    // A new attachment: push-pin icon in red, a file reference without dictionary.
    TqvPDFileAttachmentAnnot();
    ~TqvPDFileAttachmentAnnot() override;

    // /Name: Graph, PushPin, Paperclip or Tag; another name leaves the value.
    TqvFileAttachmentIcon GetAttachmentIcon();
    void SetAttachmentIcon(TqvFileAttachmentIcon Value);
    // The file name of /FS: the string itself, or the file entry's /UF, else /F; read once.
    // For a new attachment, the path of the file to embed.
    AnsiString GetFileName();
    // Sets the kept file reference's name (a dictionary /FS gets its /F); a string /FS of the
    // annotation stays as it is.
    void SetFileName(const AnsiString& Value);
    // /C read as DeviceRGB; written into an existing /C only (three reals).
    TqvPDColorValue GetIconColor();
    void SetIconColor(const TqvPDColorValue& Value);
    // /Subj, read while empty; the setter changes the field only.
    AnsiString GetSubject();
    void SetSubject(const AnsiString& Value) { FSubject = Value; }
    // /T, read while empty; written as a literal string.
    AnsiString GetAuthor();
    void SetAuthor(const AnsiString& Value);
    const AnsiString& GetAttachmentName() const { return FAttachName; }
    void SetAttachmentName(const AnsiString& Value) { FAttachName = Value; }

    // The decoded embedded file (/FS /EF /F) written over AStream from position 0; the stream
    // ends where the file ends. Nothing is written without an embedded file.
    void SaveToStream(TStream* AStream);

private:
    TqvPDFileSpec* FileSpec();

    TqvPDColorValue FIconColor;
    AnsiString FSubject;
    AnsiString FAuthor;
    AnsiString FAttachName;
    TqvFileAttachmentIcon FFileAttachmentIcon = faGraph;
    std::unique_ptr<TqvPDFileSpec> FFileSpec;
    AnsiString FFileName;
    bool FFileNameRead = false;
};

} // namespace qv
