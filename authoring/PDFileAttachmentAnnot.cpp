/*
 * Reads and edits an annotation that stands for an attached file. When the annotation has a
 * dictionary, getters take their values from it and keep them in members; without one, the members
 * alone answer. Setters here also keep the value in a member, so it can be read back either way.
 * The file name and the saved contents both go through a single file reference that is made on
 * first use and then kept.
 */
#include "authoring/PDFileAttachmentAnnot.h"

#include <array>

#include "authoring/PDLineAnnot.h"
#include "core/PDArray.h"
#include "core/PDDictionary.h"
#include "core/PDFileSpec.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"

namespace qv {

namespace {

// The order must match TqvFileAttachmentIcon, because an index here is cast to the enum and back:
// "PushPin" sits at 2, the value of faPushPin.
constexpr std::array<const char*, 4> kIconNames = {"Graph", "Paperclip", "PushPin", "Tag"};

} // namespace

TqvPDFileAttachmentAnnot::TqvPDFileAttachmentAnnot(TqvPDElementDoc* AParentDoc, TqvPDElement* AParentElement,
                                                   TqvPDBaseObject* ABaseObject)
    : TqvPDAnnot(AParentDoc, AParentElement, ABaseObject)
{
    SetAnnotType(annotFileAttachment);
}

// The file reference exists from the start here, so FileSpec() returns this one and does not look
// for /FS.
TqvPDFileAttachmentAnnot::TqvPDFileAttachmentAnnot()
    : FFileAttachmentIcon(faPushPin), FFileSpec(std::make_unique<TqvPDFileSpec>())
{
    SetAnnotType(annotFileAttachment);
    FIconColor.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
    FIconColor.Values[0] = 1;
}

TqvPDFileAttachmentAnnot::~TqvPDFileAttachmentAnnot() = default;

TqvFileAttachmentIcon TqvPDFileAttachmentAnnot::GetAttachmentIcon()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* name = dict->LookUp("Name"); name && name->IsName())
            for (size_t i = 0; i < kIconNames.size(); ++i)
                if (static_cast<TqvPDName*>(name)->GetValue() == kIconNames[i])
                    FFileAttachmentIcon = static_cast<TqvFileAttachmentIcon>(i);
    return FFileAttachmentIcon;
}

void TqvPDFileAttachmentAnnot::SetAttachmentIcon(TqvFileAttachmentIcon Value)
{
    // The mask keeps the index inside the four-entry table: a value of 5 writes "Paperclip" (5 & 3
    // = 1). It works only while the table has exactly four names.
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("Name", std::make_unique<TqvPDName>(kIconNames[static_cast<size_t>(Value) & 3]));
    FFileAttachmentIcon = Value;
}

TqvPDFileSpec* TqvPDFileAttachmentAnnot::FileSpec()
{
    // Made on first use and owned by the annotation. If /FS is missing or is neither string nor
    // dictionary, the result is null and the next call looks again, so callers must test it.
    if (!FFileSpec)
        if (TqvPDDictionary* dict = Dict())
            if (TqvPDBaseObject* fs = dict->LookUp("FS"); fs && (fs->IsString() || fs->IsDict()))
                FFileSpec = std::make_unique<TqvPDFileSpec>(fs);
    return FFileSpec.get();
}

AnsiString TqvPDFileAttachmentAnnot::GetFileName()
{
    TqvPDDictionary* dict = Dict();
    // Without a dictionary the call returns before the read mark is set, so a later call can still
    // read /FS.
    if (FFileNameRead || !dict)
        return FFileName;
    FFileNameRead = true;
    if (TqvPDFileSpec* fileRef = FileSpec())
        FFileName = WideToAnsi(fileRef->GetUnicodeFileName());
    return FFileName;
}

void TqvPDFileAttachmentAnnot::SetFileName(const AnsiString& Value)
{
    FFileName = Value;
    // Marks the name as read; otherwise the next GetFileName would replace the value just set with
    // the one from /FS.
    FFileNameRead = true;
    TqvPDDictionary* dict = Dict();
    if (!dict)
        return;
    // A string /FS of the annotation itself stays as it is.
    TqvPDBaseObject* fs = dict->LookUp("FS");
    if (TqvPDFileSpec* fileRef = FileSpec(); fileRef && fs && fs->IsDict())
        fileRef->SetFileName(Value);
}

TqvPDColorValue TqvPDFileAttachmentAnnot::GetIconColor()
{
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* c = dict->LookUp("C"); c && c->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(c);
            FIconColor.ColorSpace = TqvPDColorSpaceType::DeviceRGB;
            // A null or non-numeric element leaves its component at the previous value.
            for (int i = 0; i < 3; ++i)
                if (TqvPDBaseObject* v = array->Get(i); v && v->IsNumber())
                    FIconColor.Values[i] = v->GetNumberValue();
        }
    return FIconColor;
}

void TqvPDFileAttachmentAnnot::SetIconColor(const TqvPDColorValue& Value)
{
    // Only an existing /C array is changed. Without one the colour lives in the member, which
    // GetIconColor then returns.
    if (TqvPDDictionary* dict = Dict())
        if (TqvPDBaseObject* c = dict->LookUp("C"); c && c->IsArray())
            for (int i = 0; i < 3; ++i)
                PutArrayReal(static_cast<TqvPDArray*>(c), i, Value.Values[i]);
    FIconColor = Value;
}

AnsiString TqvPDFileAttachmentAnnot::GetSubject()
{
    // An empty member means not read yet, so a subject already set or read takes precedence over
    // /Subj, and an empty one is looked up again on each call.
    if (TqvPDDictionary* dict = Dict(); dict && FSubject.empty())
        if (TqvPDBaseObject* s = dict->LookUp("Subj"); s && s->IsString())
            FSubject = WideToAnsi(PDTextOf(s));
    return FSubject;
}

AnsiString TqvPDFileAttachmentAnnot::GetAuthor()
{
    if (TqvPDDictionary* dict = Dict(); dict && FAuthor.empty())
        if (TqvPDBaseObject* t = dict->LookUp("T"); t && t->IsString())
            FAuthor = WideToAnsi(PDTextOf(t));
    return FAuthor;
}

void TqvPDFileAttachmentAnnot::SetAuthor(const AnsiString& Value)
{
    if (TqvPDDictionary* dict = Dict())
        dict->SetKeyValue("T", std::make_unique<TqvPDString>(Value, false));
    FAuthor = Value;
}

void TqvPDFileAttachmentAnnot::SaveToStream(TStream* AStream)
{
    TqvPDFileSpec* fileRef = FileSpec();
    if (!AStream || !fileRef || !fileRef->GetEmbeddedFileObject())
        return;
    // The whole file is decoded before the stream is touched, so an exception while reading leaves
    // the target as it was.
    const Bytes data = fileRef->ReadEmbeddedFile();
    AStream->SetPosition(0);
    // An empty embedded file skips the write but still sets the size, so a stream of 100 bytes
    // ends with 0.
    if (!data.empty())
        AStream->Write(data.data(), static_cast<int64_t>(data.size()));
    // The target held an older, longer file: its tail must not survive.
    AStream->SetSize(static_cast<int64_t>(data.size()));
}

} // namespace qv
