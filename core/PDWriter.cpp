/*
 * Builds the saved form of a loaded PDF in a memory buffer and hands it to the target stream in
 * one write at the end. A save starts with a fresh header or a copy of the loaded bytes, then lets
 * the catalog and the information dictionary write themselves, and closes with the cross-reference
 * section, trailer and end mark. Two tables take part: the document's own hands out object
 * numbers, while FXRef records what this save wrote and where. Signing comes last, because it
 * overwrites reserved bytes at fixed positions and signs everything around them.
 */
#include "core/PDWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "authoring/PDEnvelope.h"
#include "core/BaseStream.h"
#include "core/MemoryStream.h"
#include "core/PDArray.h"
#include "core/PDBaseDoc.h"
#include "core/PDBaseExceptions.h"
#include "core/PDBoolean.h"
#include "core/PDDictionary.h"
#include "core/PDIndirectRef.h"
#include "core/PDInteger.h"
#include "core/PDName.h"
#include "core/PDString.h"
#include "core/PDXRef.h"
#include "core/Utils/qvMethods.h"
#include "filters/Encrypt.h"
#include "filters/EncryptionSettings.h"
#include "platform/base/SafeFile.h"

namespace qv {

using namespace EncryptionSettings;

namespace {

// Null and objects of another kind both give null, so a chain of lookups needs only one test at
// its end.
TqvPDDictionary* AsDict(TqvPDBaseObject* Obj)
{
    return Obj && Obj->IsDict() ? static_cast<TqvPDDictionary*>(Obj) : nullptr;
}

std::unique_ptr<TqvPDName> Name(const AnsiString& AValue)
{
    return std::make_unique<TqvPDName>(AValue);
}

std::unique_ptr<TqvPDInteger> Int(int64_t AValue)
{
    return std::make_unique<TqvPDInteger>(AValue);
}

// The string object holds the hexadecimal digits, not the raw bytes; StringBytes is the way back.
std::unique_ptr<TqvPDString> Hex(const Bytes& AValue)
{
    return std::make_unique<TqvPDString>(BytesToHex(AnsiString(AValue.begin(), AValue.end())), true);
}

// The bytes of a string object (hex digits decoded).
Bytes StringBytes(TqvPDBaseObject* Obj)
{
    // Anything that is not a string counts as no bytes, so a missing date or a damaged identifier
    // does not stop the save.
    if (!Obj || !Obj->IsString())
        return {};
    auto* s = static_cast<TqvPDString*>(Obj);
    const AnsiString value = s->IsHexString() ? s->HexToString() : s->GetString();
    return Bytes(value.begin(), value.end());
}

// Days since 30 December 1899 (the fraction the time of day) as date fields.
TqvPDFDateFields DateFields(double ADateTime)
{
    // Rounding down, not toward zero, keeps the time part positive for dates before the epoch:
    // -0.25 gives day -1 and 64800 seconds.
    int64_t days = static_cast<int64_t>(std::floor(ADateTime));
    int64_t seconds = std::llround((ADateTime - static_cast<double>(days)) * 86400.0);
    // Rounding to whole seconds can reach a full day: 0.999999 gives 86400 seconds, which becomes
    // 00:00:00 of the next day instead of hour 24.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    // Civil date from days since 1970-01-01 (day 25569 here).
    const int64_t z = days - 25569 + 719468;
    // Days now count from 1 March of year 0, so a leap day is the last day of its year, and 146097
    // days make one 400-year era. Day 45351 gives z 739250, era 5 and doe 8765. The branch for
    // negative z makes the division round down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The year within the era: the corrections take the leap days out before the division by 365.
    // For doe 8765 this is 8759 / 365 = 23, and the day of that March-based year is 365.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, with 153 days in every five. Day 365 gives mp 11, which is
    // February, so the calendar year is one higher than the March-based one; the result is 29
    // February 2024.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    TqvPDFDateFields f;
    // The year is held to four digits, the width a PDF date has for it.
    f.Year = static_cast<uint16_t>(std::clamp<int64_t>(year, 0, 9999));
    f.Month = static_cast<uint16_t>(month);
    f.Day = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
    f.Hour = static_cast<uint16_t>(seconds / 3600);
    f.Minute = static_cast<uint16_t>(seconds / 60 % 60);
    f.Second = static_cast<uint16_t>(seconds % 60);
    return f;
}

// Seconds since 1970 (UTC) of local date fields; 0 when the system cannot tell.
int64_t LocalSeconds(const TqvPDFDateFields& F)
{
    std::tm local{};
    local.tm_year = F.Year - 1900;
    local.tm_mon = F.Month - 1;
    local.tm_mday = F.Day;
    local.tm_hour = F.Hour;
    local.tm_min = F.Minute;
    local.tm_sec = F.Second;
    // A negative value leaves it to the C library to decide whether daylight saving time applied
    // at that local time.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // Failure (-1) and the epoch itself both become 0, the same value SignSavedDocument passes
    // when the signature has no date.
    return t == static_cast<std::time_t>(-1) || t == 0 ? 0 : static_cast<int64_t>(t);
}

bool IsBlank(uint8_t C)
{
    return C == ' ' || C == '\r' || C == '\n' || C == '\t' || C == '\f' || C == 0;
}

} // namespace

TqvPDWriter::TqvPDWriter(TqvPDBaseDoc* ParentDoc) : FParentDoc(ParentDoc) {}

TqvPDWriter::~TqvPDWriter()
{
    // The table keeps a pointer to the window; the window to the buffer.
    FXRef.reset();
    // The buffer goes after this, when the members are destroyed, so the window never outlives it.
    FStream.reset();
}

AnsiString TqvPDWriter::LiteralString(const AnsiString& Text)
{
    return TqvPDString(Text, false).ToPDFText();
}

// Failures to open or write end as ExFileCreateError through fail, which always throws. Any other
// exception from Save passes through unchanged, and since it skips CommitWritten the target is not
// replaced.
void TqvPDWriter::SaveFile(const AnsiString& FileName, const std::function<void(TStream*)>& Save)
{
    if (FileName.empty())
        throw PDBaseExceptions::ExInvalidFileName();
    auto fail = [](const std::string& AWhy) {
        throw PDBaseExceptions::ExFileCreateError(std::string(PDBaseExceptions::ExFileCreateError().what()) + AWhy);
    };
    // The document may still be reading FileName: it is replaced only by a complete output, flushed
    // to the disk before the rename. Every write is checked, so a full disk fails the save.
    TqvSafeFile file;
    if (!file.Open(FileName))
        fail("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    try {
        TqvSafeFileStream out(file);
        Save(&out);
        // Reached only when Save has returned normally; this is the step that puts the finished
        // output in the target's place.
        file.CommitWritten();
    } catch (const EFileWriteError& e) {
        fail(e.what());
    }
}

void TqvPDWriter::SaveDocument(const AnsiString& FileName)
{
    SaveFile(FileName, [this](TStream* Out) { SaveDocument(Out); });
}

// The order of the steps matters: encryption is settled before the first byte, objects are written
// before the table that lists them, and the signature is filled in when every other byte is final.
void TqvPDWriter::SaveDocument(TStream* Stream)
{
    if (!Stream)
        throw PDBaseExceptions::ExInvalidStream();
    TqvPDBaseDoc* doc = FParentDoc;
    TqvPDXRef* reading = doc ? doc->GetXRef() : nullptr;
    if (!reading)
        throw PDModelException::ExInvalidPDFFile();
    // Only remembered here. The stream is first written to at the end, so an exception on the way
    // leaves it untouched.
    FFile = Stream;
    FBuffer = std::make_unique<TMemoryStream>();
    FStream = std::make_unique<TqvMemoryStream>(FBuffer.get(), 0, 0, false, false);
    FXRef = std::make_unique<TqvPDXRef>(doc, FStream.get());

    if (doc->GetSignDoc()) {
        // A first signature may rewrite the file; later ones append, so earlier ones stay valid.
        const bool signedBefore = doc->GetIsSigned();
        // A first signature rewrites the file as 1.5 at least; a newer document keeps its version.
        AnsiString header = DocumentHeader();
        // Character 7 is the minor version: "%PDF-1.4" is raised to 1.5, while "%PDF-1.7" stays,
        // and so does "%PDF-2.0", which does not begin with "%PDF-1.". A header too short to hold
        // a version is replaced.
        if (header.size() < 8 || (header.compare(0, 7, "%PDF-1.") == 0 && header[7] < '5'))
            header = "%PDF-1.5\r\n";
        doc->SetSaveOptions(header, signedBefore, !signedBefore, false, false, true, false, true, true);
    }
    // Read only now, because the signing branch above replaces the options, the choice between
    // full and incremental included.
    const TqvPDSaveOptions options = doc->GetSaveOptions();
    const bool incremental = options.Incremental;
    // Must come before the header or the copy: it may refuse the save, and it sets the file
    // identifier that encryption of the objects relies on.
    PrepareEncryption(incremental);

    // A save asked for neither way is a full one: a file without its header is no PDF.
    if (incremental)
        CopySourceForIncrement();
    else
        WriteHeader();
    // The first position objects of this save can have, just past the header or the copied source.
    // FindSignatureValueOffset ignores anything that lies before it.
    FSectionStart = static_cast<uint64_t>(FStream->GetPosition());

    // Indirect catalog and information dictionaries are written with everything they reach; a
    // direct one gets a number first, so that it becomes an object of its own.
    auto saveTop = [&](TqvPDBaseObject* AObj) {
        if (!AObj)
            return;
        if (AObj->IsDirect()) {
            // The number comes from the document's table, not from FXRef. Once it has one,
            // BuildTrailer can point to the object with a reference.
            AObj->SetObjNumber(reading->TakeNextObjectNumber());
            AObj->SetGenNumber(0);
            AObj->SetIsChanged(true);
        }
        AObj->SaveToStream(FStream.get(), incremental, FXRef.get());
    };
    // Has to run before the catalog is saved, or the new tree and its reference would miss the
    // output. An update leaves the catalog as it was read.
    if (!incremental)
        EnsurePageTree();
    saveTop(doc->GetDocRoot());
    saveTop(doc->GetDocInfo());

    TqvPDBaseObject* encrypt = CreateEncryptDictionary();
    // New settings bring a new dictionary; otherwise the document's own is written if it is an
    // indirect object. A direct one is not written here: BuildTrailer copies it into the trailer.
    if (encrypt)
        encrypt->SaveToStream(FStream.get(), incremental, FXRef.get());
    else if ((encrypt = doc->GetEncrypt()) != nullptr && !encrypt->IsDirect())
        encrypt->SaveToStream(FStream.get(), incremental, FXRef.get());

    // The table's changed flag is set by SetEntry, so a false value means no object was recorded
    // for this update.
    if (incremental && !FXRef->GetChanged()) {
        // Nothing changed: the copy of the loaded file is the whole output.
        FFile->Write(FBuffer->Memory(), FBuffer->GetSize());
        return;
    }

    // Objects of an update keep their numbers, those the save made included: /Size (and the
    // number of a cross-reference stream) go past the highest the document has.
    if (incremental)
        FXRef->SetLastObjectNumber(std::max(FXRef->GetLastObjectNumber(), reading->GetLastObjectNumber()));
    std::unique_ptr<TqvPDDictionary> trailer = BuildTrailer(incremental, encrypt);
    // Ownership moves to the table on the next line; this pointer is kept because a classic
    // section needs the dictionary again below.
    TqvPDDictionary* trailerText = trailer.get();
    FXRef->SetTrailerDict(std::move(trailer));
    FXRef->SaveToStream(FStream.get());
    // A cross-reference stream carries the trailer's keys in its own dictionary, so the trailer
    // keyword and dictionary follow a classic table only.
    if (!FXRef->GetWroteStream()) {
        // /Size is one more than the highest object number: a last number of 12 gives 13. It is
        // set from the table as it stands after writing.
        static_cast<TqvPDInteger*>(trailerText->LookUp("Size"))->SetValue(int64_t(FXRef->GetLastObjectNumber()) + 1);
        WriteText(FStream.get(), "trailer\r\n");
        // Written as an update's values, so that references keep their generations.
        trailerText->SaveToStream(FStream.get(), incremental, FXRef.get());
        WriteText(FStream.get(), "\r\n");
    }
    // Points at the first byte of the section just written, which the table noted when it began to
    // write.
    WriteText(FStream.get(), "startxref\r\n" + IntToAnsiStr(static_cast<int64_t>(FXRef->GetWrittenStartXref())) +
                                 "\r\n" + FEOFBytes);

    // The signed ranges reach to the last byte of the file, so the end mark has to be in place
    // before this.
    if (doc->GetSignDoc())
        WriteSignatureDictionary();
    FFile->Write(FBuffer->Memory(), FBuffer->GetSize());
}

void TqvPDWriter::EnsurePageTree()
{
    TqvPDDictionary* catalog = AsDict(FParentDoc->GetDocRoot());
    // LookUp follows references, so a /Pages reference that leads to nothing, or to something
    // other than a dictionary, counts as missing.
    if (!catalog || AsDict(catalog->LookUp("Pages")))
        return;
    // A page tree that cannot be read is written as an empty one: the document has no pages
    // either way, and readers accept an empty tree where a catalog without one is an error.
    const uint32_t number = FParentDoc->GetXRef()->TakeNextObjectNumber();
    auto tree = std::make_unique<TqvPDDictionary>(TqvObjNum(number), TqvGenNum(0), FParentDoc);
    tree->Add("Type", Name("Pages"));
    tree->Add("Kids", std::make_unique<TqvPDArray>(FParentDoc));
    tree->Add("Count", Int(0));
    // The document takes the tree, and the catalog gets only a reference to it, which the save
    // then follows to write it.
    FParentDoc->AddToCollection(std::move(tree));
    catalog->SetKeyValue("Pages", std::make_unique<TqvPDIndirectRef>(TqvObjNum(number), TqvGenNum(0)));
}

AnsiString TqvPDWriter::DocumentHeader() const
{
    AnsiString header = FParentDoc->GetSaveOptions().Header;
    if (!header.empty())
        return header;
    header = "%PDF-1.7\r\n";
    TqvBaseStream* source = FParentDoc->GetXRef()->GetStream();
    if (TStream* raw = source ? source->GetTStream() : nullptr) {
        // The document reads through this same stream, so its position is noted here and put back
        // after the header is read.
        const int64_t keep = source->GetPosition();
        char first[8] = {0};
        raw->SetPosition(0);
        const bool read = raw->Read(first, 8) == 8;
        // Taken only if the file begins with exactly a 1.x or the 2.0 header: "%PDF-1.4" is kept,
        // whereas a file with other bytes in front of its header falls back to 1.7.
        if (read && ((std::memcmp(first, "%PDF-1.", 7) == 0 && first[7] >= '0' && first[7] <= '9') ||
                     std::memcmp(first, "%PDF-2.0", 8) == 0))
            header = AnsiString(first, 8) + "\r\n";
        source->SetPosition(keep, TSeekOrigin::soBeginning);
    }
    return header;
}

void TqvPDWriter::WriteHeader()
{
    WriteText(FStream.get(), DocumentHeader());
    // A comment line of four bytes above 127, which tells transfer programs that the file is
    // binary.
    WriteText(FStream.get(), "%\xE2\xE3\xCF\xD3\r\n");
    // Starting at 0 suits a full save, whose classic table is one run from object 0.
    FXRef->SetStartObjectNumber(0);
    FXRef->SetLastObjectNumber(0);
    if (FEOFBytes.find("\r\n") == AnsiString::npos) {
        WriteText(FStream.get(), "\r\n");
        FEOFBytes = "%%EOF\r\n";
    }
}

void TqvPDWriter::CopySourceForIncrement()
{
    TqvPDXRef* reading = FParentDoc->GetXRef();
    TqvBaseStream* source = reading->GetStream();
    TStream* raw = source ? source->GetTStream() : nullptr;
    if (!raw)
        throw PDBaseExceptions::ExInvalidStream();
    const int64_t keep = source->GetPosition();
    raw->SetPosition(0);
    // Every loaded byte keeps its position in the output, so the old sections reached through
    // /Prev still point at the right places.
    FBuffer->CopyFrom(*raw, 0);
    source->SetPosition(keep, TSeekOrigin::soBeginning);
    FStream->SetPosition(FBuffer->GetSize(), TSeekOrigin::soBeginning);

    const uint64_t size = static_cast<uint64_t>(FBuffer->GetSize());
    const uint64_t tail = std::min<uint64_t>(size, 24);
    // The end mark is sought in the last 24 bytes and taken together with whatever follows it. One
    // found at the very start of that stretch is treated like none, and the bare mark is used.
    const AnsiString last(reinterpret_cast<const char*>(FBuffer->Memory()) + (size - tail), tail);
    const size_t eof = last.find("%%EOF");
    FEOFBytes = eof == AnsiString::npos || eof == 0 ? AnsiString("%%EOF") : last.substr(eof);
    // A source ending in "%%EOF\r\n" needs nothing. One ending in "%%EOF" or "%%EOF\n" gets a line
    // end first, so that the first new object starts on a line of its own.
    if (FEOFBytes.find("\r\n") == AnsiString::npos) {
        WriteText(FStream.get(), "\r\n");
        FEOFBytes = "%%EOF\r\n";
    }
    // Splits the update's numbers: if the file's last object is 20, new ones start at 21.
    // WriteClassicSection lists rewritten objects below this number apart from those at or above
    // it.
    FXRef->SetStartObjectNumber(reading->GetLastObjectNumber() + 1);
    FXRef->SetLastObjectNumber(reading->GetLastObjectNumber());
}

void TqvPDWriter::PrepareEncryption(bool AIncremental)
{
    TqvEncryptionSettings* user = FParentDoc->GetUserEncryptionSettings();
    // Settings that already carry the document's keys describe the encryption the file was loaded
    // with, so they are not new and need no preparation.
    const bool newSettings = user && user->GetEnabled() && !user->GetDocumentKeys();
    if (!newSettings)
        return;
    // Objects already in the file are encrypted with the old key (or not at all).
    if (AIncremental)
        throw PDWriter::ExIncrementalEncryption();
    TqvBaseStream* source = FParentDoc->GetXRef()->GetStream();
    // The identifier goes into the encryption key, so it may not change once a string has been
    // encrypted.
    user->MakeNewFileID(source ? source->GetSize() : 0);
}

TqvPDDictionary* TqvPDWriter::CreateEncryptDictionary()
{
    TqvPDBaseDoc* doc = FParentDoc;
    TqvEncryptionSettings* user = doc->GetUserEncryptionSettings();
    // The document's own keys are kept with its dictionary as read.
    if (!user || !user->GetEnabled() || user->GetDocumentKeys())
        return nullptr;

    TqvPDBaseObject* info = doc->GetDocInfo();
    TqvPDBaseObject* date = AsDict(info) ? AsDict(info)->LookUp("CreationDate") : nullptr;
    const Bytes created = StringBytes(date);
    // The creation date's bytes are handed over as text, with any hex digits decoded first; a
    // document without a date gives an empty text.
    TqvEncrypt encrypter(nullptr, AnsiString(created.begin(), created.end()), user, cryptRC4, 0, 0, 0);
    const TqvEncryptDictionaryValues values = encrypter.GetDictionaryValues();
    const AnsiString id(values.ID0.begin(), values.ID0.end());
    // Both halves of the identifier get the same value, as is usual for a newly made file.
    doc->SetDocID(id, id);

    TqvPDXRef* reading = doc->GetXRef();
    const uint32_t number = reading->TakeNextObjectNumber();
    auto dict = std::make_unique<TqvPDDictionary>(TqvObjNum(number), TqvGenNum(0), doc);
    dict->Add("Filter", Name("Standard"));
    dict->Add("U", Hex(values.U));
    dict->Add("O", Hex(values.O));
    dict->Add("P", Int(values.P));
    dict->Add("V", Int(values.V));
    dict->Add("R", Int(values.R));
    // Crypt filters exist only for the newer encryption levels; the older ones have no /CF, /StmF
    // or /StrF.
    if (!values.CF.empty()) {
        auto filters = std::make_unique<TqvPDDictionary>(doc);
        for (const auto& f : values.CF) {
            auto filter = std::make_unique<TqvPDDictionary>(doc);
            // This default counts bytes, while the /Length of the dictionary itself counts bits:
            // 16 and 128 name the same key size.
            filter->Add("Length", Int(f.Length.value_or(16)));
            filter->Add("AuthEvent", Name("DocOpen"));
            filter->Add("CFM", Name(f.CFM));
            filters->Add(f.Name, std::move(filter));
        }
        dict->Add("CF", std::move(filters));
        dict->Add("StmF", Name(values.StmF));
        dict->Add("StrF", Name(values.StrF));
    }
    // Written only when a value was set; readers take a missing entry as true.
    if (values.EncryptMetadata.has_value())
        dict->Add("EncryptMetadata", std::make_unique<TqvPDBoolean>(*values.EncryptMetadata));
    dict->Add("Length", Int(values.Length.value_or(128)));

    // The document becomes the owner below, so the pointer to return is taken before the move.
    TqvPDDictionary* raw = dict.get();
    if (TqvPDDictionary* trailer = AsDict(doc->GetTrailer()))
        trailer->SetKeyValue("Encrypt", std::make_unique<TqvPDIndirectRef>(TqvObjNum(number), TqvGenNum(0)));
    doc->AddToCollection(std::move(dict));
    return raw;
}

// Each of /Root, /Info and /Encrypt refers to the object this save wrote or, failing that, repeats
// what the loaded trailer said. The result has no parent document and belongs to the caller.
std::unique_ptr<TqvPDDictionary> TqvPDWriter::BuildTrailer(bool AIncremental, TqvPDBaseObject* AEncrypt)
{
    TqvPDBaseDoc* doc = FParentDoc;
    TqvPDDictionary* source = AsDict(doc->GetTrailer());
    // Direct and numbered by this writer: nothing in it is looked up again.
    auto trailer = std::make_unique<TqvPDDictionary>(nullptr);
    trailer->Add("Size", Int(int64_t(FXRef->GetLastObjectNumber()) + 1));
    // Links the update to the newest section of the loaded file, from where readers go on to the
    // older ones.
    if (AIncremental)
        trailer->Add("Prev", Int(static_cast<int64_t>(doc->GetXRef()->GetStartXref())));
    auto addRef = [&](const char* AKey, TqvPDBaseObject* AObj) {
        // An update does not write an unchanged catalog again, so it fails this test and the
        // loaded trailer's reference is carried over as it stands.
        if (AObj && !AObj->IsDirect() && AObj->GetIsWritten()) {
            trailer->Add(AKey, std::make_unique<TqvPDIndirectRef>(TqvObjNum(AObj->GetObjNumber()),
                                                                  TqvGenNum(AObj->GetGenNumber())));
            return;
        }
        TqvPDBaseObject* raw = source ? source->LookupRefObj(AKey) : nullptr;
        if (raw && raw->IsIndirectRef())
            trailer->Add(AKey, std::make_unique<TqvPDIndirectRef>(TqvObjNum(raw->GetObjNumber()),
                                                                  TqvGenNum(raw->GetGenNumber())));
        else if (raw && raw->IsDict())
            // Written in the trailer itself (an encryption dictionary some writers put there).
            trailer->Add(AKey, raw->AssignedCopy(nullptr));
    };
    addRef("Root", doc->GetDocRoot());
    addRef("Info", doc->GetDocInfo());
    if (AEncrypt)
        addRef("Encrypt", AEncrypt);
    // Each part of the identifier is decoded and written again as hex, so binary bytes come
    // through whichever form the source used.
    if (TqvPDBaseObject* id = source ? source->LookUp("ID") : nullptr; id && id->IsArray()) {
        auto ids = std::make_unique<TqvPDArray>(nullptr);
        auto* array = static_cast<TqvPDArray*>(id);
        for (int i = 0; i < array->GetLength(); ++i)
            ids->Add(Hex(StringBytes(array->Get(i))));
        trailer->Add("ID", std::move(ids));
    }
    return trailer;
}

TqvPDDictionary* TqvPDWriter::MakeSignaturePlaceholder(TqvPDBaseDoc* Doc)
{
    TqvPDXRef* xref = Doc ? Doc->GetXRef() : nullptr;
    if (!xref)
        throw PDModelException::ExInvalidPDFFile();
    const uint32_t number = xref->TakeNextObjectNumber();
    auto dict = std::make_unique<TqvPDDictionary>(TqvObjNum(number), TqvGenNum(0), Doc);
    // The blanks are the reserve: 15500 less the 15000 digits of /Contents leaves about 500 bytes
    // for names, date and /ByteRange. If those need more, WriteSignatureDictionary raises
    // ExSignatureRoom.
    dict->Add(kPlaceholderKey, Name(AnsiString(kPlaceholderRoom, ' ')));
    TqvPDDictionary* made = dict.get();
    Doc->AddToCollection(std::move(dict));
    Doc->SetSignatureObjNum(static_cast<int>(number));
    return made;
}

AnsiString TqvPDWriter::WrittenSubFilter(const AnsiString& ARequested)
{
    return ARequested == kSubFilterDetached ? AnsiString(kSubFilterDetached) : AnsiString(kSubFilterSha1);
}

// Overwrites bytes already in the buffer and never makes it longer, so nothing after them moves.
// The caller must have checked that the text fits.
void TqvPDWriter::WriteAt(uint64_t APosition, const AnsiString& AText)
{
    std::copy(AText.begin(), AText.end(), FBuffer->Data().begin() + static_cast<std::ptrdiff_t>(APosition));
}

// Writes every entry of the signature dictionary over the placeholder except the digits of
// /Contents and their closing bracket, which SignSavedDocument adds once the rest is final.
void TqvPDWriter::WriteSignatureDictionary()
{
    TqvSignature* sig = FParentDoc->GetSignature();
    uint64_t room = 0;
    uint32_t number = 0;
    const uint64_t p = FindSignatureValueOffset(room, number);
    if (p == 0)
        throw PDWriter::ExSignaturePlaceholder();

    // In an encrypted file every string of the dictionary but /Contents is encrypted, with the key
    // of the dictionary's own object.
    const bool encrypted = FParentDoc->GetEncryptOnSave();
    auto stringOf = [&](const AnsiString& AValue) {
        if (!encrypted)
            return LiteralString(AValue);
        return "<" + BytesToHex(FParentDoc->EncryptForSave(AValue, TqvObjNum(number), TqvGenNum(0))) + ">";
    };
    const AnsiString filter = sig->Filter.empty() ? AnsiString("Adobe.PPKLite") : sig->Filter;
    AnsiString text = "/Type /Sig /Filter /" + TqvPDName::EncodeName(filter) + " /SubFilter /" +
                      WrittenSubFilter(sig->Subfilter);
    const std::pair<const char*, const AnsiString*> texts[] = {
        {" /Name ", &sig->Author}, {" /Reason ", &sig->Reason}, {" /Location ", &sig->Location},
        {" /ContactInfo ", &sig->ContactInfo}};
    for (const auto& [key, value] : texts)
        if (!value->empty())
            text += key + stringOf(*value);
    if (sig->DateTime != 0)
        text += " /M " + stringOf(FormatPDFDate(DateFields(sig->DateTime)));
    // Stays the last piece of the text: the position of its "<" is worked out below from the
    // text's length.
    text += " /Contents<";

    const uint64_t size = static_cast<uint64_t>(FBuffer->GetSize());
    // The range to sign ends just before the "<" and resumes after the ">". With p 1000 and a text
    // of 200 bytes, a is 1199, the digits fill 1200 to 16199, the bracket is at 16200 and b is
    // 16201.
    const uint64_t a = p + text.size() - 1;
    const uint64_t b = a + kSignatureDigits + 2;
    const uint64_t c = size > b ? size - b : 0;
    const AnsiString byteRange = "/ByteRange [0 " + IntToAnsiStr(static_cast<int64_t>(a)) + " " +
                                 IntToAnsiStr(static_cast<int64_t>(b)) + " " + IntToAnsiStr(static_cast<int64_t>(c)) +
                                 "]";
    // The 1 is the closing ">". This check must come before either WriteAt, since those would
    // otherwise write over the bytes after the placeholder.
    if (text.size() + kSignatureDigits + 1 + byteRange.size() > room)
        throw PDWriter::ExSignatureRoom();
    // Both texts lie inside the signed ranges, so they have to be in the buffer before the
    // signature is made. Reserved blanks that stay unused are signed as they are.
    WriteAt(p, text);
    WriteAt(b, byteRange);
    SignSavedDocument(a, b, c);
}

// Looks for the placeholder through the form fields of the saved bytes first, then by the number
// the document remembers. Returns 0 when neither leads to an object of this save.
uint64_t TqvPDWriter::FindSignatureValueOffset(uint64_t& ARoom, uint32_t& ANumber)
{
    ARoom = 0;
    ANumber = 0;
    const Bytes& data = FBuffer->Data();
    // The value dictionary must be an object of this save: one from an earlier save is signed.
    auto offsetOf = [&](uint32_t ANumber) -> uint64_t {
        // The position comes from this save's table and is confirmed in the bytes themselves: the
        // object must be there with generation 0 and open a dictionary.
        const TqvPDXRefEntry* entry = FXRef->FindEntry(ANumber);
        if (!entry || entry->IsUnfilled() || entry->GetEntryType() != xeUnCompressed ||
            entry->GetOffset() < FSectionStart || entry->GetOffset() >= data.size())
            return 0;
        // "N 0 obj" and the line end, then "<<".
        const AnsiString head = IntToAnsiStr(ANumber) + " 0 obj";
        uint64_t at = entry->GetOffset();
        if (data.size() - at < head.size() || !std::equal(head.begin(), head.end(), data.begin() + at))
            return 0;
        at += head.size();
        while (at < data.size() && IsBlank(data[at]))
            ++at;
        if (data.size() - at < 2 || data[at] != '<' || data[at + 1] != '<')
            return 0;
        return at + 2;
    };

    uint32_t number = 0;
    {
        TMemoryStream saved(data);
        TqvPDBaseDoc check;
        // The finished buffer is loaded as a document of its own, so the search sees the fields as
        // a reader of the output would. The copy is gone before any byte is patched.
        check.LoadDocument(&saved, FParentDoc->GetPassword());
        TqvPDDictionary* catalog = AsDict(check.GetDocRoot());
        TqvPDDictionary* form = catalog ? AsDict(catalog->LookUp("AcroForm")) : nullptr;
        TqvPDBaseObject* fields = form ? form->LookUp("Fields") : nullptr;
        if (fields && fields->IsArray()) {
            auto* list = static_cast<TqvPDArray*>(fields);
            // Runs from the last field to the first without stopping, so when several fields
            // qualify, the one nearest the start of /Fields is used.
            for (int i = list->GetLength() - 1; i >= 0; --i) {
                TqvPDDictionary* field = AsDict(list->Get(i));
                if (!field)
                    continue;
                TqvPDBaseObject* type = field->LookUp("FT");
                TqvPDBaseObject* ref = field->LookupRefObj("V");
                TqvPDDictionary* value = AsDict(field->LookUp("V"));
                if (!type || !type->IsName("Sig") || !value || !value->LookupRefObj(kPlaceholderKey) || !ref ||
                    !ref->IsIndirectRef())
                    continue;
                if (offsetOf(ref->GetObjNumber()) != 0)
                    number = ref->GetObjNumber();
            }
        }
    }
    // Serves a placeholder that no field in the list leads to; it still has to carry the marker
    // key and have been written by this save.
    if (number == 0 && FParentDoc->GetSignatureObjNum() > 0) {
        TqvPDDictionary* value = AsDict(FParentDoc->GetObject(static_cast<uint32_t>(FParentDoc->GetSignatureObjNum())));
        if (value && value->LookupRefObj(kPlaceholderKey) && !value->IsDirect() && offsetOf(value->GetObjNumber()) != 0)
            number = value->GetObjNumber();
    }
    if (number == 0)
        return 0;
    ANumber = number;
    const uint64_t p = offsetOf(number);
    // The reserved room: the blank space after "<<" (a blank key's "/" included), or the whole
    // of "/Brelvane /" and the blank name that follows it.
    uint64_t end = p;
    const AnsiString marker = AnsiString("/") + kPlaceholderKey;
    if (data.size() - end > marker.size() && std::equal(marker.begin(), marker.end(), data.begin() + end) &&
        IsBlank(data[end + marker.size()])) {
        end += marker.size();
        while (end < data.size() && IsBlank(data[end]))
            ++end;
    }
    if (end < data.size() && data[end] == '/')
        ++end;
    while (end < data.size() && IsBlank(data[end]))
        ++end;
    // With one blank between key and value the room is 9 + 1 + 1 + 15500 = 15511 bytes, plus any
    // blanks that follow the name.
    ARoom = end - p;
    return p;
}

void TqvPDWriter::SignSavedDocument(uint64_t A, uint64_t B, uint64_t C)
{
    TqvSignature* sig = FParentDoc->GetSignature();
    // Two pairs of start and length: A bytes from 0, and C bytes from B. The gap between them
    // holds /Contents with its brackets.
    const std::vector<int64_t> ranges = {0, static_cast<int64_t>(A), static_cast<int64_t>(B), static_cast<int64_t>(C)};
    const bool detached = WrittenSubFilter(sig->Subfilter) == kSubFilterDetached;
    // The time of /M, a local time, is the signed attributes' signing time too.
    const int64_t signingTime = sig->DateTime != 0 ? LocalSeconds(DateFields(sig->DateTime)) : 0;
    AnsiString message;
    try {
        if (sig->CertificateMode == qvcmCertStore) {
            TqvPKCS1 signer;
            TCertStoreHandle store = signer.OpenCertificateStorage(sig->CertificateStorageName);
            TCertContext cert = signer.GetCertificateFromStore(store.get(), sig->CertificateName);
            if (!cert) {
                // The store is closed before the exception leaves, as nothing further up knows its
                // handle.
                signer.CloseCertificateStorage(store);
                throw PDModelException::ExInvalidPassword("Invalid certificate name!");
            }
            message = SignByteRanges(cert.get(), FBuffer->Memory(), static_cast<uint64_t>(FBuffer->GetSize()), ranges,
                                     detached, signingTime);
            signer.CloseCertificate(cert);
            signer.CloseCertificateStorage(store);
        } else {
            TqvPKCS7 signer;
            TCertContext cert = signer.GetPFXCertWithPvtKey(sig->PFXFileName, sig->PFXPassword);
            // Without a certificate the message stays empty, which is reported below as a
            // cancelled signing.
            if (cert)
                message = SignByteRanges(cert.get(), FBuffer->Memory(), static_cast<uint64_t>(FBuffer->GetSize()),
                                         ranges, detached, signingTime);
        }
    } catch (const std::bad_alloc&) {
        throw PDBaseExceptions::ExOutOfMemory();
    }
    if (message.empty())
        throw PDModelException::ExInvalidPassword("Signing cancelled!");
    AnsiString digits = BytesToHexText(message, static_cast<int64_t>(message.size()));
    // Two digits stand for each byte, so the largest message that fits has 7500 bytes.
    if (digits.size() > kSignatureDigits)
        throw PDWriter::ExSignatureTooLarge();
    // Padding with zeros keeps the digits at their reserved length, so the bracket lands at B - 1
    // and /ByteRange stays true. The message states its own length, so readers can tell the
    // padding from it.
    digits.resize(kSignatureDigits, '0');
    WriteAt(A + 1, digits + ">");
}

} // namespace qv
