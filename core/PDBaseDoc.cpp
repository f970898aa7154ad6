#include "core/PDBaseDoc.h"

#include <algorithm>
#include <optional>
#include <strings.h>
#include <unordered_set>

#include "core/BaseStream.h"
#include "core/PDArray.h"
#include "core/PDBoolean.h"
#include "core/PDCollection.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDLexer.h"
#include "core/PDModelException.h"
#include "core/PDName.h"
#include "core/PDNull.h"
#include "core/PDParser.h"
#include "core/PDReader.h"
#include "core/PDString.h"
#include "core/PDWriter.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "filters/CryptStream.h"
#include "filters/Encrypt.h"

namespace qv {

using namespace EncryptionSettings;

namespace {

TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

// The bytes of a string object (hex digits decoded).
Bytes StringBytes(TqvPDBaseObject* Obj)
{
    if (!Obj || !Obj->IsString())
        return {};
    auto* s = static_cast<TqvPDString*>(Obj);
    if (!s->IsHexString())
        return Bytes(s->GetString().begin(), s->GetString().end());
    // The digits as bytes, whatever they spell (no text conversion).
    Bytes bytes;
    HexTextToBytes(s->GetString(), bytes);
    return bytes;
}

AnsiString NameOf(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsName() ? static_cast<TqvPDName*>(Obj)->GetValue() : AnsiString();
}

// The first string of the trailer's /ID.
Bytes FirstID(TqvPDDictionary* Trailer)
{
    TqvPDBaseObject* id = Trailer ? Trailer->LookUp("ID") : nullptr;
    if (!id || !id->IsArray() || static_cast<TqvPDArray*>(id)->GetLength() < 1)
        return {};
    return StringBytes(static_cast<TqvPDArray*>(id)->Get(0));
}

} // namespace

TqvPDBaseDoc::TqvPDBaseDoc() = default;

TqvPDBaseDoc::~TqvPDBaseDoc()
{
    // Objects first: stream objects read their data through the readers' streams.
    FLinearizedObject.reset();
    FCollection.reset();
    FUnregistered.clear();
    FEncrypt.reset();
    FCatalog.reset();
    FTrailer.reset();
    FReader.reset();
    FOldReaders.clear();
    FCryptStream.reset();
}

TqvPDXRef* TqvPDBaseDoc::GetXRef() const
{
    return FReader ? FReader->GetXRef() : nullptr;
}

TqvPDDictionary* TqvPDBaseDoc::TrailerDict() const
{
    return AsDict(FTrailer.get());
}

uint32_t TqvPDBaseDoc::TrailerRef(const char* AKey) const
{
    TqvPDDictionary* trailer = TrailerDict();
    TqvPDBaseObject* ref = trailer ? trailer->LookupRefObj(AKey) : nullptr;
    return ref && ref->IsIndirectRef() ? ref->GetObjNumber() : 0;
}

TqvPDBaseObject* TqvPDBaseDoc::Keep(std::unique_ptr<TqvPDBaseObject> AObj)
{
    TqvPDBaseObject* raw = AObj.get();
    if (AObj)
        FUnregistered.push_back(std::move(AObj));
    return raw;
}

void TqvPDBaseDoc::LoadDocument(TStream* Stream, const AnsiString& APassword)
{
    if (FReader)
        FOldReaders.push_back(std::move(FReader));
    FReader = std::make_unique<TqvPDReader>(this);
    FReader->LoadFromStream(Stream);

    FTrailer = FReader->GetTrailer();
    if (!TrailerDict()) {
        // No trailer names a catalog: a file that holds exactly one still opens, under the
        // trailer the scan found without /Root (it may name /Encrypt, /Info, /ID) or a new one.
        TqvPDBaseObject* rootless = FReader->GetXRef() ? FReader->GetXRef()->GetRootlessTrailer() : nullptr;
        if (rootless && rootless->IsDict())
            FTrailer = rootless->Clone();
        else
            FTrailer = std::make_unique<TqvPDDictionary>(this);
        TrailerDict()->SetParentDoc(this);
        TqvGenNum gen(0);
        const uint32_t catalog = FindCatalog(gen);
        if (catalog == 0) {
            FTrailer.reset();
            throw PDModelException::ExInvalidPDFFile();
        }
        TrailerDict()->SetKeyValue("Root", std::make_unique<TqvPDIndirectRef>(TqvObjNum(catalog), gen));
    }
    TrailerDict()->SetParentDoc(this);

    // A file whose handler is refused below is still an encrypted one: the caller can say so.
    FIsEncrypted = AsDict(GetEncrypt()) != nullptr;
    if (FIsEncrypted)
        ReadEncryptDictionary();
    FEncrypt.reset();
    if (!FIsEncrypted)
        return;

    FCryptStream = std::make_unique<TqvCryptStream>(nullptr, "", FEncryptSettings.get(),
                                                    FEncryptSettings->GetAlgorithm(), 0, 0, 0);
    auto user = std::make_unique<TqvEncryptionSettings>();
    user->SetAlgorithm(FEncryptSettings->GetAlgorithm());
    user->SetLevel(FEncryptSettings->GetLevel());
    if (!static_cast<TqvCryptStream*>(FCryptStream.get())->CheckPassword(*user, APassword))
        throw PDModelException::ExInvalidPassword();
    FIsOwner = user->GetIsOwner();
    FUserEncryptionSettings = std::move(user);
    FPassword = APassword;
}

void TqvPDBaseDoc::LoadDocument(const AnsiString& FileName, const AnsiString& APassword)
{
    std::unique_ptr<TFileStream> file = TqvPDReader::OpenFile(FileName);
    // The data is read once into memory: the file is not held open while the document lives.
    auto memory = std::make_unique<TMemoryStream>();
    memory->CopyFrom(*file, 0);
    file.reset();
    // The reader keeps a pointer to the stream: it lives as long as the document.
    FOwnedStreams.push_back(std::move(memory));
    LoadDocument(FOwnedStreams.back().get(), APassword);
}

bool TqvPDBaseDoc::ReadEncryptDictionary()
{
    TqvPDDictionary* enc = AsDict(GetEncrypt());
    if (!enc)
        return false;
    TqvEncryptDictionaryValues values;
    if (TqvPDBaseObject* filter = enc->LookUp("Filter"); filter && filter->IsName())
        values.Filter = NameOf(filter);
    auto integer = [&](const char* AKey) -> std::optional<int64_t> {
        TqvPDBaseObject* v = enc->LookUp(AKey);
        if (v && v->IsInteger())
            return static_cast<TqvPDInteger*>(v)->GetValue();
        return std::nullopt;
    };
    values.V = integer("V").value_or(0);
    values.R = integer("R").value_or(0);
    values.Length = integer("Length");
    if (TqvPDDictionary* cf = AsDict(enc->LookUp("CF"))) {
        for (int i = 0; i < cf->GetLength(); ++i) {
            TqvPDDictionary* filter = AsDict(cf->GetValue(i));
            if (!filter)
                continue;
            TqvEncryptDictionaryValues::CryptFilter f;
            f.Name = cf->GetKey(i);
            f.CFM = NameOf(filter->LookUp("CFM"));
            if (TqvPDBaseObject* len = filter->LookUp("Length"); len && len->IsInteger())
                f.Length = static_cast<TqvPDInteger*>(len)->GetValue();
            values.CF.push_back(f);
        }
    }
    values.StmF = NameOf(enc->LookUp("StmF"));
    values.StrF = NameOf(enc->LookUp("StrF"));
    values.O = StringBytes(enc->LookUp("O"));
    values.U = StringBytes(enc->LookUp("U"));
    // Without /P nothing is granted.
    values.P = integer("P").value_or(0);
    if (TqvPDBaseObject* em = enc->LookUp("EncryptMetadata"); em && em->IsBoolean())
        values.EncryptMetadata = static_cast<TqvPDBoolean*>(em)->GetValue();
    values.ID0 = FirstID(TrailerDict());

    auto settings = std::make_unique<TqvEncryptionSettings>();
    settings->SetFromDictionary(values);
    FEncryptSettings = std::move(settings);
    return true;
}

TqvPDBaseObject* TqvPDBaseDoc::GetObject(uint32_t ObjectNumber)
{
    if (FCatalog && FCatalogNum == ObjectNumber)
        return FCatalog.get();
    if (FEncrypt && FEncryptNum == ObjectNumber)
        return FEncrypt.get();
    if (FDocInfo && FDocInfoNum == ObjectNumber)
        return FDocInfo;
    if (FCollection) {
        if (TqvPDBaseObject* held = FCollection->GetObject(ObjectNumber)) {
            if (!held->IsError())
                return held;
            FCollection->Remove(ObjectNumber);
        }
    }
    if (!FReader)
        return nullptr;
    std::unique_ptr<TqvPDBaseObject> obj = FReader->Fetch(ObjectNumber);
    if (!obj)
        return nullptr;
    // Only the trailer's /Root is the catalog and only its /Encrypt the encryption dictionary,
    // whatever other objects call themselves.
    if (obj->IsDict() && ObjectNumber == TrailerRef("Root") && ObjectNumber != 0) {
        FCatalog = std::move(obj);
        FCatalogNum = ObjectNumber;
        return FCatalog.get();
    }
    if (obj->IsDict() && ObjectNumber == TrailerRef("Encrypt") && ObjectNumber != 0) {
        FEncrypt = std::move(obj);
        FEncryptNum = ObjectNumber;
        return FEncrypt.get();
    }
    TqvPDBaseObject* raw = obj.get();
    // A catalog taken from the trailer may carry number 0 (a damaged table): it is known all the
    // same, and uncached objects would defeat every walk that stops at objects it has seen.
    if (FCatalogNum != 0 || FDirectCatalog)
        AddToCollection(std::move(obj));
    else
        Keep(std::move(obj));
    return raw;
}

void TqvPDBaseDoc::AddToCollection(std::unique_ptr<TqvPDBaseObject> Value)
{
    if (!FCollection)
        FCollection = std::make_unique<TqvPDCollection>(this);
    // What the slot held may still be in use by a caller: it stays alive with the document.
    Keep(FCollection->Add(std::move(Value)));
}

bool TqvPDBaseDoc::IsObjectWritten(uint32_t ObjectNumber)
{
    if (FCatalog && FCatalogNum == ObjectNumber)
        return FCatalog->GetIsWritten();
    if (FDocInfo && FDocInfoNum == ObjectNumber)
        return FDocInfo->GetIsWritten();
    if (FEncrypt && FEncryptNum == ObjectNumber)
        return FEncrypt->GetIsWritten();
    TqvPDBaseObject* held = FCollection ? FCollection->GetObject(ObjectNumber) : nullptr;
    return held && held->GetIsWritten();
}

uint32_t TqvPDBaseDoc::FindCatalog(TqvGenNum& AGen)
{
    TqvPDXRef* xref = GetXRef();
    if (!xref || !FReader)
        return 0;
    uint32_t found = 0;
    std::unordered_set<uint32_t> tried;
    // Listed again after the first pass: fetching indexes object streams that a scan met.
    for (int pass = 0; pass < 2; ++pass) {
        // Members of one object stream are fetched together: the table caches a few streams
        // only, and a table that alternates between more would have one parsed per member.
        std::vector<std::pair<uint64_t, uint32_t>> order;
        for (uint32_t number : xref->GetObjectNumbers()) {
            const TqvPDXRefEntry* entry = xref->FindEntry(uint64_t(xref->GetStartObjectNumber()) + number);
            const bool packed = entry && entry->GetEntryType() == xeCompressed;
            order.emplace_back(packed ? entry->GetOffset() + 1 : 0, number);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& A, const auto& B) { return A.first < B.first; });
        for (const auto& [stream, number] : order) {
            if (number == 0 || !tried.insert(number).second)
                continue;
            // Fetched apart from the document's objects: nothing is cached or registered.
            std::unique_ptr<TqvPDBaseObject> obj = FReader->Fetch(number);
            TqvPDDictionary* dict = AsDict(obj.get());
            if (!dict || !dict->IsDict("Catalog") || !dict->LookupRefObj("Pages"))
                continue;
            // Two catalogs: no way to tell which one the file means.
            if (found != 0)
                return 0;
            found = number;
            AGen = TqvGenNum(obj->GetGenNumber());
        }
    }
    return found;
}

TqvPDBaseObject* TqvPDBaseDoc::AdoptFoundCatalog()
{
    TqvPDDictionary* trailer = TrailerDict();
    TqvGenNum gen(0);
    const uint32_t number = trailer ? FindCatalog(gen) : 0;
    if (number == 0)
        return nullptr;
    // What /Root named may have been cached as the catalog: it becomes an ordinary object again.
    std::unique_ptr<TqvPDBaseObject> named = std::move(FCatalog);
    FCatalogNum = 0;
    // The old values may still be in use by the caller: they live on with the document.
    for (int i = 0; i < trailer->GetLength(); ++i)
        if (strcasecmp(trailer->GetKey(i).c_str(), "Root") == 0)
            Keep(trailer->SetValue(i, std::make_unique<TqvPDNull>()));
    while (trailer->GetDict()->FindEntry("Root") >= 0)
        trailer->Remove("Root");
    trailer->Add("Root", std::make_unique<TqvPDIndirectRef>(TqvObjNum(number), gen));
    TqvPDBaseObject* catalog = GetObject(number);
    if (named) {
        if (FCatalogNum != 0)
            AddToCollection(std::move(named));
        else
            Keep(std::move(named));
    }
    return catalog;
}

TqvPDBaseObject* TqvPDBaseDoc::GetDocRoot()
{
    if (FCatalog)
        return FCatalog.get();
    if (FDirectCatalog)
        return FDirectCatalog;
    TqvPDDictionary* trailer = TrailerDict();
    TqvPDBaseObject* root = trailer ? trailer->LookUp("Root") : nullptr;
    auto usable = [](TqvPDBaseObject* Root) {
        return Root && Root->IsDict() && static_cast<TqvPDDictionary*>(Root)->LookupRefObj("Pages");
    };
    if (!usable(root)) {
        // A table that reads well yet cannot give the object /Root names, or lists nothing at all,
        // is not the file's: it is rebuilt from a scan once before anything else is tried.
        TqvPDXRef* xref = GetXRef();
        const bool nothing = !root || root->IsNull();
        if (nothing && xref && (TrailerRef("Root") != 0 || xref->GetObjectNumbers().empty()) &&
            xref->RebuildOnce())
            root = trailer ? trailer->LookUp("Root") : nullptr;
    }
    if (!usable(root) && AdoptFoundCatalog()) {
        // /Root now names the catalog found; what it gives is checked like any other.
        root = trailer->LookUp("Root");
        if (usable(root) && root == FCatalog.get())
            return root;
    }
    if (!root || !root->IsDict())
        throw PDModelException::ExBadRootObj();
    if (root != FCatalog.get()) {
        // A catalog written directly into the trailer.
        FDirectCatalog = root;
        FCatalogNum = root->GetObjNumber();
    }
    TqvPDBaseObject* pages = static_cast<TqvPDDictionary*>(root)->LookupRefObj("Pages");
    if (!pages)
        throw PDModelException::ExNoPageTreeObj();
    // A page tree root that no section lists: the sections read are not the whole file (an older
    // table a wrong /Prev lost, or one cut short by a damaged entry). The pages are found by
    // scanning before anyone walks the tree.
    TqvPDXRef* xref = GetXRef();
    if (pages->IsIndirectRef() && xref && !xref->IsReconstructed() && !xref->Locates(pages->GetObjNumber()))
        xref->RebuildOnce();
    return root;
}

TqvPDBaseObject* TqvPDBaseDoc::GetEncrypt()
{
    if (FEncrypt)
        return FEncrypt.get();
    TqvPDDictionary* trailer = TrailerDict();
    TqvPDBaseObject* enc = trailer ? trailer->LookUp("Encrypt") : nullptr;
    if (!enc || enc->IsNull())
        return nullptr;
    if (enc != FEncrypt.get())
        FEncryptNum = TrailerRef("Encrypt");
    return enc;
}

TqvPDBaseObject* TqvPDBaseDoc::GetDocInfo()
{
    if (FDocInfo)
        return FDocInfo;
    TqvPDDictionary* trailer = TrailerDict();
    if (!trailer)
        return nullptr;
    if (TqvPDDictionary* info = AsDict(trailer->LookUp("Info"))) {
        FDocInfo = info;
        FDocInfoNum = TrailerRef("Info");
        TqvPDBaseObject* date = info->LookupRefObj("CreationDate");
        if (date && date->IsString() && static_cast<TqvPDString*>(date)->IsHexString()) {
            const Bytes bytes = StringBytes(date);
            info->SetKeyValue("CreationDate", std::make_unique<TqvPDString>(AnsiString(bytes.begin(), bytes.end()), false));
        }
        return FDocInfo;
    }
    TqvPDXRef* xref = GetXRef();
    if (!xref)
        return nullptr;
    const uint32_t number = xref->TakeNextObjectNumber();
    auto info = std::make_unique<TqvPDDictionary>(TqvObjNum(number), TqvGenNum(0), this);
    info->Add("Producer", std::make_unique<TqvPDString>(kProducer, false));
    trailer->SetKeyValue("Info", std::make_unique<TqvPDIndirectRef>(TqvObjNum(number), TqvGenNum(0)));
    FDocInfo = info.get();
    FDocInfoNum = number;
    AddToCollection(std::move(info));
    return FDocInfo;
}

TqvPDBaseObject* TqvPDBaseDoc::GetTrailer()
{
    if (FSaveOptions.Full)
        if (TqvPDDictionary* trailer = TrailerDict())
            trailer->Remove("Prev");
    return FTrailer.get();
}

TqvPDBaseDoc::TqvUserPermissions TqvPDBaseDoc::GetPermissions(TqvUserPermissions AUserPermissions)
{
    // An unencrypted document restricts nothing.
    if (!FEncryptSettings)
        return TqvUserPermissions::All();
    const uint32_t p = static_cast<uint32_t>(FEncryptSettings->GetPermission());
    TqvUserPermissions result = FEncryptSettings->GetUserPermissions();
    struct Rule {
        uint32_t Bit;
        TqvUserPermissionsType Permission;
        bool LongKeysOnly;
    };
    static const Rule rules[] = {
        {4, AllowPrint, false},         {8, AllowModify, false},        {16, AllowCopy, false},
        {32, AllowAnnotation, false},   {256, AllowFormFill, true},     {512, AllowAccessibility, true},
        {1024, AllowDocAssembly, true}, {2048, AllowHighResPrint, true},
    };
    const bool longKeys = FEncryptSettings->GetLevel() != elRC4_40Bit;
    for (const Rule& r : rules) {
        if (r.LongKeysOnly && !longKeys)
            continue;
        if ((p & r.Bit) || AUserPermissions.Contains(r.Permission))
            result.Include(r.Permission);
    }
    FEncryptSettings->SetUserPermissions(result);
    return result;
}

void TqvPDBaseDoc::GetDocID(AnsiString& InstanceID, AnsiString& PermanentID)
{
    TqvPDDictionary* trailer = TrailerDict();
    TqvPDBaseObject* id = trailer ? trailer->LookUp("ID") : nullptr;
    if (!id || !id->IsArray())
        return;
    auto* ids = static_cast<TqvPDArray*>(id);
    const Bytes first = StringBytes(ids->Get(0));
    const Bytes second = StringBytes(ids->Get(1));
    InstanceID.assign(first.begin(), first.end());
    PermanentID.assign(second.begin(), second.end());
}

void TqvPDBaseDoc::SetDocID(const AnsiString& InstanceID, const AnsiString& PermanentID)
{
    TqvPDDictionary* trailer = TrailerDict();
    if (!trailer)
        return;
    auto hex = [](const AnsiString& AValue) { return std::make_unique<TqvPDString>(BytesToHex(AValue), true); };
    TqvPDBaseObject* id = trailer->LookUp("ID");
    if (!id) {
        auto ids = std::make_unique<TqvPDArray>(this);
        ids->Add(hex(InstanceID));
        ids->Add(hex(PermanentID));
        trailer->Add("ID", std::move(ids));
    } else if (id->IsArray()) {
        auto* ids = static_cast<TqvPDArray*>(id);
        if (ids->GetLength() > 0)
            ids->SetValue(hex(InstanceID), 0);
        if (ids->GetLength() > 1)
            ids->SetValue(hex(PermanentID), 1);
    }
}

bool TqvPDBaseDoc::GetNeedAppearance()
{
    TqvPDDictionary* catalog = AsDict(FCatalog ? FCatalog.get() : FDirectCatalog);
    if (!catalog)
        return false;
    TqvPDDictionary* form = AsDict(catalog->LookUp("AcroForm"));
    TqvPDBaseObject* need = form ? form->LookUp("NeedAppearances") : nullptr;
    return need && need->IsBoolean() && static_cast<TqvPDBoolean*>(need)->GetValue();
}

TqvPDBaseObject* TqvPDBaseDoc::GetLinearized()
{
    if (FLinearizedObject)
        return FLinearizedObject.get();
    TqvPDXRef* xref = GetXRef();
    TqvBaseStream* file = xref ? xref->GetStream() : nullptr;
    if (!file)
        return nullptr;
    TqvStream* window = file->MakeSubStream(0, 0, false);
    if (!window)
        return nullptr;
    TqvPDParser parser(static_cast<TqvPDObjectDoc*>(this), new TqvPDLexer(window, true), false);
    int integers = 0;
    for (;;) {
        std::unique_ptr<TqvPDBaseObject> obj = parser.GetObject();
        if (obj->IsEOF())
            return nullptr;
        if (obj->IsInteger()) {
            ++integers;
            continue;
        }
        if (obj->IsCommand("obj") && integers >= 2) {
            std::unique_ptr<TqvPDBaseObject> body = parser.GetObject();
            TqvPDDictionary* dict = AsDict(body.get());
            if (!dict)
                return nullptr;
            if (dict->LookupRefObj("Linearized"))
                FLinearizedObject = std::move(body);
            return FLinearizedObject.get();
        }
        integers = 0;
    }
}

bool TqvPDBaseDoc::GetEncryptOnSave()
{
    return FIsEncrypted || (FUserEncryptionSettings && FUserEncryptionSettings->GetEnabled());
}

AnsiString TqvPDBaseDoc::EncryptForSave(const AnsiString& Plain, TqvObjNum AObjNum, TqvGenNum AGenNum)
{
    TqvEncryptionSettings* settings = FUserEncryptionSettings ? FUserEncryptionSettings.get() : FEncryptSettings.get();
    if (!settings)
        return Plain;
    TqvEncrypt encrypt(Plain, "", settings, settings->GetAlgorithm(), 0, static_cast<int>(AObjNum.Value),
                       static_cast<int>(AGenNum.Value));
    AnsiString out;
    encrypt.EncryptBuffer(Plain, out, static_cast<int>(AObjNum.Value), static_cast<int>(AGenNum.Value));
    return out;
}

bool TqvPDBaseDoc::GetEncryptMetadataOnSave()
{
    TqvEncryptionSettings* settings = FUserEncryptionSettings ? FUserEncryptionSettings.get() : FEncryptSettings.get();
    if (!settings)
        return true;
    return TqvEncrypt(AnsiString(), "", settings, settings->GetAlgorithm(), 0, 0, 0).GetKeys().EncryptMetadata;
}

void TqvPDBaseDoc::CheckFile(bool Now)
{
    if (FReader)
        FReader->CheckFile(Now);
}

void TqvPDBaseDoc::SaveDocument(TStream* Stream)
{
    // What is read from a changed file is no longer the document: nothing is written of it.
    CheckFile(true);
    FWriter.reset();
    FWriter = std::make_unique<TqvPDWriter>(this);
    FWriter->SaveDocument(Stream);
    FWriter.reset();
    // The objects were renumbered for the file just written: they are done with.
    FDocInfo = nullptr;
    FDocInfoNum = 0;
    if (FCollection) {
        try {
            FCollection.reset();
        } catch (...) {
        }
    }
    FDocSaved = true;
    // A change while writing spoils the output (a file save leaves its target as it was).
    CheckFile(true);
}

void TqvPDBaseDoc::SaveDocument(const AnsiString& FileName)
{
    TqvPDWriter::SaveFile(FileName, [this](TStream* Out) { SaveDocument(Out); });
}

bool TqvPDBaseDoc::PageKidsChanged(TqvPDBaseObject* Node)
{
    TqvPDDictionary* now = AsDict(Node);
    if (!now || Node->IsDirect() || !FReader)
        return false;
    std::unique_ptr<TqvPDBaseObject> before = FReader->Fetch(Node->GetObjNumber());
    TqvPDDictionary* old = AsDict(before.get());
    if (!old)
        return true;
    // The kids as the numbers they refer to, in order.
    auto kids = [](TqvPDDictionary* ADict, std::vector<int64_t>& AOut) {
        TqvPDBaseObject* k = ADict->LookupRefObj("Kids");
        if (k && k->IsArray()) {
            auto* array = static_cast<TqvPDArray*>(k);
            for (int i = 0; i < array->GetLength(); ++i) {
                TqvPDBaseObject* e = array->GetRefObj(i);
                AOut.push_back(e && e->IsIndirectRef() ? int64_t(e->GetObjNumber()) : -1);
            }
        } else if (k && k->IsIndirectRef()) {
            AOut.push_back(-2 - int64_t(k->GetObjNumber()));
        }
    };
    std::vector<int64_t> a, b;
    kids(now, a);
    kids(old, b);
    if (a != b)
        return true;
    TqvPDBaseObject* c1 = now->LookupRefObj("Count");
    TqvPDBaseObject* c2 = old->LookupRefObj("Count");
    return (c1 && c1->IsNumber() ? c1->GetNumberValue() : -1.0) != (c2 && c2->IsNumber() ? c2->GetNumberValue() : -1.0);
}

void TqvPDBaseDoc::SetSaveOptions(const AnsiString& Header, bool Incremental, bool Full, bool Copy, bool Linearize,
                                  bool UniDirectional, bool UnCompressed, bool Compressed, bool KeepModDate)
{
    FSaveOptions.Header = Header;
    FSaveOptions.Incremental = Incremental;
    FSaveOptions.Full = Full;
    FSaveOptions.Copy = Copy;
    FSaveOptions.Linearize = Linearize;
    FSaveOptions.UniDirectional = UniDirectional;
    FSaveOptions.UnCompressed = UnCompressed;
    FSaveOptions.Compressed = Compressed;
    FSaveOptions.KeepModDate = KeepModDate;
}

void TqvPDBaseDoc::SetUserEncryptionSettings(std::unique_ptr<TqvEncryptionSettings> Value)
{
    if (Value)
        FUserEncryptionSettings = std::move(Value);
}

TqvSignature* TqvPDBaseDoc::GetSignature()
{
    if (!FSignature)
        FSignature = std::make_unique<TqvSignature>();
    return FSignature.get();
}

} // namespace qv
