// The facade's gathering of what a document uses or carries: the fonts of its pages (listing,
// enumeration, embedding of TrueType fonts it only names), the embedded files of its name tree
// and the files of its file-attachment annotations, saved only as new files inside one folder.
#include <algorithm>
#include <cctype>

#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDCatalog.h"
#include "core/PDDictionary.h"
#include "core/PDDocument.h"
#include "core/PDFileSpec.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNameTree.h"
#include "core/PDString.h"
#include "fonts/FontProcessor.h"
#include "fonts/PD8bitFont.h"
#include "fonts/PDFont.h"
#include "graphics/PDPage.h"
#include "graphics/PDResource.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/FontSubset.h"
#include "platform/base/InstalledFonts.h"
#include "platform/base/SafeFile.h"

namespace qv {

namespace {

AnsiString Squeezed(const AnsiString& S)
{
    AnsiString out;
    for (unsigned char c : S)
        if (c != ' ' && c != '-' && c != '_' && c != ',')
            out += char(std::tolower(c));
    return out;
}

// Removes the first occurrence of Word, ignoring case.
void RemoveFirst(AnsiString& S, const AnsiString& Word)
{
    AnsiString lower = S, w = Word;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::transform(w.begin(), w.end(), w.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const size_t at = lower.find(w);
    if (at != AnsiString::npos)
        S.erase(at, Word.size());
}

struct EmbeddedEntry {
    TqvPDBaseObject* Key = nullptr;
    AnsiString KeyText;
    TqvPDBaseObject* FileRef = nullptr;
};

AnsiString FileNameOf(TqvPDFileSpec& FileRef)
{
    const WideString uf = FileRef.GetUnicodeFileName();
    return uf.empty() ? FileRef.GetFileName() : AnsiString(WideToUtf8(uf));
}

} // namespace

std::vector<TqvPDFont*> TqvPDDocument::GetFontList(int APageNum)
{
    std::vector<TqvPDFont*> list;
    TqvPDPage* page = GetPage(APageNum);
    TqvPDResource* res = page ? page->GetResource() : nullptr;
    if (!res)
        return list;
    // The caller keeps the fonts: displaying the page again must not free them.
    page->HoldResources();
    for (int i = 0, n = res->GetFontCount(); i < n; ++i)
        if (TqvPDFont* f = res->GetFont(i))
            list.push_back(f);
    return list;
}

std::vector<TqvPDFont*> TqvPDDocument::GetUsedFontList()
{
    std::vector<TqvPDFont*> list;
    for (int p = 1, n = GetPageCount(); p <= n; ++p) {
        const std::vector<TqvPDFont*> page = GetFontList(p);
        list.insert(list.end(), page.begin(), page.end());
    }
    return list;
}

void TqvPDDocument::EnumFonts(int FirstPage, int LastPage)
{
    if (!OnEnumFontEvent || LastPage < FirstPage)
        return;
    bool cancel = false;
    for (int p = FirstPage; p <= LastPage; ++p)
        for (TqvPDFont* f : GetFontList(p)) {
            AnsiString name = f->GetName();
            OnEnumFontEvent(f, name, cancel);
            if (cancel)
                return;
        }
}

void TqvPDDocument::EnumLoadedFonts(const std::function<void(TqvPDFont*, AnsiString&, bool&)>&) {}

int TqvPDDocument::EmbedUsedTrueTypeFonts(const AnsiString& AFontName, TFontStyles AFontStyles,
                                          TqvPDFFontEmbeddingType AEmbedType)
{
    if (AEmbedType != etFull)
        return 0;
    int embedded = 0;
    for (TqvPDFont* f : GetUsedFontList()) {
        auto* simple = dynamic_cast<TqvPD8bitFont*>(f);
        if (!simple || f->GetFontType() != TrueType || f->GetEmbeddedFontStream())
            continue;
        AnsiString name;
        for (char c : f->GetName())
            if (c != ' ' && c != '-' && c != ',')
                name += c;
        RemoveFirst(name, "Bold");
        RemoveFirst(name, "Italic");
        TFontStyles style;
        if (f->IsItalic())
            style.Include(fsItalic);
        if (f->IsBold())
            style.Include(fsBold);
        const bool chosen = (name == AFontName && style == AFontStyles) || (AFontName.empty() && AFontStyles.Empty());
        auto* dict = f->GetBaseObject() && f->GetBaseObject()->IsDict()
                         ? static_cast<TqvPDDictionary*>(f->GetBaseObject())
                         : nullptr;
        TqvPDBaseObject* fdObj = dict ? dict->LookUp("FontDescriptor") : nullptr;
        if (!chosen || !fdObj || !fdObj->IsDict())
            continue;
        auto m = FindInstalledFont(name, style.Contains(fsBold), style.Contains(fsItalic));
        if (!m)
            continue;
        // Only the font itself: a substitute fontconfig offers is not the document's font.
        bool same = m->ExactFamily && Squeezed(m->Family) == Squeezed(name);
        if (!same) {
            uint8_t err = 0;
            TqvFontProcessor proc(m->File, 12, 72, 72, err, m->Index);
            same = err == 0 && (Squeezed(proc.GetPostscriptName()) == Squeezed(f->GetName()) ||
                                Squeezed(proc.GetPostscriptName()) == Squeezed(name));
        }
        if (!same)
            continue;
        const Bytes program = SubsetFace(ReadFontFile(m->File), m->Index, nullptr);
        if (program.empty())
            continue;
        TMemoryStream stream{Bytes(program)};
        simple->EmbedFontFile(static_cast<TqvPDDictionary*>(fdObj), &stream);
        ++embedded;
    }
    return embedded;
}

namespace {

std::vector<EmbeddedEntry> EmbeddedEntries(TqvPDCatalog* ACatalog)
{
    std::vector<EmbeddedEntry> out;
    TqvPDBaseObject* catObj = ACatalog ? ACatalog->GetBaseObject() : nullptr;
    auto* cat = catObj && catObj->IsDict() ? static_cast<TqvPDDictionary*>(catObj) : nullptr;
    TqvPDBaseObject* names = cat ? cat->LookUp("Names") : nullptr;
    if (!names || !names->IsDict())
        return out;
    TqvPDBaseObject* tree = static_cast<TqvPDDictionary*>(names)->LookUp("EmbeddedFiles");
    if (!tree || !tree->IsDict())
        return out;
    TqvPDNameTree::Walk(tree, [&](const AnsiString& Name, TqvPDBaseObject* Value) {
        if (Value && Value->IsDict())
            out.push_back({nullptr, Name, Value});
    });
    return out;
}

} // namespace

std::vector<AnsiString> TqvPDDocument::SaveEmbeddedFiles(const AnsiString& ADirectory)
{
    std::vector<AnsiString> written;
    int nameless = 0, copy = 0;
    for (const EmbeddedEntry& e : EmbeddedEntries(GetCatalog())) {
        TqvPDFileSpec fileRef(e.FileRef);
        if (!fileRef.GetEmbeddedFileObject())
            continue;
        AnsiString name = SafeBaseName(FileNameOf(fileRef));
        if (name.empty())
            name = SafeBaseName(e.KeyText);
        if (name.empty())
            name = std::to_string(++nameless);
        {
            const Bytes data = fileRef.ReadEmbeddedFile();
            written.push_back(WriteNewFileIn(ADirectory, name, data.data(), data.size(), copy));
        }
    }
    return written;
}

void TqvPDDocument::SaveEmbeddedFiles(TStream* AStream)
{
    if (!AStream)
        return;
    for (const EmbeddedEntry& e : EmbeddedEntries(GetCatalog())) {
        TqvPDFileSpec fileRef(e.FileRef);
        if (!fileRef.GetEmbeddedFileObject())
            continue;
        const Bytes data = fileRef.ReadEmbeddedFile();
        if (!data.empty())
            AStream->Write(data.data(), int64_t(data.size()));
    }
}

std::vector<std::pair<AnsiString, std::unique_ptr<TqvPDFileSpec>>> TqvPDDocument::GetEmbeddedFileNames()
{
    std::vector<std::pair<AnsiString, std::unique_ptr<TqvPDFileSpec>>> out;
    for (const EmbeddedEntry& e : EmbeddedEntries(GetCatalog())) {
        auto fileRef = std::make_unique<TqvPDFileSpec>(e.FileRef);
        if (!fileRef->GetEmbeddedFileObject())
            continue;
        // Keys of the walk are strings.
        out.push_back({fileRef->GetFileName(), std::move(fileRef)});
    }
    return out;
}

namespace {

// The file references of a page's file-attachment annotations, in /Annots order.
std::vector<TqvPDBaseObject*> AttachmentFileRefs(TqvPDPage* APage)
{
    std::vector<TqvPDBaseObject*> out;
    TqvPDDictionary* page = APage ? APage->PageDict() : nullptr;
    TqvPDBaseObject* annots = page ? page->LookUp("Annots") : nullptr;
    if (!annots || !annots->IsArray())
        return out;
    auto* a = static_cast<TqvPDArray*>(annots);
    for (int i = 0; i < a->GetLength(); ++i) {
        TqvPDBaseObject* annot = a->Get(i);
        if (!annot || !annot->IsDict())
            continue;
        auto* d = static_cast<TqvPDDictionary*>(annot);
        TqvPDBaseObject* sub = d->LookUp("Subtype");
        if (!sub || !sub->IsName() || static_cast<TqvPDName*>(sub)->GetValue() != "FileAttachment")
            continue;
        if (TqvPDBaseObject* fs = d->LookUp("FS"))
            out.push_back(fs);
    }
    return out;
}

} // namespace

std::vector<AnsiString> TqvPDDocument::SaveAttachments(const AnsiString& ADirectory)
{
    std::vector<AnsiString> written;
    int nameless = 0, copy = 0;
    for (int p = 1, n = GetPageCount(); p <= n; ++p)
        for (TqvPDBaseObject* fs : AttachmentFileRefs(GetPage(p))) {
            TqvPDFileSpec fileRef(fs);
            if (!fileRef.GetEmbeddedFileObject())
                continue;
            AnsiString name = FileNameOf(fileRef);
            for (size_t at; (at = name.find("#5C")) != AnsiString::npos;)
                name.replace(at, 3, "\\");
            name = SafeBaseName(name);
            if (name.empty())
                name = std::to_string(++nameless);
            {
            const Bytes data = fileRef.ReadEmbeddedFile();
            written.push_back(WriteNewFileIn(ADirectory, name, data.data(), data.size(), copy));
        }
        }
    return written;
}

bool TqvPDDocument::SaveAttachments(TStream* AStream, int PageIndex, int AttachmentIndex)
{
    const std::vector<TqvPDBaseObject*> fileRefs = AttachmentFileRefs(GetPage(PageIndex));
    if (!AStream || AttachmentIndex < 0 || size_t(AttachmentIndex) >= fileRefs.size())
        return false;
    TqvPDFileSpec fileRef(fileRefs[size_t(AttachmentIndex)]);
    const Bytes data = fileRef.ReadEmbeddedFile();
    if (!data.empty())
        AStream->Write(data.data(), int64_t(data.size()));
    return true;
}

} // namespace qv
