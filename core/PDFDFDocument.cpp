#include "core/PDFDFDocument.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "authoring/PDFormField.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDTypes.h"
#include "core/PDBaseDoc.h"
#include "core/PDBaseExceptions.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "graphics/PDPage.h"
#include "platform/base/AnsiCodePage.h"
#include "platform/base/RtlStreams.h"
#include "platform/base/SafeFile.h"

namespace qv {

namespace {

const char* const kCRLF = "\r\n";

AnsiString VersionText(TqvPDVersion Version)
{
    switch (Version) {
    case v12: return "1.2";
    case v13: return "1.3";
    case v14: return "1.4";
    case v15: return "1.5";
    case v16: return "1.6";
    case v17: return "1.7";
    case v20: return "2.0";
    default: return "";
    }
}

// Folder part of a path: everything up to and including the last delimiter.
AnsiString FolderOf(const AnsiString& Path)
{
    const size_t slash = Path.find_last_of('/');
    return slash == AnsiString::npos ? AnsiString() : Path.substr(0, slash + 1);
}

AnsiString FileNameOf(const AnsiString& Path)
{
    const size_t slash = Path.find_last_of('/');
    return slash == AnsiString::npos ? Path : Path.substr(slash + 1);
}

// Text in the ANSI code page when every character has a place there; otherwise UTF-16BE with
// its byte-order mark, so that no character turns into a question mark.
AnsiString TextBytes(const WideString& Text)
{
    AnsiString ansi = WideToAnsi(Text);
    if (AnsiToWide(ansi) == Text)
        return ansi;
    AnsiString out = "\xFE\xFF";
    for (char16_t c : Text) {
        out.push_back(static_cast<char>(c >> 8));
        out.push_back(static_cast<char>(c & 0xFF));
    }
    return out;
}

// A button's value as the name its field stores it: the bytes of the /V that reads as the value
// (a state named in UTF-8 keeps them), else the value made a name.
AnsiString StoredStateName(TqvPDFormField* Field)
{
    const WideString value = Field->GetValue();
    auto isName = [](const TqvPDBaseObject* V) { return V->IsName(); };
    if (TqvPDDictionary* dict = FieldDictOf(Field->GetBaseObject()))
        if (auto* v = static_cast<TqvPDName*>(InheritedFieldEntry(dict, "V", isName));
            v && PDNameText(v->GetValue()) == value)
            return v->GetValue();
    return PDNameBytes(value);
}

std::unique_ptr<TqvPDString> Literal(const AnsiString& Bytes)
{
    return std::make_unique<TqvPDString>(Bytes, false);
}

} // namespace

TqvPDFDFDocument::TqvPDFDFDocument(TqvPDElementDoc* AParentDoc, TqvStream* AStream, bool AIsOwned)
    : TqvPDElement(AParentDoc, nullptr, nullptr), FIsOwned(AIsOwned), FStream(AStream)
{
}

TqvPDFDFDocument::TqvPDFDFDocument(TqvPDElementDoc* AParentDoc, const AnsiString& FDFDocumentPath)
    : TqvPDElement(AParentDoc, nullptr, nullptr), FIsOwned(true), FFileName(FDFDocumentPath)
{
}

TqvPDFDFDocument::~TqvPDFDFDocument()
{
    if (FIsOwned) {
        // The toolkit stream puts the platform stream's position back when it closes: it goes
        // first.
        delete FStream;
        FStream = nullptr;
        FMemory.reset();
    }
}

bool TqvPDFDFDocument::ExportToFDFDocument()
{
    WriteHeader();
    WriteBody();
    WriteTrailer();
    WriteEOF();
    if (FMemory) {
        // The file appears only when every byte reached it (a device or pipe is written in place);
        // a write that fails, as on a full disk, raises the same error with the system's reason.
        const Bytes& data = FMemory->Data();
        TqvSafeFile file;
        if (!file.Open(FFileName))
            throw PDModelException::ExFileCreateError();
        try {
            file.Commit(data.data(), data.size());
        } catch (const EFileWriteError& e) {
            throw PDModelException::ExFileCreateError(std::string(PDModelException::ExFileCreateError().what()) + ": " +
                                                      e.what());
        }
    }
    return true;
}

void TqvPDFDFDocument::WriteHeader()
{
    if (!FStream) {
        FMemory = std::make_unique<TMemoryStream>();
        FStream = new TqvMemoryStream(FMemory.get(), 0, 0, false, false);
    }
    // Numbers any indirect object the writers meet; none is written into the file.
    FXref = std::make_unique<TqvPDXRef>(nullptr, nullptr);
    FHeader = AnsiString("%FDF-") + FloatToPDFStr(1.2) + kCRLF;
    FStream->Write(FHeader);
}

namespace {

// Parents climbed from a widget to its field tree's root at most.
constexpr int kMaxNameDepth = 64;

// The partial names from the root of the field tree down to the field a widget belongs to
// (dictionaries without /T add nothing).
std::vector<WideString> PartialNames(TqvPDBaseObject* Widget)
{
    std::vector<WideString> names;
    std::unordered_set<const TqvPDBaseObject*> seen;
    TqvPDBaseObject* node = Widget;
    for (int depth = 0; node && node->IsDict() && depth < kMaxNameDepth && seen.insert(node).second; ++depth) {
        auto* dict = static_cast<TqvPDDictionary*>(node);
        if (TqvPDBaseObject* t = dict->LookUp("T"))
            names.push_back(PDTextOf(t));
        node = dict->LookUp("Parent");
    }
    std::reverse(names.begin(), names.end());
    return names;
}

// One node of the FDF field tree: a partial name, its kids in the order met, and the value of a
// terminal field.
struct TFieldNode {
    WideString Name;
    std::vector<std::unique_ptr<TFieldNode>> Kids;
    // The kids by name: a form with many fields side by side stays linear.
    std::unordered_map<WideString, TFieldNode*> ByName;
    std::unique_ptr<TqvPDBaseObject> Value;
    bool HasField = false;

    TFieldNode* Kid(const WideString& AName)
    {
        TFieldNode*& kid = ByName[AName];
        if (!kid) {
            Kids.push_back(std::make_unique<TFieldNode>());
            kid = Kids.back().get();
            kid->Name = AName;
        }
        return kid;
    }
    std::unique_ptr<TqvPDDictionary> ToDictionary() const
    {
        auto entry = std::make_unique<TqvPDDictionary>(nullptr);
        entry->Add("T", Literal(TextBytes(Name)));
        if (!Kids.empty()) {
            auto kids = std::make_unique<TqvPDArray>(nullptr);
            for (const auto& k : Kids)
                kids->Add(k->ToDictionary());
            entry->Add("Kids", std::move(kids));
        }
        if (Value)
            entry->Add("V", Value->Clone());
        return entry;
    }
};

} // namespace

std::unique_ptr<TqvPDArray> TqvPDFDFDocument::GetFieldsArray()
{
    auto fields = std::make_unique<TqvPDArray>(nullptr);
    if (!FParentDoc)
        return fields;
    // Fields are kept apart by their qualified names: a.x and b.x are two fields.
    TFieldNode root;
    const int pages = FParentDoc->GetPageCount();
    for (int p = 1; p <= pages; ++p) {
        TqvPDPage* page = FParentDoc->GetPage(p);
        if (!page)
            continue;
        const int count = page->GetFormFieldCount();
        for (int i = 1; i <= count; ++i) {
            TqvPDFormField* field = page->GetFormField(i);
            if (!field || field->GetFormFieldType() == ftButton)
                continue;
            const std::vector<WideString> names = PartialNames(field->GetBaseObject());
            if (names.empty())
                continue;
            TFieldNode* node = &root;
            for (const WideString& name : names)
                node = node->Kid(name);
            // Widgets of one field share it: its value is written once.
            if (node->HasField)
                continue;
            node->HasField = true;
            switch (field->GetFormFieldType()) {
            case ftText:
            case ftListBox:
            case ftComboBox: {
                // A password stays out of files, this one too.
                if (field->WithholdsValue())
                    break;
                // Several chosen options are an array, one string each.
                TqvPDDictionary* holder = FieldDictOf(field->GetGroupParent() ? field->GetGroupParent()->GetBaseObject()
                                                                              : field->GetBaseObject());
                TqvPDBaseObject* v = holder ? holder->LookUp("V") : nullptr;
                if (field->GetFormFieldType() == ftListBox && v && v->IsArray()) {
                    auto chosen = std::make_unique<TqvPDArray>(nullptr);
                    auto* array = static_cast<TqvPDArray*>(v);
                    for (int k = 0; k < array->GetLength(); ++k)
                        if (TqvPDBaseObject* item = array->Get(k); item && (item->IsString() || item->IsName()))
                            chosen->Add(Literal(TextBytes(FieldTextOf(item))));
                    node->Value = std::move(chosen);
                } else
                    node->Value = Literal(TextBytes(field->GetValue()));
                break;
            }
            case ftCheckBox:
            case ftRadio:
                node->Value = std::make_unique<TqvPDName>(StoredStateName(field));
                break;
            default:
                // A signature's value is its signature dictionary, which an FDF does not carry.
                break;
            }
        }
    }
    for (const auto& kid : root.Kids)
        fields->Add(kid->ToDictionary());
    return fields;
}

void TqvPDFDFDocument::WriteBody()
{
    FBody = nullptr;
    FRoot = std::make_unique<TqvPDDictionary>(nullptr);
    auto body = std::make_unique<TqvPDDictionary>(nullptr);
    FBody = body.get();
    FBody->Add("Fields", GetFieldsArray());
    FRoot->Add("FDF", std::move(body));
    FBody->Add("Version", Literal(FParentDoc ? VersionText(FParentDoc->GetVersion()) : AnsiString()));
    AnsiString source = FParentDoc ? FParentDoc->GetFileName() : AnsiString();
    if (FolderOf(source) == FolderOf(FFileName))
        source = FileNameOf(source);
    FBody->Add("F", Literal(source));
    FBody->Add("UF", Literal(source));
    FStream->Write(AnsiString("1 0 obj") + kCRLF);
    FRoot->SaveToStream(FStream, false, FXref.get());
    FStream->Write(AnsiString(kCRLF) + "endobj" + kCRLF);
}

void TqvPDFDFDocument::WriteTrailer()
{
    FTrailer = std::make_unique<TqvPDDictionary>(nullptr);
    FTrailer->Add("Root", std::make_unique<TqvPDIndirectRef>(TqvObjNum(1), TqvGenNum(0)));
    AnsiString first, second;
    if (TqvPDBaseDoc* core = FParentDoc ? FParentDoc->GetBaseDoc() : nullptr)
        core->GetDocID(first, second);
    if (!first.empty()) {
        auto id = std::make_unique<TqvPDArray>(nullptr);
        id->Add(Literal(first));
        id->Add(Literal(second));
        FTrailer->Add("ID", std::move(id));
    }
    FStream->Write(AnsiString("trailer") + kCRLF);
    FTrailer->SaveToStream(FStream, false, FXref.get());
    FStream->Write(AnsiString(kCRLF));
}

void TqvPDFDFDocument::WriteEOF()
{
    FStream->Write(AnsiString("%%EOF"));
    FBody = nullptr;
    FRoot.reset();
    FXref.reset();
}

} // namespace qv
